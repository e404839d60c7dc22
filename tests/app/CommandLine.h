#pragma once
// Runs the built program as a user runs it, from a shell, in a folder of the test's own.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace retablo::testing {

struct ProgramRun {
    int status = -1;  // the exit status, or 128 + the signal that ended it
    std::string out, err;
    std::string FirstLine(const std::string& of) const { return of.substr(0, of.find('\n')); }
};

class ProgramTest : public ::testing::Test {
protected:
    std::string dir;
    void SetUp() override {
        dir = ::testing::TempDir() + "program-" +
              ::testing::UnitTest::GetInstance()->current_test_info()->name() + "-" + std::to_string(::getpid());
        for (char& c : dir)
            if (c == '/' && &c > dir.data() + ::testing::TempDir().size()) c = '_';
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
    }
    void TearDown() override { std::filesystem::remove_all(dir); }

    // `retablo ARGS` through the shell, inside dir (ARGS may hold redirections and
    // environment settings go before: Run("run x", "NO_COLOR=1")).
    ProgramRun Run(const std::string& args, const std::string& environment = "") const {
        const std::string command = "cd '" + dir + "' && " + environment + " '" + RETABLO_BINARY + "' " + args +
                                    " >'" + dir + "/.out' 2>'" + dir + "/.err'";
        const int status = std::system(command.c_str());
        ProgramRun r;
        r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        r.out = Read(dir + "/.out");
        r.err = Read(dir + "/.err");
        std::filesystem::remove(dir + "/.out");
        std::filesystem::remove(dir + "/.err");
        return r;
    }
    static std::string Read(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }
    void Write(const std::string& name, const std::string& text) const {
        const std::filesystem::path path = std::filesystem::path(dir) / name;
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << text;
    }
};

}  // namespace retablo::testing
