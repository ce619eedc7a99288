// The installed family: `cmake --install` of this build into a scratch
// prefix, and the commands run from there as a user would run them.
#include <pty.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/testutil.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Fixture for every test here: each test gets a fresh `cmake --install` of the build into its own
// scratch prefix, and `Bin` and `RunIn` build paths and commands under that prefix.
class InstalledTree : public testutil::ScratchDir {
protected:
    void SetUp() override {
        ScratchDir::SetUp();
        prefix_ = Path("prefix");
        // Each path is wrapped in single quotes so that a scratch or build path holding blanks
        // still reaches cmake as one shell word.
        const auto r = testutil::Run(std::string("'") + VX_CMAKE_COMMAND + "' --install '" + VX_BUILD_DIR +
                                         "' --prefix '" + prefix_ + "'",
                                     true);
        // Failing here ends the test in SetUp, so no test body runs against a half-installed
        // prefix; `r.out` is printed to show cmake's complaint.
        ASSERT_EQ(r.status, 0) << r.out;
    }
    std::string Bin(const std::string& name) const { return prefix_ + "/bin/" + name; }
    // Runs an installed command in the folder DIR of the scratch directory.
    testutil::CommandResult RunIn(const std::string& dir, const std::string& command) const {
        // The `cd` and the command run in one shell, so files the command writes relative to its
        // working folder land in DIR; CommandsAnswerFromThePrefix relies on `add` and `list`
        // sharing the "data" folder.
        return testutil::Run("cd '" + Path(dir) + "' && " + command, true);
    }
    std::string prefix_;
};

TEST_F(InstalledTree, ProgramsPagesAndReadmeLandInPlace) {
    std::vector<std::string> programs = {"vxmain", "infeed", "amender", "folio", "lister", "stock",
                                         "vxboot", "stockdb", "mkdemo", "vxdrive"};
    std::vector<std::string> pages = {"vxmain", "infeed", "amender", "folio", "lister", "stockdb", "mkdemo"};
    // CHARTER comes with its page whenever this build has it.
    if (fs::exists(testutil::BinPath("charter"))) {
        programs.push_back("charter");
        pages.push_back("charter");
    }
    for (const auto& p : programs) {
        const fs::path path = Bin(p);
        EXPECT_TRUE(fs::is_regular_file(path)) << path;
        // Masking with `owner_exec` and comparing with `none` checks only the owner's execute bit.
        EXPECT_NE(fs::status(path).permissions() & fs::perms::owner_exec, fs::perms::none) << path;
    }
    for (const auto& p : pages) {
        const std::string page = prefix_ + "/share/man/man1/" + p + ".1";
        ASSERT_TRUE(fs::is_regular_file(page)) << page;
        // The page's title line names its command (man finds it by that name).
        std::string title = ".TH ";
        // Upper-cases the name by shifting each letter; every name in `pages` is lower-case
        // letters only, so "folio" gives ".TH FOLIO 1".
        for (char c : p) title += static_cast<char>(c - 'a' + 'A');
        title += " 1";
        EXPECT_NE(testutil::ReadFile(page).find(title), std::string::npos) << page;
    }
    EXPECT_TRUE(fs::is_regular_file(prefix_ + "/share/doc/vxfamily/README.md"));
}

TEST_F(InstalledTree, CommandsAnswerFromThePrefix) {
    const auto help = testutil::Run("'" + Bin("vxmain") + "' --help", true);
    EXPECT_EQ(help.status, 0);
    // `rfind` from position 0 can match only at the start, so a result of 0 means the help text
    // begins with the usage line.
    EXPECT_EQ(help.out.rfind("usage: vxmain\n", 0), 0u) << help.out;

    const auto bare = testutil::Run("'" + Bin("stockdb") + "'", true);
    // Run with no arguments, stockdb is expected to exit with status 2 and point the user at its
    // `--help`.
    EXPECT_EQ(bare.status, 2);
    EXPECT_NE(bare.out.find("stockdb --help"), std::string::npos) << bare.out;

    ASSERT_TRUE(fs::create_directory(Path("data")));
    ASSERT_EQ(RunIn("data", "'" + Bin("stockdb") + "' add ACME").status, 0);
    const auto list = RunIn("data", "'" + Bin("stockdb") + "' list");
    EXPECT_EQ(list.status, 0);
    EXPECT_NE(list.out.find("ACME"), std::string::npos) << list.out;
}

// The menu's L hands LISTER its block; LISTER then shows the demo's stocks.
TEST_F(InstalledTree, HeadlessMenuAndListerOnTheDemoData) {
    ASSERT_EQ(testutil::Run("'" + Bin("mkdemo") + "' '" + Path("demo") + "'", true).status, 0);
    testutil::WriteFile(Path("menu.script"), "expect MAIN MENU\nkey L\n");
    testutil::WriteFile(Path("lister.script"), "expect Printing Mode\ndump\n");
    const std::string drive = "'" + Bin("vxdrive") + "' ";
    const std::string dir = " --dir '" + Path("demo") + "'";
    // vxdrive runs the menu headless from the script; `--block-out` saves the block the menu hands
    // on, and the second run feeds it to LISTER through `--block-in`.
    const auto menu = testutil::Run(drive + "vxmain" + dir + " --script '" + Path("menu.script") +
                                        "' --block-out '" + Path("menu.blk") + "'",
                                    true);
    ASSERT_EQ(menu.status, 0) << menu.out;
    EXPECT_NE(menu.out.find("exit: start LISTER with block"), std::string::npos) << menu.out;
    const auto lister = testutil::Run(drive + "lister" + dir + " --script '" + Path("lister.script") +
                                          "' --block-in '" + Path("menu.blk") + "'",
                                      true);
    EXPECT_EQ(lister.status, 0) << lister.out;
    EXPECT_NE(lister.out.find("Stock Printing Mode"), std::string::npos) << lister.out;
    EXPECT_NE(lister.out.find("ACME"), std::string::npos) << lister.out;
}

// The installed menu starts the installed program beside it (not one in the
// build folder): after F the terminal's process runs PREFIX/bin/folio.
TEST_F(InstalledTree, MenuStartsTheProgramBesideIt) {
    ASSERT_EQ(testutil::Run("'" + Bin("mkdemo") + "' '" + Path("demo") + "'", true).status, 0);
    struct winsize ws = {};
    ws.ws_col = 80;
    ws.ws_row = 25;
    int master = -1;
    // forkpty gives the child an 80 by 25 pseudo terminal, so the installed menu runs as it would
    // in a user's terminal and its output can be read from `master`.
    const pid_t pid = forkpty(&master, nullptr, nullptr, &ws);
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        // The child leaves with `_exit` and its own codes (120 if the demo folder cannot be
        // entered, 121 if exec fails), so it never runs the test framework's cleanup in the forked
        // copy.
        if (chdir(Path("demo").c_str()) != 0) _exit(120);
        setenv("TERM", "xterm-256color", 1);
        const std::string menu = Bin("vxmain");
        execl(menu.c_str(), menu.c_str(), static_cast<char*>(nullptr));
        _exit(121);
    }
    std::string out;
    // Reads the terminal into `out` until NEEDLE appears, polling every 20 ms for up to 10
    // seconds; it returns false on timeout, end of file or a read error.
    auto waitFor = [&](const std::string& needle) {
        const auto end = Clock::now() + std::chrono::seconds(10);
        while (Clock::now() < end) {
            if (out.find(needle) != std::string::npos) return true;
            struct pollfd p = {master, POLLIN, 0};
            if (poll(&p, 1, 20) <= 0) continue;
            char buf[8192];
            const ssize_t n = read(master, buf, sizeof buf);
            if (n <= 0) return false;
            out.append(buf, static_cast<std::size_t>(n));
        }
        return false;
    };
    const bool menuShown = waitFor("MAIN MENU");
    // Clearing the buffer makes " Quit " count only when it is drawn after the key is sent, not
    // when it already appeared in the menu.
    out.clear();
    // The short-circuit sends the key only once the menu is on screen, and waits for FOLIO's
    // screen only if the key was written.
    if (menuShown && write(master, "f", 1) == 1 && waitFor(" Quit ")) {
        std::error_code ec;
        // The pid is the menu's own, so `/proc/PID/exe` naming folio means the menu replaced
        // itself with the program; `canonical` resolves links on the installed path so both sides
        // compare alike.
        const fs::path running = fs::read_symlink("/proc/" + std::to_string(pid) + "/exe", ec);
        EXPECT_EQ(running, fs::canonical(Bin("folio"))) << ec.message();
    } else {
        ADD_FAILURE() << "the menu did not start FOLIO; the terminal showed: " << out;
    }
    // Stopping and reaping the child on every path keeps the program from outliving the test, and
    // closing `master` releases the terminal.
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
    close(master);
}

}  // namespace
