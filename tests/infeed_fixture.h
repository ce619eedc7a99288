// Shared set-up of INFEED's screen tests: a scratch directory as the current
// directory, masks written as column pairs, and the import window with the
// line list window beneath, as the driver leaves them.
#pragma once
#include <unistd.h>

#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "infeed/import.h"
#include "common/atomicfile.h"
#include "common/stockdb.h"
#include "platform/kit.h"
#include "tests/picker_steps.h"
#include "tests/testutil.h"

namespace infeedtest {

// Fields 1, 2, ... from the pairs given; the rest not defined.
inline infeed::ImportMask Mask(std::initializer_list<std::pair<int, int>> cols) {
    infeed::ImportMask m;
    int k = 1;
    for (auto [s, e] : cols) {
        m.field[static_cast<std::size_t>(k)] = {static_cast<std::int16_t>(s), static_cast<std::int16_t>(e)};
        ++k;
    }
    return m;
}

inline std::vector<std::pair<int, int>> Columns(const infeed::ImportMask& m) {
    std::vector<std::pair<int, int>> v;
    for (int k = 1; k <= infeed::kFieldCount; ++k)
        v.emplace_back(m.field[static_cast<std::size_t>(k)].startColumn, m.field[static_cast<std::size_t>(k)].endColumn);
    return v;
}

// The demo's layout: Name 0-9, Date 12-19, High 22-29, Low 32-39, Close 42-49, Vol 52-60.
inline const infeed::ImportMask kDemo = Mask({{0, 9}, {12, 19}, {22, 29}, {32, 39}, {42, 49}, {52, 60}});
inline const char* const kDemoBytes = "0,9\r\n12,19\r\n22,29\r\n32,39\r\n42,49\r\n52,60\r\n";

// A quote line in the demo's layout.
inline std::string Quote(const char* name, const char* date, const char* high, const char* low, const char* close,
                         const char* vol) {
    char buf[128];
    std::snprintf(buf, sizeof buf, "%-10s  %-8s  %8s  %8s  %8s  %9s", name, date, high, low, close, vol);
    return buf;
}

// Runs each test in its own scratch directory as the current directory.
class InDir : public testutil::ScratchDir {
protected:
    void SetUp() override {
        ScratchDir::SetUp();
        char buf[4096];
        ASSERT_NE(getcwd(buf, sizeof buf), nullptr);
        old_ = buf;
        ASSERT_EQ(chdir(dir_.c_str()), 0);
    }
    void TearDown() override {
        atomicfile::SetStepHook(nullptr);
        EXPECT_EQ(chdir(old_.c_str()), 0);
        ScratchDir::TearDown();
    }
    std::string old_;
};

inline const char* const kStocks[] = {"ACME", "BETA", "GAMMA"};

using Days = std::map<std::string, std::vector<float>>;

// The closes of the days each stock holds (oldest first), by stock name.
inline Days Posted() {
    Days out;
    stockdb::StockList list;
    EXPECT_EQ(stockdb::LoadStockIndex(list).error, stockdb::LoadError::None);
    stockdb::RecordFile dat;
    EXPECT_TRUE(stockdb::OpenRecords(dat, stockdb::kDayFile, stockdb::kDaySize, false));
    for (int i = 1; i <= list.count; ++i) {
        std::vector<float>& closes = out[list.names[static_cast<std::size_t>(i)]];
        for (int k = 0; k < stockdb::kSlots; ++k) {
            stockdb::DayRecord d;
            EXPECT_TRUE(stockdb::ReadSlot(dat, list.headers[static_cast<std::size_t>(i)].baseRecord, k, d));
            if (d.date != std::string(8, ' ')) closes.push_back(d.close);
        }
    }
    stockdb::CloseRecords(dat);
    return out;
}

// The date stored with the newest day of the stock listed `i`-th.
inline std::string NewestDate(int i) {
    stockdb::StockList list;
    EXPECT_EQ(stockdb::LoadStockIndex(list).error, stockdb::LoadError::None);
    stockdb::RecordFile dat;
    EXPECT_TRUE(stockdb::OpenRecords(dat, stockdb::kDayFile, stockdb::kDaySize, false));
    stockdb::DayRecord d;
    EXPECT_TRUE(stockdb::ReadSlot(dat, list.headers[static_cast<std::size_t>(i)].baseRecord, 99, d));
    stockdb::CloseRecords(dat);
    return d.date;
}

// The days every stock should hold: none but those given.
inline Days Expect(std::initializer_list<std::pair<const char*, std::vector<float>>> some) {
    Days d;
    for (const char* name : kStocks) d[name] = {};
    for (auto& [name, closes] : some) d[name] = closes;
    return d;
}

// A scratch directory holding a database of three empty stocks.
class StockDir : public InDir {
protected:
    void SetUp() override {
        InDir::SetUp();
        FreshStocks();
    }
    static void FreshStocks() {
        // The archive (stock.arc) goes with them: it holds days of the stocks removed.
        for (const char* f : {stockdb::kIndexFile, stockdb::kHeaderFile, stockdb::kDayFile, "stock.arc"}) std::remove(f);
        for (const char* name : kStocks) {
            std::string error;
            ASSERT_NE(stockdb::AddStock(name, 20, 5, 3, 1, 2, error), 0) << error;
        }
    }
};

// The import window over a screen of dots, with the line list window beneath.
struct ImportScreen : steps::Runner {
    HandoverBlock block;
    infeed::ImportState s;
    kit::SaveBuffer importBuffer = infeed::WindowBuffer(1, 1, 80, 3);
    ImportScreen() {
        kit::KeyAssign(1, kit::kKeyRight);
        kit::KeyAssign(2, kit::kKeyLeft);
        for (int r = 1; r <= 25; ++r) kit::ScreenWrite(1, r, 7, std::string(80, '.'));
        s.block = &block;
        kit::WinOpen(1, 1, 80, 3, 4, 7, "STOCK IMPORT FILE", importBuffer, infeed::kMainWindow);
        s.lineListBuffer = infeed::WindowBuffer(1, 4, 80, 23);
        kit::WinOpen(1, 4, 80, 23, 0, 113, "", s.lineListBuffer, infeed::kLineListWindow);
    }
    void Give(const std::vector<int>& keys) {
        for (int k : keys) Add(steps::Key(k));
    }
};

}  // namespace infeedtest
