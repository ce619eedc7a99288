// The real executables handing over to one another. Each test copies the
// programs it needs into a scratch directory (programs are looked up next to
// the running one) and puts small probe scripts in place of the programs it
// watches: a probe logs its name and arguments and keeps the block bytes it
// was handed.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "common/handover.h"
#include "platform/progstart.h"
#include "tests/testutil.h"

namespace {

const char* const kProbe =
    "#!/bin/sh\n"
    "name=$(basename \"$0\")\n"
    "printf '%s|%s\\n' \"$name\" \"$*\" >> probe.log\n"
    "case \"$1\" in\n"
    "  --handover-fd=*) cat \"/proc/self/fd/${1#--handover-fd=}\" > \"$name.block\" ;;\n"
    "esac\n";

struct Outcome {
    int status = -1;
    std::string out;   // what the programs wrote to their standard output
    std::string err;
};

class FrameE2E : public testutil::ScratchDir {
protected:
    // Copies a built program of the family into the scratch directory.
    void Install(const std::string& name) {
        const std::string to = Path(name);
        std::filesystem::copy_file(testutil::BinPath(name), to,
                                   std::filesystem::copy_options::overwrite_existing);
        std::filesystem::permissions(to, std::filesystem::perms(0755));
    }
    void Probe(const std::string& name) {
        testutil::WriteFile(Path(name), kProbe);
        std::filesystem::permissions(Path(name), std::filesystem::perms(0755));
    }
    std::string ProbeLog() { return testutil::ReadFile(Path("probe.log")); }
    std::vector<std::uint8_t> ProbeBlock(const std::string& name) {
        const std::string s = testutil::ReadFile(Path(name + ".block"));
        return std::vector<std::uint8_t>(s.begin(), s.end());
    }

    // Starts dir/program in the scratch directory as the family starts its
    // programs: with the block bytes in an inherited anonymous file named by
    // the one argument, or with the arguments given. Standard input is
    // /dev/null or the named file. Waits for the whole chain to end.
    Outcome Spawn(const std::string& program, const std::vector<std::uint8_t>* block,
                  const std::vector<std::string>& args = {}, const std::string& stdinFile = "") {
        const std::string path = Path(program);
        const std::string outPath = Path("out.txt"), errPath = Path("err.txt");
        pid_t pid = fork();
        if (pid == 0) {
            if (chdir(dir_.c_str()) != 0) _exit(120);
            int in = open(stdinFile.empty() ? "/dev/null" : stdinFile.c_str(), O_RDONLY);
            int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (in < 0 || out < 0 || err < 0) _exit(121);
            dup2(in, 0);
            dup2(out, 1);
            dup2(err, 2);
            std::vector<std::string> argv{path};
            if (block) {
                int fd = memfd_create("testblock", 0);
                if (fd < 0 || write(fd, block->data(), block->size()) != static_cast<ssize_t>(block->size()) ||
                    lseek(fd, 0, SEEK_SET) != 0)
                    _exit(122);
                argv.push_back("--handover-fd=" + std::to_string(fd));
            }
            argv.insert(argv.end(), args.begin(), args.end());
            std::vector<char*> raw;
            for (std::string& a : argv) raw.push_back(a.data());
            raw.push_back(nullptr);
            execv(path.c_str(), raw.data());
            _exit(123);
        }
        Outcome o;
        int st = 0;
        if (pid > 0 && waitpid(pid, &st, 0) == pid && WIFEXITED(st)) o.status = WEXITSTATUS(st);
        o.out = testutil::ReadFile(outPath);
        o.err = testutil::ReadFile(errPath);
        return o;
    }
    void ClearProbe() {
        std::filesystem::remove(Path("probe.log"));
        for (const char* n : {"stock", "vxboot", "vxmain"}) std::filesystem::remove(Path(std::string(n) + ".block"));
    }
};

// A block as the menu would hand it on, with something in every member.
HandoverBlock Rich(std::int16_t startedFromMenu) {
    HandoverBlock b;
    for (int i = 0; i < 16; ++i) {
        b.ForegroundMap[i] = static_cast<std::int16_t>(i);
        b.BackgroundMap[i] = static_cast<std::int16_t>(16 * i);
    }
    for (int i = 1; i < kListSize; ++i) {
        b.StockNames[i] = std::string("N").append(std::to_string(i));
        b.StockRecNo[i] = b.StockRecNoCopy[i] = static_cast<std::int16_t>(i);
        b.LastPrices[i] = Money{1000L * i};
        b.LongPeriods[i] = 20;
        b.ShortPeriods[i] = 5;
        b.Lookbacks[i] = 4;
        b.BaseRecords[i] = static_cast<std::int16_t>(1 + 100 * (i - 1));
        b.Reserved10[i] = static_cast<std::int16_t>(-i);
        b.Reserved11[i] = static_cast<std::int16_t>(i * 7);
    }
    b.CommandBarEnabled = 1;
    b.StartedFromMenu = startedFromMenu;
    b.PostingDate = "04/01/91";
    b.StockCount = 44;
    b.MainWindowBuffer.assign(1607, 0);
    b.MainWindowBuffer[5] = 0x1741;
    b.MainWindow = 1;
    b.CommandBarEnabledCopy = 3;
    return b;
}

// What INFEED's first start-up step leaves of a block: the lists it loads
// itself are emptied.
HandoverBlock AfterInfeedStepOne(HandoverBlock b) {
    b.StockNames.fill(std::string());
    b.StockRecNo.fill(0);
    b.StockRecNoCopy.fill(0);
    b.LastPrices.fill(Money{});
    b.LongPeriods.fill(0);
    b.ShortPeriods.fill(0);
    b.Lookbacks.fill(0);
    b.BaseRecords.fill(0);
    return b;
}

TEST_F(FrameE2E, DirectStartGoesToTheBootProgramAndShowsNothing) {
    struct Case {
        const char* program;
        const char* boot;
        bool withBlock;
    };
    const Case cases[] = {
        {"infeed", "stock", true},
        {"amender", "vxboot", false},
        {"folio", "stock", false},
        {"lister", "stock", false},
        {"charter", "stock", false},
    };
    for (const char* p : {"stock", "vxboot", "vxmain"}) Probe(p);
    for (const Case& c : cases) {
        Install(c.program);
        ClearProbe();
        Outcome o = Spawn(c.program, nullptr);
        EXPECT_EQ(o.status, 0) << c.program << ": " << o.err;
        EXPECT_EQ(o.out, "") << c.program;   // the terminal was never touched
        EXPECT_EQ(o.err, "") << c.program;
        const std::string log = ProbeLog();
        if (c.withBlock) {
            EXPECT_EQ(log.rfind(std::string(c.boot) + "|--handover-fd=", 0), 0u) << log;
            // INFEED hands on the fresh block it got.
            EXPECT_EQ(ProbeBlock(c.boot), EncodeBlock(HandoverBlock{})) << c.program;
        } else {
            EXPECT_EQ(log, std::string(c.boot) + "|\n") << c.program;
        }
    }
}

TEST_F(FrameE2E, BootProgramsStartTheMenuPlain) {
    Probe("vxmain");
    const std::vector<std::uint8_t> block = EncodeBlock(Rich(1));
    for (const char* boot : {"stock", "vxboot"}) {
        Install(boot);
        for (bool withBlock : {false, true}) {
            ClearProbe();
            Outcome o = Spawn(boot, withBlock ? &block : nullptr);
            EXPECT_EQ(o.status, 0) << boot << ": " << o.err;
            EXPECT_EQ(o.out, "") << boot;
            EXPECT_EQ(ProbeLog(), "vxmain|\n") << boot << (withBlock ? " with a block" : "");
        }
    }
}

TEST_F(FrameE2E, BlockSurvivesAHandOverByteForByte) {
    Install("infeed");
    Probe("stock");
    const HandoverBlock sent = Rich(0);   // INFEED hands it straight on to "stock"
    const std::vector<std::uint8_t> bytes = EncodeBlock(sent);
    Outcome o = Spawn("infeed", &bytes);
    ASSERT_EQ(o.status, 0) << o.err;
    const std::vector<std::uint8_t> got = ProbeBlock("stock");
    EXPECT_EQ(got, EncodeBlock(AfterInfeedStepOne(sent)));
    std::optional<HandoverBlock> decoded = DecodeBlock(got);
    ASSERT_TRUE(decoded.has_value());
    EXPECT_EQ(decoded->PostingDate, "04/01/91");
    EXPECT_EQ(decoded->MainWindowBuffer.size(), 1607u);
    EXPECT_EQ(decoded->MainWindowBuffer[5], 0x1741);
    EXPECT_EQ(decoded->Reserved11[44], 308);
    EXPECT_EQ(decoded->CommandBarEnabledCopy, 3);
}

TEST_F(FrameE2E, DamagedOrMissingBlockCountsAsFresh) {
    Install("infeed");
    Probe("stock");
    // INFEED, started with StartedFromMenu 0, hands on whatever block it took
    // as its own: the probe shows whether it took the one it was given.
    const std::vector<std::uint8_t> good = EncodeBlock(Rich(0));
    const std::vector<std::uint8_t> fresh = EncodeBlock(HandoverBlock{});
    const std::vector<std::uint8_t> taken = EncodeBlock(AfterInfeedStepOne(Rich(0)));
    testutil::WriteFile(Path("good.bin"), std::string(good.begin(), good.end()));

    struct Case {
        const char* what;
        std::optional<std::vector<std::uint8_t>> block;
        std::vector<std::string> args;
        std::string stdinFile;
        bool taken;
    };
    std::vector<std::uint8_t> flipped = good;
    flipped[100] ^= 4;
    const std::string text = "StartedFromMenu=0\nPostingDate=04/01/91\n";
    const Case cases[] = {
        {"intact", good, {}, "", true},
        // A start from the command line right after one with a block.
        {"no argument after a run with one", std::nullopt, {}, "", false},
        {"truncated", std::vector<std::uint8_t>(good.begin(), good.end() - 3), {}, "", false},
        {"one byte changed", flipped, {}, "", false},
        {"empty", std::vector<std::uint8_t>{}, {}, "", false},
        {"text form", std::vector<std::uint8_t>(text.begin(), text.end()), {}, "", false},
        {"descriptor not open", std::nullopt, {"--handover-fd=97"}, "", false},
        {"standard input is no hand-over", std::nullopt, {"--handover-fd=0"}, Path("good.bin"), false},
        {"argument without a number", std::nullopt, {"--handover-fd="}, "", false},
        {"other argument", std::nullopt, {"good.bin"}, "", false},
    };
    for (const Case& c : cases) {
        ClearProbe();
        Outcome o = Spawn("infeed", c.block ? &*c.block : nullptr, c.args, c.stdinFile);
        ASSERT_EQ(o.status, 0) << c.what << ": " << o.err;
        EXPECT_EQ(ProbeBlock("stock"), c.taken ? taken : fresh) << c.what;
    }
}

TEST_F(FrameE2E, ProgramThatCannotBeStartedEndsWithAClearMessage) {
    Install("stock");   // and no vxmain beside it
    Outcome o = Spawn("stock", nullptr);
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.out, "");
    EXPECT_NE(o.err.find("stock: cannot start program vxmain: "), std::string::npos) << o.err;

    // A file by that name that cannot run is no better.
    testutil::WriteFile(Path("vxmain"), "not a program\n");
    std::filesystem::permissions(Path("vxmain"), std::filesystem::perms(0644));
    o = Spawn("stock", nullptr);
    EXPECT_EQ(o.status, 1);
    EXPECT_NE(o.err.find("cannot start program vxmain: "), std::string::npos) << o.err;
}

TEST_F(FrameE2E, OptionsAreAnsweredBeforeAnythingStarts) {
    // --help: usage and status 0; an unknown option: usage and status 2. In
    // both cases nothing is started and the terminal is never touched.
    for (const char* p : {"stock", "vxboot", "vxmain"}) Probe(p);
    struct Case {
        const char* arg;
        int status;
        bool usageOnStdout;
    };
    const Case cases[] = {{"--help", 0, true}, {"-h", 0, true}, {"--bogus", 2, false}, {"-x", 2, false}};
    for (const char* program : {"infeed", "lister", "amender", "folio", "charter"}) {
        Install(program);
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(program) + " " + c.arg);
            ClearProbe();
            Outcome o = Spawn(program, nullptr, {c.arg});
            EXPECT_EQ(o.status, c.status) << o.err;
            const std::string& usage = c.usageOnStdout ? o.out : o.err;
            EXPECT_EQ(usage.find(std::string("usage: ") + program), c.usageOnStdout ? 0u : usage.find("usage: ")) << usage;
            EXPECT_NE(usage.find("usage: "), std::string::npos) << usage;
            EXPECT_EQ(ProbeLog(), "") << "no program may be started";
        }
    }
}

TEST_F(FrameE2E, MkdemoTakesOnlyAFolderName) {
    struct Case {
        std::vector<std::string> args;
        int status;
    };
    const Case cases[] = {{{"--help"}, 0}, {{"-h"}, 0}, {{"--bogus"}, 2}, {{"-"}, 2}, {{}, 2}, {{"a", "b"}, 2}};
    for (const Case& c : cases) {
        std::string command = testutil::BinPath("mkdemo");
        for (const std::string& a : c.args) command += " '" + a + "'";
        SCOPED_TRACE(command);
        const testutil::CommandResult r = RunHere(command + " 2>&1");
        EXPECT_EQ(r.status, c.status) << r.out;
        EXPECT_NE(r.out.find("usage: mkdemo DIR"), std::string::npos) << r.out;
        EXPECT_TRUE(std::filesystem::is_empty(dir_)) << "nothing may be made";
    }
    EXPECT_EQ(RunHere(testutil::BinPath("mkdemo") + " demo").status, 0);
    EXPECT_TRUE(testutil::FileExists(Path("demo/stock.idx")));
}

TEST(ProgramPath, OnlyTheFamilyBesideTheRunningProgram) {
    const std::string dir = std::filesystem::read_symlink("/proc/self/exe").parent_path().string();
    struct Case {
        const char* name;
        const char* expected;   // file name in dir, or empty for none
    };
    const Case cases[] = {
        {"VXMAIN", "vxmain"}, {"vxmain", "vxmain"}, {"Infeed", "infeed"}, {"AMENDER", "amender"},
        {"folio", "folio"},   {"LiStEr", "lister"}, {"stock", "stock"},   {"vxboot", "vxboot"},
        {"CHARTER", "charter"},
        {"", ""},             {"sh", ""},           {"stockdb", ""},      {"vxdrive", ""},
        {"../vxmain", ""},    {"vxmain ", ""},      {"/bin/vxmain", ""},  {"vxmain/x", ""},
    };
    for (const Case& c : cases) {
        const std::string want = *c.expected ? dir + "/" + c.expected : "";
        EXPECT_EQ(plat::ProgramPath(c.name), want) << c.name;
    }
}

}  // namespace
