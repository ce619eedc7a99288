// What the terminal backend writes: a 100-entry list in a framed window with
// a shadow, driven by Down keys through FormRun, presented by the terminal
// backend to a file (as to an xterm-256color terminal). After the first full
// paint only changed cells should be sent; the counters give the bytes.
#include <benchmark/benchmark.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/backend.h"
#include "platform/headless.h"
#include "platform/kit.h"
#include "platform/terminal.h"
#include "tests/bench_util.h"

namespace {

constexpr int kEntries = 100;
constexpr int kDowns = 1000;

std::vector<std::string> Entries() {
    std::vector<std::string> e;
    for (int i = 0; i < kEntries; ++i)
        e.push_back("STOCK" + std::to_string(100 + i) + "   12.375   11.750   12.125     4500");
    return e;
}

void DriveDowns(kit::HeadlessBackend& q, int downs) {
    int item = 0, chosen = 0, code = 0;
    for (int i = 0; i < downs; ++i) {
        if (i > 0 && i % (kEntries - 1) == 0) {
            q.QueueKey(kit::kKeyHome);
            kit::FormRun(item, chosen, code);
        }
        q.QueueKey(kit::kKeyDown);
        kit::FormRun(item, chosen, code);
    }
}

// The benchmarks' screen: the list in a shadowed window on a terminal backend
// that writes to a temporary file and takes its keys from a queue. Open paints
// it once in full; the destructor gives everything back.
class ListOnTerminal {
public:
    ListOnTerminal()
        : out_(std::tmpfile()), in_(std::fopen("/dev/null", "r")),
          term_(out_, in_, "xterm-256color"), backend_(term_), entries_(Entries()),
          buffer_(4000, 0) {}
    ~ListOnTerminal() {
        kit::SetBackend(nullptr);
        kit::KitReset();
        term_.Shutdown();
        if (out_) std::fclose(out_);
        if (in_) std::fclose(in_);
    }
    ListOnTerminal(const ListOnTerminal&) = delete;
    ListOnTerminal& operator=(const ListOnTerminal&) = delete;

    // False (with the reason set on state) when the screen could not be painted.
    bool Open(benchmark::State& state) {
        if (!out_ || !in_) {
            state.SkipWithError("cannot open the output file");
            return false;
        }
        kit::KitReset();
        kit::SetBackend(&backend_);
        kit::KitInit(5);
        kit::ScreenColor(7, 1);
        kit::ScreenClear();
        kit::WinOpen(8, 3, 72, 22, 2 + 16, 0x1F, " Stocks ", buffer_, 1);
        kit::FormBegin(1, 1, 1);
        kit::ListAdd(1, 1, 1, 60, 16, 0, kEntries, entries_.data(), 0x1F, 0x1F, 0x1F, 1);
        Run();   // the first, full paint
        fullPaint_ = Bytes();
        if (!term_.Started() || term_.TooSmall() || fullPaint_ < 2000) {
            state.SkipWithError("the terminal backend did not paint the screen");
            return false;
        }
        return true;
    }

    void Key(int key) { backend_.queue.QueueKey(key); }
    void Run() {
        int item = 0, chosen = 0, code = 0;
        kit::FormRun(item, chosen, code);
    }
    long long Bytes() { return benchutil::FileSize(out_); }
    long long FullPaint() const { return fullPaint_; }
    kit::HeadlessBackend& Queue() { return backend_.queue; }

private:
    std::FILE* out_;
    std::FILE* in_;
    kit::TerminalBackend term_;
    benchutil::TerminalOut backend_;
    std::vector<std::string> entries_;
    kit::SaveBuffer buffer_;
    long long fullPaint_ = 0;
};

void BM_ListDownKeysTerminal(benchmark::State& state) {
    // Not a terminal: curses takes the size from the environment.
    setenv("LINES", "25", 1);
    setenv("COLUMNS", "80", 1);
    ListOnTerminal screen;
    if (!screen.Open(state)) return;

    long long bytes = 0;
    long long downs = 0;
    for (auto _ : state) {
        screen.Key(kit::kKeyHome);
        screen.Run();
        const long long before = screen.Bytes();
        DriveDowns(screen.Queue(), kDowns);
        screen.Run();   // presents the last key's change
        bytes += screen.Bytes() - before;
        downs += kDowns;
    }
    state.counters["full_paint_bytes"] = static_cast<double>(screen.FullPaint());
    // Includes the Home key after every 99 Downs (one per 99) and its repaint.
    state.counters["bytes_per_down"] = static_cast<double>(bytes) / static_cast<double>(downs);
    state.counters["s_per_down"] = benchmark::Counter(
        static_cast<double>(kDowns),
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ListDownKeysTerminal)->Unit(benchmark::kMillisecond);

// The same list on a terminal, but the bytes of a single Down in the middle of
// the list (bar moves one row, no scrolling) and of one that scrolls the list.
void BM_TerminalBytesOneDown(benchmark::State& state) {
    setenv("LINES", "25", 1);
    setenv("COLUMNS", "80", 1);
    ListOnTerminal screen;
    if (!screen.Open(state)) return;

    long long moveBytes = 0, scrollBytes = 0, n = 0;
    for (auto _ : state) {
        screen.Key(kit::kKeyHome);
        screen.Run();
        screen.Run();
        long long before = screen.Bytes();
        screen.Key(kit::kKeyDown);   // bar from entry 1 to 2
        screen.Run();
        screen.Run();
        moveBytes += screen.Bytes() - before;
        DriveDowns(screen.Queue(), 14);   // bar on the last row shown
        screen.Run();
        before = screen.Bytes();
        screen.Key(kit::kKeyDown);   // the list scrolls one row
        screen.Run();
        screen.Run();
        scrollBytes += screen.Bytes() - before;
        ++n;
    }
    state.counters["bytes_bar_move"] = static_cast<double>(moveBytes) / static_cast<double>(n);
    state.counters["bytes_scroll"] = static_cast<double>(scrollBytes) / static_cast<double>(n);
}
BENCHMARK(BM_TerminalBytesOneDown)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
