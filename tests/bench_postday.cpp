// INFEED's day posting: a 150-line import spread over 44 stocks, posted day
// by day with PostDay (each day a whole-or-nothing change), against the raw
// cost of the same record reads and writes made one by one in the files, and
// against the same steps written record by record without the change.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "common/stockdb.h"
#include "common/postday.h"
#include "tests/bench_util.h"

namespace {

constexpr int kStocks = 44;
constexpr int kLines = 150;

// A scratch directory, made the current directory, holding 44 stocks with
// full histories, their files open for posting.
struct BenchDb {
    benchutil::ScratchFolder folder{"vxbench"};
    stockdb::RecordFile hdr, dat;
    std::vector<int> recNo;   // header record of stock i (0-based)

    BenchDb() {
        std::string error;
        for (int i = 0; i < kStocks; ++i) {
            // Look-backs 0 to 10, so a day reads 104 to 114 records.
            stockdb::AddStock("STOCK" + std::to_string(i + 1), 20, 5, i % 11, 1, 2, error);
            recNo.push_back(i + 1);
        }
        benchutil::FillHistories(kStocks, "12/01/26");
        stockdb::OpenRecords(hdr, stockdb::kHeaderFile, stockdb::kHeaderSize, true);
        stockdb::OpenRecords(dat, stockdb::kDayFile, stockdb::kDaySize, true);
    }
    ~BenchDb() {
        stockdb::CloseRecords(hdr);
        stockdb::CloseRecords(dat);
    }
};

// Line j of the import: stock j mod 44, a close that moves about.
posting::PostedDay Line(int j) {
    const float close = 20.0f + static_cast<float>((j * 5) % 11) * 0.5f;
    return posting::PostedDay{"12/11/26", close + 0.25f, close - 0.25f, close, 25000};
}

void BM_PostDayImport150(benchmark::State& state) {
    BenchDb db;
    std::string error;
    for (auto _ : state) {
        for (int j = 0; j < kLines; ++j) {
            if (!posting::PostDay(db.hdr, db.dat, db.recNo[j % kStocks], Line(j), error)) {
                state.SkipWithError(error.c_str());
                return;
            }
        }
    }
    state.SetItemsProcessed(state.iterations() * kLines);
}

// The same steps, each record written straight into the files as the old
// program did: no journal, no whole-or-nothing.
void BM_StepsRecordByRecord150(benchmark::State& state) {
    BenchDb db;
    posting::StockRecords direct;
    direct.readHeader = [&db](long n, stockdb::StockHeader& h) { return stockdb::ReadHeader(db.hdr, n, h); };
    direct.writeHeader = [&db](long n, const stockdb::StockHeader& h) { return stockdb::WriteHeader(db.hdr, n, h); };
    direct.readSlot = [&db](int b, int s, stockdb::DayRecord& d) { return stockdb::ReadSlot(db.dat, b, s, d); };
    direct.writeSlot = [&db](int b, int s, const stockdb::DayRecord& d) { return stockdb::WriteSlot(db.dat, b, s, d); };
    std::string error;
    for (auto _ : state) {
        for (int j = 0; j < kLines; ++j) {
            if (!posting::PostDaySteps(direct, db.recNo[j % kStocks], Line(j), error)) {
                state.SkipWithError(error.c_str());
                return;
            }
        }
    }
    state.SetItemsProcessed(state.iterations() * kLines);
}

// The raw cost: per line the same 104 + N record reads and 102 or 103 record
// writes, with no averages, no signal test and no journal.
void BM_RawRecordsImport150(benchmark::State& state) {
    BenchDb db;
    bool ok = true;
    for (auto _ : state) {
        for (int j = 0; j < kLines; ++j) {
            const int recNo = db.recNo[j % kStocks];
            stockdb::StockHeader h;
            stockdb::DayRecord work, other;
            ok &= stockdb::ReadHeader(db.hdr, recNo, h);
            ok &= stockdb::ReadSlot(db.dat, h.baseRecord, 0, work);
            if (work.signal != 3) {
                h.lastSignal = work.signal;
                ok &= stockdb::WriteHeader(db.hdr, recNo, h);
            }
            for (int k = 0; k < 99; ++k) {
                ok &= stockdb::ReadSlot(db.dat, h.baseRecord, k + 1, work);
                ok &= stockdb::WriteSlot(db.dat, h.baseRecord, k, work);
            }
            const posting::PostedDay day = Line(j);
            work.close = day.close;
            ok &= stockdb::WriteSlot(db.dat, h.baseRecord, 99, work);
            ok &= stockdb::ReadSlot(db.dat, h.baseRecord, 98, other);
            const int n = h.lookback == 0 ? 1 : h.lookback;
            for (int k = 99 - n; k <= 99; ++k) ok &= stockdb::ReadSlot(db.dat, h.baseRecord, k, other);
            ok &= stockdb::ReadSlot(db.dat, h.baseRecord, 99, work);
            work.signal = 3;
            ok &= stockdb::WriteSlot(db.dat, h.baseRecord, 99, work);
            h.lastClose = day.close;
            ok &= stockdb::WriteHeader(db.hdr, recNo, h);
        }
        benchmark::DoNotOptimize(ok);
    }
    if (!ok) state.SkipWithError("a record read or write failed");
    state.SetItemsProcessed(state.iterations() * kLines);
}

BENCHMARK(BM_PostDayImport150)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StepsRecordByRecord150)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RawRecordsImport150)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
