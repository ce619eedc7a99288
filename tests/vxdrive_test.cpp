// vxdrive: its command line, and the built tool running the family's
// programs headless.
#include "tools/driver/driver.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/testutil.h"

namespace {

using testutil::ReadFile;
using testutil::Lines;
using testutil::WriteFile;

// ---- command line --------------------------------------------------------------

TEST(VxdriveArgs, ReadsEveryOption) {
    // Every option is given once, with the program name in the middle of the options, so its
    // position does not matter; --script=s.txt tests the joined form beside the separated ones.
    driver::DriverOptions o;
    std::string error;
    ASSERT_TRUE(driver::ParseArgs({"--dir", "d", "LISTER", "--script=s.txt", "--block-in", "in",
                                   "--block-out", "out", "--video-mode", "7", "--printer", "p.prn",
                                   "--printer-status", "0x28", "--date", "2/29/2024", "--attrs"},
                                  o, error))
        << error;
    EXPECT_EQ(o.program, "LISTER");
    EXPECT_EQ(o.dir, "d");
    EXPECT_EQ(o.scriptFile, "s.txt");
    EXPECT_EQ(o.blockInFile, "in");
    EXPECT_EQ(o.blockOutFile, "out");
    EXPECT_EQ(o.videoMode, 7);
    EXPECT_EQ(o.printerFile, "p.prn");
    EXPECT_TRUE(o.hasPrinterStatus);
    // The status is read as hex from its 0x prefix, and 2/29/2024 is accepted without a leading
    // zero because 2024 is a leap year.
    EXPECT_EQ(o.printerStatus, 0x28);
    EXPECT_TRUE(o.hasDate);
    EXPECT_EQ(o.date.year, 2024);
    EXPECT_EQ(o.date.month, 2);
    EXPECT_EQ(o.date.day, 29);
    EXPECT_TRUE(o.attrs);
    EXPECT_FALSE(o.help);
}

// Only the program name is given; the video mode then defaults to 3, and every flag and path stays
// unset.
TEST(VxdriveArgs, DefaultsWithoutOptions) {
    driver::DriverOptions o;
    std::string error;
    ASSERT_TRUE(driver::ParseArgs({"vxmain"}, o, error)) << error;
    EXPECT_EQ(o.videoMode, 3);
    EXPECT_FALSE(o.hasPrinterStatus);
    EXPECT_FALSE(o.hasDate);
    EXPECT_FALSE(o.attrs);
    EXPECT_TRUE(o.dir.empty() && o.scriptFile.empty() && o.blockInFile.empty() &&
                o.blockOutFile.empty() && o.printerFile.empty());
}

// One rejected command line and the exact message ParseArgs must put in error.
struct BadArgs {
    std::vector<std::string> args;
    const char* error;
};

// The cases bound each value: video modes -1 and 256 fail while 7 passes, a status of 0x100 is
// over one byte, a year needs four digits, an empty value after = counts as missing, and options
// alone still need a program.
TEST(VxdriveArgs, RejectsBadCommandLines) {
    const BadArgs cases[] = {
        {{}, "no program given"},
        {{"--attrs"}, "no program given"},
        {{"stock"}, "unknown program: stock"},
        {{"lister", "folio"}, "more than one program: lister, folio"},
        {{"lister", "--speed", "3"}, "unknown option: --speed"},
        {{"lister", "--dir"}, "--dir needs a value"},
        {{"lister", "--script="}, "--script needs a value"},
        {{"lister", "--video-mode", "-1"}, "bad video mode: -1"},
        {{"lister", "--video-mode", "256"}, "bad video mode: 256"},
        {{"lister", "--printer-status", "0x100"}, "bad printer status: 0x100"},
        {{"lister", "--printer-status", "ready"}, "bad printer status: ready"},
        {{"lister", "--date", "13/01/2024"}, "bad date (MM/DD/YYYY): 13/01/2024"},
        {{"lister", "--date", "2/29/2023"}, "bad date (MM/DD/YYYY): 2/29/2023"},
        {{"lister", "--date", "06/14/24"}, "bad date (MM/DD/YYYY): 06/14/24"},
    };
    for (const BadArgs& c : cases) {
        driver::DriverOptions o;
        std::string error;
        // The expected message is streamed so that a failing case names itself.
        EXPECT_FALSE(driver::ParseArgs(c.args, o, error)) << c.error;
        EXPECT_EQ(error, c.error);
    }
}

// Unlike --attrs alone, which is rejected, --help alone succeeds and sets the help flag.
TEST(VxdriveArgs, HelpNeedsNoProgram) {
    driver::DriverOptions o;
    std::string error;
    ASSERT_TRUE(driver::ParseArgs({"--help"}, o, error)) << error;
    EXPECT_TRUE(o.help);
}

// One date text, whether ParseDate accepts it, and the fields expected when it does.
struct DateCase {
    const char* text;
    bool ok;
    int month, day, year;
};

// The leap rule is checked both ways: 1900 is divisible by 100 but not by 400, so February 29
// fails, while 2000 passes. The form must be month/day/year with slashes, at most two digits for
// month and day, and nothing after the year.
TEST(VxdriveArgs, DatesMustBeOnTheCalendar) {
    const DateCase cases[] = {
        {"06/14/2024", true, 6, 14, 2024},  {"1/2/1999", true, 1, 2, 1999},
        {"02/29/2000", true, 2, 29, 2000},  {"02/29/1900", false, 0, 0, 0},
        {"02/29/2024", true, 2, 29, 2024},  {"04/31/2024", false, 0, 0, 0},
        {"12/31/2024", true, 12, 31, 2024}, {"00/10/2024", false, 0, 0, 0},
        {"10/00/2024", false, 0, 0, 0},     {"10-10-2024", false, 0, 0, 0},
        {"10/10/2024/", false, 0, 0, 0},    {"010/10/2024", false, 0, 0, 0},
        {"", false, 0, 0, 0},
    };
    for (const DateCase& c : cases) {
        plat::Date d;
        EXPECT_EQ(driver::ParseDate(c.text, d), c.ok) << c.text;
        // Fields are compared only on success, since a failed parse promises nothing about d.
        if (c.ok) {
            EXPECT_EQ(d.month, c.month) << c.text;
            EXPECT_EQ(d.day, c.day) << c.text;
            EXPECT_EQ(d.year, c.year) << c.text;
        }
    }
}

// ---- the built tool ------------------------------------------------------------

class Vxdrive : public testutil::ScratchDir {
protected:
    // Runs vxdrive in the scratch directory with the arguments given.
    testutil::CommandResult Drive(const std::string& args, bool withStderr = false) const {
        // The binary path is quoted but args is not, so arguments can carry shell redirections
        // such as 2>/dev/null or >/dev/full.
        return RunHere("'" + testutil::BinPath("vxdrive") + "' " + args, withStderr);
    }
};

// One empty row of the 80-column screen report.
const std::string kBlankRow(80, ' ');

TEST_F(Vxdrive, HelpPrintsTheUsage) {
    const auto r = Drive("--help");
    EXPECT_EQ(r.status, 0);
    // rfind with position 0 can only match at the start, so this checks that the output begins
    // with the usage line.
    EXPECT_EQ(r.out.rfind("usage: vxdrive PROGRAM", 0), 0u) << r.out;
}

// Command-line errors print the usage after the message, while file errors do not; every case
// exits with status 2 and writes only to stderr.
TEST_F(Vxdrive, BadCommandLinesStopWithUsage) {
    WriteFile(Path("bad.txt"), "key Enter\npress Esc\n");
    // Script and block files must be regular files: a directory reads as
    // nothing and a FIFO blocks the open.
    ASSERT_EQ(mkdir(Path("dir").c_str(), 0755), 0);
    ASSERT_EQ(mkfifo(Path("fifo").c_str(), 0644), 0);
    // What a script holds reaches the messages with its control bytes escaped.
    WriteFile(Path("esc.txt"), "key Enter\n\x1b]0;owned\x07 Esc\n");
    struct Case {
        const char* args;
        const char* message;
        bool usage;
    };
    const Case cases[] = {
        {"stock", "vxdrive: unknown program: stock\n", true},
        {"lister --fast", "vxdrive: unknown option: --fast\n", true},
        {"lister --date 02/30/2024", "vxdrive: bad date (MM/DD/YYYY): 02/30/2024\n", true},
        {"lister --script bad.txt", "vxdrive: bad.txt: line 2: unknown command: press\n", false},
        {"lister --script none.txt", "vxdrive: cannot read script none.txt: no such file\n", false},
        {"lister --block-in none.blk", "vxdrive: cannot read block none.blk: no such file\n", false},
        {"lister --script dir", "vxdrive: cannot read script dir: not a regular file\n", false},
        {"lister --block-in dir", "vxdrive: cannot read block dir: not a regular file\n", false},
        {"lister --script fifo", "vxdrive: cannot read script fifo: not a regular file\n", false},
        {"lister --block-in fifo", "vxdrive: cannot read block fifo: not a regular file\n", false},
        {"lister --script esc.txt",
         "vxdrive: esc.txt: line 2: unknown command: \\x1b]0;owned\\x07\n", false},
    };
    for (const Case& c : cases) {
        // Each case runs twice: once with stderr discarded to prove stdout stays empty, and once
        // merged to read the message.
        const auto out = Drive(std::string(c.args) + " 2>/dev/null");   // stdout only
        const auto all = Drive(c.args, true);       // stdout and stderr
        EXPECT_EQ(out.status, 2) << c.args;
        EXPECT_EQ(out.out, "") << c.args;
        // The message must open the output; the usage text, when present, follows it.
        EXPECT_EQ(all.out.rfind(c.message, 0), 0u) << c.args << "\n" << all.out;
        EXPECT_EQ(all.out.find("usage: vxdrive") != std::string::npos, c.usage) << c.args;
    }
    // A --dir that does not exist also gives status 2; its message holds the full scratch path, so
    // only the fixed part is matched.
    const auto noDir = Drive("lister --dir " + Path("missing"), true);
    EXPECT_EQ(noDir.status, 2);
    EXPECT_NE(noDir.out.find("cannot change to"), std::string::npos) << noDir.out;
}

// A script's memory grows with its length, not with its key counts: 5,000
// lines of "key X 100000" (65 KB) once took over 2 GB.
TEST_F(Vxdrive, ScriptKeyCountsCostNoMemory) {
    std::string text;
    // Each line asks for 100000 X keys, 500 million over all the lines.
    for (int i = 0; i < 5000; ++i) text += "key X 100000\n";
    WriteFile(Path("big.txt"), text);
    // LISTER without the menu's block hands over at once, so the run is the
    // parse of the script and nothing more.
    std::string bin = testutil::BinPath("vxdrive"), script = Path("big.txt");
    // posix_spawn and wait4 are used instead of Run so that the child's peak resident size comes
    // back in its rusage.
    std::vector<char*> argv = {bin.data(), const_cast<char*>("lister"), const_cast<char*>("--script"),
                               script.data(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Descriptor 1 of the child is opened on /dev/null, keeping the screen report out of the
    // test's output.
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    // environ passes the test's environment to the child unchanged.
    ASSERT_EQ(posix_spawn(&pid, bin.c_str(), &actions, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    struct rusage usage {};
    ASSERT_EQ(wait4(pid, &status, 0, &usage), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    // 512L * 1024 KB is 512 MB.
    EXPECT_LT(usage.ru_maxrss, 512L * 1024) << "peak memory in KB";
}

// Started without the menu's block, each program shows nothing and starts
// its boot program; only INFEED hands its block on.
TEST_F(Vxdrive, ProgramsStartedDirectlyStartTheBootProgram) {
    // One program started without --block-in, and the exit line expected in its report.
    struct Case {
        const char* program;
        const char* exitLine;
    };
    const Case cases[] = {
        {"lister", "exit: start stock plain"},
        {"folio", "exit: start stock plain"},
        {"amender", "exit: start vxboot plain"},
        {"infeed", "exit: start stock with block"},
    };
    for (const Case& c : cases) {
        const auto r = Drive(std::string(c.program) + " --block-out out.blk");
        EXPECT_EQ(r.status, 0) << c.program;
        const auto lines = Lines(r.out);
        // 28 lines: the --- screen header, 25 screen rows, the exit line and the beeps count.
        ASSERT_EQ(lines.size(), 28u) << c.program << "\n" << r.out;
        EXPECT_EQ(lines[0], "--- screen");
        // An untouched screen is all spaces, 80 per row.
        for (int row = 1; row <= 25; ++row) EXPECT_EQ(lines[row], kBlankRow) << c.program << row;
        EXPECT_EQ(lines[26], c.exitLine);
        EXPECT_EQ(lines[27], "beeps: 0");
        // The block is written on a plain start too.
        EXPECT_NE(ReadFile(Path("out.blk")).find("StartedFromMenu=0\n"), std::string::npos)
            << c.program;
    }
}

// Letters choose in either case, L and a; Down then Enter moves from INFEED to AMENDER; Esc leaves
// the menu and writes StartedFromMenu=0.
TEST_F(Vxdrive, MenuKeysChooseTheProgram) {
    struct Case {
        const char* script;
        const char* exitLine;
        const char* startedFromMenu;
    };
    const Case cases[] = {
        {"key L\n", "exit: start LISTER with block", "StartedFromMenu=1\n"},
        {"key a\n", "exit: start AMENDER with block", "StartedFromMenu=1\n"},
        {"key Down\nkey Enter\n", "exit: start AMENDER with block", "StartedFromMenu=1\n"},
        {"key Esc\n", "exit: leave", "StartedFromMenu=0\n"},
    };
    for (const Case& c : cases) {
        WriteFile(Path("s.txt"), c.script);
        const auto r = Drive("vxmain --script s.txt --block-out out.blk");
        EXPECT_EQ(r.status, 0) << c.script;
        const auto lines = Lines(r.out);
        ASSERT_GE(lines.size(), 2u);
        // The exit line is next to last because the screen dump comes before it and the beeps
        // count after it.
        EXPECT_EQ(lines[lines.size() - 2], c.exitLine) << c.script;
        EXPECT_EQ(lines.back(), "beeps: 0");
        EXPECT_NE(ReadFile(Path("out.blk")).find(c.startedFromMenu), std::string::npos) << c.script;
    }
}

// The menu's block, written out, starts LISTER on its stock picker; the
// script waits for the list and leaves it again.
TEST_F(Vxdrive, BlockTravelsFromTheMenuToAProgram) {
    // stockdb runs in the scratch directory, so the stocks land where vxdrive, also run there,
    // reads them.
    ASSERT_EQ(RunHere("'" + testutil::BinPath("stockdb") + "' add ACME").status, 0);
    ASSERT_EQ(RunHere("'" + testutil::BinPath("stockdb") + "' add BETA").status, 0);
    WriteFile(Path("menu.txt"), "key F\n");
    const auto menu = Drive("vxmain --script menu.txt --block-out menu.blk");
    EXPECT_EQ(menu.status, 0);
    EXPECT_NE(menu.out.find("exit: start FOLIO with block\n"), std::string::npos) << menu.out;
    const std::string block = ReadFile(Path("menu.blk"));
    // The names are joined with commas, with a comma before the first and after the last.
    EXPECT_NE(block.find("StockNames=,ACME,BETA,"), std::string::npos) << block;
    EXPECT_NE(block.find("StockCount=2\n"), std::string::npos) << block;

    WriteFile(Path("lister.txt"), "expect BETA\nkey Esc\n");
    // expect BETA finds the second stock on the picker, and Esc then hands over to VXMAIN.
    const auto lister = Drive("lister --block-in menu.blk --script lister.txt");
    EXPECT_EQ(lister.status, 0) << lister.out;
    EXPECT_NE(lister.out.find("exit: start VXMAIN with block\nbeeps: 0\n"), std::string::npos)
        << lister.out;

    WriteFile(Path("missing.txt"), "expect GAMMA\nkey Esc\n");
    const auto missing = Drive("lister --block-in menu.blk --script missing.txt");
    // An expect whose text never shows gives status 3, and the report still closes with the exit
    // reason and the beeps count.
    EXPECT_EQ(missing.status, 3);
    EXPECT_NE(missing.out.find("exit: expect failed: GAMMA\nbeeps: 0\n"), std::string::npos)
        << missing.out;
}

// A program left waiting still gets its block written: FOLIO copies the
// command bar setting at start.
TEST_F(Vxdrive, BlockIsWrittenWhenTheProgramIsLeftWaiting) {
    // A block file is read as Key=Value lines; this one holds just two settings.
    WriteFile(Path("in.blk"), "StartedFromMenu=1\nCommandBarEnabled=5\n");
    const auto r = Drive("folio --block-in in.blk --block-out out.blk");
    EXPECT_EQ(r.status, 0);
    // No script is given, so the run ends with FOLIO waiting for input.
    EXPECT_NE(r.out.find("exit: waiting for input\nbeeps: 0\n"), std::string::npos) << r.out;
    EXPECT_NE(ReadFile(Path("out.blk")).find("CommandBarEnabledCopy=5\n"), std::string::npos);
}

// --date, --video-mode, --printer and --printer-status reach the programs.
TEST_F(Vxdrive, OptionsReachTheProgram) {
    WriteFile(Path("menu.blk"), "StartedFromMenu=1\n");
    ASSERT_EQ(RunHere("'" + testutil::BinPath("stockdb") + "' add ACME").status, 0);
    const auto infeed = Drive("infeed --block-in menu.blk --block-out out.blk --date 6/14/2024");
    EXPECT_EQ(infeed.status, 0) << infeed.out;
    // The date 6/14/2024 is stored zero-padded with a two-digit year: 06/14/24.
    EXPECT_NE(ReadFile(Path("out.blk")).find("PostingDate=06/14/24\n"), std::string::npos);

    const auto mode6 = Drive("lister --block-in menu.blk --block-out out.blk --video-mode 6");
    EXPECT_EQ(mode6.status, 0) << mode6.out;
    EXPECT_NE(ReadFile(Path("out.blk")).find("ForegroundMap=0,7,7,7,7,7,7,7,0,7,7,7,7,7,7,7\n"),
              std::string::npos);

    // LISTER prints ACME's history: the first status query sees the raw
    // byte given (an I/O error), later ones the printer file.
    std::string codes;
    // Builds 30 numbers, ten per line, each line ended by CRLF: 1,2,...,10, then 11,...,20, then
    // 21,...,30.
    for (int i = 1; i <= 30; ++i) codes += std::to_string(i) + (i % 10 == 0 ? "\r\n" : ",");
    WriteFile(Path("default.dat"), codes);
    WriteFile(Path("print.txt"), "key Enter\nkey Enter\nexpect NOT READY\n");
    // This run is expected to end waiting for input after one beep, with NOT READY on the screen.
    const auto notReady = Drive(
        "lister --block-in menu.blk --script print.txt --printer report.prn --printer-status 0x28");
    EXPECT_EQ(notReady.status, 0) << notReady.out;
    EXPECT_NE(notReady.out.find("exit: waiting for input\nbeeps: 1\n"), std::string::npos)
        << notReady.out;

    WriteFile(Path("print.txt"), "key Enter\nkey Enter\n");
    // Without --printer-status, the same two Enters print, and the report text lands in
    // report.prn.
    const auto printed = Drive("lister --block-in menu.blk --script print.txt --printer report.prn");
    EXPECT_EQ(printed.status, 0) << printed.out;
    EXPECT_NE(ReadFile(Path("report.prn")).find("ACME"), std::string::npos);
    EXPECT_FALSE(testutil::FileExists(Path("lpt1.prn")));
}

TEST_F(Vxdrive, AttrsFollowTheFinalScreen) {
    const auto r = Drive("lister --attrs");
    EXPECT_EQ(r.status, 0);
    const auto lines = Lines(r.out);
    // 54 lines: the screen header and 25 rows, the --- attrs header and 25 rows, then the exit
    // line and the beeps count.
    ASSERT_EQ(lines.size(), 54u) << r.out;
    EXPECT_EQ(lines[26], "--- attrs");
    for (int row = 27; row <= 51; ++row) {
        // Each attribute row holds two hex digits per cell, so 80 cells give 160 characters.
        ASSERT_EQ(lines[row].size(), 160u);
        EXPECT_EQ(lines[row].find_first_not_of("0123456789ABCDEF"), std::string::npos) << lines[row];
    }
    EXPECT_EQ(lines[52], "exit: start stock plain");
}

// The script and block files are found in the run's directory.
TEST_F(Vxdrive, RelativePathsAreTakenInTheRunDirectory) {
    // The run directory is made inside the scratch directory through the shell, which RunHere
    // starts there.
    ASSERT_EQ(RunHere("mkdir run").status, 0);
    WriteFile(Path("run/s.txt"), "dump\n");
    WriteFile(Path("run/in.blk"), "StartedFromMenu=0\nPostingDate=01/02/03\n");
    // --dir run makes s.txt, in.blk and out.blk resolve inside run, and the posting date passes
    // from the input block to the output block unchanged.
    const auto r = Drive("infeed --dir run --script s.txt --block-in in.blk --block-out out.blk");
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_NE(ReadFile(Path("run/out.blk")).find("PostingDate=01/02/03\n"), std::string::npos);
}

TEST_F(Vxdrive, UnwritableReportGivesStatusOne) {
    // Redirections apply left to right: 2>&1 first ties stderr to the captured pipe, then
    // >/dev/full sends stdout to a device where every write fails for lack of space.
    const auto r = Drive("lister 2>&1 >/dev/full");   // stderr to the pipe, stdout to a full disk
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find("vxdrive: writing the report failed"), std::string::npos) << r.out;
}

TEST_F(Vxdrive, UnwritableBlockOutGivesStatusOne) {
    // The missing directory makes the block unwritable; the report is still printed alongside the
    // failure message, and the status becomes 1.
    const auto r = Drive("lister --block-out " + Path("missing/out.blk"), true);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find("exit: start stock plain\nbeeps: 0\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("vxdrive: cannot write block"), std::string::npos) << r.out;
}

}  // namespace
