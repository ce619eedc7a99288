// A day's download as a broker gives it: 10,000 lines over 3,000 stocks of
// which the user holds 10, imported whole through INFEED on the headless
// screen (file name typed, one F5 in the stock list to skip every name not
// held, the summary closed) as a comma-separated file with its mask kept by
// field position, against the same quotes as a fixed-column file with
// infeed.dat. Both runs post the same days.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <deque>
#include <string>
#include <vector>

#include "common/handover.h"
#include "common/stockdb.h"
#include "infeed/delimited.h"
#include "infeed/infeed.h"
#include "platform/headless.h"
#include "platform/kit.h"
#include "tests/bench_util.h"
#include "tests/testutil.h"

namespace {

constexpr int kLines = 10000;
constexpr int kNames = 3000;
constexpr int kHeld = 10;

std::string NameOf(int i) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "S%04d", i);
    return buf;
}

// The 10 held stocks are names 0, 300, 600, ... of the 3,000.
struct BenchDir {
    benchutil::ScratchFolder folder{"vxdelim"};
    benchutil::StockFilesCopy before;
    BenchDir() {
        std::string error;
        for (int i = 0; i < kHeld; ++i) stockdb::AddStock(NameOf(i * (kNames / kHeld)), 20, 5, 5, 1, 2, error);
        before.Take();
        std::string csv = "Symbol,Date,High,Low,Close,Volume\r\n", fixed;
        for (int j = 0; j < kLines; ++j) {
            const std::string name = NameOf(j % kNames);
            char date[16], line[128];
            std::snprintf(date, sizeof date, "12/%02d/26", 1 + j / kNames);
            const double close = 20.0 + ((j * 7) % 13) * 0.25;
            std::snprintf(line, sizeof line, "%s,%s,%.2f,%.2f,%.2f,%d\r\n", name.c_str(), date, close + 0.5,
                          close - 0.5, close, 25000 + j);
            csv += line;
            std::snprintf(line, sizeof line, "%-10s  %-8s  %8.2f  %8.2f  %8.2f  %9d\r\n", name.c_str(), date,
                          close + 0.5, close - 0.5, close, 25000 + j);
            fixed += line;
        }
        testutil::WriteFile("day.csv", csv);
        testutil::WriteFile("day.txt", fixed);
        testutil::WriteFile(infeed::kMaskFile, "0,9\r\n12,19\r\n22,29\r\n32,39\r\n42,49\r\n51,60\r\n");
        testutil::WriteFile(infeed::kDelimitedMaskFile, "1\r\n2\r\n3\r\n4\r\n5\r\n6\r\n");
    }
    void Restore() const { before.Restore(); }
};

// INFEED run whole on the headless screen with the keys given one at a time
// whenever it waits for input. True when it ended at the menu with every key
// taken.
bool RunInfeed(const std::string& file) {
    std::deque<int> keys(file.begin(), file.end());
    keys.push_back(kit::kKeyEnter);   // the file name
    keys.push_back(kit::kKeyF5);      // the first name not held: skip all such
    keys.push_back(kit::kKeyEnter);   // the summary
    kit::HeadlessBackend backend;
    backend.feeder = [&](kit::Wait wait) {
        if (wait != kit::Wait::NoWait && backend.Pending() == 0 && !keys.empty()) {
            backend.QueueKey(keys.front());
            keys.pop_front();
        }
    };
    kit::SetBackend(&backend);
    kit::KitReset();
    HandoverBlock block;
    for (int i = 0; i < 16; ++i) {
        block.ForegroundMap[static_cast<std::size_t>(i)] = static_cast<std::int16_t>(i);
        block.BackgroundMap[static_cast<std::size_t>(i)] = static_cast<std::int16_t>(16 * i);
    }
    block.StartedFromMenu = 1;
    const Handoff h = infeed::Run(block);
    kit::SetBackend(nullptr);
    return h.program == "vxmain" && keys.empty() && backend.Starved() == 0;
}

// Days held by the 10 stocks after an import.
long PostedDays() {
    stockdb::StockList list;
    stockdb::LoadStockIndex(list);
    stockdb::RecordFile dat;
    stockdb::OpenRecords(dat, stockdb::kDayFile, stockdb::kDaySize, false);
    long n = 0;
    for (int i = 1; i <= list.count; ++i)
        for (int k = 0; k < stockdb::kSlots; ++k) {
            stockdb::DayRecord d;
            stockdb::ReadSlot(dat, list.headers[static_cast<std::size_t>(i)].baseRecord, k, d);
            if (d.date != std::string(8, ' ')) ++n;
        }
    stockdb::CloseRecords(dat);
    return n;
}

void Import(benchmark::State& state, const char* file) {
    BenchDir dir;
    std::string after;
    for (auto _ : state) {
        state.PauseTiming();
        dir.Restore();
        state.ResumeTiming();
        if (!RunInfeed(file)) {
            state.SkipWithError("the import did not run to its end with the keys given");
            return;
        }
        state.PauseTiming();
        const std::string dat = testutil::ReadFile(stockdb::kDayFile);
        if (!after.empty() && dat != after) state.SkipWithError("two runs posted different days");
        after = dat;
        state.ResumeTiming();
    }
    state.counters["days_posted"] = static_cast<double>(PostedDays());
    state.SetItemsProcessed(state.iterations() * kLines);
}

void BM_Import10000Fixed(benchmark::State& state) { Import(state, "day.txt"); }
void BM_Import10000Delimited(benchmark::State& state) { Import(state, "day.csv"); }

BENCHMARK(BM_Import10000Fixed)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Import10000Delimited)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
