// A program switch on a pseudo-terminal, against a bare ncursesw program:
//
//   BM_SwitchKeyToFirstScreen   from the key in the menu (F) to FOLIO's first
//                               screen complete on the terminal
//   BM_BareNcursesStartToFrame  from fork to the first frame of a bare ncursesw
//                               program (bare_frame)
//   BM_IdleWakeups/<screen>     voluntary context switches of a program waiting
//                               for a key, over 10 s, at the menu, at LISTER's
//                               stock picker and at FOLIO's portfolio table
//
// The menu runs on the demo data (mkdemo) in a scratch folder, TERM=xterm-256color.
// With VX_BENCH_SMOKE set (the test command's smoke run) each runs once, and
// the idle count covers 1 s.
#include <benchmark/benchmark.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "tests/testutil.h"

namespace {

using Clock = std::chrono::steady_clock;

class PtyProcess {
public:
    // Starts path (with one argument, or none) in an 80x25 pseudo-terminal.
    PtyProcess(const std::string& dir, const std::string& path, const char* arg = nullptr) {
        struct winsize ws = {};
        ws.ws_col = 80;
        ws.ws_row = 25;
        pid_ = forkpty(&master_, nullptr, nullptr, &ws);
        if (pid_ == 0) {
            if (chdir(dir.c_str()) != 0) _exit(120);
            setenv("TERM", "xterm-256color", 1);
            execl(path.c_str(), path.c_str(), arg, static_cast<char*>(nullptr));
            _exit(121);
        }
    }
    ~PtyProcess() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
        if (master_ >= 0) close(master_);
    }
    // Reads until the output since the last call holds needle; what came
    // after the needle is kept for the next call.
    bool WaitFor(const std::string& needle, int ms = 5000) {
        const auto end = Clock::now() + std::chrono::milliseconds(ms);
        while (Clock::now() < end) {
            const std::size_t at = out_.find(needle);
            if (at != std::string::npos) {
                out_.erase(0, at + needle.size());
                return true;
            }
            struct pollfd p = {master_, POLLIN, 0};
            if (poll(&p, 1, 5) <= 0) continue;
            char buf[8192];
            const ssize_t n = read(master_, buf, sizeof buf);
            if (n <= 0) return false;
            out_.append(buf, static_cast<std::size_t>(n));
        }
        return false;
    }
    void Type(const std::string& s) {
        if (write(master_, s.data(), s.size()) < 0) std::abort();
    }
    // The pid of the program now running in the terminal (the family replaces
    // one program by the next in the same process).
    pid_t Pid() const { return pid_; }
    void Drain() {
        char buf[8192];
        struct pollfd p = {master_, POLLIN, 0};
        while (poll(&p, 1, 0) > 0 && read(master_, buf, sizeof buf) > 0) {
        }
        out_.clear();
    }

private:
    pid_t pid_ = -1;
    int master_ = -1;
    std::string out_;
};

long VoluntarySwitches(pid_t pid) {
    std::ifstream f("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(f, line))
        if (line.rfind("voluntary_ctxt_switches:", 0) == 0) return std::atol(line.c_str() + 24);
    return -1;
}

std::string DemoDir() {
    static std::string dir;
    if (dir.empty()) {
        dir = std::filesystem::temp_directory_path() / ("vx-bench-switch-" + std::to_string(getpid()));
        testutil::Run(testutil::BinPath("mkdemo") + " " + dir);
    }
    return dir;
}

// FOLIO's first screen is complete when its command bar has been drawn (the
// last row of the frame, Quit its last button) and the frame's closing
// attribute reset has followed.
bool WaitForFolioScreen(PtyProcess& p) { return p.WaitFor(" Quit ") && p.WaitFor("\033(B\033[m"); }

bool Smoke() { return std::getenv("VX_BENCH_SMOKE") != nullptr; }

void BM_SwitchKeyToFirstScreen(benchmark::State& state) {
    PtyProcess p(DemoDir(), testutil::BinPath("vxmain"));
    if (!p.WaitFor("MAIN MENU")) {
        state.SkipWithError("the menu did not show");
        return;
    }
    for (auto _ : state) {
        const auto start = Clock::now();
        p.Type("f");
        if (!WaitForFolioScreen(p)) {
            state.SkipWithError("FOLIO did not show");
            return;
        }
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
        p.Type("q");   // FOLIO's Quit: back to the menu
        if (!p.WaitFor("MAIN MENU")) {
            state.SkipWithError("the menu did not come back");
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        p.Drain();
    }
}

void BM_BareNcursesStartToFrame(benchmark::State& state) {
    for (auto _ : state) {
        const auto start = Clock::now();
        PtyProcess p(DemoDir(), testutil::BinPath("bare_frame"));
        if (!p.WaitFor("BARE FRAME")) {
            state.SkipWithError("the bare program did not draw");
            return;
        }
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
    }
}

// state.range(0): 0 the menu, 1 LISTER's stock picker, 2 FOLIO's portfolio table.
void BM_IdleWakeups(benchmark::State& state) {
    PtyProcess p(DemoDir(), testutil::BinPath("vxmain"));
    if (!p.WaitFor("MAIN MENU")) {
        state.SkipWithError("the menu did not show");
        return;
    }
    if (state.range(0) == 1) {
        p.Type("l");
        if (!p.WaitFor("Printing Mode")) {
            state.SkipWithError("LISTER did not show");
            return;
        }
    } else if (state.range(0) == 2) {
        p.Type("f");
        if (!WaitForFolioScreen(p)) {
            state.SkipWithError("FOLIO did not show");
            return;
        }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    long switches = 0;
    for (auto _ : state) {
        const long before = VoluntarySwitches(p.Pid());
        std::this_thread::sleep_for(std::chrono::seconds(Smoke() ? 1 : 10));
        switches = VoluntarySwitches(p.Pid()) - before;
    }
    state.counters[Smoke() ? "wakeups_in_1s" : "wakeups_in_10s"] = static_cast<double>(switches);
}

}  // namespace

int main(int argc, char** argv) {
    const int runs = Smoke() ? 1 : 30;
    benchmark::RegisterBenchmark("BM_SwitchKeyToFirstScreen", BM_SwitchKeyToFirstScreen)
        ->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(runs);
    benchmark::RegisterBenchmark("BM_BareNcursesStartToFrame", BM_BareNcursesStartToFrame)
        ->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(runs);
    benchmark::RegisterBenchmark("BM_IdleWakeups", BM_IdleWakeups)
        ->Arg(0)->Arg(1)->Arg(2)->Iterations(1)->Unit(benchmark::kSecond);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    std::filesystem::remove_all(DemoDir());
    return 0;
}
