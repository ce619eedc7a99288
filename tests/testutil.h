// Helpers shared by the tests: a scratch directory per test, running the
// family's tools and reading files whole.
#pragma once
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace testutil {

// Path of a built executable of the family (bin/NAME).
std::string BinPath(const std::string& name);

// Runs a shell command; returns its exit status and stdout (stderr too when asked).
struct CommandResult {
    int status = -1;
    std::string out;
};
CommandResult Run(const std::string& command, bool withStderr = false);

// Splits a text into lines without their line ends (a last line without one counts too).
std::vector<std::string> Lines(const std::string& text);

std::string ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::string& content);
bool FileExists(const std::string& path);

// A fresh empty directory for one test, removed afterwards.
class ScratchDir : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    std::string Path(const std::string& name) const { return dir_ + "/" + name; }
    // Runs a command with the scratch directory as current directory.
    CommandResult RunHere(const std::string& command, bool withStderr = false) const;
    std::string dir_;
};

// A scratch directory that is also the current directory while the test runs:
// the programs and the stock files work in the current directory.
class ScratchCwd : public ScratchDir {
protected:
    void SetUp() override;
    void TearDown() override;
    std::string oldDir_;
};

}  // namespace testutil
