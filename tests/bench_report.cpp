// LISTER's history report: the whole program run for one report (headless,
// printer to a file), and its parts: reading the stock's 101 records,
// formatting the bytes, and read + format + send.
#include <benchmark/benchmark.h>

#include <string>

#include "common/stockdb.h"
#include "lister/lister.h"
#include "lister/report.h"
#include "platform/headless.h"
#include "platform/kit.h"
#include "platform/printer.h"
#include "tests/bench_util.h"
#include "tests/testutil.h"

namespace {

// A scratch directory, made the current directory, holding one stock of 100
// days and default.dat with the codes 1 to 30.
struct BenchDir {
    benchutil::ScratchFolder folder{"vxbench"};
    // Declared after folder because members are built in declaration order, so this reference
    // binds to the folder's already built path; moving it above folder would bind it to a string
    // not yet constructed.
    const std::string& dir = folder.dir;

    // The stock files are written by relative name into the scratch folder, which is the current
    // directory, while the printer gets the absolute path dir + "/printer.out".
    BenchDir() {
        stockdb::StockHeader h;
        h.name = "ACME      ";
        h.entryMode = stockdb::kFullPrice;
        h.lastClose = 12.375f;
        h.baseRecord = 1;
        stockdb::HeaderBytes hb = stockdb::EncodeHeader(h);
        testutil::WriteFile("stock.hdr", std::string(reinterpret_cast<const char*>(hb.data()), hb.size()));
        std::string dat;
        // Each slot's values cycle. Close repeats every 7 days: i = 3 gives close 20.75, high
        // 21.25 and low 20.0. Volume repeats every 13 days and is 0 on days 0, 13, 26 and so on.
        for (int i = 0; i < stockdb::kSlots; ++i) {
            stockdb::DayRecord d;
            d.date = "01/02/90";
            d.close = 20.0f + static_cast<float>(i % 7) * 0.25f;
            d.high = d.close + 0.5f;
            d.low = d.close - 0.75f;
            d.volume = static_cast<float>(1000 * (i % 13));
            d.shortAverage = 20.0f + static_cast<float>(i % 5) * 0.1f;
            d.longAverage = 19.0f + static_cast<float>(i % 3) * 0.05f;
            d.signal = 3;
            stockdb::DayBytes db = stockdb::EncodeDay(d);
            dat.append(reinterpret_cast<const char*>(db.data()), db.size());
        }
        testutil::WriteFile("stock.dat", dat);
        testutil::WriteFile("stock.idx", "1\r\n");
        std::string codes;
        // This builds "1,2,...,30," with a comma after the last code too.
        for (int i = 1; i <= 30; ++i) codes += std::to_string(i) + ",";
        testutil::WriteFile("default.dat", codes);
        // After the reset, report output is sent to printer.out inside the scratch folder.
        plat::PrinterReset();
        plat::PrinterSetFile(dir + "/printer.out");
    }
    // The destructor body runs before folder is destroyed, so the printer setting from the
    // constructor is undone while the folder still exists.
    ~BenchDir() { plat::PrinterReset(); }
    // Empties the report file between iterations so it does not grow with every run. Callers pause
    // timing around this call.
    void TruncatePrinter() { testutil::WriteFile(dir + "/printer.out", ""); }
};

// A block naming the one stock at header record 1; the lister calls below pass stock index 1 to
// reach it.
HandoverBlock OneStockBlock() {
    HandoverBlock b;
    b.StartedFromMenu = 1;
    b.StockCount = 1;
    b.StockNames[1] = "ACME";
    b.StockRecNo[1] = 1;
    return b;
}

// Times the whole program: the three queued keys are consumed in order by lister::Run, and
// KitReset clears the kit before each run.
void BM_ListerRunOneReport(benchmark::State& state) {
    BenchDir d;
    kit::HeadlessBackend backend;
    kit::SetBackend(&backend);
    for (auto _ : state) {
        kit::KitReset();
        backend.QueueKey(kit::kKeyEnter);   // pick the stock
        backend.QueueKey(kit::kKeyEnter);   // Accept
        backend.QueueKey(kit::kKeyEsc);     // back to the menu
        HandoverBlock b;
        b.StartedFromMenu = 1;
        Handoff h = lister::Run(b);
        benchmark::DoNotOptimize(h);
        state.PauseTiming();
        d.TruncatePrinter();
        state.ResumeTiming();
    }
    kit::SetBackend(nullptr);
}
BENCHMARK(BM_ListerRunOneReport)->Unit(benchmark::kMicrosecond);

void BM_PrintHistory(benchmark::State& state) {
    BenchDir d;
    HandoverBlock b = OneStockBlock();
    lister::ReportCodes codes;
    // Codes are read once, outside the timed loop, so each iteration times only reading the
    // records, formatting and sending.
    if (lister::ReadPrinterCodes(codes) != lister::CodesError::None) state.SkipWithError("default.dat");
    for (auto _ : state) {
        lister::PrintError e = lister::PrintHistory(b, 1, codes);
        if (e != lister::PrintError::None) state.SkipWithError("report failed");
        state.PauseTiming();
        d.TruncatePrinter();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_PrintHistory)->Unit(benchmark::kMicrosecond);

void BM_ReadReportData(benchmark::State& state) {
    BenchDir d;
    HandoverBlock b = OneStockBlock();
    lister::ReportData data;
    for (auto _ : state) {
        // The same data object is refilled on every iteration, and only the record reads are
        // timed.
        if (!lister::ReadReportData(b, 1, data)) state.SkipWithError("read failed");
        benchmark::DoNotOptimize(data);
    }
}
BENCHMARK(BM_ReadReportData)->Unit(benchmark::kMicrosecond);

void BM_FormatReport(benchmark::State& state) {
    BenchDir d;
    HandoverBlock b = OneStockBlock();
    lister::ReportCodes codes;
    lister::ReportData data;
    // Both inputs are prepared before the loop, so each iteration times formatting alone, with no
    // file access.
    if (lister::ReadPrinterCodes(codes) != lister::CodesError::None || !lister::ReadReportData(b, 1, data)) {
        state.SkipWithError("fixture");
    }
    for (auto _ : state) {
        std::string bytes = lister::FormatReport(data, codes);
        benchmark::DoNotOptimize(bytes);
    }
}
BENCHMARK(BM_FormatReport)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
