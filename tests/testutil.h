// Helpers shared by the tests: a scratch directory per test, running the
// family's tools and reading files whole.
#pragma once
#include <string>
#include <utility>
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

// A scratch directory with a tmux server of the test's own (socket
// PREFIX<pid>), so that no other tmux session is touched; the server is
// killed afterwards. The test is skipped where tmux is not installed (a
// derived SetUp returns when IsSkipped()).
class TmuxDir : public ScratchDir {
protected:
    explicit TmuxDir(std::string socketPrefix) : socketPrefix_(std::move(socketPrefix)) {}
    void SetUp() override;
    void TearDown() override;
    CommandResult Tmux(const std::string& args) const;
    // The text of the pane `target` (a tmux target such as "session:window").
    std::string Pane(const std::string& target) const;
    // Waits up to ten seconds for the pane to show (or stop showing) a text.
    bool WaitForPane(const std::string& target, const std::string& text, bool shown = true) const;

    std::string socket_;
    bool started_ = false;

private:
    std::string socketPrefix_;
};

}  // namespace testutil
