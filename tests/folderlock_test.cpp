// One family per data folder: a second process finds the folder's lock taken
// and neither reads for a change, nor recovers, nor writes; the lock stays
// with a family across its hand-overs (exec) with no moment free; and two
// families on one folder, run as real processes, leave exactly what the first
// alone leaves while the second says who holds the files.
#include "common/folderlock.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "common/postday.h"
#include "common/stockdb.h"
#include "common/stockio.h"
#include "common/stocktxn.h"
#include "tests/testutil.h"

namespace {

using namespace std::chrono_literals;

// A child process that takes the folder's lock under a name, tells the
// parent, and waits until it is killed or told to end.
struct LockHolder {
    pid_t pid = -1;
    int toChild = -1;

    void Start(const char* name) {
        int up[2], down[2];
        ASSERT_EQ(pipe(up), 0);
        ASSERT_EQ(pipe(down), 0);
        pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            close(up[0]);
            close(down[1]);
            folderlock::Holder h;
            std::string e;
            const char ok = folderlock::TakeLock(name, h, e) == folderlock::Take::Held ? 'y' : 'n';
            if (write(up[1], &ok, 1) != 1) _exit(3);
            char c;
            while (read(down[0], &c, 1) < 0) {
            }
            _exit(0);
        }
        close(up[1]);
        close(down[0]);
        toChild = down[1];
        char c = 0;
        ASSERT_EQ(read(up[0], &c, 1), 1);
        close(up[0]);
        ASSERT_EQ(c, 'y') << "the child could not take the lock";
    }
    void End() {
        if (pid <= 0) return;
        close(toChild);
        int status = 0;
        waitpid(pid, &status, 0);
        pid = -1;
    }
    ~LockHolder() { End(); }
};

class FolderLock : public testutil::ScratchCwd {
protected:
    void TearDown() override {
        folderlock::Release();
        ScratchCwd::TearDown();
    }
};

TEST_F(FolderLock, ASecondProcessFindsItTakenAndNamed) {
    LockHolder other;
    other.Start("lister");
    if (HasFatalFailure()) return;

    folderlock::Holder h;
    std::string error;
    EXPECT_EQ(folderlock::TakeLock("folio", h, error), folderlock::Take::Busy);
    EXPECT_EQ(h.program, "LISTER");
    EXPECT_EQ(h.pid, other.pid);
    EXPECT_EQ(folderlock::HolderText(h), "LISTER (PROCESS " + std::to_string(other.pid) + ")");
    EXPECT_FALSE(folderlock::HoldsLock());
    folderlock::ScopedHold scoped;
    EXPECT_FALSE(scoped.ok());
    EXPECT_EQ(scoped.error(), "THE STOCK FILES ARE IN USE BY LISTER (PROCESS " + std::to_string(other.pid) + ")");

    // Ended in any way, the holder no longer blocks.
    kill(other.pid, SIGKILL);
    other.End();
    EXPECT_EQ(folderlock::TakeLock("folio", h, error), folderlock::Take::Held) << error;
    EXPECT_TRUE(folderlock::HoldsLock());
    EXPECT_EQ(testutil::ReadFile("vx.lock"), "FOLIO " + std::to_string(getpid()) + "\n");
}

// A vx.lock that cannot be a lock file is reported, not worked around: the
// program says so and reads nothing.
TEST_F(FolderLock, AVxLockThatIsNoFileIsReported) {
    struct Case {
        const char* name;
        int (*make)();
        std::string error;
    };
    const Case cases[] = {
        {"a directory", [] { return mkdir("vx.lock", 0755); }, "VX.LOCK CANNOT BE OPENED: IS A DIRECTORY"},
        {"a link", [] { return symlink("elsewhere", "vx.lock"); },
         "VX.LOCK CANNOT BE OPENED: TOO MANY LEVELS OF SYMBOLIC LINKS"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        ASSERT_EQ(k.make(), 0);
        folderlock::Holder h;
        std::string error;
        EXPECT_EQ(folderlock::TakeLock("lister", h, error), folderlock::Take::Failed);
        EXPECT_EQ(error, k.error);
        EXPECT_FALSE(folderlock::HoldsLock());
        std::filesystem::remove("vx.lock");
    }
}

// The journal of a change another family has under way is its live record,
// not one left by a dead process: it is neither rolled back nor written over.
TEST_F(FolderLock, AnotherFamilysJournalIsNotTouched) {
    const std::string hdr(26, 'h'), dat(34 * 3, 'd'), jnl = "VXSJ half-written by the other family";
    testutil::WriteFile("stock.hdr", hdr);
    testutil::WriteFile("stock.dat", dat);
    testutil::WriteFile("stock.jnl", jnl);
    LockHolder other;
    other.Start("infeed");
    if (HasFatalFailure()) return;

    std::string error;
    EXPECT_EQ(stockdb::RecoverStockFiles(error), stockdb::RecoverResult::Failed);
    EXPECT_EQ(error, "THE STOCK FILES ARE IN USE BY INFEED (PROCESS " + std::to_string(other.pid) + ")");

    stockdb::RecordFile dayFile;
    ASSERT_TRUE(stockdb::OpenRecords(dayFile, "stock.dat", stockdb::kDaySize, false));
    stockdb::StockChange c;
    c.dat = &dayFile;
    stockdb::ChangeWriteSlot(c, 1, 0, stockdb::DayRecord{});
    EXPECT_FALSE(stockdb::CommitChange(c, error));
    EXPECT_EQ(error, "THE STOCK FILES ARE IN USE BY INFEED (PROCESS " + std::to_string(other.pid) + ")");
    stockdb::CloseRecords(dayFile);

    EXPECT_EQ(testutil::ReadFile("stock.jnl"), jnl);
    EXPECT_EQ(testutil::ReadFile("stock.hdr"), hdr);
    EXPECT_EQ(testutil::ReadFile("stock.dat"), dat);
    EXPECT_FALSE(testutil::FileExists("stock.jnl.bad"));
}

// The lock handed over through exec: the next program adopts the very
// descriptor, so it holds the lock without taking it again; a descriptor
// that is not vx.lock's is not believed.
TEST_F(FolderLock, AnInheritedDescriptorIsAdoptedOnlyWhenItIsTheLock) {
    folderlock::Holder h;
    std::string error;
    ASSERT_EQ(folderlock::TakeLock("vxmain", h, error), folderlock::Take::Held);
    folderlock::KeepAcrossExec();
    const char* var = getenv(folderlock::kInheritedFdVariable);
    ASSERT_NE(var, nullptr);
    const int fd = std::stoi(var);
    EXPECT_EQ(fcntl(fd, F_GETFD) & FD_CLOEXEC, 0) << "the descriptor would close at exec";

    // What the next program sees: the variable and the open descriptor.
    // Forgetting the state without closing stands in for the exec.
    const int kept = dup(fd);
    folderlock::Release();   // closes fd; kept still holds the lock
    ASSERT_EQ(dup2(kept, fd), fd);
    close(kept);
    setenv(folderlock::kInheritedFdVariable, std::to_string(fd).c_str(), 1);
    ASSERT_EQ(folderlock::TakeLock("lister", h, error), folderlock::Take::Held) << error;
    EXPECT_EQ(getenv(folderlock::kInheritedFdVariable), nullptr) << "left for the program's children";
    EXPECT_NE(fcntl(fd, F_GETFD) & FD_CLOEXEC, 0);
    EXPECT_EQ(testutil::ReadFile("vx.lock"), "LISTER " + std::to_string(getpid()) + "\n");
    folderlock::Release();

    // A variable naming some other file: a fresh lock is taken instead.
    const int other = open("other.txt", O_RDWR | O_CREAT, 0644);
    ASSERT_GE(other, 0);
    setenv(folderlock::kInheritedFdVariable, std::to_string(other).c_str(), 1);
    ASSERT_EQ(folderlock::TakeLock("lister", h, error), folderlock::Take::Held) << error;
    const int probe = open("vx.lock", O_RDONLY);
    EXPECT_NE(flock(probe, LOCK_EX | LOCK_NB), 0) << "vx.lock is not locked";
    close(probe);
    close(other);
}

// ---- two families as real processes ------------------------------------------

// Two tmux windows on one server of the test's own, running the real
// executables in the demo folder.
class TwoTerminals : public testutil::ScratchDir {
protected:
    void SetUp() override {
        ScratchDir::SetUp();
        if (testutil::Run("command -v tmux >/dev/null 2>&1").status != 0) GTEST_SKIP() << "tmux is not installed";
        socket_ = "vxlock" + std::to_string(getpid());
        ASSERT_EQ(testutil::Run(testutil::BinPath("mkdemo") + " " + Path("demo"), true).status, 0);
        ASSERT_EQ(testutil::Run(testutil::BinPath("mkdemo") + " " + Path("alone"), true).status, 0);
        started_ = true;
    }
    void TearDown() override {
        if (started_) Tmux("kill-server");
        ScratchDir::TearDown();
    }

    testutil::CommandResult Tmux(const std::string& args) {
        return testutil::Run("tmux -L " + socket_ + " " + args, true);
    }
    // Starts a program of the family in window `w`, in folder `dir`.
    void Start(const std::string& w, const std::string& dir, const std::string& program) {
        const std::string command = "cd '" + Path(dir) + "' && '" + testutil::BinPath(program) +
                                    "'; echo EXIT=\\$?; sleep 60";
        const std::string verb = first_ ? "-f /dev/null new-session -d -s vx -x 80 -y 25 -n " + w
                                        : "new-window -d -t vx -n " + w;
        first_ = false;
        ASSERT_EQ(Tmux(verb + " \"" + command + "\"").status, 0);
        Tmux("set -s escape-time 10");
    }
    std::string Screen(const std::string& w) { return Tmux("capture-pane -p -t vx:" + w).out; }
    void Keys(const std::string& w, const std::string& keys) { Tmux("send-keys -t vx:" + w + " " + keys); }
    bool WaitFor(const std::string& w, const std::string& text) {
        for (int i = 0; i < 200; ++i) {
            if (Screen(w).find(text) != std::string::npos) return true;
            std::this_thread::sleep_for(50ms);
        }
        return false;
    }
    std::string Read(const std::string& dir, const char* name) { return testutil::ReadFile(Path(dir + "/" + name)); }
    std::string Holder(const std::string& dir) { return Read(dir, "vx.lock"); }

    std::string socket_;
    bool started_ = false;
    bool first_ = true;
};

// The first family's lock holds from the menu through a hand-over to LISTER
// and back, with no moment free (a waiter blocked on it would get it), under one process
// id; a second vxmain, a program started directly and stockdb are all kept
// out and say who holds the files.
TEST_F(TwoTerminals, TheLockStaysWithTheFamilyAcrossHandOvers) {
    Start("a", "demo", "vxmain");
    ASSERT_TRUE(WaitFor("a", "MAIN MENU")) << Screen("a");
    const std::string menuHolder = Holder("demo");
    ASSERT_EQ(menuHolder.rfind("VXMAIN ", 0), 0u) << menuHolder;
    const std::string pid = menuHolder.substr(7, menuHolder.size() - 8);

    // A waiter blocked on the lock: the kernel hands the lock to it the
    // moment the family lets go, before any next program could take it again.
    std::atomic<bool> waiterHasIt{false};
    const int waitFd = open(Path("demo/vx.lock").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(waitFd, 0);
    std::thread waiter([&] {
        if (flock(waitFd, LOCK_EX) == 0) waiterHasIt = true;
    });
    // On a failed assertion the family is ended, which lets the waiter go.
    struct Join {
        std::string socket;
        std::thread& t;
        int fd;
        ~Join() {
            if (t.joinable()) {
                testutil::Run("tmux -L " + socket + " kill-server", true);
                t.join();
            }
            close(fd);
        }
    } join{socket_, waiter, waitFd};

    Keys("a", "l");
    ASSERT_TRUE(WaitFor("a", "Stock Printing Mode")) << Screen("a");
    Keys("a", "Escape");
    ASSERT_TRUE(WaitFor("a", "MAIN MENU")) << Screen("a");
    EXPECT_FALSE(waiterHasIt) << "the lock was free during a hand-over";
    EXPECT_EQ(Holder("demo"), "VXMAIN " + pid + "\n") << "another process holds it after the hand-overs";

    Keys("a", "l");
    ASSERT_TRUE(WaitFor("a", "Stock Printing Mode")) << Screen("a");
    EXPECT_EQ(Holder("demo"), "LISTER " + pid + "\n");
    for (const char* second : {"vxmain", "infeed", "amender"}) {
        SCOPED_TRACE(second);
        Tmux("kill-window -t vx:b");
        Start("b", "demo", second);
        ASSERT_TRUE(WaitFor("b", "LISTER (PROCESS " + pid + ")")) << Screen("b");
        EXPECT_NE(Screen("b").find("THE DATA FILES IN THIS FOLDER ARE IN USE BY"), std::string::npos);
        Keys("b", "Escape");
        ASSERT_TRUE(WaitFor("b", "EXIT=1")) << Screen("b");
    }
    const testutil::CommandResult tool =
        testutil::Run("cd '" + Path("demo") + "' && '" + testutil::BinPath("stockdb") + "' list", true);
    EXPECT_EQ(tool.status, 2);
    EXPECT_EQ(tool.out, "stockdb: the data files in this folder are in use by LISTER (PROCESS " + pid +
                            "); nothing was read or changed\n");

    // Once the first family has left, the second starts.
    Keys("a", "Escape");
    ASSERT_TRUE(WaitFor("a", "MAIN MENU")) << Screen("a");
    Keys("a", "q");
    ASSERT_TRUE(WaitFor("a", "EXIT=0")) << Screen("a");
    waiter.join();
    EXPECT_TRUE(waiterHasIt);
    flock(waitFd, LOCK_UN);
    Tmux("kill-window -t vx:b");
    Start("b", "demo", "vxmain");
    ASSERT_TRUE(WaitFor("b", "MAIN MENU")) << Screen("b");
}

// Two FOLIOs: the second never shows a table that could go stale, so it
// cannot write one over the first's changes. folio.dat ends as the first
// alone leaves it.
TEST_F(TwoTerminals, TwoFoliosTheSecondIsKeptOut) {
    const auto run = [this](const std::string& dir, bool second) {
        const std::string w = dir + "a";
        Start(w, dir, "vxmain");
        ASSERT_TRUE(WaitFor(w, "MAIN MENU")) << Screen(w);
        Keys(w, "f");
        ASSERT_TRUE(WaitFor(w, "STOCK PORTFOLIO")) << Screen(w);
        if (second) {
            const std::string before = Read(dir, "folio.dat");
            Start("b", dir, "folio");
            ASSERT_TRUE(WaitFor("b", "IN USE BY")) << Screen("b");
            EXPECT_NE(Screen("b").find("FOLIO (PROCESS"), std::string::npos) << Screen("b");
            EXPECT_EQ(Screen("b").find("STOCK PORTFOLIO"), std::string::npos);
            // Trying again while the first is still there changes nothing.
            Keys("b", "Enter");
            std::this_thread::sleep_for(200ms);
            ASSERT_TRUE(WaitFor("b", "IN USE BY")) << Screen("b");
            Keys("b", "Escape");
            ASSERT_TRUE(WaitFor("b", "EXIT=1")) << Screen("b");
            EXPECT_EQ(Read(dir, "folio.dat"), before);
        }
        Keys(w, "q");
        ASSERT_TRUE(WaitFor(w, "MAIN MENU")) << Screen(w);
        Keys(w, "q");
        ASSERT_TRUE(WaitFor(w, "EXIT=0")) << Screen(w);
    };
    run("alone", false);
    if (HasFatalFailure()) return;
    run("demo", true);
    if (HasFatalFailure()) return;
    EXPECT_EQ(Read("demo", "folio.dat"), Read("alone", "folio.dat"));
}

// AMENDER showing a stock's history and INFEED started in another terminal:
// INFEED never posts, so AMENDER's list cannot go stale under it.
TEST_F(TwoTerminals, AmenderAndInfeedTheSecondIsKeptOut) {
    Start("a", "demo", "vxmain");
    ASSERT_TRUE(WaitFor("a", "MAIN MENU")) << Screen("a");
    Keys("a", "a");
    ASSERT_TRUE(WaitFor("a", "ACME")) << Screen("a");
    Keys("a", "Enter");   // the stock
    std::this_thread::sleep_for(300ms);
    Keys("a", "Enter");   // Accept
    ASSERT_TRUE(WaitFor("a", "Editing Mode")) << Screen("a");
    const std::string dat = Read("demo", "stock.dat"), hdr = Read("demo", "stock.hdr");

    Start("b", "demo", "infeed");
    ASSERT_TRUE(WaitFor("b", "AMENDER (PROCESS")) << Screen("b");
    Keys("b", "Escape");
    ASSERT_TRUE(WaitFor("b", "EXIT=1")) << Screen("b");
    // And from a menu of its own.
    Tmux("kill-window -t vx:b");
    Start("b", "demo", "vxmain");
    ASSERT_TRUE(WaitFor("b", "AMENDER (PROCESS")) << Screen("b");
    EXPECT_EQ(Screen("b").find("MAIN MENU"), std::string::npos);
    Keys("b", "Escape");
    ASSERT_TRUE(WaitFor("b", "EXIT=1")) << Screen("b");

    EXPECT_EQ(Read("demo", "stock.dat"), dat);
    EXPECT_EQ(Read("demo", "stock.hdr"), hdr);
    EXPECT_EQ(Read("demo", "stock.dat"), Read("alone", "stock.dat"));
    EXPECT_NE(Screen("a").find("Editing Mode"), std::string::npos) << "the first family was disturbed";
}

// An import of 150 days (INFEED's posting, under the lock taken by the shared
// start-up step) while LISTER and stockdb are started again and again in the
// folder: every start while it runs is turned away with the message, and the
// stock files end exactly as the import alone leaves them.
TEST_F(TwoTerminals, AnImportWhileAnotherProgramStartsAgainAndAgain) {
    const auto import = [this](const std::string& dir, int signalFd) {
        if (chdir(Path(dir).c_str()) != 0) _exit(3);
        if (folderlock::HoldFolder("infeed")) _exit(4);
        if (signalFd >= 0 && write(signalFd, "x", 1) != 1) _exit(3);
        stockdb::RecordFile hdr, dat;
        if (!stockdb::OpenRecords(hdr, stockdb::kHeaderFile, stockdb::kHeaderSize, true) ||
            !stockdb::OpenRecords(dat, stockdb::kDayFile, stockdb::kDaySize, true))
            _exit(5);
        for (int n = 0; n < 150; ++n) {
            posting::PostedDay d;
            char date[16];
            std::snprintf(date, sizeof date, "%02d/%02d/27", n / 28 % 12 + 1, n % 28 + 1);
            d.date = date;
            d.close = 40.0f + static_cast<float>(n % 17);
            d.high = d.close + 1;
            d.low = d.close - 1;
            d.volume = 1000.0f + static_cast<float>(n);
            std::string error;
            if (!posting::PostDay(hdr, dat, 1 + n % 3, d, error)) _exit(6);
        }
        _exit(0);
    };
    const auto runChild = [&](const std::string& dir, int signalFd) {
        const pid_t pid = fork();
        if (pid == 0) import(dir, signalFd);
        return pid;
    };

    // Alone.
    int status = 0;
    const pid_t alone = runChild("alone", -1);
    ASSERT_GT(alone, 0);
    ASSERT_EQ(waitpid(alone, &status, 0), alone);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;

    // With LISTER (headless, through vxdrive) and stockdb started all along.
    testutil::WriteFile(Path("esc.txt"), "expect IN USE BY\ndump\nkey Esc\n");
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    const pid_t importer = runChild("demo", fds[1]);
    ASSERT_GT(importer, 0);
    close(fds[1]);
    char c = 0;
    ASSERT_EQ(read(fds[0], &c, 1), 1);
    close(fds[0]);
    int turnedAway = 0, starts = 0;
    const std::string pidText = std::to_string(importer);
    while (waitpid(importer, &status, WNOHANG) == 0) {
        const testutil::CommandResult lister = testutil::Run(
            "cd '" + Path("demo") + "' && '" + testutil::BinPath("vxdrive") + "' lister --script '" + Path("esc.txt") + "'");
        const testutil::CommandResult tool =
            testutil::Run("cd '" + Path("demo") + "' && '" + testutil::BinPath("stockdb") + "' show ACME", true);
        ++starts;
        if (lister.out.find("exit: leave") != std::string::npos) {
            ++turnedAway;
            EXPECT_NE(lister.out.find("INFEED (PROCESS " + pidText + ")"), std::string::npos) << lister.out;
        }
        if (tool.status != 0) {
            EXPECT_NE(tool.out.find("in use by INFEED (PROCESS " + pidText + ")"), std::string::npos) << tool.out;
        }
    }
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_GT(turnedAway, 0) << starts << " starts";
    EXPECT_FALSE(testutil::FileExists(Path("demo/stock.jnl")));
    EXPECT_EQ(Read("demo", "stock.dat"), Read("alone", "stock.dat"));
    EXPECT_EQ(Read("demo", "stock.hdr"), Read("alone", "stock.hdr"));
}

}  // namespace
