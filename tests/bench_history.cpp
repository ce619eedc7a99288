// A stock's history in and out: ten years of days (2,520 rows) imported from
// CSV into an empty stock in one change, against two floors: the writes the
// import's one change makes (the 100 slots, the header, the archived days, the
// journal) with the syncs a commit needs, and the record reads and writes of
// 2,520 postings made one by one with the same syncs; and the export of the
// same history.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "common/archive.h"
#include "common/pricecsv.h"
#include "common/stockdb.h"

namespace {

constexpr int kRows = 2520;

std::string TenYearsCsv() {
    std::string s = "Date,High,Low,Close,Volume\n";
    for (int n = 0; n < kRows; ++n) {
        const int year = 2010 + n / 252, dayOfYear = n % 252;
        char line[96];
        const double close = 20.0 + (n * 37 % 23) * 0.25;
        std::snprintf(line, sizeof line, "%04d-%02d-%02d,%.2f,%.2f,%.2f,%d\n", year, dayOfYear / 21 + 1,
                      dayOfYear % 21 + 1, close + 0.75, close - 0.5, close, 1000 + n);
        s += line;
    }
    return s;
}

// A scratch directory, made the current directory, with one empty stock;
// Reset puts its files back as they were made.
struct BenchDb {
    std::string dir, oldDir, hdr0, dat0;
    long recNo = 1;

    BenchDb() {
        std::string tmpl = (std::filesystem::temp_directory_path() / "vxbench-XXXXXX").string();
        dir = mkdtemp(tmpl.data());
        oldDir = std::filesystem::current_path().string();
        std::filesystem::current_path(dir);
        std::string error;
        stockdb::AddStock("ACME", 20, 5, 5, 1, 2, error);
        hdr0 = Read(stockdb::kHeaderFile);
        dat0 = Read(stockdb::kDayFile);
    }
    ~BenchDb() {
        std::filesystem::current_path(oldDir);
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
    static std::string Read(const char* path) {
        std::string s;
        int fd = ::open(path, O_RDONLY);
        char buf[65536];
        for (ssize_t n; (n = ::read(fd, buf, sizeof buf)) > 0;) s.append(buf, static_cast<std::size_t>(n));
        ::close(fd);
        return s;
    }
    static void Write(const char* path, const std::string& bytes) {
        int fd = ::open(path, O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (::write(fd, bytes.data(), bytes.size()) < 0) std::abort();
        ::close(fd);
    }
    void Reset() const {
        Write(stockdb::kHeaderFile, hdr0);
        Write(stockdb::kDayFile, dat0);
        ::unlink(archive::kArchiveFile);
    }
};

void BM_Import2520Rows(benchmark::State& state) {
    BenchDb db;
    const std::string csv = TenYearsCsv();
    for (auto _ : state) {
        state.PauseTiming();
        db.Reset();
        state.ResumeTiming();
        pricecsv::ImportReport report;
        if (pricecsv::Import(db.recNo, csv, false, report) != pricecsv::ImportStatus::Done || report.posted != kRows) {
            state.SkipWithError("the import failed");
            return;
        }
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}

// The floor: what the import's change must at least write and sync. The
// journal with the 101 changed records (their bytes before and after), synced
// with its directory; the 100 slots and the header written in place; the
// 2,420 days that left the slots appended to the archive; the three files
// synced; the journal removed and the directory synced.
void BM_FloorOfTheSameWritesAndSyncs(benchmark::State& state) {
    BenchDb db;
    const std::string journal(101 * (7 + 2 * stockdb::kDaySize) + 64, 'j');
    const std::string day(stockdb::kDaySize, 'd');
    const std::string header(stockdb::kHeaderSize, 'h');
    const std::string archived(archive::kFileHeaderSize + (kRows - 100) * archive::kRecordSize, 'a');
    for (auto _ : state) {
        state.PauseTiming();
        db.Reset();
        state.ResumeTiming();
        int dirFd = ::open(".", O_RDONLY | O_DIRECTORY);
        int j = ::open("stock.jnl", O_CREAT | O_EXCL | O_WRONLY, 0644);
        bool ok = ::pwrite(j, journal.data(), journal.size(), 0) == static_cast<ssize_t>(journal.size());
        ok &= ::fsync(j) == 0;
        ::close(j);
        ok &= ::fsync(dirFd) == 0;
        int hdr = ::open(stockdb::kHeaderFile, O_RDWR);
        int dat = ::open(stockdb::kDayFile, O_RDWR);
        int arc = ::open(archive::kArchiveFile, O_RDWR | O_CREAT, 0644);
        for (int k = 0; k < stockdb::kSlots; ++k)
            ok &= ::pwrite(dat, day.data(), day.size(), k * stockdb::kDaySize) == stockdb::kDaySize;
        ok &= ::pwrite(hdr, header.data(), header.size(), 0) == stockdb::kHeaderSize;
        ok &= ::pwrite(arc, archived.data(), archived.size(), 0) == static_cast<ssize_t>(archived.size());
        ok &= ::fsync(hdr) == 0 && ::fsync(dat) == 0 && ::fsync(arc) == 0;
        ::close(hdr);
        ::close(dat);
        ::close(arc);
        ok &= ::unlink("stock.jnl") == 0;
        ok &= ::fsync(dirFd) == 0;
        ::close(dirFd);
        if (!ok) {
            state.SkipWithError("a write or sync failed");
            return;
        }
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}

// The floor as the day posting's own cost is measured (bench_postday): the
// record reads and writes of 2,520 postings (104 + N reads, 102 writes a day)
// made one by one in the files, then the archive append and the syncs of one
// commit.
void BM_FloorPostingRecordsOneByOne(benchmark::State& state) {
    BenchDb db;
    const std::string archived(archive::kFileHeaderSize + (kRows - 100) * archive::kRecordSize, 'a');
    for (auto _ : state) {
        state.PauseTiming();
        db.Reset();
        state.ResumeTiming();
        stockdb::RecordFile hdr, dat;
        bool ok = stockdb::OpenRecords(hdr, stockdb::kHeaderFile, stockdb::kHeaderSize, true) &&
                  stockdb::OpenRecords(dat, stockdb::kDayFile, stockdb::kDaySize, true);
        for (int j = 0; ok && j < kRows; ++j) {
            stockdb::StockHeader h;
            stockdb::DayRecord work, other;
            ok &= stockdb::ReadHeader(hdr, db.recNo, h);
            ok &= stockdb::ReadSlot(dat, h.baseRecord, 0, work);
            for (int k = 0; k < 99; ++k) {
                ok &= stockdb::ReadSlot(dat, h.baseRecord, k + 1, work);
                ok &= stockdb::WriteSlot(dat, h.baseRecord, k, work);
            }
            work.close = 20.0f + static_cast<float>(j % 7);
            ok &= stockdb::WriteSlot(dat, h.baseRecord, 99, work);
            ok &= stockdb::ReadSlot(dat, h.baseRecord, 98, other);
            for (int k = 99 - h.lookback; k <= 99; ++k) ok &= stockdb::ReadSlot(dat, h.baseRecord, k, other);
            ok &= stockdb::ReadSlot(dat, h.baseRecord, 99, work);
            ok &= stockdb::WriteSlot(dat, h.baseRecord, 99, work);
            h.lastClose = work.close;
            ok &= stockdb::WriteHeader(hdr, db.recNo, h);
        }
        std::fflush(hdr.file);
        std::fflush(dat.file);
        int arc = ::open(archive::kArchiveFile, O_RDWR | O_CREAT, 0644);
        ok &= ::pwrite(arc, archived.data(), archived.size(), 0) == static_cast<ssize_t>(archived.size());
        ok &= ::fsync(fileno(hdr.file)) == 0 && ::fsync(fileno(dat.file)) == 0 && ::fsync(arc) == 0;
        ::close(arc);
        stockdb::CloseRecords(hdr);
        stockdb::CloseRecords(dat);
        if (!ok) {
            state.SkipWithError("a record read or write failed");
            return;
        }
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}

// The export of the same ten years: the archive and the slots read, the CSV
// made.
void BM_Export2520Days(benchmark::State& state) {
    BenchDb db;
    pricecsv::ImportReport report;
    if (pricecsv::Import(db.recNo, TenYearsCsv(), false, report) != pricecsv::ImportStatus::Done) {
        state.SkipWithError("the import failed");
        return;
    }
    for (auto _ : state) {
        stockdb::RecordFile hdr, dat;
        stockdb::OpenRecords(hdr, stockdb::kHeaderFile, stockdb::kHeaderSize, false);
        stockdb::OpenRecords(dat, stockdb::kDayFile, stockdb::kDaySize, false);
        stockdb::StockHeader h;
        stockdb::ReadHeader(hdr, db.recNo, h);
        std::vector<stockdb::DayRecord> history;
        std::string error;
        const bool ok = archive::ReadHistory(archive::kArchiveFile, dat, db.recNo, h.baseRecord, history, error);
        stockdb::CloseRecords(hdr);
        stockdb::CloseRecords(dat);
        std::size_t undated = 0;
        const std::string csv = pricecsv::ExportCsv(history, 0, 0, undated);
        if (!ok || history.size() != kRows) {
            state.SkipWithError("the history is not whole");
            return;
        }
        benchmark::DoNotOptimize(csv.data());
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}

BENCHMARK(BM_Import2520Rows)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FloorOfTheSameWritesAndSyncs)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FloorPostingRecordsOneByOne)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Export2520Days)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
