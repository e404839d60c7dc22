/*
 * Runs MapMetaManager's Save, LoadAll and Delete against a real folder and checks three things
 * after each scenario: what the call returned, which files hold which bytes, and which lines were
 * logged. The fixture supplies the paths, the captured log and small helpers, so a test is mostly
 * a sequence of calls with snapshots taken before and after. Error lines add up within a test,
 * which is why several tests compare counts or positions rather than the whole list. The later
 * tests steer a save through a process-wide step hook, or fork a child that saves, and so depend
 * on clearing the hook and on leaving the child by _exit.
 */
#include "MapStoreFixture.h"

#include <gmock/gmock.h>

#include <sys/wait.h>
#include <unistd.h>

#include <bit>
#include <cerrno>
#include <cfloat>
#include <cmath>
#include <map>

namespace SpatialMap_SparseSpatialMap {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::UnorderedElementsAre;

TEST_F(MapStoreTest, FreshInstallCreatesTheFolderAndFindsNoMaps) {
    // The listing itself has to create the folder. Other tests put a link or a plain file at this
    // path before the first call, so the fixture must leave it unoccupied.
    EXPECT_THAT(MapMetaManager::LoadAll(), IsEmpty());
    EXPECT_TRUE(fs::is_directory(store));
    EXPECT_THAT(log.lines(), IsEmpty());
}

TEST_F(MapStoreTest, OnlyMetaFilesDirectlyInTheFolderAreMaps) {
    ASSERT_TRUE(MapMetaManager::Save(Meta("a", "A", 1)));
    ASSERT_TRUE(MapMetaManager::Save(Meta("b", "B", 0)));
    const std::string text = ReadFile(store + "/a.meta");
    // Each decoy carries a valid description of map a, so only its name or place can keep it out.
    // Had one been read, its ID would not match its file name and the log would not stay empty.
    WriteFile(store + "/notes.txt", text);
    WriteFile(store + "/a.meta.bak", text);
    // This folder has the ending of a description, so a listing that went by name alone would try
    // to read it.
    fs::create_directory(store + "/old.meta");
    WriteFile(store + "/old.meta/c.meta", text);
    fs::create_directory(store + "/sub");
    WriteFile(store + "/sub/d.meta", text);

    EXPECT_THAT(Ids(MapMetaManager::LoadAll()), ElementsAre("a", "b"));
    EXPECT_THAT(log.lines(), IsEmpty());
}

TEST_F(MapStoreTest, BadFileCostsOnlyItsOwnEntryWithOneErrorLine) {
    ASSERT_TRUE(MapMetaManager::Save(Meta("a", "A", 2)));
    ASSERT_TRUE(MapMetaManager::Save(Meta("b", "B", 0)));
    const std::string text = ReadFile(store + "/a.meta");
    // Forty bytes of a.meta end just after the quote that opens the first prop's first key:
    // {"Map":{"ID":"a","Name":"A"},"Props":[ takes 38, and {" the last two. That is why the
    // message says an unterminated string at byte 40.
    WriteFile(store + "/torn.meta", text.substr(0, 40));
    // The ID "c" does not match this file name either, yet the expected line is about Position:
    // the content has to read cleanly before the name is compared, and a file gets one line only.
    WriteFile(store + "/foreign.meta", R"({"Map":{"ID":"c"},"Props":[{"Position":[1,2]}]})");

    EXPECT_THAT(Ids(MapMetaManager::LoadAll()), ElementsAre("a", "b"));
    // Directory order is unspecified, so the error lines may come in either order.
    EXPECT_THAT(Errors(), UnorderedElementsAre(
                              store + "/torn.meta: not valid JSON: unterminated string at byte 40",
                              store + "/foreign.meta: Props[0].Position: expected an array of 3 numbers, got 2"));
    // Counts lines of every level, so a further warning or notice about the same files would fail
    // here.
    EXPECT_EQ(log.lines().size(), 2u);
}

// Listed under its ID, a copy or a renamed file would be saved over, or deleted with, the
// file of the map it names.
TEST_F(MapStoreTest, FileWhoseIdDiffersFromItsNameIsReportedNotListed) {
    ASSERT_TRUE(MapMetaManager::Save(Meta("a", "A", 1)));
    fs::copy_file(store + "/a.meta", store + "/copy.meta");
    // Needs a file system that tells case apart; elsewhere this would write to a.meta itself and
    // the later check of names could not hold.
    WriteFile(store + "/A.meta", ReadFile(store + "/a.meta"));

    const auto list = MapMetaManager::LoadAll();
    EXPECT_THAT(Ids(list), ElementsAre("a"));
    EXPECT_THAT(Errors(), UnorderedElementsAre(store + "/copy.meta: Map.ID \"a\" does not match the file name",
                                               store + "/A.meta: Map.ID \"a\" does not match the file name"));
    // Both refused files also hold the ID "a", but the delete goes by file name and must take
    // a.meta alone.
    ASSERT_TRUE(MapMetaManager::Delete(*list.at(0)));
    EXPECT_THAT(Names(store), ElementsAre("A.meta", "copy.meta"));
}

// Through a huge file the listing would run out of memory, and lose every map with it.
TEST_F(MapStoreTest, HostileEntriesCostOnlyThemselvesAndNothingBlocks) {
    // The helper returns the error lines to expect, and the subfolder's line has to be the last
    // one for pop_back to drop the right entry.
    std::vector<std::string> expected = MakeHostileStore();
    expected.pop_back();  // a subfolder is passed over in silence, whatever its name

    EXPECT_THAT(Ids(MapMetaManager::LoadAll()), ElementsAre("a"));
    EXPECT_THAT(Errors(), ::testing::UnorderedElementsAreArray(expected));
    EXPECT_EQ(log.lines().size(), expected.size());
}

TEST_F(MapStoreTest, DescriptionSizeIsBoundedBySetting) {
    // Both saves come before the limit is set, because b.meta, with three props, is over the limit
    // and could not be written afterwards.
    ASSERT_TRUE(MapMetaManager::Save(Meta("a", "A", 0)));
    const std::string text = ReadFile(store + "/a.meta");
    ASSERT_TRUE(MapMetaManager::Save(Meta("b", "B", 3)));
    const std::string bigger = ReadFile(store + "/b.meta");
    // The limit equals the size of a.meta exactly, which puts that file at the bound and b.meta
    // beyond it. The setting takes effect on the next call, without a restart.
    setenv("RETABLO_MAX_DESCRIPTION_BYTES", std::to_string(text.size()).c_str(), 1);

    // At the bound a file is read; past it, it is reported, and never written.
    EXPECT_THAT(Ids(MapMetaManager::LoadAll()), ElementsAre("a"));
    // Four props instead of three make the refused text differ from the stored one, so the
    // comparison with the earlier bytes would show a write.
    EXPECT_FALSE(MapMetaManager::Save(Meta("b", "B", 4)));
    EXPECT_THAT(Errors(), ElementsAre(store + "/b.meta: too large", "Cannot save " + store + "/b.meta: too large"));
    EXPECT_EQ(ReadFile(store + "/b.meta"), bigger);

    // Each value falls back to 16777216 bytes, 16 times 1024 times 1024, so b.meta is listed
    // again. "16M" and "1e6" start with digits and would pass as 16 and 1 if reading stopped at
    // the first other character; the last value does not fit in 64 bits.
    for (const char* wrong : {"", "0", "-1", "16M", "1e6", "99999999999999999999999"}) {
        SCOPED_TRACE(wrong);
        setenv("RETABLO_MAX_DESCRIPTION_BYTES", wrong, 1);
        // Errors from earlier rounds stay in the log, so each round checks for exactly one more.
        const size_t before = Errors().size();
        EXPECT_THAT(Ids(MapMetaManager::LoadAll()), ElementsAre("a", "b"));
        EXPECT_EQ(Errors().size(), before + 1);
        EXPECT_EQ(Errors().back(), "RETABLO_MAX_DESCRIPTION_BYTES: \"" + std::string(wrong) +
                                       "\" is not a number of bytes above 0; using 16777216");
    }
}

TEST_F(MapStoreTest, SavingAgainReplacesTheWholeFile) {
    MapMeta meta = Meta("a", "A", 3);
    ASSERT_TRUE(MapMetaManager::Save(meta));
    // The new text is much shorter than the one with three props. Writing over the old file
    // without cutting it would leave the old tail behind the new text.
    meta.Props = std::make_shared<MapMeta::PropList>();
    EXPECT_TRUE(MapMetaManager::Save(meta));
    EXPECT_EQ(ReadFile(store + "/a.meta"), R"({"Map":{"ID":"a","Name":"A"},"Props":[]})");
    // Also shows that no temporary file outlives a successful save.
    EXPECT_THAT(Names(store), ElementsAre("a.meta"));
}

TEST_F(MapStoreTest, EveryFieldRoundTripsThroughAFile) {
    MapMeta meta({"3f2a9c4e-1b7d", "Salón \"grande\"\t\\"}, std::make_shared<MapMeta::PropList>());
    // The values sit where a text form easily loses something: the sign of zero, a fraction with
    // no finite decimal form, the smallest subnormal (1e-45f) and the largest finite float.
    meta.Props->push_back({"Cubo ñ", {0.1f, -0.f, FLT_MAX}, {1.f / 3, -FLT_MIN, 1e-45f, 0.70710677f}, {2.5f, 1e10f, -7}});
    meta.Props->push_back({"", {}, {}, {}});
    ASSERT_TRUE(MapMetaManager::Save(meta));

    const auto list = MapMetaManager::LoadAll();
    ASSERT_EQ(list.size(), 1u);
    const MapMeta& back = *list[0];
    EXPECT_EQ(back.Map.ID, meta.Map.ID);
    EXPECT_EQ(back.Map.Name, meta.Map.Name);
    ASSERT_EQ(back.Props->size(), meta.Props->size());
    // Compares bit patterns, because -0.f == 0.f holds and a lost sign would go unnoticed. The
    // parameter is generic, as Rotation has four elements and the other two arrays three.
    auto bits = [](auto values) {
        std::vector<uint32_t> out;
        for (float v : values) out.push_back(std::bit_cast<uint32_t>(v));
        return out;
    };
    for (size_t i = 0; i < meta.Props->size(); ++i) {
        const auto& want = (*meta.Props)[i];
        const auto& got = (*back.Props)[i];
        EXPECT_EQ(got.Name, want.Name);
        EXPECT_EQ(bits(got.Position), bits(want.Position));
        EXPECT_EQ(bits(got.Rotation), bits(want.Rotation));
        EXPECT_EQ(bits(got.Scale), bits(want.Scale));
    }
}

// A description that is gone (deleted before, or never saved) counts as deleted.
TEST_F(MapStoreTest, DeleteLeavesNoDescriptionAndAGoneOneCountsAsDeleted) {
    const MapMeta meta = Meta("a", "A", 1);
    ASSERT_TRUE(MapMetaManager::Save(meta));
    EXPECT_TRUE(MapMetaManager::Delete(meta));
    EXPECT_FALSE(fs::exists(store + "/a.meta"));
    EXPECT_TRUE(MapMetaManager::Delete(meta));
    EXPECT_TRUE(MapMetaManager::Delete(Meta("never-saved", "", 0)));
    EXPECT_THAT(log.lines(), IsEmpty());
    // Something in the description's place that is not one stays, and says so.
    fs::create_directory(store + "/c.meta");
    // The folder is empty, and a plain remove call deletes empty folders too, so Delete has to
    // look at what kind of entry it is about to remove.
    EXPECT_FALSE(MapMetaManager::Delete(Meta("c", "C", 0)));
    EXPECT_THAT(Errors(), ElementsAre("Cannot delete " + store + "/c.meta: a folder, not a file"));
    EXPECT_TRUE(fs::is_directory(store + "/c.meta"));
}

// Every file under the data folder with its content.
std::map<std::string, std::string> Tree(const std::string& folder) {
    std::map<std::string, std::string> tree;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        std::ifstream in(entry.path(), std::ios::binary);
        // Folders are entered as "/" so that a created or removed folder shows up as well. Two
        // trees are equal only if the same paths exist with the same bytes.
        tree[entry.path().string()] = entry.is_regular_file() ? std::string(std::istreambuf_iterator<char>(in), {}) : "/";
    }
    return tree;
}

TEST_F(MapStoreTest, IdWithSlashOrNulTouchesNoFile) {
    ASSERT_TRUE(MapMetaManager::Save(Meta("a", "A", 1)));
    // Where a careless store would write or delete for these IDs.
    WriteFile(data + "/victim.meta", "outside");
    fs::create_directory(store + "/sub");
    WriteFile(store + "/sub/x.meta", "inside a subfolder");
    WriteFile(store + "/a", "what a C string of \"a\\0b.meta\" names");
    // Taken after the decoys are in place, so the comparison in the loop covers them as well as
    // a.meta.
    const auto before = Tree(data);

    // The NUL case needs its explicit length of 3, or the string would end at "a" and be a valid
    // ID. The last case is U+009B, a control character that takes two bytes in UTF-8, so looking
    // for single bytes below 0x20 would not find it.
    for (const std::string& id : {std::string("../victim"), std::string("sub/x"), std::string("a\0b", 3),
                                  data + "/victim", std::string("a/"), std::string(), std::string("."),
                                  std::string(".."), std::string("\x1b[2J"), std::string("tab\t"),
                                  std::string("del\x7f"), std::string("csi\xc2\x9b")}) {
        SCOPED_TRACE(id);
        const size_t errorsBefore = Errors().size();
        EXPECT_FALSE(MapMetaManager::Save(Meta(id, "n", 1)));
        EXPECT_FALSE(MapMetaManager::Delete(Meta(id, "n", 1)));
        EXPECT_EQ(Errors().size(), errorsBefore + 2);
        EXPECT_EQ(Tree(data), before);
    }
    // Each ID adds two lines, so the ID at index i has its save error at 2i and its delete error
    // at 2i + 1. "a\0b" is at index 2, which gives 4; "a/" is at index 4, and its delete error is
    // at 9.
    EXPECT_EQ(Errors().at(4), "Cannot save map \"a\\0b\": a map ID must not contain \"/\" or NUL");
    EXPECT_EQ(Errors().at(9), "Cannot delete map \"a/\": a map ID must not contain \"/\" or NUL");
    EXPECT_EQ(Errors().at(10), "Cannot save map \"\": a map ID must not be empty");
    EXPECT_EQ(Errors().at(14), "Cannot save map \"..\": a map ID must not be \".\" or \"..\"");
    EXPECT_EQ(Errors().back(), "Cannot delete map \"csi\xc2\x9b\": a map ID must not contain control characters");
}

TEST_F(MapStoreTest, IdsTheCloudServiceIssuesAreFileNames) {
    // "..." is a valid ID although "." and ".." are refused, so the rule is about those two exact
    // names and not about dots in general. Letters beyond ASCII are accepted as well.
    for (const std::string id : {"3f2a9c4e-1b7d-4e8a-9c21-0a6b5d4c3e2f", "3F2A9C4E-1B7D-4E8A-9C21-0A6B5D4C3E2F0",
                                 "map_1.v2", "...", "-", "ñandú"}) {
        SCOPED_TRACE(id);
        EXPECT_TRUE(MapMetaManager::Save(Meta(id, "n", 1)));
        EXPECT_THAT(Ids(MapMetaManager::LoadAll()), ElementsAre(id));
        // The map has to go before the next round, since the listing is expected to hold the
        // current ID alone.
        EXPECT_TRUE(MapMetaManager::Delete(Meta(id, "n", 1)));
    }
    EXPECT_THAT(log.lines(), IsEmpty());
}

// Where the file system ignores case, "B.meta" is the file "b.meta": a save or a delete under
// one name would reach the other map.
TEST_F(MapStoreTest, IdDifferingOnlyInCaseFromAnotherMapsFileIsRefused) {
    ASSERT_TRUE(MapMetaManager::Save(Meta("b", "B", 1)));
    const std::string text = ReadFile(store + "/b.meta");

    // Refused even on a file system that tells the two names apart, where B.meta could have been
    // created beside b.meta. The outcome does not depend on where the store lies.
    EXPECT_FALSE(MapMetaManager::Save(Meta("B", "other", 0)));
    EXPECT_THAT(Errors(), ElementsAre("Cannot save map \"B\": the store holds \"b.meta\", whose name differs "
                                      "from it only in case"));
    EXPECT_THAT(Names(store), ElementsAre("b.meta"));
    EXPECT_EQ(ReadFile(store + "/b.meta"), text);
    // No description of "B" is there to delete, and b's is left alone.
    EXPECT_TRUE(MapMetaManager::Delete(Meta("B", "other", 0)));
    EXPECT_EQ(ReadFile(store + "/b.meta"), text);

    // Where both files exist, each name reaches its own.
    WriteFile(store + "/B.meta", R"({"Map":{"ID":"B","Name":"other"},"Props":[]})");
    // An exact match comes before the case rule: the same ID that was refused above can be saved
    // now that B.meta exists.
    EXPECT_TRUE(MapMetaManager::Save(Meta("B", "other", 2)));
    EXPECT_TRUE(MapMetaManager::Delete(Meta("B", "other", 0)));
    EXPECT_TRUE(MapMetaManager::Save(Meta("b", "B", 3)));
    EXPECT_THAT(Names(store), ElementsAre("b.meta"));
}

TEST_F(MapStoreTest, SaveNeverWritesThroughALinkAtATemporaryName) {
    ASSERT_TRUE(MapMetaManager::Save(Meta("a", "old", 1)));
    WriteFile(data + "/victim", "outside");
    // Opening either name for writing without guarding against links would follow it and change
    // the victim file outside the store.
    fs::create_symlink(data + "/victim", store + "/.a.meta.tmp");
    fs::create_symlink(data + "/victim", store + "/a.meta.tmp");

    ASSERT_TRUE(MapMetaManager::Save(Meta("a", "new", 2)));
    EXPECT_EQ(ReadFile(data + "/victim"), "outside");
    // symlink_status does not follow links. With plain status, a link that had been renamed into
    // place would pass for a regular file.
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(store + "/a.meta")));
    EXPECT_EQ(MapMetaManager::LoadAll().at(0)->Map.Name, "new");
}

// Two processes save one map at once, many times: each save writes a file of its own, so
// every save succeeds and the description is always one of the two, whole.
TEST_F(MapStoreTest, ConcurrentSavesOfOneMapNeverMix) {
    // With 50 props against 3, the texts differ greatly in length, so a mixture of both cannot
    // equal either one.
    const MapMeta first = Meta("a", "first", 50), second = Meta("a", "second", 3);
    ASSERT_TRUE(MapMetaManager::Save(first));
    const std::string firstText = ReadFile(store + "/a.meta");
    ASSERT_TRUE(MapMetaManager::Save(second));
    const std::string secondText = ReadFile(store + "/a.meta");

    std::vector<pid_t> children;
    for (const MapMeta* meta : {&first, &second}) {
        const pid_t child = fork();
        ASSERT_NE(child, -1);
        if (child == 0) {
            bool saved = true;
            // Save stands on the left of && so that it runs in every round; the other way round,
            // the first failure would skip the remaining saves.
            for (int i = 0; i < 40; ++i) saved = MapMetaManager::Save(*meta) && saved;
            // _exit ends the child here. Returning would let it run the rest of the test and the
            // fixture's teardown on the folder it shares with the parent.
            _exit(saved ? 0 : 1);
        }
        children.push_back(child);
    }
    for (const pid_t child : children) {
        int status = 0;
        // Both children must have ended before the file and the folder are examined, as a save
        // under way may still have its temporary file there.
        ASSERT_EQ(waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    const std::string text = ReadFile(store + "/a.meta");
    EXPECT_TRUE(text == firstText || text == secondText) << text;
    EXPECT_THAT(Names(store), ElementsAre("a.meta"));
}

TEST_F(MapStoreTest, StoreFolderThatIsALinkIsNotFollowed) {
    const std::string elsewhere = data + "/elsewhere";
    fs::create_directory(elsewhere);
    // A valid description waits behind the link, so a listing that followed it would return a map
    // instead of nothing.
    WriteFile(elsewhere + "/a.meta", R"({"Map":{"ID":"a","Name":"A"},"Props":[]})");
    fs::create_directory_symlink(elsewhere, store);
    const auto before = Tree(elsewhere);

    EXPECT_THAT(MapMetaManager::LoadAll(), IsEmpty());
    EXPECT_FALSE(MapMetaManager::Save(Meta("b", "B", 0)));
    EXPECT_FALSE(MapMetaManager::Delete(Meta("a", "A", 0)));
    const std::string why = "the store folder is a symbolic link";
    // Every call reports the link once. The listing names the folder, while the save and the
    // delete name the file they were asked for.
    EXPECT_THAT(Errors(), ElementsAre(store + ": " + why, "Cannot save " + store + "/b.meta: " + why,
                                      "Cannot delete " + store + "/a.meta: " + why));
    EXPECT_EQ(Tree(elsewhere), before);
}

TEST_F(MapStoreTest, ValueJsonCannotHoldFailsTheSaveAndKeepsTheOldFile) {
    ASSERT_TRUE(MapMetaManager::Save(Meta("a", "A", 1)));
    const std::string old = ReadFile(store + "/a.meta");

    MapMeta bad = Meta("a", "A", 2);
    (*bad.Props)[1].Scale[2] = NAN;
    EXPECT_FALSE(MapMetaManager::Save(bad));
    // A lone 0xE9 is "é" in Latin-1, but in UTF-8 it opens a three-byte sequence, and here nothing
    // follows it.
    MapMeta notUtf8 = Meta("a", "caf\xe9", 0);
    EXPECT_FALSE(MapMetaManager::Save(notUtf8));

    EXPECT_THAT(Errors(), ElementsAre("Cannot save " + store + "/a.meta: Props[1].Scale[2] is not a finite number",
                                      "Cannot save " + store + "/a.meta: Map.Name is not valid UTF-8 text"));
    // The values are checked before the stored file is replaced, so a refused record costs nothing
    // of the previous save.
    EXPECT_EQ(ReadFile(store + "/a.meta"), old);
    EXPECT_THAT(Names(store), ElementsAre("a.meta"));
}

TEST_F(MapStoreTest, StoreFolderThatIsAFileIsReportedNotUsed) {
    WriteFile(store, "not a folder");
    EXPECT_THAT(MapMetaManager::LoadAll(), IsEmpty());
    EXPECT_FALSE(MapMetaManager::Save(Meta("a", "A", 0)));
    EXPECT_TRUE(MapMetaManager::Delete(Meta("a", "A", 0)));  // there is no such description
    // Only two lines for three calls: the delete succeeds silently, because no description can
    // exist below a plain file.
    EXPECT_THAT(Errors(), ElementsAre(store + ": Not a directory",
                                      "Cannot save " + store + "/a.meta: Not a directory"));
    EXPECT_EQ(ReadFile(store), "not a folder");
}

TEST_F(MapStoreTest, LeftoversOfAnInterruptedSaveAreNeverMapsAndGoAway) {
    ASSERT_TRUE(MapMetaManager::Save(Meta("a", "A", 1)));
    const std::string text = ReadFile(store + "/a.meta");
    // Leftovers are known by their name alone: a dot, the description's name, an optional
    // six-character part and .tmp. The half text, the whole text and the one for a map without a
    // description are all dropped, and none is restored as a map.
    WriteFile(store + "/.a.meta.tmp", text.substr(0, text.size() / 2));
    WriteFile(store + "/.gone.meta.tmp", text);
    WriteFile(store + "/.a.meta.Xy3z9Q.tmp", text);
    WriteFile(store + "/.a.meta.long-suffix.tmp", "not a name the store makes");

    EXPECT_THAT(Ids(MapMetaManager::LoadAll()), ElementsAre("a"));
    EXPECT_THAT(log.lines(), IsEmpty());
    // No save ran since the leftovers were written, so it is the listing that clears them. The
    // file with the longer suffix does not fit the pattern and is kept.
    EXPECT_THAT(Names(store), ElementsAre(".a.meta.long-suffix.tmp", "a.meta"));
}

// The steps of one save, in order, as the file-operation seam sees them.
std::vector<std::string> SaveSteps(const MapMeta& meta) {
    std::vector<std::string> steps;
    // The hook is called with the name of each step before it runs. Returning 0 lets the step go
    // ahead; any other value is taken as the errno with which it fails.
    MapMetaManager::SetSaveStepHookForTests([&](std::string_view step) {
        steps.emplace_back(step);
        return 0;
    });
    EXPECT_TRUE(MapMetaManager::Save(meta));
    // The hook refers to the local list above. Left in place, it would write to a destroyed vector
    // at the next save.
    MapMetaManager::SetSaveStepHookForTests(nullptr);
    return steps;
}

TEST_F(MapStoreTest, FailedStepLeavesOneWholeDescriptionAndNoLeftover) {
    const MapMeta oldMeta = Meta("a", "old", 1), newMeta = Meta("a", "new", 4);
    ASSERT_TRUE(MapMetaManager::Save(Meta("b", "other", 2)));
    const std::string other = ReadFile(store + "/b.meta");
    // This save also leaves the new record on disk, which is where the next line gets the text to
    // compare with.
    const std::vector<std::string> steps = SaveSteps(newMeta);
    const std::string newText = ReadFile(store + "/a.meta");
    // The order carries the guarantee: the content is synced before the rename makes it visible,
    // and the folder is synced afterwards so that the rename itself lasts.
    ASSERT_THAT(steps, ElementsAre("open", "write", "sync", "rename", "sync folder"));

    for (const std::string& failing : steps) {
        SCOPED_TRACE(failing);
        // Each round starts from the old record again, since the round failing at "sync folder"
        // leaves the new one. No hook may be set at this point.
        ASSERT_TRUE(MapMetaManager::Save(oldMeta));
        const std::string oldText = ReadFile(store + "/a.meta");
        const size_t errorsBefore = Errors().size();
        MapMetaManager::SetSaveStepHookForTests([&](std::string_view step) { return step == failing ? ENOSPC : 0; });

        EXPECT_FALSE(MapMetaManager::Save(newMeta));
        MapMetaManager::SetSaveStepHookForTests(nullptr);
        EXPECT_EQ(Errors().size(), errorsBefore + 1);
        EXPECT_EQ(Errors().back(), "Cannot save " + store + "/a.meta: No space left on device");
        // Only a failure after the rename can leave the new text in place.
        EXPECT_EQ(ReadFile(store + "/a.meta"), failing == "sync folder" ? newText : oldText);
        EXPECT_EQ(ReadFile(store + "/b.meta"), other);
        // A step that fails in a running process has to clean up at once; no listing runs here
        // that could remove a temporary file.
        EXPECT_THAT(Names(store), ElementsAre("a.meta", "b.meta"));
    }
}

// A child process runs the save and dies at one step, as the app would in a crash.
TEST_F(MapStoreTest, CrashAtAnyStepOfASaveLosesNoMap) {
    const MapMeta oldMeta = Meta("a", "old", 1), newMeta = Meta("a", "new", 10);
    ASSERT_TRUE(MapMetaManager::Save(Meta("b", "other", 2)));
    const std::string other = ReadFile(store + "/b.meta");
    const std::vector<std::string> steps = SaveSteps(newMeta);
    const std::string newText = ReadFile(store + "/a.meta");

    // Die before each step, and once more after the last.
    for (size_t crashAt = 0; crashAt <= steps.size(); ++crashAt) {
        SCOPED_TRACE(crashAt < steps.size() ? "before " + steps[crashAt] : std::string("after the save"));
        ASSERT_TRUE(MapMetaManager::Save(oldMeta));
        const std::string oldText = ReadFile(store + "/a.meta");

        const pid_t child = fork();
        ASSERT_NE(child, -1);
        if (child == 0) {
            size_t step = 0;
            MapMetaManager::SetSaveStepHookForTests([&](std::string_view) {
                // The hook runs before its step, so crashAt 0 dies before "open". With crashAt
                // equal to the number of steps it never fires, and the child ends after the
                // complete save.
                if (step++ == crashAt) _exit(0);
                return 0;
            });
            MapMetaManager::Save(newMeta);
            _exit(0);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        // Both planned ends use status 0, so anything else means that the child crashed by itself.
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

        // "rename" is at index 3. Dying at 3 comes just before it and leaves the old text; only 4,
        // before the folder sync, and 5, after the save, find the new one.
        const bool renamed = crashAt > size_t(std::find(steps.begin(), steps.end(), "rename") - steps.begin());
        EXPECT_EQ(ReadFile(store + "/a.meta"), renamed ? newText : oldText);
        EXPECT_EQ(ReadFile(store + "/b.meta"), other);
        // The description was read before this call, so it is whole without any repair. The
        // listing then removes what the dead child left, which the check of names below relies on.
        const auto list = MapMetaManager::LoadAll();
        EXPECT_THAT(Ids(list), ElementsAre("a", "b"));
        EXPECT_THAT(Errors(), IsEmpty());
        EXPECT_THAT(Names(store), ElementsAre("a.meta", "b.meta"));
    }
}

}  // namespace
}  // namespace SpatialMap_SparseSpatialMap
