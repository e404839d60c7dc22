// The simulated cloud map service: uploads, downloads, injected failures, its folder's
// crash safety, and the listing that `retablo cloud` prints.
#include "platform/render/Png.h"
#include "platform/storage/Files.h"
#include "tests/platform/ar/ArFixture.h"

#include <gmock/gmock.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>

namespace retablo {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

// Drives the simulated service along two paths: requests, whose callbacks arrive while frames are
// run, and direct calls that write, read and list the map folder at once. The fixture's helpers
// look at that folder from outside, by file name and by raw bytes, so that a test need not trust
// the service's own account of it. Failures come either from one-shot settings on the service or
// from a hook called at the steps of a file write. That hook is shared by the whole process, and
// so has to be taken down before the locals it captures go away. The parameterized cases at the
// end put one bad entry beside a good one and compare the command's exact output.
constexpr const char* kId = "3f2a1b4c-5d6e-4f70-8a9b-0c1d2e3f4a5b";

class CloudTest : public testing::ArTest {
protected:
    struct Result {
        SparseMapInfo info;
        bool ok = false;
        std::string error;
        bool done = false;
    };
    // Makes an upload look like a plain call by running frames until its answer must have come.
    // The callback writes into a local by reference, so it has to run before this returns.
    Result Host(const std::string& name, const std::vector<glm::vec3>& points,
                const std::optional<SdkImage>& preview = std::nullopt) {
        Result r;
        CloudMapService::Host(name, points, preview, [&](const SparseMapInfo& info, bool ok, const std::string& error) {
            r = {info, ok, error, true};
        });
        // The default delay is 60 frames, so 61 cover it with one to spare; a delay of 0 is
        // covered too.
        Frames(61);
        // An EXPECT and not an ASSERT, because a fatal assertion can only be used in a function
        // that returns void.
        EXPECT_TRUE(r.done);
        return r;
    }
    // The set sorts the names, as a directory is read in no fixed order. Hidden names are
    // included, so a leftover temporary file shows up here. A missing folder makes the iterator
    // throw.
    std::set<std::string> Names() const {
        std::set<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(cloud)) names.insert(e.path().filename().string());
        return names;
    }
    // Reads through the stream buffer, which keeps whitespace and zero bytes as they are. A file
    // that can't be opened gives an empty string.
    static std::string ReadFile(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }
    // Replaces what the file held. The temporary stream is closed at the end of the statement, so
    // the bytes can be read back straight after.
    static void WriteFile(const std::string& path, std::string_view bytes) {
        std::ofstream(path, std::ios::binary) << bytes;
    }
};

TEST_F(CloudTest, AHostedMapKeepsItsNameItsPointsAndItsPreviewUnderANewId) {
    const std::vector<glm::vec3> points{{0, 1, 2}, {-3.5f, 0, 1e-7f}};
    // Four pixels of three bytes each, 2 x 2 x 3 = 12: red, green, blue and a near black, all
    // different so that swapped channels or rows would show.
    auto pixels = std::make_shared<LargeBytes>(LargeBytes{255, 0, 0, 0, 255, 0, 0, 0, 255, 9, 9, 9});
    bool called = false;
    CloudMapService::Host("Kitchen", points, SdkImage{SdkPixelFormat::RGB888, 2, 2, pixels},
                          [&](const SparseMapInfo&, bool, const std::string&) { called = true; });
    Frames(59);  // one second at 60 frames a second
    EXPECT_FALSE(called);
    // Not even the folder exists while the request waits: the service writes when the request
    // completes, not when it is made.
    EXPECT_FALSE(std::filesystem::exists(cloud));
    Frames(1);
    ASSERT_TRUE(called);

    auto list = CloudMapService::List(cloud);
    ASSERT_EQ(list.size(), 1u);
    const auto& e = list[0];
    EXPECT_TRUE(e.ok) << e.why;
    EXPECT_TRUE(CloudMapService::IsId(e.info.ID));
    EXPECT_EQ(e.info.Name, "Kitchen");
    EXPECT_EQ(e.points, 2u);
    EXPECT_TRUE(e.preview);
    // One file and no other: the preview is kept inside the map file, and the temporary file is
    // gone.
    EXPECT_THAT(Names(), ElementsAre(e.info.ID + ".map"));

    HostedMap back;
    std::string why;
    ASSERT_TRUE(CloudMapService::Read(cloud, e.info.ID, back, why)) << why;
    // Compared without tolerance, so values such as 1e-7 must come back bit for bit and not
    // through rounded text.
    EXPECT_EQ(back.points, points);
    PngImage png;
    ASSERT_TRUE(DecodePng({reinterpret_cast<const uint8_t*>(back.preview.data()), back.preview.size()}, png, why));
    // PNG loses nothing, so the decoded bytes must equal the ones handed in.
    EXPECT_TRUE(std::ranges::equal(png.pixels, *pixels));

    // The same name again and no points at all: names need not be unique, an empty map is
    // accepted, and the second upload adds a file where it might have replaced the first.
    const Result second = Host("Kitchen", {});
    EXPECT_TRUE(second.ok);
    EXPECT_NE(second.info.ID, e.info.ID);
    EXPECT_EQ(CloudMapService::List(cloud).size(), 2u);
}

TEST_F(CloudTest, InjectedFailuresHitTheNextRequestOnly) {
    CloudMapService::SetDelay(0);
    CloudMapService::RejectNextUpload("");
    Result r = Host("A", {{0, 0, 1}});
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error, "");
    // A rejected upload still hands its caller the name that was asked for.
    EXPECT_EQ(r.info.Name, "A");
    CloudMapService::RejectNextUpload("quota exceeded");
    EXPECT_EQ(Host("A", {}).error, "quota exceeded");

    // Unlike a rejection, this error is thrown out of Host itself, before any frame runs, and the
    // callback is not the way to hear of it.
    CloudMapService::RaiseOnNextUpload("no network");
    try {
        CloudMapService::Host("A", {}, std::nullopt, [](const SparseMapInfo&, bool, const std::string&) {});
        ADD_FAILURE() << "no error raised";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "no network");
    }
    // The request that threw was not left in the queue, so no later frame can answer it.
    EXPECT_EQ(CloudMapService::pending(), 0);
    r = Host("A", {{0, 0, 1}});
    ASSERT_TRUE(r.ok);
    // A map is written under a hidden temporary name in the same folder and then renamed; after a
    // success that name must be gone.
    EXPECT_FALSE(std::filesystem::exists(cloud + "/." + r.info.ID + ".map.tmp"));

    std::vector<std::string> heard;
    // Asks for the map uploaded above and turns the answer into one line of text. One frame is
    // enough because the delay was set to 0.
    auto download = [&] {
        CloudMapService::Download(r.info.ID, [&](bool ok, const std::string& error, const SparseMapInfo& info,
                                                 std::vector<glm::vec3> points) {
            heard.push_back((ok ? "ok " + info.Name + " " + std::to_string(points.size()) : "fail " + error));
        });
        Frames(1);
    };
    // Set once but followed by two downloads: the first fails with this message and the second
    // gets the map, which shows that the failure was used up.
    CloudMapService::FailNextDownload("timed out");
    download();
    download();
    // A well-formed ID that was never uploaded: the answer comes through the callback as an error,
    // not as an exception.
    CloudMapService::Download(kId, [&](bool, const std::string& error, const SparseMapInfo&, std::vector<glm::vec3>) {
        heard.push_back(error);
    });
    Frames(1);
    EXPECT_THAT(heard, ElementsAre("fail timed out", "ok A 1", std::string("no map ") + kId + " on the cloud service"));
}

TEST_F(CloudTest, AFailedStepOfAWriteLeavesNoMapAndNoLeftover) {
    const HostedMap map{{kId, "A"}, {{1, 2, 3}}, ""};
    std::vector<std::string> steps;
    std::string why;
    // The hook is told the name of a step about to run; returning 0 lets it go on, and an errno
    // value makes it fail with that error.
    storage::SetFaultHookForTests([&](std::string_view step) {
        // Repeats in a row are folded into one, so the list stays the same however many calls a
        // step takes.
        if (steps.empty() || steps.back() != step) steps.emplace_back(step);
        return 0;
    });
    ASSERT_TRUE(CloudMapService::Write(cloud, map, why));
    ASSERT_THAT(steps, ElementsAre("open", "write", "sync", "rename", "sync folder"));
    // The loop below needs to start without the map just written, or its file would be taken for a
    // leftover.
    std::filesystem::remove_all(cloud);

    for (const std::string& failing : steps) {
        SCOPED_TRACE(failing);
        // Replaces the recording hook, so the list being looped over no longer grows. A step that
        // runs several times fails at its first call.
        storage::SetFaultHookForTests([&](std::string_view step) { return step == failing ? ENOSPC : 0; });
        EXPECT_FALSE(CloudMapService::Write(cloud, map, why));
        EXPECT_THAT(why, HasSubstr("No space left on device"));
        // Cleared at once, as the hook holds references to this round's variables.
        storage::SetFaultHookForTests(nullptr);
        // Only a failure after the rename leaves the whole map in place.
        if (failing == "sync folder") EXPECT_THAT(Names(), ElementsAre(std::string(kId) + ".map"));
        else EXPECT_THAT(Names(), IsEmpty());
        std::filesystem::remove_all(cloud);
    }
}

// A child process writes the map and dies at one step, as the app would in a crash.
TEST_F(CloudTest, ACrashAtAnyStepOfAWriteLeavesNoMapOrTheWholeMap) {
    // At 12 bytes a point this is 60,000 bytes of points, so a file cut short differs clearly from
    // the whole one.
    std::vector<glm::vec3> points(5000, glm::vec3(1, 2, 3));
    const HostedMap map{{kId, "A"}, points, ""};
    int stepCount = 0;
    std::string why;
    // Counts every call, repeats included, unlike the list of step names in the test before; each
    // call is a place to crash.
    storage::SetFaultHookForTests([&](std::string_view) { return ++stepCount, 0; });
    ASSERT_TRUE(CloudMapService::Write(cloud, map, why));
    storage::SetFaultHookForTests(nullptr);
    // The bytes of an undisturbed write, to compare with what each crashed child leaves. This
    // needs the same map to give the same bytes every time.
    const std::string whole = ReadFile(cloud + "/" + kId + ".map");

    // Steps count from 0, so the last round, with crashAt equal to stepCount, matches no step and
    // lets the child finish its write.
    for (int crashAt = 0; crashAt <= stepCount; ++crashAt) {
        SCOPED_TRACE(crashAt);
        std::filesystem::remove_all(cloud);
        // The child has its own copy of the hook and the counter, while the folder is shared; the
        // parent's hook stays unset.
        const pid_t child = fork();
        ASSERT_NE(child, -1);
        if (child == 0) {
            int step = 0;
            storage::SetFaultHookForTests([&](std::string_view) {
                // Ends the process without destructors or flushing of buffers, so no cleanup code
                // can tidy the folder. The hook runs before its step, so that step is not done.
                if (step++ == crashAt) _exit(0);
                return 0;
            });
            CloudMapService::Write(cloud, map, why);
            // Keeps the child from going back into the test runner and running the remaining tests
            // a second time.
            _exit(0);
        }
        int status = 0;
        // The folder may only be looked at once the child is gone.
        ASSERT_EQ(waitpid(child, &status, 0), child);
        // A temporary file left by the crash must not be listed, neither as a map nor as a damaged
        // entry, or the count below would be off.
        const auto list = CloudMapService::List(cloud);
        for (const auto& e : list) EXPECT_TRUE(e.ok) << e.path << ": " << e.why;
        if (!list.empty()) {
            EXPECT_EQ(ReadFile(cloud + "/" + kId + ".map"), whole);
        }
        // The last step is the folder sync, which follows the rename. With 5 calls, crashes at 0
        // to 3 leave no map, while 4 and the undisturbed 5 leave one.
        EXPECT_EQ(list.size(), crashAt >= stepCount - 1 ? 1u : 0u);  // in place once renamed
    }
}

// One bad entry and the exact complaint expected for it. The name also becomes the test's name, so
// it has to be unique and made of letters and digits, and three of the names select a special way
// to make the entry.
struct EntryCase {
    const char* name;
    std::string fileName;
    std::string content;  // empty: see the test
    const char* why;
};

class CloudEntry : public CloudTest, public ::testing::WithParamInterface<EntryCase> {};

// Lays out a map file: a format line, the header on a line of its own, then zero bytes in place of
// points and preview. A point takes 12 bytes, so 12 of them make one point at the origin.
std::string MapFile(const std::string& header, size_t bytesAfter) {
    return "RETABLO-MAP 1\n" + header + "\n" + std::string(bytesAfter, '\0');
}

// The two numbers are pasted in as raw JSON, not quoted, so a case can pass a quoted text, a
// fraction or a negative number and have it reach the parser as it is.
std::string Header(const std::string& id, const std::string& points, const std::string& preview = "0") {
    return R"({"ID":")" + id + R"(","Name":"N","Points":)" + points + R"(,"PreviewBytes":)" + preview + "}";
}

TEST_P(CloudEntry, ADamagedEntryCostsOnlyItself) {
    const EntryCase& c = GetParam();
    std::string why;
    ASSERT_TRUE(CloudMapService::Write(cloud, {{kId, "Good"}, {{1, 2, 3}}, ""}, why));
    const std::string path = cloud + "/" + c.fileName;
    const std::string outside = data + "/outside.map";
    if (std::string(c.name) == "LinkOutOfTheFolder") {
        // The link's target is a sound map, so only its being a link can cause the refusal.
        WriteFile(outside, ReadFile(cloud + "/" + kId + ".map"));
        std::filesystem::create_symlink(outside, path);
    } else if (std::string(c.name) == "Socket") {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        // Strictly smaller, which leaves room for the closing zero that the zeroed address already
        // holds.
        ASSERT_LT(path.size(), sizeof address.sun_path);
        std::memcpy(address.sun_path, path.c_str(), path.size());
        ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        ::close(fd);
    } else if (std::string(c.name) == "HugeFile") {
        WriteFile(path, "RETABLO-MAP 1\n");
        // One byte past the limit, 1,073,741,825 in all. Resizing adds a hole on file systems that
        // support it, so the test need not write a gigabyte.
        std::filesystem::resize_file(path, (uint64_t{1} << 30) + 1);
    } else {
        WriteFile(path, c.content);
    }

    std::ostringstream out, err;
    // The status is 1 if an entry is damaged, yet the good map is still printed on the output
    // stream and the complaint goes to the error stream.
    EXPECT_EQ(RunCloudCommand(cloud, false, out, err), 1);
    EXPECT_EQ(out.str(), std::string(kId) + "\tGood\t1 point\tno preview\n");
    EXPECT_EQ(err.str(), path + ": " + c.why + "\n");
    HostedMap map;
    // Takes off the four characters of \".map\", so every case's file name has to end in it.
    const std::string id = c.fileName.substr(0, c.fileName.size() - 4);
    EXPECT_FALSE(CloudMapService::Read(cloud, id, map, why));
}

// Differs from kId in its first two characters, so a case's file never overwrites the good map.
const std::string kOther = "9d2a1b4c-5d6e-4f70-8a9b-0c1d2e3f4a5b";
// Each case must pass the checks that come before the one it aims at. TooShort announces 2 points,
// 24 bytes, and supplies 12. PreviewNotPng announces no points and 8 preview bytes and supplies 8,
// so the size fits and the picture check is reached. 1.0 and 1e0 equal one but aren't written as
// whole numbers, and 18446744073709551616 is 2 to the 64th, one more than 64 bits hold.
INSTANTIATE_TEST_SUITE_P(
    Folder, CloudEntry,
    ::testing::Values(
        EntryCase{"NameIsNoId", "passwd.map", "", "the file name is not a map ID"},
        EntryCase{"UpperCaseId", "9D2A1B4C-5D6E-4F70-8A9B-0C1D2E3F4A5B.map", "", "the file name is not a map ID"},
        EntryCase{"LinkOutOfTheFolder", kOther + ".map", "", "not a regular file"},
        EntryCase{"Socket", kOther + ".map", "", "not a regular file"},
        EntryCase{"HugeFile", kOther + ".map", "", "the file is larger than the service takes (1 GiB)"},
        EntryCase{"NotAMapFile", kOther + ".map", "PNG", "not a map file"},
        EntryCase{"HeaderNotJson", kOther + ".map", "RETABLO-MAP 1\n{\"ID\":\n", "the header is not JSON"},
        EntryCase{"PointsAsText", kOther + ".map", MapFile(Header(kOther, "\"1\""), 12),
                  "the header's Points is not a whole number"},
        EntryCase{"NegativePoints", kOther + ".map", MapFile(Header(kOther, "-1"), 12),
                  "the header's Points is not a whole number"},
        // The header's checks come in one order whatever the text's, on each key's last value.
        EntryCase{"PointsWithFraction", kOther + ".map", MapFile(Header(kOther, "1.0"), 12),
                  "the header's Points is not a whole number"},
        EntryCase{"PointsWithExponent", kOther + ".map", MapFile(Header(kOther, "1e0"), 12),
                  "the header's Points is not a whole number"},
        EntryCase{"PointsPastTheLargest", kOther + ".map", MapFile(Header(kOther, "18446744073709551616"), 12),
                  "the header's Points is not a whole number"},
        EntryCase{"NegativeZeroPreview", kOther + ".map", MapFile(Header(kOther, "1", "-0"), 12),
                  "the header's PreviewBytes is not a whole number"},
        EntryCase{"HeaderNotAnObject", kOther + ".map", MapFile("[1,2]", 0), "the header's ID is not a text"},
        EntryCase{"BadIdAfterBadPoints", kOther + ".map", MapFile(R"({"Points":"x","ID":7,"Name":"N"})", 0),
                  "the header's ID is not a text"},
        EntryCase{"NameMissing", kOther + ".map", MapFile(R"({"ID":")" + kOther + R"(","Points":1})", 12),
                  "the header's Name is not a text"},
        EntryCase{"LastPointsIsText", kOther + ".map",
                  MapFile(R"({"ID":")" + kOther + R"(","Name":"N","Points":1,"Points":"1","PreviewBytes":0})", 12),
                  "the header's Points is not a whole number"},
        EntryCase{"TextAfterTheHeader", kOther + ".map", MapFile(Header(kOther, "1") + " x", 12),
                  "the header is not JSON"},
        EntryCase{"BadUtf8InName", kOther + ".map",
                  MapFile(R"({"ID":")" + kOther + "\",\"Name\":\"\xC3\",\"Points\":1,\"PreviewBytes\":0}", 12),
                  "the header is not JSON"},
        EntryCase{"AnotherMapsId", kOther + ".map", MapFile(Header(kId, "1"), 12),
                  "the file's ID is 3f2a1b4c-5d6e-4f70-8a9b-0c1d2e3f4a5b, not its name"},
        EntryCase{"TooShort", kOther + ".map", MapFile(Header(kOther, "2"), 12),
                  "the file's size does not match its header"},
        EntryCase{"PreviewNotPng", kOther + ".map", MapFile(Header(kOther, "0", "8"), 8),
                  "the preview is not a PNG picture"}),
    [](const auto& info) { return std::string(info.param.name); });

// Headers any JSON writer may have given: space around the tokens, keys spelt with escapes,
// a key given twice (its last value counts), members the service does not know.
TEST_F(CloudTest, AHeaderIsReadAsJsonWhateverItsSpelling) {
    const std::string id = "9d2a1b4c-5d6e-4f70-8a9b-0c1d2e3f4a5b";
    const std::string headers[] = {
        " { \"ID\" : \"" + id + "\" , \"Name\" : \"N\\u00e9\" , \"Points\" : 1 , \"PreviewBytes\" : 0 } ",
        "{\"\\u0049D\":\"" + id + "\",\"Name\":\"N\xC3\xA9\",\"Points\":\"x\",\"Points\":1,\"PreviewBytes\":0}",
        "{\"Extra\":[{\"deep\":[1,2,{}]}],\"PreviewBytes\":0,\"Points\":1,\"Name\":\"N\\u00E9\",\"ID\":\"" + id + "\"}",
    };
    // Opening a file for writing does not create its folder, and no Write has done so here.
    std::filesystem::create_directories(cloud);
    for (const std::string& header : headers) {
        // Every round replaces the same file, so the listing stays at one entry.
        WriteFile(cloud + "/" + id + ".map", MapFile(header, 12));
        const auto entries = CloudMapService::List(cloud);
        ASSERT_EQ(entries.size(), 1u);
        EXPECT_TRUE(entries[0].ok) << header << ": " << entries[0].why;
        EXPECT_EQ(entries[0].info.Name, "N\xC3\xA9") << header;
        EXPECT_EQ(entries[0].points, 1u) << header;
    }
}

TEST_F(CloudTest, TheListingPrintsNamesAsOneLineAndJsonOnRequest) {
    std::string why;
    ASSERT_TRUE(CloudMapService::Write(cloud, {{kId, "Two\tlines\nhere"}, {{1, 2, 3}, {4, 5, 6}}, ""}, why));
    std::ostringstream out, err;
    EXPECT_EQ(RunCloudCommand(cloud, false, out, err), 0);
    // The tab and the line break inside the name are printed as escapes, since a raw tab would
    // look like a new column and a raw line break like a new map.
    EXPECT_EQ(out.str(), std::string(kId) + "\tTwo\\tlines\\nhere\t2 points\tno preview\n");
    // Empties the text of the first listing; the error stream is not reset, so the check on it
    // below covers both calls.
    out.str("");
    EXPECT_EQ(RunCloudCommand(cloud, true, out, err), 0);
    EXPECT_EQ(out.str(), std::string(R"({"ID":")") + kId + R"(","Name":"Two\tlines\nhere","Points":2,"Preview":false})" "\n");
    EXPECT_EQ(err.str(), "");
    // A missing folder is an empty service, not an error.
    out.str("");
    EXPECT_EQ(RunCloudCommand(data + "/nowhere", false, out, err), 0);
    EXPECT_EQ(out.str(), "");
}

}  // namespace
}  // namespace retablo
