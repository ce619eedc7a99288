// Helpers shared by the benchmarks: a scratch folder to run in, stock files
// with full histories, a copy of the stock files to put back between runs, and
// a window-kit backend that sends the screen to a terminal backend.
// (Header only: every tests/bench_*.cpp is built as a benchmark program.)
#pragma once
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>

#include "common/stockdb.h"
#include "platform/backend.h"
#include "platform/headless.h"
#include "platform/terminal.h"
#include "tests/testutil.h"

namespace benchutil {

// A fresh directory under the temporary folder (named PREFIX-XXXXXX), the
// current directory for the object's life; afterwards the old current
// directory is back and the folder is removed with everything in it.
struct ScratchFolder {
    std::string dir, oldDir;

    explicit ScratchFolder(const char* prefix) {
        std::string tmpl = (std::filesystem::temp_directory_path() / (std::string(prefix) + "-XXXXXX")).string();
        dir = mkdtemp(tmpl.data());
        oldDir = std::filesystem::current_path().string();
        std::filesystem::current_path(dir);
    }
    ~ScratchFolder() {
        std::filesystem::current_path(oldDir);
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;
};

// Fills all 100 slots of stocks 1 to `stocks` (already added) with days dated
// `date`: closes that move about, a signal now and then.
inline void FillHistories(int stocks, const std::string& date) {
    stockdb::RecordFile hdr, dat;
    stockdb::OpenRecords(hdr, stockdb::kHeaderFile, stockdb::kHeaderSize, true);
    stockdb::OpenRecords(dat, stockdb::kDayFile, stockdb::kDaySize, true);
    for (int i = 0; i < stocks; ++i) {
        stockdb::StockHeader h;
        stockdb::ReadHeader(hdr, i + 1, h);
        for (int k = 0; k < stockdb::kSlots; ++k) {
            stockdb::DayRecord d;
            d.date = date;
            d.close = 20.0f + static_cast<float>((k * 7 + i) % 13) * 0.25f;
            d.high = d.close + 0.5f;
            d.low = d.close - 0.5f;
            d.volume = 1000;
            d.shortAverage = 20.5f;
            d.longAverage = 20.25f;
            d.signal = static_cast<std::int16_t>(k % 17 == 0 ? 1 + (k % 2) : 3);
            stockdb::WriteSlot(dat, h.baseRecord, k, d);
        }
    }
    stockdb::CloseRecords(hdr);
    stockdb::CloseRecords(dat);
}

// The stock header and day files as they are now, to be put back before each
// timed run.
struct StockFilesCopy {
    std::string hdrBytes, datBytes;

    void Take() {
        hdrBytes = testutil::ReadFile(stockdb::kHeaderFile);
        datBytes = testutil::ReadFile(stockdb::kDayFile);
    }
    void Restore() const {
        testutil::WriteFile(stockdb::kHeaderFile, hdrBytes);
        testutil::WriteFile(stockdb::kDayFile, datBytes);
    }
};

// Shows the kit's screen on a terminal backend (whose output goes to a file
// the benchmark measures) and takes keys from a queue.
class TerminalOut : public kit::Backend {
public:
    explicit TerminalOut(kit::TerminalBackend& term) : term_(term) {}
    void Present(const kit::Screen& screen) override { term_.Present(screen); }
    bool Poll(kit::Event& ev, kit::Wait wait) override { return queue.Poll(ev, wait); }
    void Beep() override {}
    int VideoMode() override { return 3; }
    void Shutdown() override { term_.Shutdown(); }
    kit::HeadlessBackend queue;

private:
    kit::TerminalBackend& term_;
};

// The bytes written to `f` so far.
inline long long FileSize(std::FILE* f) {
    std::fflush(f);
    struct stat st = {};
    fstat(fileno(f), &st);
    return static_cast<long long>(st.st_size);
}

}  // namespace benchutil
