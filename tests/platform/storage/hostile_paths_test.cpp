// Every writer of the app against what a hostile or damaged folder holds at its target or at
// a temporary name: the `shot` picture, the map descriptions, the cloud's maps, the video
// copy and a session's recording, which grows line by line. Each writes only a regular file
// of its own name, whole, or refuses saying why, and leaves what it found as it was.
#include "platform/ar/CloudMaps.h"
#include "platform/ar/FileLoader.h"
#include "platform/render/ScreenShot.h"
#include "platform/storage/Files.h"
#include "spatial_map/MapMetaManager.h"
#include "tests/AssetFolders.h"

#include <gmock/gmock.h>

#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <functional>

namespace retablo {
namespace {

using ::testing::HasSubstr;
using testing::AssetFoldersTest;
namespace fs = std::filesystem;
using SpatialMap_SparseSpatialMap::MapMeta;
using SpatialMap_SparseSpatialMap::MapMetaManager;

// Pairs each table row that knows how to write with each row that knows what to plant, so a new
// writer or a new obstacle is one more row and no new test body. For a pair, the test prepares the
// folders, plants the obstacle, lists the folder, writes once, then compares the outcome, the
// listing and an outside file with what the row expects. The writers are plain functions without
// state that reach the folders through the fixture, which is why it is declared here ahead of its
// definition.
class HostileTest;

struct Writer {
    const char* name;
    std::string (*folder)(const HostileTest&);
    // The target's file name, length bytes long where the writer can make one that long.
    std::string (*fileName)(size_t length);
    bool (*write)(HostileTest&, const std::string& fileName, std::string& why);
    // False where the name has a fixed form; the cases that set a length are then skipped.
    bool anyLength;
};

struct Hostile {
    const char* name;
    // Plants something in the folder for the target fileName; victim is a file outside.
    std::function<void(const std::string& folder, const std::string& fileName, const std::string& victim)> plant;
    size_t length;   // of the target's name; 0: the writer's usual name
    // Looked for as a part of the writer's reason, so a writer may put more words around it.
    const char* why; // empty: the write succeeds
};

// The public using-declarations let the writers' lambdas, which are no members, reach the folders.
// The asset stays null until the test body loads it, which must come before the write.
class HostileTest : public AssetFoldersTest, public ::testing::WithParamInterface<std::tuple<Writer, Hostile>> {
public:
    using AssetFoldersTest::data;
    using AssetFoldersTest::root;
    static std::string LastLog() { return Logs().empty() ? std::string() : Logs().back(); }
    std::shared_ptr<const AssetFile> asset;
    std::string Content() const { return "the new content"; }
};

// The result is exactly length bytes, ending included: 252 with ".png" gives 248 letters and 4
// bytes of ending. length must not be below the ending's size, or the unsigned subtraction wraps.
std::string Repeat(size_t length, std::string_view end) {
    return std::string(length - end.size(), 'm') + std::string(end);
}

const Writer kShot{
    "Shot", [](const HostileTest& t) { return t.root + "/shots"; },
    [](size_t length) { return length ? Repeat(length, ".png") : std::string("frame.png"); },
    [](HostileTest& t, const std::string& name, std::string& why) {
        // Content() returns a new string each time, so a local keeps the bytes alive while the
        // pointer to them is in use.
        const std::string c = t.Content();
        return SaveScreenShot(t.root + "/shots/" + name, {reinterpret_cast<const uint8_t*>(c.data()), c.size()}, why);
    },
    true};

const Writer kStore{
    "Description", [](const HostileTest& t) { return t.data + "/SparseSpatialMap"; },
    [](size_t length) { return length ? Repeat(length, ".meta") : std::string("map-1.meta"); },
    [](HostileTest&, const std::string& name, std::string& why) {
        // Save is given an id, not a file name, so the five bytes of ".meta" come off:
        // "map-1.meta" becomes "map-1".
        const std::string id = name.substr(0, name.size() - 5);
        const bool ok = MapMetaManager::Save(MapMeta({id, "n"}, std::make_shared<MapMeta::PropList>()));
        // Save answers only true or false; its reason is taken from the newest log line, before
        // anything else can log.
        if (!ok) why = HostileTest::LastLog();
        return ok;
    },
    true};

const Writer kCloud{
    "Cloud", [](const HostileTest& t) { return t.data + "/cloud"; },
    [](size_t) { return std::string("0b8f7a4e-1c2d-4e5f-8a9b-0c1d2e3f4a5b.map"); },
    [](HostileTest& t, const std::string& name, std::string& why) {
        // The first 36 characters are the id, without ".map".
        const HostedMap map{{name.substr(0, 36), "n"}, {{1, 2, 3}}, ""};
        return CloudMapService::Write(t.data + "/cloud", map, why);
    },
    false};

const Writer kVideoCopy{
    "VideoCopy", [](const HostileTest& t) { return t.data + "/Videos"; },
    [](size_t length) { return length ? Repeat(length, ".mp4") : std::string("demo.mp4"); },
    [](HostileTest& t, const std::string& name, std::string& why) {
        return WriteNewFile(*t.asset, t.data + "/Videos/" + name, why);
    },
    true};

const Writer kRecording{
    "Recording", [](const HostileTest& t) { return t.root + "/recordings"; },
    [](size_t length) { return length ? Repeat(length, ".scenario") : std::string("session.scenario"); },
    [](HostileTest& t, const std::string& name, std::string& why) {
        storage::Failure failure;
        auto file = storage::GrowingFile::Create(t.root + "/recordings/" + name, failure);
        const std::string c = t.Content();
        // Two appends, "the " and "new content", must join into the whole text. The chain stops at
        // the first failure, so a refused file is never dereferenced and failure keeps that step's
        // reason.
        const bool ok = file && file->Append(c.substr(0, 4), failure) && file->Append(c.substr(4), failure);
        if (!ok) why = failure.text();
        return ok;
    },
    true};

void Link(const std::string& to, const std::string& at) { fs::create_symlink(to, at); }

// The length cases turn on the usual limit of 255 bytes a name. A 252-byte name fits, but with a
// dot before and ".tmp" after it would be 257, so a temporary name made that way would fail; 256
// is one too many for the target itself.
const Hostile kCases[] = {
    {"LinkAtTheOldTemporaryName",
     [](const std::string& f, const std::string& n, const std::string& v) { Link(v, f + "/." + n + ".tmp"); }, 0, ""},
    {"LinkAtTheTarget", [](const std::string& f, const std::string& n, const std::string& v) { Link(v, f + "/" + n); },
     0, "a symbolic link, not a file"},
    {"DanglingLinkAtTheTarget",
     [](const std::string& f, const std::string& n, const std::string&) { Link(f + "/nowhere", f + "/" + n); }, 0,
     "a symbolic link, not a file"},
    {"FolderAtTheTarget",
     [](const std::string& f, const std::string& n, const std::string&) { fs::create_directory(f + "/" + n); }, 0,
     "a folder, not a file"},
    {"PipeAtTheTarget",
     [](const std::string& f, const std::string& n, const std::string&) { ::mkfifo((f + "/" + n).c_str(), 0644); }, 0,
     "a named pipe, not a file"},
    {"DeviceAtTheTarget",
     [](const std::string& f, const std::string& n, const std::string&) {
         // The skip returns from this lambda only, so the test body has to ask IsSkipped() after
         // planting.
         if (::mknod((f + "/" + n).c_str(), S_IFCHR | 0644, makedev(1, 3)) != 0) GTEST_SKIP() << "cannot make a device";
     },
     0, "a device, not a file"},
    {"NameOf252Bytes", [](const std::string&, const std::string&, const std::string&) {}, 252, ""},
    {"NameOf255Bytes", [](const std::string&, const std::string&, const std::string&) {}, 255, ""},
    {"NameOf256Bytes", [](const std::string&, const std::string&, const std::string&) {}, 256, "File name too long"},
};

TEST_P(HostileTest, WritesOnlyARegularFileOfItsOwnNameOrRefuses) {
    const auto& [writer, hostile] = GetParam();
    if (hostile.length && !writer.anyLength) GTEST_SKIP() << "its names have one length";
    WriteFile(assets + "/Videos/demo.mp4", Content());
    asset = Load("Videos/demo.mp4");
    ASSERT_TRUE(asset);
    const std::string folder = writer.folder(*this);
    const std::string name = writer.fileName(hostile.length);
    const std::string victim = root + "/victim";
    fs::create_directories(folder);
    WriteFile(victim, "keep me");
    hostile.plant(folder, name, victim);
    if (IsSkipped()) return;
    // Listed after planting, so the planted entry must still be there afterwards.
    std::set<std::string> before = Entries(folder);

    std::string why;
    const bool ok = writer.write(*this, name, why);
    if (*hostile.why) {
        EXPECT_FALSE(ok);
        EXPECT_THAT(why, HasSubstr(hostile.why));
        EXPECT_EQ(Entries(folder), before);  // nothing left beside what was there
    } else {
        EXPECT_TRUE(ok) << why;
        before.insert(name);
        EXPECT_EQ(Entries(folder), before);
        // symlink_status does not follow links, so a link to a regular file would not pass.
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(folder + "/" + name)));
        // These three store the content byte for byte; the other two write a map built from the
        // name.
        if (std::string_view(writer.name) == "Shot" || std::string_view(writer.name) == "VideoCopy" ||
            std::string_view(writer.name) == "Recording") {
            EXPECT_EQ(ReadFile(folder + "/" + name), Content());
        }
    }
    EXPECT_EQ(ReadFile(victim), "keep me");
}

INSTANTIATE_TEST_SUITE_P(Writers, HostileTest,
                         ::testing::Combine(::testing::Values(kShot, kStore, kCloud, kVideoCopy, kRecording),
                                            ::testing::ValuesIn(kCases)),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name;
                         });

}  // namespace
}  // namespace retablo
