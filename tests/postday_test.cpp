// INFEED's day posting: the slot moves, the averages, the signal test, the
// order of the record reads and writes, and the refusals that write nothing.
#include "common/postday.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/stockdb.h"
#include "common/stockio.h"
#include "common/stocktxn.h"
#include "tests/testutil.h"

namespace {

using posting::PostedDay;
using stockdb::DayRecord;
using stockdb::StockHeader;
using testutil::ReadFile;

Money M(double v) { return MoneyFromDouble(v); }

// ---- the averages -------------------------------------------------------------

TEST(PostDayAverages, OneStepRoundsToHundredthsInSinglePrecision) {
    struct Case {
        const char* what;
        double prev;
        float close;
        int period;
        float expected;
    };
    const Case cases[] = {
        {"10 + 2 x 2/4", 10.00, 12.00f, 3, 11.00f},
        {"10 + 2 x 0.4", 10.00, 12.00f, 4, 10.80f},
        // 1.005 is stored below the half, but times 100 in single precision it
        // is 100.5 exactly: the half goes up (in double it would go down).
        {"1.005 rounds up", 1.00, 1.01f, 3, 1.01f},
        {"falling close", 12.00, 10.00f, 3, 11.00f},
        {"period 1 takes the close", 7.25, 9.13f, 1, 9.13f},
        // 2/11 x 0.0003 = 0.0000545...: the step is rounded to Money (0.0001)
        // before it is added, so the average stays at 5.00 after rounding.
        {"tiny step", 5.00, 5.0003f, 10, 5.00f},
        {"zero history starts from 0", 0.0, 12.00f, 3, 6.00f},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(posting::NextAverage(M(c.prev), c.close, c.period), c.expected) << c.what;
    }
}

TEST(PostDayAverages, ShortAndLongUseTheirOwnPeriodAndPreviousValue) {
    StockHeader h;
    h.shortPeriod = 3;
    h.longPeriod = 4;
    DayRecord day;
    day.close = 12.00f;
    posting::UpdateAverages(day, h, M(10.00), M(10.00));
    EXPECT_EQ(day.shortAverage, 11.00f);
    EXPECT_EQ(day.longAverage, 10.80f);

    posting::UpdateAverages(day, h, M(12.00), M(10.00));
    EXPECT_EQ(day.shortAverage, 12.00f);
    EXPECT_EQ(day.longAverage, 10.80f);
}

// A damaged slot may hold any float as an average; beyond Money's range it
// stands at the end of the range, and the steps must not overflow from there
// (the sanitizer build stops on a signed overflow).
TEST(PostDayAverages, DamagedPreviousAveragesStayWithinRange) {
    for (float damaged : {3e38f, -3e38f}) {
        const Money prev = MoneyFromFloat(damaged);
        for (int period : {1, 3, 30}) {
            const float a = posting::NextAverage(prev, 12.00f, period);
            EXPECT_TRUE(std::isfinite(a)) << damaged << " period " << period;
        }
    }
    DayRecord day;
    day.close = 12.50f;
    day.longAverage = 3e38f;
    day.shortAverage = -3e38f;
    day.signal = 3;
    int state = 2;
    posting::UpdateSignal(day, state, MoneyFromFloat(-3e38f), MoneyFromFloat(3e38f), {M(12), M(12.50)});
    EXPECT_EQ(day.signal, 1);   // both spreads at the top of the range: equal, so not grown
}

// ---- the signal test ------------------------------------------------------------

TEST(PostDaySignal, BreakoutsFollowStateSpreadAndPreviousCloses) {
    struct Case {
        const char* what;
        int state;
        float longAverage, shortAverage;   // the new day's: Dnew = long - short
        double prevLong, prevShort;        // Dprev = prevLong - prevShort
        std::vector<double> closes;        // previous closes, then the new close
        int signal;                        // expected signal (3: none)
        int stateAfter;
    };
    const Case cases[] = {
        {"state 2, Dnew 0.30 <= Dprev 0.50, 12.50 above 12", 2, 10.30f, 10.00f, 10.50, 10.00,
         {10, 11, 12, 12.50}, 1, 1},
        {"same with 12.00: must be strictly above", 2, 10.30f, 10.00f, 10.50, 10.00,
         {10, 11, 12, 12.00}, 3, 2},
        {"state 2, spread grew", 2, 10.60f, 10.00f, 10.50, 10.00, {10, 11, 12, 12.50}, 3, 2},
        {"state 2, spread equal", 2, 10.50f, 10.00f, 10.50, 10.00, {10, 11, 12, 12.50}, 1, 1},
        {"state 1, spread grew, below the lowest", 1, 10.60f, 10.00f, 10.50, 10.00,
         {10, 11, 12, 9.99}, 2, 2},
        {"state 1, equal to the lowest", 1, 10.60f, 10.00f, 10.50, 10.00, {10, 11, 12, 10.00}, 3, 1},
        {"state 1, spread shrank", 1, 10.30f, 10.00f, 10.50, 10.00, {10, 11, 12, 9.99}, 3, 1},
        {"state 1, a rise gives no signal", 1, 10.30f, 10.00f, 10.50, 10.00, {10, 11, 12, 12.50}, 3, 1},
        {"state 2, a fall gives no signal", 2, 10.60f, 10.00f, 10.50, 10.00, {10, 11, 12, 9.99}, 3, 2},
        {"state 3 never signals", 3, 10.30f, 10.00f, 10.50, 10.00, {10, 11, 12, 12.50}, 3, 3},
        {"state 0 never signals", 0, 10.60f, 10.00f, 10.50, 10.00, {10, 11, 12, 9.99}, 3, 0},
        {"one previous close", 2, 10.30f, 10.00f, 10.50, 10.00, {12, 12.01}, 1, 1},
    };
    for (const Case& c : cases) {
        DayRecord day;
        day.longAverage = c.longAverage;
        day.shortAverage = c.shortAverage;
        day.close = static_cast<float>(c.closes.back());
        day.signal = 3;
        std::vector<Money> recent;
        for (double v : c.closes) recent.push_back(MoneyFromFloat(static_cast<float>(v)));
        int state = c.state;
        posting::UpdateSignal(day, state, M(c.prevShort), M(c.prevLong), recent);
        EXPECT_EQ(day.signal, c.signal) << c.what;
        EXPECT_EQ(state, c.stateAfter) << c.what;
    }
}

TEST(PostDaySignal, SpreadOfTheNewDayIsTakenInSinglePrecisionThenMoney) {
    // 10.30f - 10.00f is 0.3000002 in single precision, 0.3000 as Money: equal
    // to a Dprev of 0.30, so the rise still counts (spread did not grow).
    DayRecord day;
    day.longAverage = 10.30f;
    day.shortAverage = 10.00f;
    day.close = 12.50f;
    day.signal = 3;
    int state = 2;
    posting::UpdateSignal(day, state, M(10.00), M(10.30), {M(12.00), M(12.50)});
    EXPECT_EQ(day.signal, 1);
}

TEST(PostDayDate, TextIsCutOrPaddedToEightCharacters) {
    EXPECT_EQ(posting::DateField("12/1/26"), "12/1/26 ");
    EXPECT_EQ(posting::DateField("12/01/2026"), "12/01/20");
    EXPECT_EQ(posting::DateField("12/11/26"), "12/11/26");
    EXPECT_EQ(posting::DateField(""), "        ");
}

// ---- posting into a database ----------------------------------------------------

// The steps with every record read and written straight in the files, one by one.
posting::StockRecords DirectRecords(stockdb::RecordFile& hdr, stockdb::RecordFile& dat) {
    posting::StockRecords r;
    r.readHeader = [&hdr](long n, StockHeader& out) { return stockdb::ReadHeader(hdr, n, out); };
    r.writeHeader = [&hdr](long n, const StockHeader& h) { return stockdb::WriteHeader(hdr, n, h); };
    r.readSlot = [&dat](int b, int s, DayRecord& out) { return stockdb::ReadSlot(dat, b, s, out); };
    r.writeSlot = [&dat](int b, int s, const DayRecord& d) { return stockdb::WriteSlot(dat, b, s, d); };
    return r;
}

// A database in a scratch directory that is also the current directory, with
// stock.hdr and stock.dat open for posting.
class PostDayDb : public testutil::ScratchCwd {
protected:
    void SetUp() override {
        ScratchCwd::SetUp();
    }
    void TearDown() override {
        stockdb::CloseRecords(hdr_);
        stockdb::CloseRecords(dat_);
        ScratchCwd::TearDown();
    }

    // Adds a stock whose 100 slots all hold close 10.00 with both averages
    // 10.00 and no signal, dated D000 (slot 0) to D099 (slot 99); returns its
    // header record number.
    int AddFlatStock(const std::string& name, int longPeriod, int shortPeriod, int lookback,
                     int lastSignal) {
        std::string error;
        int listed = stockdb::AddStock(name, longPeriod, shortPeriod, lookback, 1, lastSignal, error);
        EXPECT_GT(listed, 0) << error;
        stockdb::StockList list;
        EXPECT_EQ(stockdb::LoadStockIndex(list).error, stockdb::LoadError::None);
        const int recNo = list.recNo[static_cast<std::size_t>(listed)];
        Open();
        for (int k = 0; k < stockdb::kSlots; ++k) {
            DayRecord d;
            d.date = "D" + std::string(k < 10 ? "00" : "0") + std::to_string(k) + "    ";
            d.high = 10.50f;
            d.low = 9.50f;
            d.close = 10.00f;
            d.volume = 1000;
            d.longAverage = 10.00f;
            d.shortAverage = 10.00f;
            d.signal = 3;
            SetSlot(recNo, k, d);
        }
        return recNo;
    }

    void Open() {
        if (hdr_.file) return;
        ASSERT_TRUE(stockdb::OpenRecords(hdr_, stockdb::kHeaderFile, stockdb::kHeaderSize, true));
        ASSERT_TRUE(stockdb::OpenRecords(dat_, stockdb::kDayFile, stockdb::kDaySize, true));
    }

    StockHeader Header(int recNo) {
        StockHeader h;
        EXPECT_TRUE(stockdb::ReadHeader(hdr_, recNo, h));
        return h;
    }
    void SetHeader(int recNo, const StockHeader& h) { ASSERT_TRUE(stockdb::WriteHeader(hdr_, recNo, h)); }
    DayRecord Slot(int recNo, int slot) {
        DayRecord d;
        EXPECT_TRUE(stockdb::ReadSlot(dat_, Header(recNo).baseRecord, slot, d));
        return d;
    }
    void SetSlot(int recNo, int slot, const DayRecord& d) {
        ASSERT_TRUE(stockdb::WriteSlot(dat_, Header(recNo).baseRecord, slot, d));
    }
    void SetClose(int recNo, int slot, float close) {
        DayRecord d = Slot(recNo, slot);
        d.close = close;
        SetSlot(recNo, slot, d);
    }

    bool Post(int recNo, const PostedDay& day, std::string& error) {
        return posting::PostDay(hdr_, dat_, recNo, day, error);
    }
    // The same steps with each record written straight into the files.
    bool PostRecordByRecord(int recNo, const PostedDay& day, std::string& error) {
        posting::StockRecords direct = DirectRecords(hdr_, dat_);
        return posting::PostDaySteps(direct, recNo, day, error);
    }
    void Post(int recNo, const PostedDay& day) {
        std::string error;
        EXPECT_TRUE(Post(recNo, day, error)) << error;
    }

    static PostedDay Day(const std::string& date, float close) {
        return PostedDay{date, close + 0.25f, close - 0.25f, close, 5000};
    }

    static std::string Files() { return ReadFile(stockdb::kHeaderFile) + ReadFile(stockdb::kDayFile); }
    // Puts back the contents of both files (same files, so the open ones stay valid).
    static void Restore(const std::string& files) {
        const auto hdrSize = static_cast<std::size_t>(std::filesystem::file_size(stockdb::kHeaderFile));
        testutil::WriteFile(stockdb::kHeaderFile, files.substr(0, hdrSize));
        testutil::WriteFile(stockdb::kDayFile, files.substr(hdrSize));
    }

    stockdb::RecordFile hdr_, dat_;
};

TEST_F(PostDayDb, NewDayGoesToSlot99AndEveryOtherMovesDownOne) {
    const int a = AddFlatStock("ACME", 20, 5, 5, 2);
    AddFlatStock("BOLT", 20, 5, 5, 2);   // the next 100 records: must stay as they are
    for (int k = 0; k < stockdb::kSlots; ++k) SetClose(a, k, 10.00f + 0.01f * static_cast<float>(k));
    const std::string boltBefore = ReadFile(stockdb::kDayFile).substr(100 * stockdb::kDaySize);

    Post(a, PostedDay{"12/11/26", 12.75f, 11.50f, 12.25f, 43000});

    for (int k = 0; k < 99; ++k) {
        DayRecord d = Slot(a, k);
        const std::string date = "D" + std::string(k + 1 < 10 ? "00" : "0") + std::to_string(k + 1) + "    ";
        EXPECT_EQ(d.date, date) << "slot " << k;
        EXPECT_EQ(d.close, 10.00f + 0.01f * static_cast<float>(k + 1)) << "slot " << k;
    }
    const DayRecord n = Slot(a, 99);
    EXPECT_EQ(n.date, "12/11/26");
    EXPECT_EQ(n.high, 12.75f);
    EXPECT_EQ(n.low, 11.50f);
    EXPECT_EQ(n.close, 12.25f);
    EXPECT_EQ(n.volume, 43000.0f);
    EXPECT_EQ(Header(a).lastClose, 12.25f);
    EXPECT_EQ(Header(a).lastSignal, 2);
    EXPECT_EQ(ReadFile(stockdb::kDayFile).substr(100 * stockdb::kDaySize), boltBefore);
}

TEST_F(PostDayDb, AveragesStartFromThePreviousDay) {
    const int a = AddFlatStock("ACME", 4, 3, 5, 3);
    // The previous day is slot 99 before the posting (slot 98 after it).
    DayRecord last = Slot(a, 99);
    last.shortAverage = 10.00f;
    last.longAverage = 10.00f;
    SetSlot(a, 99, last);
    DayRecord before = Slot(a, 98);
    before.shortAverage = 50.00f;   // a day older must not count
    before.longAverage = 50.00f;
    SetSlot(a, 98, before);

    Post(a, Day("12/11/26", 12.00f));
    EXPECT_EQ(Slot(a, 99).shortAverage, 11.00f);
    EXPECT_EQ(Slot(a, 99).longAverage, 10.80f);

    // The next day builds on the stored, rounded averages: 11 + 1 x 0.5, 10.8 + 1.2 x 0.4.
    Post(a, Day("12/12/26", 12.00f));
    EXPECT_EQ(Slot(a, 99).shortAverage, 11.50f);
    EXPECT_EQ(Slot(a, 99).longAverage, 11.28f);
}

TEST_F(PostDayDb, NeverFilledStockStartsItsAveragesFromZero) {
    std::string error;
    ASSERT_GT(stockdb::AddStock("NEW", 4, 3, 5, 1, 2, error), 0) << error;
    Open();
    Post(1, Day("12/11/26", 12.00f));
    EXPECT_EQ(Slot(1, 99).shortAverage, 6.00f);
    EXPECT_EQ(Slot(1, 99).longAverage, 4.80f);
    EXPECT_EQ(Slot(1, 99).signal, 1);   // 12 is above the zero closes, spread did not grow
}

TEST_F(PostDayDb, DateTextsAreStoredInEightCharacters) {
    const int a = AddFlatStock("ACME", 20, 5, 5, 3);
    Post(a, Day("12/1/26", 11.00f));
    EXPECT_EQ(Slot(a, 99).date, "12/1/26 ");
    Post(a, Day("12/01/2026", 11.00f));
    EXPECT_EQ(Slot(a, 99).date, "12/01/20");
    EXPECT_EQ(Slot(a, 98).date, "12/1/26 ");
}

// The look-back decides which previous closes the new one must break out of.
// The stock starts in state 2 with flat closes of 10 and averages of 10; a
// rise to 15 gives long minus short below 0, so only the closes decide.
TEST_F(PostDayDb, LookbackSelectsThePreviousCloses) {
    struct Case {
        const char* what;
        int lookback;
        int slot;       // slot (after the move) given a high close of 20; -1: none
        int signal;
    };
    const Case cases[] = {
        {"lookback 5, all previous 10", 5, -1, 1},
        {"lookback 5, slot 94 counts", 5, 94, 3},
        {"lookback 5, slot 93 does not", 5, 93, 1},
        {"lookback 0 as 1: the previous day counts", 0, 98, 3},
        {"lookback 0 as 1: the day before does not", 0, 97, 1},
        {"lookback 1, the day before does not", 1, 97, 1},
        {"lookback 98, slot 1 counts", 98, 1, 3},
        {"lookback 98, slot 0 does not", 98, 0, 1},
    };
    int n = 0;
    for (const Case& c : cases) {
        const int a = AddFlatStock("S" + std::to_string(++n), 20, 5, c.lookback, 2);
        // Slot s after the move is slot s + 1 before it.
        if (c.slot >= 0) SetClose(a, c.slot + 1, 20.00f);
        Post(a, Day("12/11/26", 15.00f));
        EXPECT_EQ(Slot(a, 99).signal, c.signal) << c.what;
        EXPECT_EQ(Header(a).lastSignal, 2) << c.what;
    }
}

// The signal state comes from the header's lastSignal, then the slots from
// oldest to newest, including the slot 0 that the posting pushes out.
TEST_F(PostDayDb, SignalStateComesFromHeaderAndSlots) {
    struct Case {
        const char* what;
        int lastSignal;
        int slot0Signal;
        int slot50Signal;
        float close;
        int signal;           // the new day's
        int lastSignalAfter;  // the header's
    };
    const Case cases[] = {
        {"header 2, rise", 2, 3, 3, 15.00f, 1, 2},
        {"header 1, rise", 1, 3, 3, 15.00f, 3, 1},
        {"header 1, slot 0 pushed out with 2, rise", 1, 2, 3, 15.00f, 1, 2},
        {"header 2, slot 0 pushed out with 1, rise", 2, 1, 3, 15.00f, 3, 1},
        {"header 2, slot 0 pushed out with 1, fall", 2, 1, 3, 5.00f, 2, 1},
        {"header 2, slot 50 has 1, rise", 2, 3, 1, 15.00f, 3, 2},
        {"header 1, slot 50 has 2, rise", 1, 3, 2, 15.00f, 1, 1},
        {"header 3, no signal ever", 3, 3, 3, 15.00f, 3, 3},
        {"header 3, slot 0 pushed out with 2", 3, 2, 3, 15.00f, 1, 2},
    };
    int n = 0;
    for (const Case& c : cases) {
        const int a = AddFlatStock("S" + std::to_string(++n), 20, 5, 5, c.lastSignal);
        DayRecord d = Slot(a, 0);
        d.signal = static_cast<std::int16_t>(c.slot0Signal);
        SetSlot(a, 0, d);
        d = Slot(a, 50);
        d.signal = static_cast<std::int16_t>(c.slot50Signal);
        SetSlot(a, 50, d);

        Post(a, Day("12/11/26", c.close));
        EXPECT_EQ(Slot(a, 99).signal, c.signal) << c.what;
        EXPECT_EQ(Header(a).lastSignal, c.lastSignalAfter) << c.what;
        EXPECT_EQ(Slot(a, 49).signal, c.slot50Signal) << c.what;   // moved along with its day
    }
}

TEST_F(PostDayDb, SameDayPostedTwiceIsStoredTwice) {
    const int a = AddFlatStock("ACME", 20, 5, 5, 3);
    Post(a, Day("12/11/26", 11.00f));
    Post(a, Day("12/11/26", 11.00f));
    EXPECT_EQ(Slot(a, 99).date, "12/11/26");
    EXPECT_EQ(Slot(a, 98).date, "12/11/26");
    EXPECT_EQ(Slot(a, 97).date, "D099    ");
}

TEST_F(PostDayDb, UnusableHeaderOrRecordsAreRefusedWithNothingWritten) {
    struct Case {
        const char* what;
        int longPeriod, shortPeriod, lookback, baseRecord;   // baseRecord 0: keep
        int headerRecNo;                                     // 0: the stock's
        const char* message;
    };
    const Case cases[] = {
        {"short period 0", 20, 0, 5, 0, 0, "ACME: AVERAGE PERIODS 0 AND 20 MUST BE 1 OR MORE"},
        {"long period -1", -1, 5, 5, 0, 0, "ACME: AVERAGE PERIODS 5 AND -1 MUST BE 1 OR MORE"},
        {"lookback 99", 20, 5, 99, 0, 0, "ACME: LOOKBACK 99 IS NOT 0 TO 98"},
        {"lookback -1", 20, 5, -1, 0, 0, "ACME: LOOKBACK -1 IS NOT 0 TO 98"},
        {"slots past the end of stock.dat", 20, 5, 5, 150, 0, "ACME: STOCK.DAT RECORD 150 CANNOT BE READ"},
        {"slots partly past the end", 20, 5, 5, 60, 0, "ACME: STOCK.DAT RECORD 101 CANNOT BE READ"},
        {"baseRecord below 1", 20, 5, 5, -7, 0, "ACME: STOCK.DAT RECORD -7 CANNOT BE READ"},
        {"no such header", 20, 5, 5, 0, 9, "STOCK.HDR RECORD 9 CANNOT BE READ"},
    };
    const int a = AddFlatStock("ACME", 20, 5, 5, 2);
    DayRecord d = Slot(a, 0);
    d.signal = 1;   // would rewrite the header first if the posting went ahead
    SetSlot(a, 0, d);
    const StockHeader good = Header(a);
    for (const Case& c : cases) {
        StockHeader h = good;
        h.longPeriod = static_cast<std::int16_t>(c.longPeriod);
        h.shortPeriod = static_cast<std::int16_t>(c.shortPeriod);
        h.lookback = static_cast<std::int16_t>(c.lookback);
        if (c.baseRecord != 0) h.baseRecord = static_cast<std::int16_t>(c.baseRecord);
        SetHeader(a, h);
        const std::string before = Files();
        std::string error;
        EXPECT_FALSE(Post(c.headerRecNo ? c.headerRecNo : a, Day("12/11/26", 11.00f), error)) << c.what;
        EXPECT_EQ(error, c.message) << c.what;
        EXPECT_EQ(Files(), before) << c.what;
    }
}

// ---- whole or nothing ---------------------------------------------------------------

// The staged posting leaves the files exactly as the record-by-record steps do.
TEST_F(PostDayDb, StagedDayEqualsTheRecordByRecordWrites) {
    const int a = AddFlatStock("ACME", 10, 3, 4, 1);
    AddFlatStock("BOLT", 20, 5, 0, 2);
    DayRecord d = Slot(a, 0);
    d.signal = 2;
    SetSlot(a, 0, d);
    d = Slot(a, 3);
    d.signal = 1;
    SetSlot(a, 3, d);
    const std::string start = Files();
    const float closes[] = {10.50f, 9.00f, 8.75f, 11.25f, 12.00f, 7.50f, 7.25f, 13.00f};

    auto run = [&](bool staged) {
        Restore(start);
        int n = 0;
        for (float close : closes) {
            for (int stock : {1, 2}) {
                std::string error;
                PostedDay day = Day("12/" + std::to_string(10 + n) + "/26", close + 0.01f * static_cast<float>(stock));
                EXPECT_TRUE(staged ? Post(stock, day, error) : PostRecordByRecord(stock, day, error)) << error;
            }
            ++n;
        }
        return Files();
    };
    const std::string recordByRecord = run(false);
    const std::string staged = run(true);
    EXPECT_NE(recordByRecord, start);
    EXPECT_EQ(staged, recordByRecord);
    EXPECT_FALSE(testutil::FileExists(stockdb::kJournalFile));
}

// An import's days staged in one change and committed once leave the files
// exactly as the same days posted one by one (each day's averages and signal
// follow from the staged day before it); a day that fails part-way is taken
// back out, leaving the change as it was.
TEST_F(PostDayDb, DaysStagedInOneChangeEqualTheDaysPostedOneByOne) {
    const int a = AddFlatStock("ACME", 10, 3, 4, 1);
    const int b = AddFlatStock("BOLT", 20, 5, 0, 2);
    const int cut = AddFlatStock("CUT", 20, 5, 3, 2);
    DayRecord d = Slot(a, 0);
    d.signal = 2;
    SetSlot(a, 0, d);
    d = Slot(b, 3);
    d.signal = 1;
    SetSlot(b, 3, d);
    // CUT's slots run past the end of stock.dat from slot 51 on: its posting
    // fails after it has staged its header (slot 0 carries a signal) and 50 moves.
    StockHeader h = Header(cut);
    h.baseRecord = static_cast<std::int16_t>(h.baseRecord + 50);
    SetHeader(cut, h);
    d = Slot(cut, 0);
    d.signal = 1;
    SetSlot(cut, 0, d);
    const std::string start = Files();
    const float closes[] = {10.50f, 9.00f, 8.75f, 11.25f, 12.00f, 7.50f, 7.25f, 13.00f};
    auto day = [](int n, int stock, float close) {
        return Day("12/" + std::to_string(10 + n) + "/26", close + 0.01f * static_cast<float>(stock));
    };

    int n = 0;
    for (float close : closes) {
        for (int stock : {a, b}) Post(stock, day(n, stock, close));
        ++n;
    }
    const std::string oneByOne = Files();
    Restore(start);

    stockdb::StockChange change;
    change.hdr = &hdr_;
    change.dat = &dat_;
    n = 0;
    for (float close : closes) {
        for (int stock : {a, b}) {
            std::string error, name;
            ASSERT_TRUE(posting::StageDay(change, stock, day(n, stock, close), error, &name)) << error;
            EXPECT_EQ(name, stock == a ? "ACME" : "BOLT");
        }
        if (n == 3) {
            const auto headers = change.headers;
            const auto days = change.days;
            std::string error;
            EXPECT_FALSE(posting::StageDay(change, cut, day(n, cut, close), error));
            EXPECT_NE(error, "");
            EXPECT_EQ(change.headers, headers);
            EXPECT_EQ(change.days, days);
            EXPECT_FALSE(change.invalid);
        }
        ++n;
    }
    EXPECT_EQ(Files(), start) << "nothing reaches the files before the commit";
    // Each record once, however many days moved it.
    EXPECT_EQ(change.days.size(), 200u);
    EXPECT_EQ(change.headers.size(), 2u);
    std::string error;
    ASSERT_TRUE(stockdb::CommitChange(change, error)) << error;
    EXPECT_EQ(Files(), oneByOne);
    EXPECT_FALSE(testutil::FileExists(stockdb::kJournalFile));
}

// A fixture for the fault tests: ACME with a signal in slot 0 (so the header
// is written twice), one day already posted, and BOLT beside it.
class PostDayFaults : public PostDayDb {
protected:
    void SetUp() override {
        PostDayDb::SetUp();
        acme_ = AddFlatStock("ACME", 20, 5, 5, 1);
        AddFlatStock("BOLT", 20, 5, 5, 2);
        DayRecord d = Slot(acme_, 1);
        d.signal = 2;
        SetSlot(acme_, 1, d);
        Post(acme_, Day("12/10/26", 10.25f));   // a day posted before the one that fails
        before_ = Files();
        Post(acme_, day_);
        after_ = Files();
        Restore(before_);
        ASSERT_NE(before_, after_);
    }
    void TearDown() override {
        stockdb::SetWriteFaultForTest(0);
        stockdb::SetWriteHookForTest(nullptr);
        PostDayDb::TearDown();
    }
    // Rolls back what an interrupted posting left and says whether the
    // files are as before the day, as after it, or neither.
    std::string Outcome() {
        std::string error;
        EXPECT_NE(stockdb::RecoverStockFiles(error), stockdb::RecoverResult::Failed) << error;
        EXPECT_FALSE(testutil::FileExists(stockdb::kJournalFile));
        const std::string files = Files();
        return files == before_ ? "before" : files == after_ ? "after" : "half-posted";
    }

    int acme_ = 0;
    const PostedDay day_ = Day("12/11/26", 12.50f);
    std::string before_, after_;
};

// Every step of the day's commit (journal, records, syncs, removal) is made to
// fail in turn, once as a lasting fault (full disk) and once as a passing one.
TEST_F(PostDayFaults, FailedWriteAtEveryStepLeavesTheDayWholeOrAbsent) {
    for (bool sticky : {true, false}) {
        int steps = 0;
        for (int n = 1;; ++n) {
            Restore(before_);
            stockdb::SetWriteFaultForTest(n, sticky);
            std::string error;
            const bool ok = Post(acme_, day_, error);
            steps = stockdb::WriteStepsForTest();
            stockdb::SetWriteFaultForTest(0);
            const std::string outcome = Outcome();
            EXPECT_EQ(outcome, ok ? "after" : "before") << "fault at step " << n << ", sticky " << sticky;
            if (!ok) {
                EXPECT_EQ(error.rfind("ACME 12/11/26 NOT POSTED: ", 0), 0u) << error;
            }
            if (n > steps) break;   // the posting ran without meeting the fault
        }
        // At least one step per changed record: 100 slots and the header.
        EXPECT_GE(steps, 101);
    }
}

TEST_F(PostDayFaults, FailedWriteMessageAndTheDaysBeforeStayPosted) {
    stockdb::SetWriteFaultForTest(1);
    std::string error;
    EXPECT_FALSE(Post(acme_, day_, error));
    stockdb::SetWriteFaultForTest(0);
    EXPECT_EQ(error, "ACME 12/11/26 NOT POSTED: THE JOURNAL STOCK.JNL CANNOT BE CREATED");
    EXPECT_EQ(Outcome(), "before");
    EXPECT_EQ(Slot(acme_, 99).date, "12/10/26");   // the earlier day is still there

    // The posting goes on once the disk takes writes again.
    EXPECT_TRUE(Post(acme_, day_, error)) << error;
    EXPECT_EQ(Files(), after_);
}

int gStopAt = 0;
void StopAtStep(int step, const char*) {
    if (step == gStopAt) _exit(0);
}

// The process stops (as if killed) before each step of the commit in turn; the
// next start's recovery finds the day whole or absent, never half-posted.
TEST_F(PostDayFaults, StopAtEveryStepLeavesTheDayWholeOrAbsent) {
    stockdb::SetWriteFaultForTest(0);
    std::string error;
    ASSERT_TRUE(Post(acme_, day_, error));
    const int steps = stockdb::WriteStepsForTest();
    bool sawBefore = false, sawAfter = false;
    for (int n = 1; n <= steps; ++n) {
        Restore(before_);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            stockdb::SetWriteFaultForTest(0);
            gStopAt = n;
            stockdb::SetWriteHookForTest(StopAtStep);
            std::string childError;
            posting::PostDay(hdr_, dat_, acme_, day_, childError);
            _exit(3);   // the stop was never reached
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "step " << n;
        const std::string outcome = Outcome();
        EXPECT_NE(outcome, "half-posted") << "stopped before step " << n;
        sawBefore |= outcome == "before";
        sawAfter |= outcome == "after";
    }
    EXPECT_TRUE(sawBefore);
    EXPECT_TRUE(sawAfter);
}

// A journal cut short at any length (the stop came while it was written) is
// not used: the data files were not touched yet and stay as before.
TEST_F(PostDayFaults, TornJournalLeavesTheFilesAsBefore) {
    // Stop before the first record is written: the journal is whole.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        struct Stop {
            static void AtFirstRecord(int, const char* what) {
                static int writes = 0;
                if (std::string(what) == "write" && ++writes == 2) _exit(0);
            }
        };
        stockdb::SetWriteFaultForTest(0);
        stockdb::SetWriteHookForTest(Stop::AtFirstRecord);
        std::string childError;
        posting::PostDay(hdr_, dat_, acme_, day_, childError);
        _exit(3);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    ASSERT_EQ(Files(), before_);
    const std::string journal = ReadFile(stockdb::kJournalFile);
    ASSERT_GT(journal.size(), 100u * stockdb::kDaySize);

    // Every length through the journal's head, its header record and the
    // first day records, then each day record's boundary and the bytes on
    // either side of it, and every length of the closing checksum. (Each
    // recovery syncs the directory, so every one of the 3,500 lengths would
    // take half a minute.)
    auto cut = [&](std::size_t length) {
        const std::size_t headLength = 10 + 7 + stockdb::kHeaderSize;
        const std::size_t dayLength = 7 + stockdb::kDaySize;
        return length < 200 || length + 8 >= journal.size() ||
               (length - headLength) % dayLength <= 1 || (length - headLength) % dayLength == dayLength - 1;
    };
    for (std::size_t length = 0; length <= journal.size(); ++length) {
        if (!cut(length)) continue;
        testutil::WriteFile(stockdb::kJournalFile, journal.substr(0, length));
        // Data records changed after the journal was made: a whole journal
        // puts them back, a torn one is dropped (and was never followed by
        // data writes, so the files must be left as they are).
        if (length == journal.size()) Restore(after_);
        std::string error;
        EXPECT_EQ(stockdb::RecoverStockFiles(error), stockdb::RecoverResult::RolledBack) << length;
        EXPECT_FALSE(testutil::FileExists(stockdb::kJournalFile)) << length;
        ASSERT_EQ(Files(), before_) << "journal cut at " << length;
    }
}

// ---- the order of reads and writes ------------------------------------------------

// Records every access to an in-memory stock; header record 1, slots from record 1.
struct LoggedStock {
    StockHeader header;
    std::vector<DayRecord> slots = std::vector<DayRecord>(stockdb::kSlots);
    std::vector<std::string> log;
};

posting::StockRecords LoggedRecords(LoggedStock& s) {
    posting::StockRecords r;
    r.readHeader = [&s](long, StockHeader& out) {
        s.log.push_back("read header");
        out = s.header;
        return true;
    };
    r.writeHeader = [&s](long, const StockHeader& h) {
        s.log.push_back("write header");
        s.header = h;
        return true;
    };
    r.readSlot = [&s](int, int slot, DayRecord& out) {
        s.log.push_back("read " + std::to_string(slot));
        out = s.slots[static_cast<std::size_t>(slot)];
        return true;
    };
    r.writeSlot = [&s](int, int slot, const DayRecord& d) {
        s.log.push_back("write " + std::to_string(slot));
        s.slots[static_cast<std::size_t>(slot)] = d;
        return true;
    };
    return r;
}

TEST(PostDayOrder, ReadsAndWritesFollowThePostingSteps) {
    struct Case {
        int slot0Signal;
        int lookback;
    };
    for (Case c : {Case{3, 5}, Case{2, 5}, Case{3, 0}, Case{1, 98}}) {
        LoggedStock s;
        s.header.longPeriod = 20;
        s.header.shortPeriod = 5;
        s.header.lookback = static_cast<std::int16_t>(c.lookback);
        s.header.baseRecord = 1;
        for (DayRecord& d : s.slots) d.signal = 3;
        s.slots[0].signal = static_cast<std::int16_t>(c.slot0Signal);
        posting::StockRecords r = LoggedRecords(s);
        std::string error;
        ASSERT_TRUE(posting::PostDaySteps(r, 1, PostedDay{"12/11/26", 1, 1, 1, 1}, error)) << error;

        std::vector<std::string> expected = {"read header", "read 0"};
        if (c.slot0Signal != 3) expected.push_back("write header");
        for (int k = 0; k < 99; ++k) {
            expected.push_back("read " + std::to_string(k + 1));
            expected.push_back("write " + std::to_string(k));
        }
        expected.push_back("write 99");
        expected.push_back("read 98");
        const int n = c.lookback == 0 ? 1 : c.lookback;
        for (int k = 99 - n; k <= 99; ++k) expected.push_back("read " + std::to_string(k));
        expected.push_back("read 99");
        expected.push_back("write 99");
        expected.push_back("write header");
        EXPECT_EQ(s.log, expected) << "slot 0 signal " << c.slot0Signal << ", lookback " << c.lookback;
    }
}

}  // namespace
