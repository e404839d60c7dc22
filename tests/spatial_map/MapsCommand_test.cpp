/*
 * Checks the listing of stored maps, mostly by calling RunMapsCommand with string streams and
 * twice by running the built program through a shell. The fixture gives each test its own data
 * folder; tests fill the store through MapMetaManager::Save or by writing raw files. Run then
 * splits what was printed into out and err, which the tests compare with the expected lines.
 * Status 0 stands for a clean listing, 1 for entries or folders that could not be read, and 2 for
 * output that could not be written.
 */
#include "spatial_map/MapsCommand.h"

#include "MapStoreFixture.h"

#include <gmock/gmock.h>

#include <sys/wait.h>

#include <cstdlib>
#include <map>

namespace SpatialMap_SparseSpatialMap {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

class MapsCommandTest : public MapStoreTest {
protected:
    // Replaces out and err on every call, so a test that loops over both formats sees only the
    // latest run.
    int Run(bool json) {
        std::ostringstream outStream, errStream;
        const int status = RunMapsCommand(data, json, outStream, errStream);
        out = Lines(outStream.str());
        err = Lines(errStream.str());
        return status;
    }
    // getline drops the line ends, so a missing newline after the last line goes unnoticed here;
    // the tests that compare whole text catch that.
    static std::vector<std::string> Lines(const std::string& text) {
        std::vector<std::string> lines;
        std::istringstream in(text);
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }
    // The description files in the order the file system lists them, which is the store's order.
    std::vector<std::string> StoreOrder() const {
        // Directory order is unspecified and can differ between file systems, so expected lines
        // are built from this order instead of a sorted one.
        std::vector<std::string> ids;
        for (const auto& entry : std::filesystem::directory_iterator(store))
            if (entry.path().extension() == ".meta") ids.push_back(entry.path().stem().string());
        return ids;
    }

    std::vector<std::string> out, err;
};

TEST_F(MapsCommandTest, ListsOneLinePerMapInTheStoresOrder) {
    ASSERT_TRUE(MapMetaManager::Save(Meta("a", "Kitchen", 0)));
    ASSERT_TRUE(MapMetaManager::Save(Meta("b", "Hall", 1)));
    ASSERT_TRUE(MapMetaManager::Save(Meta("c", "Two\twords\nand lines", 12)));
    // Nothing in a name reaches the terminal as a control: ESC, BEL, DEL, and C1's CSI.
    ASSERT_TRUE(MapMetaManager::Save(Meta("d", "\x1b[2Jgone\a\x7f\xc2\x9b" "1m ñ\r", 0)));
    const std::map<std::string, std::string> lines = {
        {"a", "a\tKitchen\t0 props"},
        {"b", "b\tHall\t1 prop"},
        {"c", "c\tTwo\\twords\\nand lines\t12 props"},
        {"d", "d\t\\u001b[2Jgone\\u0007\\u007f\\u009b1m ñ\\r\t0 props"}};
    std::vector<std::string> expected;
    for (const std::string& id : StoreOrder()) expected.push_back(lines.at(id));

    EXPECT_EQ(Run(false), 0);
    EXPECT_THAT(out, ElementsAreArray(expected));
    EXPECT_THAT(err, IsEmpty());
}

TEST_F(MapsCommandTest, JsonPrintsEachDescriptionsOwnText) {
    ASSERT_TRUE(MapMetaManager::Save(Meta("a", "Kitchen", 2)));
    ASSERT_TRUE(MapMetaManager::Save(Meta("b", "Hall\x1b[2J", 0)));
    std::vector<std::string> expected;
    // Each file's text is compared with a single output line, so this also requires that a saved
    // description contains no line break.
    for (const std::string& id : StoreOrder()) expected.push_back(ReadFile(store + "/" + id + ".meta"));

    EXPECT_EQ(Run(true), 0);
    EXPECT_THAT(out, ElementsAreArray(expected));
    EXPECT_THAT(out, ::testing::Contains(::testing::HasSubstr("\"Hall\\u001b[2J\"")));
}

TEST_F(MapsCommandTest, UnreadableFilesGoToStandardErrorAndTheOthersAreStillListed) {
    ASSERT_TRUE(MapMetaManager::Save(Meta("a", "Kitchen", 1)));
    // The text is 16 bytes long and stops inside the object, hence "unexpected end at byte 16".
    WriteFile(store + "/torn.meta", R"({"Map":{"ID":"t")");
    // Well-formed JSON with a number for the name. Its ID "f" does not match the file name either,
    // but only the type error is expected.
    WriteFile(store + "/foreign.meta", R"({"Map":{"ID":"f","Name":3}})");

    for (bool json : {false, true}) {
        EXPECT_EQ(Run(json), 1);
        EXPECT_THAT(out, ElementsAre(json ? ReadFile(store + "/a.meta") : "a\tKitchen\t1 prop"));
        EXPECT_THAT(err, ::testing::UnorderedElementsAre(store + "/torn.meta: not valid JSON: unexpected end at byte 16",
                                                       store + "/foreign.meta: Map.Name: expected a string, got a number"));
    }
}

TEST_F(MapsCommandTest, MissingOrEmptyStoreIsNotAnErrorAndNothingIsChanged) {
    EXPECT_EQ(Run(false), 0);
    EXPECT_THAT(out, IsEmpty());
    EXPECT_THAT(err, IsEmpty());
    // Listing must not create the store folder as a side effect.
    EXPECT_FALSE(std::filesystem::exists(store));

    std::filesystem::create_directories(store);
    // The name ends in .tmp, not .meta, so it is neither listed nor removed.
    WriteFile(store + "/.a.meta.tmp", "left by a save that was cut short");
    EXPECT_EQ(Run(true), 0);
    EXPECT_THAT(out, IsEmpty());
    EXPECT_THAT(Names(store), ElementsAre(".a.meta.tmp"));
}

TEST_F(MapsCommandTest, HostileEntriesAreEachReportedOnceAndTheGoodOneIsListed) {
    const std::vector<std::string> expected = MakeHostileStore();
    // A file name can hold control characters too.
    WriteFile(store + "/\x1b[2J.meta", "{");
    for (bool json : {false, true}) {
        SCOPED_TRACE(json ? "json" : "text");
        EXPECT_EQ(Run(json), 1);
        EXPECT_THAT(out, ElementsAre(json ? ReadFile(store + "/a.meta") : "a\tKitchen\t1 prop"));
        std::vector<std::string> reported = expected;
        // The path is escaped like a map's name, so the raw ESC byte never appears in the error
        // line.
        reported.push_back(store + "/\\u001b[2J.meta: not valid JSON: unexpected end at byte 1");
        EXPECT_THAT(err, ::testing::UnorderedElementsAreArray(reported));
    }
}

TEST_F(MapsCommandTest, DataOrStoreThatIsNotAFolderIsAnError) {
    WriteFile(store, "");
    EXPECT_EQ(Run(false), 1);
    EXPECT_THAT(err, ElementsAre(store + ": Not a directory"));

    std::filesystem::remove(store);
    // The link leads to a real folder that could be listed, yet it must be refused.
    std::filesystem::create_directory_symlink(data, store);
    EXPECT_EQ(Run(false), 1);
    EXPECT_THAT(err, ElementsAre(store + ": the store folder is a symbolic link"));

    WriteFile(data + "/file", "");
    // Run always passes data, so another path needs its own call and streams.
    std::ostringstream outStream, errStream;
    EXPECT_EQ(RunMapsCommand(data + "/file", false, outStream, errStream), 1);
    EXPECT_EQ(errStream.str(), data + "/file: Not a directory\n");
}

// The command as a user runs it.
TEST_F(MapsCommandTest, ListingThatCannotBeWrittenIsAFailure) {
    ASSERT_TRUE(MapMetaManager::Save(Meta("a", "Kitchen", 1)));
    for (const char* flags : {"", " --json"}) {
        SCOPED_TRACE(flags);
        // Writes to /dev/full fail with "no space left", which makes the listing fail although the
        // store is good. The err file lies beside the store, not in it, so it adds no entry.
        const std::string command = std::string("'") + RETABLO_BINARY + "' maps" + flags + " --data '" + data +
                                    "' >/dev/full 2>'" + data + "/err'";
        const int status = std::system(command.c_str());
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 2);
        EXPECT_EQ(ReadFile(data + "/err"), "retablo maps: cannot write the listing to standard output\n");
    }
}

TEST_F(MapsCommandTest, RetabloMapsPrintsTheStoreAndExitsWithItsStatus) {
    ASSERT_TRUE(MapMetaManager::Save(Meta("a", "Kitchen", 1)));
    WriteFile(store + "/torn.meta", "{");
    const std::string command = std::string("'") + RETABLO_BINARY + "' maps --data '" + data + "' >'" + data +
                                "/out' 2>'" + data + "/err'";
    const int status = std::system(command.c_str());
    // std::system returns a wait status, and WEXITSTATUS has meaning only if the shell exited
    // normally.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
    EXPECT_EQ(ReadFile(data + "/out"), "a\tKitchen\t1 prop\n");
    EXPECT_EQ(ReadFile(data + "/err"), store + "/torn.meta: not valid JSON: unexpected end at byte 1\n");
}

}  // namespace
}  // namespace SpatialMap_SparseSpatialMap
