/*
 * Runs shell commands through popen, collecting their output and exit status, and gives the tests
 * whole-file reads and writes and line splitting. ScratchDir makes a mkdtemp directory under the
 * system temp path and removes it afterwards. ScratchCwd and TmuxDir call its SetUp first and its
 * TearDown last, so the directory outlives their own work. TmuxDir names its tmux socket after the
 * test process id and polls pane captures until a text appears or vanishes.
 */
#include "tests/testutil.h"

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace testutil {

std::string BinPath(const std::string& name) { return std::string(VX_BIN_DIR) + "/" + name; }

CommandResult Run(const std::string& command, bool withStderr) {
    CommandResult r;
    std::string cmd = command + (withStderr ? " 2>&1" : "");
    FILE* p = popen(cmd.c_str(), "r");
    // If popen fails, the result keeps status -1 and no output.
    if (!p) return r;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) r.out.append(buf, n);
    int st = pclose(p);
    // A command ended by a signal gets -1 rather than an exit code.
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    return r;
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        lines.push_back(text.substr(start, end - start));
        // Jumping past each newline means a trailing newline adds no empty line: "a\nb\n" gives a
        // and b, and an empty text gives none.
        start = end + 1;
    }
    return lines;
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

void WriteFile(const std::string& path, const std::string& content) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << content;
}

bool FileExists(const std::string& path) { return std::filesystem::exists(path); }

void ScratchDir::SetUp() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "vxtest-XXXXXX").string();
    // mkdtemp fills in the XXXXXX in place and returns null on failure, which fails SetUp.
    char* made = mkdtemp(tmpl.data());
    ASSERT_NE(made, nullptr);
    dir_ = made;
}

void ScratchDir::TearDown() {
    std::error_code ec;
    // dir_ is empty when SetUp failed early; the error_code form keeps a removal failure from
    // throwing.
    if (!dir_.empty()) std::filesystem::remove_all(dir_, ec);
}

void ScratchCwd::SetUp() {
    ScratchDir::SetUp();
    oldDir_ = std::filesystem::current_path().string();
    std::filesystem::current_path(dir_);
}

void ScratchCwd::TearDown() {
    std::error_code ec;
    std::filesystem::current_path(oldDir_, ec);
    EXPECT_FALSE(ec) << "cannot go back to " << oldDir_;
    ScratchDir::TearDown();
}

void TmuxDir::SetUp() {
    ScratchDir::SetUp();
    if (testutil::Run("command -v tmux >/dev/null 2>&1").status != 0) GTEST_SKIP() << "tmux is not installed";
    socket_ = socketPrefix_ + std::to_string(getpid());
    // A skipped test returns before this, so TearDown kills no server.
    started_ = true;
}

void TmuxDir::TearDown() {
    if (started_) Tmux("kill-server");
    ScratchDir::TearDown();
}

CommandResult TmuxDir::Tmux(const std::string& args) const {
    return testutil::Run("tmux -L " + socket_ + " " + args, true);
}

std::string TmuxDir::Pane(const std::string& target) const { return Tmux("capture-pane -p -t " + target).out; }

bool TmuxDir::WaitForPane(const std::string& target, const std::string& text, bool shown) const {
    for (int i = 0; i < 200; ++i) {
        if ((Pane(target).find(text) != std::string::npos) == shown) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

CommandResult ScratchDir::RunHere(const std::string& command, bool withStderr) const {
    // The command runs only if cd succeeds.
    return testutil::Run("cd '" + dir_ + "' && " + command, withStderr);
}

}  // namespace testutil
