// Reading a video's frames, rate and size from its MP4 boxes: the same answer as the codec
// module for every file it takes, and anything out of the ordinary left to the module.
#include "platform/media/Mp4Info.h"

#include "tests/AssetFolders.h"
#include "tests/CaseName.h"

#include <gmock/gmock.h>

#include <cstring>
#include <functional>

namespace retablo {
namespace {

using testing::AssetFoldersTest;
using testing::kDemoVideo;

// The codec module's answer is the reference, and even the rate has to match exactly, not nearly.
// A failed ASSERT leaves only this helper, so callers run it as their last step.
void ExpectSameAsCodecs(const std::string& path) {
    VideoFileInfo mine, theirs;
    std::string why;
    ASSERT_TRUE(ReadMp4Info(path, mine)) << path;
    ASSERT_TRUE(LoadVideoCodecs().ReadInfo(path, theirs, why)) << why;
    EXPECT_EQ(mine.frames, theirs.frames);
    EXPECT_EQ(mine.rate, theirs.rate);
    EXPECT_EQ(mine.width, theirs.width);
    EXPECT_EQ(mine.height, theirs.height);
}

struct Written {
    std::string name;
    int width, height, fps, frames;
};
class Mp4Written : public AssetFoldersTest, public ::testing::WithParamInterface<Written> {};

// Videos as the program writes them (H.264 with reordered frames, so an edit list).
TEST_P(Mp4Written, ReadsWhatTheCodecModuleReads) {
    const Written w = GetParam();
    const std::string path = assets + "/" + w.name + ".mp4";
    std::string why;
    auto encoder = LoadVideoCodecs().OpenEncoder(path, w.width, w.height, w.fps, why);
    ASSERT_TRUE(encoder) << why;
    std::vector<uint8_t> rgb(static_cast<size_t>(w.width) * w.height * 3);
    for (int i = 0; i < w.frames; ++i) {
        // Each frame is one flat grey, 37 levels above the one before and wrapping at 256: frame 6
        // is 222, frame 7 is 259 - 256 = 3.
        std::fill(rgb.begin(), rgb.end(), static_cast<uint8_t>(i * 37));
        ASSERT_TRUE(encoder->Add(rgb.data(), w.width * 3, why)) << why;
    }
    // Finish has to come before the file is read back; the encoder object still exists then, so
    // Finish itself must leave a complete file.
    ASSERT_TRUE(encoder->Finish(why)) << why;
    ExpectSameAsCodecs(path);
}

INSTANTIATE_TEST_SUITE_P(Files, Mp4Written, ::testing::Values(
    Written{"thirty", 64, 48, 30, 45},
    Written{"twenty_five_odd_size", 33, 17, 25, 20},
    Written{"one_a_second", 16, 16, 1, 3}),
    testing::ByName());

TEST_F(AssetFoldersTest, TheShippedVideoReadsAsTheCodecModuleReadsIt) { ExpectSameAsCodecs(kDemoVideo); }

// The offset of the first box of a type past the demo video's file type box (whose list of
// brands names some of them).
size_t Find(const std::string& bytes, std::string_view type) {
    // The search starts at byte 32 to skip the brands. It finds the type, which follows the box's
    // four-byte size, so stepping back 4 gives the start of the box; the edits below count from
    // there.
    const size_t at = bytes.find(type, 32);
    // Throwing fails the case at once; otherwise the edit would land at a meaningless offset.
    if (at == std::string::npos) throw std::runtime_error("no " + std::string(type));
    return at - 4;
}
void Put32(std::string& bytes, size_t at, uint32_t v) {
    // MP4 numbers are big-endian, so the highest byte goes first: 1u << 30 is written as 40 00 00
    // 00. The bytes are overwritten in place, so no box shifts.
    for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>(v >> (24 - 8 * i));
}

struct Unusual {
    std::string name;
    std::function<void(std::string&)> change;
};
class Mp4Unusual : public AssetFoldersTest, public ::testing::WithParamInterface<Unusual> {};

// Each case makes one change to a copy in memory, so the demo video itself stays as it is. That
// the unchanged file is accepted is shown by TheShippedVideoReadsAsTheCodecModuleReadsIt, which
// ties a refusal here to the change.
TEST_P(Mp4Unusual, IsLeftToTheCodecModule) {
    std::string bytes = ReadFile(kDemoVideo);
    GetParam().change(bytes);
    const std::string path = assets + "/changed.mp4";
    WriteFile(path, bytes);
    VideoFileInfo info;
    EXPECT_FALSE(ReadMp4Info(path, info));
}

// Offsets count from a box's size field, so its contents begin at +8. In stts and elst, +12 is the
// entry count; in stsz, +16 is the sample count, where 119 contradicts the video's 120 frames. In
// elst, +16 is the edit's duration, +20 its start, with all bits set meaning an empty edit, and
// +24 its speed in 16.16 fixed point, so 0x8000 is one half. The four bytes cleared in avc1 hold
// width and height together.
INSTANTIATE_TEST_SUITE_P(Files, Mp4Unusual, ::testing::Values(
    Unusual{"cut_in_its_header", [](std::string& b) { b.resize(600); }},
    Unusual{"no_file_type_first", [](std::string& b) { b.replace(4, 4, "free"); }},
    Unusual{"box_past_the_end", [](std::string& b) { Put32(b, Find(b, "moov"), 1u << 30); }},
    Unusual{"frame_durations_vary", [](std::string& b) { Put32(b, Find(b, "stts") + 12, 3); }},
    Unusual{"sample_count_disagrees", [](std::string& b) { Put32(b, Find(b, "stsz") + 16, 119); }},
    Unusual{"two_edits", [](std::string& b) { Put32(b, Find(b, "elst") + 12, 2); }},
    Unusual{"edit_leaves_frames_out", [](std::string& b) { Put32(b, Find(b, "elst") + 16, 2000); }},
    Unusual{"edit_at_half_speed", [](std::string& b) { Put32(b, Find(b, "elst") + 24, 0x8000); }},
    Unusual{"empty_edit", [](std::string& b) { Put32(b, Find(b, "elst") + 20, 0xFFFFFFFF); }},
    Unusual{"no_video_track", [](std::string& b) { b.replace(Find(b, "hdlr") + 16, 4, "text"); }},
    Unusual{"fragmented", [](std::string& b) { b.replace(Find(b, "udta") + 4, 4, "mvex"); }},
    Unusual{"no_size", [](std::string& b) { std::memset(b.data() + Find(b, "avc1") + 32, 0, 4); }}),
    testing::ByName());

}  // namespace
}  // namespace retablo
