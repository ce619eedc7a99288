// A scrolling list of 100 entries in a framed window, driven by Down keys
// through FormRun on the headless backend: the cost of the window kit per key
// (drawing into the cell model), without a terminal.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "platform/backend.h"
#include "platform/headless.h"
#include "platform/kit.h"

namespace {

constexpr int kEntries = 100;
constexpr int kDowns = 1000;

std::vector<std::string> Entries() {
    std::vector<std::string> e;
    for (int i = 0; i < kEntries; ++i) {
        std::string s = "STOCK" + std::to_string(100 + i) + "   12.375   11.750   12.125     4500";
        e.push_back(s);
    }
    return e;
}

// Opens the window and the form with the list, bar on the first entry.
void OpenListForm(const std::vector<std::string>& entries, kit::SaveBuffer& buffer) {
    kit::KitInit(5);
    kit::ScreenColor(7, 1);
    kit::ScreenClear();
    buffer.assign(4000, 0);
    kit::WinOpen(8, 3, 72, 22, 2 + 16, 0x1F, " Stocks ", buffer, 1);
    kit::FormBegin(1, 1, 1);
    kit::ListAdd(1, 1, 1, 60, 16, 0, kEntries, entries.data(), 0x1F, 0x1F, 0x1F, 1);
}

// Sends Down keys one FormRun each; after every 99 the bar is on the last
// entry, and a Home key takes it back to the first so that every Down moves it.
void DriveDowns(kit::HeadlessBackend& hb, int downs) {
    int item = 0, chosen = 0, code = 0;
    for (int i = 0; i < downs; ++i) {
        if (i > 0 && i % (kEntries - 1) == 0) {
            hb.QueueKey(kit::kKeyHome);
            kit::FormRun(item, chosen, code);
        }
        hb.QueueKey(kit::kKeyDown);
        kit::FormRun(item, chosen, code);
    }
}

void BM_ListDownKeysHeadless(benchmark::State& state) {
    kit::KitReset();
    kit::HeadlessBackend hb;
    kit::SetBackend(&hb);
    const std::vector<std::string> entries = Entries();
    kit::SaveBuffer buffer;
    OpenListForm(entries, buffer);

    // The loop must really move the bar: 99 Downs then Enter picks entry 100.
    DriveDowns(hb, kEntries - 1);
    int item = 0, chosen = 0, code = 0;
    hb.QueueKey(kit::kKeyEnter);
    kit::FormRun(item, chosen, code);
    if (chosen != 1 || code != kEntries) {
        state.SkipWithError("Down keys did not move the list bar to the last entry");
        kit::SetBackend(nullptr);
        return;
    }

    for (auto _ : state) {
        hb.QueueKey(kit::kKeyHome);
        kit::FormRun(item, chosen, code);
        DriveDowns(hb, kDowns);
    }
    state.counters["downs_per_s"] =
        benchmark::Counter(static_cast<double>(kDowns), benchmark::Counter::kIsIterationInvariantRate);
    state.counters["s_per_down"] = benchmark::Counter(
        static_cast<double>(kDowns),
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    kit::SetBackend(nullptr);
    kit::KitReset();
}
BENCHMARK(BM_ListDownKeysHeadless)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
