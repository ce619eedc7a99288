// A whole INFEED import through the real code (posting pass on the headless
// screen, the days staged in one change, one commit) against its floor,
// measured in the same run: the same record reads and writes that posting the
// lines day by day makes, straight in the files, plus the syncs of the one
// commit. 150 lines (the old file limit) and 10,000 lines over 44 stocks.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "common/stockdb.h"
#include "common/stockio.h"
#include "infeed/import.h"
#include "platform/headless.h"
#include "platform/kit.h"
#include "tests/bench_util.h"
#include "tests/testutil.h"

namespace {

constexpr int kStocks = 44;

// A scratch directory, made the current directory, holding 44 stocks with
// full histories dated 2026.
struct BenchDb {
    benchutil::ScratchFolder folder{"vximport"};
    benchutil::StockFilesCopy before;   // the files before any import
    stockdb::StockList list;

    BenchDb() {
        std::string error;
        for (int i = 0; i < kStocks; ++i)   // look-backs 0 to 10: 104 to 114 reads a day
            stockdb::AddStock("STOCK" + std::to_string(i + 1), 20, 5, i % 11, 1, 2, error);
        benchutil::FillHistories(kStocks, "01/01/26");
        stockdb::LoadStockIndex(list);
        before.Take();
    }
    void Restore() const { before.Restore(); }
};

// Line j: stock j mod 44, day j / 44 counted from 01/01/30 in months of 28
// days, so every stock's days are new and in order.
std::string QuoteLine(int j, float& close) {
    const int n = j / kStocks;
    close = 20.0f + static_cast<float>((j * 5) % 11) * 0.5f;
    char buf[128];
    std::snprintf(buf, sizeof buf, "%-10s  %02d/%02d/%02d  %8.2f  %8.2f  %8.2f  %9d",
                  ("STOCK" + std::to_string(j % kStocks + 1)).c_str(), 1 + (n % 336) / 28, 1 + n % 28,
                  30 + n / 336, static_cast<double>(close + 0.25f), static_cast<double>(close - 0.25f),
                  static_cast<double>(close), 25000);
    return buf;
}

std::vector<std::string> QuoteLines(int lines) {
    std::vector<std::string> out;
    float close = 0;
    for (int j = 0; j < lines; ++j) out.push_back(QuoteLine(j, close));
    return out;
}

infeed::ImportMask DemoMask() {
    infeed::ImportMask m;
    const int cols[6][2] = {{0, 9}, {12, 19}, {22, 29}, {32, 39}, {42, 49}, {51, 60}};
    for (int k = 1; k <= infeed::kFieldCount; ++k) {
        m.field[static_cast<std::size_t>(k)] = {static_cast<std::int16_t>(cols[k - 1][0]),
                                                static_cast<std::int16_t>(cols[k - 1][1])};
    }
    return m;
}

// The import as INFEED runs it once the file is read: list build, posting
// pass with nothing to ask, the change committed. False when not every line
// was posted.
bool RunImport(const BenchDb& db, const std::vector<std::string>& lines) {
    HandoverBlock block;
    block.StockCount = static_cast<std::int16_t>(db.list.count);
    for (int i = 1; i <= db.list.count; ++i) {
        block.StockNames[static_cast<std::size_t>(i)] = db.list.names[static_cast<std::size_t>(i)];
        block.StockRecNo[static_cast<std::size_t>(i)] = db.list.recNo[static_cast<std::size_t>(i)];
    }
    infeed::ImportState s;
    s.block = &block;
    kit::SaveBuffer importBuffer = infeed::WindowBuffer(1, 1, 80, 3);
    kit::WinOpen(1, 1, 80, 3, 4, 7, "STOCK IMPORT FILE", importBuffer, infeed::kMainWindow);
    s.lineListBuffer = infeed::WindowBuffer(1, 4, 80, 23);
    kit::WinOpen(1, 4, 80, 23, 0, 113, "", s.lineListBuffer, infeed::kLineListWindow);
    s.ImportLines = lines;
    s.mask = DemoMask();
    infeed::BuildLineList(s.ImportLines, s.mask, s.list);
    stockdb::OpenRecords(s.hdr, stockdb::kHeaderFile, stockdb::kHeaderSize, true);
    stockdb::OpenRecords(s.dat, stockdb::kDayFile, stockdb::kDaySize, true);
    infeed::PostingPass(s, false);
    infeed::CommitImport(s);
    stockdb::CloseRecords(s.hdr);
    stockdb::CloseRecords(s.dat);
    kit::WinResetAll();
    return s.summary.committed && s.summary.daysPosted == static_cast<int>(lines.size());
}

int g_syncs = 0, g_dirSyncs = 0;
void CountSyncs(int, const char* what) {
    if (std::string(what) == "sync") ++g_syncs;
    if (std::string(what) == "dirsync") ++g_dirSyncs;
}

void BM_Import(benchmark::State& state) {
    const int lines = static_cast<int>(state.range(0));
    BenchDb db;
    kit::HeadlessBackend backend;
    kit::SetBackend(&backend);
    kit::KitReset();
    const std::vector<std::string> quotes = QuoteLines(lines);
    for (auto _ : state) {
        state.PauseTiming();
        db.Restore();
        state.ResumeTiming();
        if (!RunImport(db, quotes)) {
            state.SkipWithError("not every line was posted");
            break;
        }
    }
    kit::SetBackend(nullptr);
    state.SetItemsProcessed(state.iterations() * lines);
}

// The floor: per line the 104 + N record reads and 102 or 103 record writes of
// posting one day straight in the files (no averages, no signal test, no
// journal), then the syncs the import's one commit makes.
void BM_Floor(benchmark::State& state) {
    const int lines = static_cast<int>(state.range(0));
    BenchDb db;
    // How many syncs the real commit makes, counted on one real import.
    {
        kit::HeadlessBackend backend;
        kit::SetBackend(&backend);
        kit::KitReset();
        g_syncs = g_dirSyncs = 0;
        stockdb::SetWriteHookForTest(CountSyncs);
        const bool ok = RunImport(db, QuoteLines(lines));
        stockdb::SetWriteHookForTest(nullptr);
        kit::SetBackend(nullptr);
        if (!ok) {
            state.SkipWithError("the import to count syncs failed");
            return;
        }
    }
    const int syncs = g_syncs, dirSyncs = g_dirSyncs;
    std::vector<float> closes(static_cast<std::size_t>(lines));
    for (int j = 0; j < lines; ++j) QuoteLine(j, closes[static_cast<std::size_t>(j)]);
    bool ok = true;
    for (auto _ : state) {
        state.PauseTiming();
        db.Restore();
        stockdb::RecordFile hdr, dat;
        stockdb::OpenRecords(hdr, stockdb::kHeaderFile, stockdb::kHeaderSize, true);
        stockdb::OpenRecords(dat, stockdb::kDayFile, stockdb::kDaySize, true);
        const int dirFd = open(".", O_RDONLY);
        state.ResumeTiming();
        for (int j = 0; j < lines; ++j) {
            const int recNo = db.list.recNo[static_cast<std::size_t>(j % kStocks + 1)];
            stockdb::StockHeader h;
            stockdb::DayRecord work, other;
            ok &= stockdb::ReadHeader(hdr, recNo, h);
            ok &= stockdb::ReadSlot(dat, h.baseRecord, 0, work);
            if (work.signal != 3) {
                h.lastSignal = work.signal;
                ok &= stockdb::WriteHeader(hdr, recNo, h);
            }
            for (int k = 0; k < 99; ++k) {
                ok &= stockdb::ReadSlot(dat, h.baseRecord, k + 1, work);
                ok &= stockdb::WriteSlot(dat, h.baseRecord, k, work);
            }
            work.close = closes[static_cast<std::size_t>(j)];
            ok &= stockdb::WriteSlot(dat, h.baseRecord, 99, work);
            ok &= stockdb::ReadSlot(dat, h.baseRecord, 98, other);
            const int n = h.lookback == 0 ? 1 : h.lookback;
            for (int k = 99 - n; k <= 99; ++k) ok &= stockdb::ReadSlot(dat, h.baseRecord, k, other);
            ok &= stockdb::ReadSlot(dat, h.baseRecord, 99, work);
            work.signal = 3;
            ok &= stockdb::WriteSlot(dat, h.baseRecord, 99, work);
            h.lastClose = work.close;
            ok &= stockdb::WriteHeader(hdr, recNo, h);
        }
        for (int i = 0; i < syncs; ++i) ok &= fsync(i % 2 == 0 ? fileno(dat.file) : fileno(hdr.file)) == 0;
        for (int i = 0; i < dirSyncs; ++i) ok &= fsync(dirFd) == 0;
        state.PauseTiming();
        close(dirFd);
        stockdb::CloseRecords(hdr);
        stockdb::CloseRecords(dat);
        state.ResumeTiming();
    }
    if (!ok) state.SkipWithError("a record read or write failed");
    state.counters["syncs"] = syncs + dirSyncs;
    state.SetItemsProcessed(state.iterations() * lines);
}

BENCHMARK(BM_Import)->Arg(150)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Floor)->Arg(150)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
