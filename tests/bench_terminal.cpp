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

namespace {

constexpr int kEntries = 100;
constexpr int kDowns = 1000;

// Shows the model on the terminal backend, takes keys from a queue.
class TerminalOutQueueIn : public kit::Backend {
public:
    explicit TerminalOutQueueIn(kit::TerminalBackend& term) : term_(term) {}
    void Present(const kit::Screen& screen) override { term_.Present(screen); }
    bool Poll(kit::Event& ev, kit::Wait wait) override { return queue.Poll(ev, wait); }
    void Beep() override {}
    int VideoMode() override { return 3; }
    void Shutdown() override { term_.Shutdown(); }
    kit::HeadlessBackend queue;

private:
    kit::TerminalBackend& term_;
};

long long FileSize(std::FILE* f) {
    std::fflush(f);
    struct stat st = {};
    fstat(fileno(f), &st);
    return static_cast<long long>(st.st_size);
}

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

void BM_ListDownKeysTerminal(benchmark::State& state) {
    // Not a terminal: curses takes the size from the environment.
    setenv("LINES", "25", 1);
    setenv("COLUMNS", "80", 1);
    std::FILE* out = std::tmpfile();
    std::FILE* in = std::fopen("/dev/null", "r");
    if (!out || !in) {
        state.SkipWithError("cannot open the output file");
        return;
    }
    kit::TerminalBackend term(out, in, "xterm-256color");
    TerminalOutQueueIn backend(term);
    kit::KitReset();
    kit::SetBackend(&backend);

    const std::vector<std::string> entries = Entries();
    kit::SaveBuffer buffer(4000, 0);
    kit::KitInit(5);
    kit::ScreenColor(7, 1);
    kit::ScreenClear();
    kit::WinOpen(8, 3, 72, 22, 2 + 16, 0x1F, " Stocks ", buffer, 1);
    kit::FormBegin(1, 1, 1);
    kit::ListAdd(1, 1, 1, 60, 16, 0, kEntries, entries.data(), 0x1F, 0x1F, 0x1F, 1);
    int item = 0, chosen = 0, code = 0;
    kit::FormRun(item, chosen, code);   // the first, full paint
    const long long fullPaint = FileSize(out);
    if (!term.Started() || term.TooSmall() || fullPaint < 2000) {
        state.SkipWithError("the terminal backend did not paint the screen");
        kit::SetBackend(nullptr);
        return;
    }

    long long bytes = 0;
    long long downs = 0;
    for (auto _ : state) {
        backend.queue.QueueKey(kit::kKeyHome);
        kit::FormRun(item, chosen, code);
        const long long before = FileSize(out);
        DriveDowns(backend.queue, kDowns);
        kit::FormRun(item, chosen, code);   // presents the last key's change
        bytes += FileSize(out) - before;
        downs += kDowns;
    }
    state.counters["full_paint_bytes"] = static_cast<double>(fullPaint);
    // Includes the Home key after every 99 Downs (one per 99) and its repaint.
    state.counters["bytes_per_down"] = static_cast<double>(bytes) / static_cast<double>(downs);
    state.counters["s_per_down"] = benchmark::Counter(
        static_cast<double>(kDowns),
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    kit::SetBackend(nullptr);
    kit::KitReset();
    term.Shutdown();
    std::fclose(out);
    std::fclose(in);
}
BENCHMARK(BM_ListDownKeysTerminal)->Unit(benchmark::kMillisecond);

// The same list on a terminal, but the bytes of a single Down in the middle of
// the list (bar moves one row, no scrolling) and of one that scrolls the list.
void BM_TerminalBytesOneDown(benchmark::State& state) {
    setenv("LINES", "25", 1);
    setenv("COLUMNS", "80", 1);
    std::FILE* out = std::tmpfile();
    std::FILE* in = std::fopen("/dev/null", "r");
    if (!out || !in) {
        state.SkipWithError("cannot open the output file");
        return;
    }
    kit::TerminalBackend term(out, in, "xterm-256color");
    TerminalOutQueueIn backend(term);
    kit::KitReset();
    kit::SetBackend(&backend);
    const std::vector<std::string> entries = Entries();
    kit::SaveBuffer buffer(4000, 0);
    kit::KitInit(5);
    kit::ScreenColor(7, 1);
    kit::ScreenClear();
    kit::WinOpen(8, 3, 72, 22, 2 + 16, 0x1F, " Stocks ", buffer, 1);
    kit::FormBegin(1, 1, 1);
    kit::ListAdd(1, 1, 1, 60, 16, 0, kEntries, entries.data(), 0x1F, 0x1F, 0x1F, 1);
    int item = 0, chosen = 0, code = 0;
    kit::FormRun(item, chosen, code);

    long long moveBytes = 0, scrollBytes = 0, n = 0;
    for (auto _ : state) {
        backend.queue.QueueKey(kit::kKeyHome);
        kit::FormRun(item, chosen, code);
        kit::FormRun(item, chosen, code);
        long long before = FileSize(out);
        backend.queue.QueueKey(kit::kKeyDown);   // bar from entry 1 to 2
        kit::FormRun(item, chosen, code);
        kit::FormRun(item, chosen, code);
        moveBytes += FileSize(out) - before;
        DriveDowns(backend.queue, 14);           // bar on the last row shown
        kit::FormRun(item, chosen, code);
        before = FileSize(out);
        backend.queue.QueueKey(kit::kKeyDown);   // the list scrolls one row
        kit::FormRun(item, chosen, code);
        kit::FormRun(item, chosen, code);
        scrollBytes += FileSize(out) - before;
        ++n;
    }
    state.counters["bytes_bar_move"] = static_cast<double>(moveBytes) / static_cast<double>(n);
    state.counters["bytes_scroll"] = static_cast<double>(scrollBytes) / static_cast<double>(n);
    kit::SetBackend(nullptr);
    kit::KitReset();
    term.Shutdown();
    std::fclose(out);
    std::fclose(in);
}
BENCHMARK(BM_TerminalBytesOneDown)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
