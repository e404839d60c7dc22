// Several runs of the app at once over one data folder, each uploading maps and listing the
// store after each upload: every hosted map keeps its description, and nothing is left behind.
#include <gmock/gmock.h>

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>

namespace {

namespace fs = std::filesystem;
using ::testing::IsEmpty;

// Starts several processes of the app on one data folder and checks, once they have all ended,
// that their writes did not harm each other. A generated scenario drives each run through the same
// series of uploads; the shell keeps each run's output and exit code in files of its own. The maps
// and cloud commands then list the two stores, and the IDs in both must agree.
constexpr int kRuns = 4;
constexpr int kUploads = 25;

std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Gathers one tab-separated field of each line, counted from 0. Equal values fall together, so the
// size of the set counts distinct ones.
std::set<std::string> Lines(const std::string& text, size_t field) {
    std::set<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        std::istringstream fields(line);
        std::string value;
        for (size_t i = 0; i <= field; ++i) std::getline(fields, value, '\t');
        out.insert(value);
    }
    return out;
}

TEST(ConcurrentRuns, EveryHostedMapKeepsItsDescription) {
    // mkdtemp writes the final name over the X's in place, so the string must be writable and the
    // other paths are built after it.
    std::string dir = (fs::temp_directory_path() / "retablo-runs-XXXXXX").string();
    ASSERT_NE(mkdtemp(dir.data()), nullptr);
    const std::string data = dir + "/data", scenario = dir + "/uploads.scenario";
    {
        // A small screen keeps each upload's snapshot cheap; the map list is shown (the store
        // listed) after every upload.
        std::ofstream out(scenario);
        out << "screen 108 192\ncloud delay 0\nclick SparseSpatialMap\nclick Open_SparseSpatialMap\nframes 2\n";
        for (int i = 0; i < kUploads; ++i)
            out << "click Create\nframes 2\ndevice 0 1.5 0 45 0 0\nframes 1\ndevice 0 1.5 0\nframes 1\n"
                   "click SaveMap\nframes 12\nclick UploadOK\nframes 2\nexpect MainView.active true\nframes 1\n";
    }

    // A bare wait returns 0 whatever the runs returned, so each subshell writes its own run's exit
    // code to status$i.
    std::string command = "cd '" + dir + "' && for i in $(seq " + std::to_string(kRuns) + "); do ('" RETABLO_BINARY
                          "' run uploads.scenario --data data > out$i 2>&1; echo $? > status$i) & done; wait";
    ASSERT_EQ(std::system(command.c_str()), 0);
    for (int i = 1; i <= kRuns; ++i) {
        EXPECT_EQ(Read(dir + "/status" + std::to_string(i)), "0\n") << Read(dir + "/out" + std::to_string(i));
        EXPECT_THAT(Read(dir + "/out" + std::to_string(i)), ::testing::Not(::testing::HasSubstr("error:")));
    }

    const std::string maps = dir + "/maps", cloud = dir + "/cloud";
    ASSERT_EQ(std::system(("'" RETABLO_BINARY "' maps --data '" + data + "' > '" + maps + "'").c_str()), 0);
    ASSERT_EQ(std::system(("'" RETABLO_BINARY "' cloud --cloud '" + data + "/cloud' > '" + cloud + "'").c_str()), 0);
    const std::set<std::string> described = Lines(Read(maps), 0), hosted = Lines(Read(cloud), 0);
    // 4 runs of 25 uploads make 100 distinct IDs; a lost upload or an ID used twice would leave
    // fewer.
    EXPECT_EQ(hosted.size(), size_t{kRuns * kUploads});
    EXPECT_EQ(described, hosted);
    // The iterator itself skips "." and "..", so a name that starts with a dot is a real leftover
    // entry.
    for (const auto& folder : {data + "/SparseSpatialMap", data + "/cloud"})
        for (const auto& entry : fs::directory_iterator(folder))
            EXPECT_NE(entry.path().filename().string()[0], '.') << entry.path() << " was left behind";
    fs::remove_all(dir);
}

}  // namespace
