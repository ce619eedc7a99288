// The archive stock.arc: every day that leaves a stock's slots is kept, in the
// same whole-or-nothing change as the slot move, and a damaged archive is
// reported and never added to.
#include "common/archive.h"

#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "common/postday.h"
#include "common/stockio.h"
#include "common/stocktxn.h"
#include "tests/stock_kill.h"
#include "tests/testutil.h"

namespace {

using posting::PostedDay;
using stockdb::DayRecord;
using testutil::FileExists;
using testutil::ReadFile;

// Day n of a run of postings: every day has its own date and prices.
PostedDay NthDay(int n) {
    char date[16];
    std::snprintf(date, sizeof date, "%02d/%02d/%02d", n / 28 % 12 + 1, n % 28 + 1, n / 336 % 100);
    const float close = 10.0f + static_cast<float>(n) * 0.25f;
    return PostedDay{date, close + 0.5f, close - 0.5f, close, static_cast<float>(1000 + n)};
}

bool SameDay(const DayRecord& stored, const PostedDay& posted) {
    return stored.date == posting::DateField(posted.date) && stored.high == posted.high &&
           stored.low == posted.low && stored.close == posted.close && stored.volume == posted.volume;
}

class ArchiveDb : public testutil::ScratchCwd {
protected:
    void TearDown() override {
        stockdb::SetWriteFaultForTest(0);
        stockdb::SetWriteHookForTest(nullptr);
        Close();
        ScratchCwd::TearDown();
    }

    // Adds an empty stock (100 filler slots); returns its header record number.
    int AddStock(const std::string& name) {
        std::string error;
        const int listed = stockdb::AddStock(name, 20, 5, 3, 1, 2, error);
        EXPECT_GT(listed, 0) << error;
        stockdb::StockList list;
        EXPECT_EQ(stockdb::LoadStockIndex(list).error, stockdb::LoadError::None);
        return list.recNo[static_cast<std::size_t>(listed)];
    }
    void Open() {
        if (hdr_.file) return;
        ASSERT_TRUE(stockdb::OpenRecords(hdr_, stockdb::kHeaderFile, stockdb::kHeaderSize, false));
        ASSERT_TRUE(stockdb::OpenRecords(dat_, stockdb::kDayFile, stockdb::kDaySize, false));
    }
    void Close() {
        stockdb::CloseRecords(hdr_);
        stockdb::CloseRecords(dat_);
    }
    bool Post(int recNo, const PostedDay& day, std::string& error) {
        Open();
        return posting::PostDay(hdr_, dat_, recNo, day, error);
    }
    void Post(int recNo, const PostedDay& day) {
        std::string error;
        EXPECT_TRUE(Post(recNo, day, error)) << error;
    }
    std::vector<DayRecord> History(int recNo, std::size_t* archived = nullptr) {
        Open();
        stockdb::StockHeader h;
        EXPECT_TRUE(stockdb::ReadHeader(hdr_, recNo, h));
        std::vector<DayRecord> days;
        std::string error;
        EXPECT_TRUE(archive::ReadHistory(archive::kArchiveFile, dat_, recNo, h.baseRecord, days, error,
                                         archived))
            << error;
        return days;
    }
    static std::string Files() {
        return ReadFile(stockdb::kHeaderFile) + "|" + ReadFile(stockdb::kDayFile) + "|" +
               (FileExists(archive::kArchiveFile) ? ReadFile(archive::kArchiveFile) : "");
    }
    static void Restore(const std::string& hdr, const std::string& dat, const std::string& arc) {
        testutil::WriteFile(stockdb::kHeaderFile, hdr);
        testutil::WriteFile(stockdb::kDayFile, dat);
        if (arc.empty()) {
            std::remove(archive::kArchiveFile);
        } else {
            testutil::WriteFile(archive::kArchiveFile, arc);
        }
    }

    stockdb::RecordFile hdr_, dat_;
};

// 250 days posted to each of two stocks, alternately: each stock's archive
// and slots together hold its 250 days, in order, and none of the other's.
TEST_F(ArchiveDb, ArchiveAndSlotsHoldEveryPostedDay) {
    const int a = AddStock("ALPHA");
    const int b = AddStock("BRAVO");
    for (int n = 0; n < 250; ++n) {
        Post(a, NthDay(n));
        Post(b, NthDay(1000 + n));
    }
    for (int stock : {a, b}) {
        SCOPED_TRACE("stock " + std::to_string(stock));
        const int first = stock == a ? 0 : 1000;
        std::size_t archived = 0;
        const std::vector<DayRecord> days = History(stock, &archived);
        ASSERT_EQ(days.size(), 250u);
        EXPECT_EQ(archived, 150u);   // the 100 empty slots a new stock starts with are not kept
        for (int n = 0; n < 250; ++n) {
            EXPECT_TRUE(SameDay(days[static_cast<std::size_t>(n)], NthDay(first + n))) << "day " << n;
        }
    }
    // The archived days keep their averages and signals as the slots held them.
    std::vector<archive::Entry> all;
    std::string error;
    ASSERT_TRUE(archive::ReadAll(archive::kArchiveFile, all, error)) << error;
    ASSERT_EQ(all.size(), 300u);
    EXPECT_NE(all.back().day.longAverage, 0.0f);
    EXPECT_EQ(ReadFile(archive::kArchiveFile).size(),
              static_cast<std::size_t>(archive::kFileHeaderSize + 300 * archive::kRecordSize));
}

// A staged day that fails takes back its archived day too: the change then
// holds exactly the days before.
TEST_F(ArchiveDb, FailedStagedDayLeavesNoArchivedDayBehind) {
    const int a = AddStock("ALPHA");
    for (int n = 0; n < 101; ++n) Post(a, NthDay(n));
    Open();
    stockdb::StockChange change;
    change.hdr = &hdr_;
    change.dat = &dat_;
    std::string error;
    ASSERT_TRUE(posting::StageDay(change, a, NthDay(500), error)) << error;
    const auto staged = change.appends;
    ASSERT_EQ(staged.at(stockdb::kArchiveFileId).size(), static_cast<std::size_t>(archive::kRecordSize));
    // A header that cannot be worked with stops the next day before it ends.
    stockdb::StockHeader h;
    ASSERT_TRUE(stockdb::ChangeReadHeader(change, a, h));
    h.shortPeriod = 0;
    stockdb::ChangeWriteHeader(change, a, h);
    EXPECT_FALSE(posting::StageDay(change, a, NthDay(501), error));
    EXPECT_EQ(change.appends, staged);
    // The same for a first day: no archive bytes are left staged.
    stockdb::StockChange fresh;
    fresh.hdr = &hdr_;
    fresh.dat = &dat_;
    stockdb::ChangeWriteHeader(fresh, a, h);
    EXPECT_FALSE(posting::StageDay(fresh, a, NthDay(502), error));
    EXPECT_TRUE(fresh.appends.empty());
}

// What a posting leaves when it is cut off at any one of its file steps:
// hdr, dat and arc all before or all after, with and without an archive
// file to start from.
class ArchiveFaults : public ArchiveDb {
protected:
    void Prepare(int daysBefore) {
        stock_ = AddStock("ACME");
        for (int n = 0; n < daysBefore; ++n) Post(stock_, NthDay(n));
        Close();
        hdr0_ = ReadFile(stockdb::kHeaderFile);
        dat0_ = ReadFile(stockdb::kDayFile);
        arc0_ = FileExists(archive::kArchiveFile) ? ReadFile(archive::kArchiveFile) : "";
        before_ = Files();
        Post(stock_, day_);
        Close();
        after_ = Files();
        ASSERT_NE(ReadFile(archive::kArchiveFile), arc0_) << "the posting must archive a day";
        Restore(hdr0_, dat0_, arc0_);
    }
    std::string Outcome() {
        std::string error;
        EXPECT_NE(stockdb::RecoverStockFiles(error), stockdb::RecoverResult::Failed) << error;
        EXPECT_FALSE(FileExists(stockdb::kJournalFile));
        // (A posting cut off before its first append may leave an empty
        // stock.arc: Files() shows it as no archive, which it is.)
        const std::string files = Files();
        return files == before_ ? "before" : files == after_ ? "after" : "mixed";
    }

    int stock_ = 0;
    const PostedDay day_ = NthDay(777);
    std::string hdr0_, dat0_, arc0_, before_, after_;
};

struct Start {
    const char* what;
    int daysBefore;   // 100: slot 0 holds the first real day, no archive yet
};
const Start kStarts[] = {{"first archived day (no stock.arc yet)", 100},
                         {"stock.arc with days already", 140}};

TEST_F(ArchiveFaults, FailedStepAnywhereLeavesSlotsAndArchiveBeforeOrAfter) {
    for (const Start& start : kStarts) {
        SCOPED_TRACE(start.what);
        std::remove(stockdb::kIndexFile);
        std::remove(stockdb::kHeaderFile);
        std::remove(stockdb::kDayFile);
        std::remove(archive::kArchiveFile);
        Prepare(start.daysBefore);
        for (bool sticky : {true, false}) {
            bool sawBefore = false, sawAfter = false;
            for (int n = 1;; ++n) {
                Restore(hdr0_, dat0_, arc0_);
                stockdb::SetWriteFaultForTest(n, sticky);
                std::string error;
                const bool ok = Post(stock_, day_, error);
                const int steps = stockdb::WriteStepsForTest();
                stockdb::SetWriteFaultForTest(0);
                Close();
                const std::string outcome = Outcome();
                EXPECT_EQ(outcome, ok ? "after" : "before") << "fault at step " << n << ", sticky " << sticky
                                                           << ": " << error;
                sawBefore |= outcome == "before";
                sawAfter |= outcome == "after";
                if (n > steps) break;
            }
            EXPECT_TRUE(sawBefore && sawAfter);
        }
    }
}

TEST_F(ArchiveFaults, KillAtEveryStepLeavesSlotsAndArchiveBeforeOrAfter) {
    for (const Start& start : kStarts) {
        SCOPED_TRACE(start.what);
        std::remove(stockdb::kIndexFile);
        std::remove(stockdb::kHeaderFile);
        std::remove(stockdb::kDayFile);
        std::remove(archive::kArchiveFile);
        Prepare(start.daysBefore);
        // The steps of the posting, and which of them appends to the archive.
        stockdb::SetWriteFaultForTest(0);
        std::string error;
        ASSERT_TRUE(Post(stock_, day_, error)) << error;
        const int steps = stockdb::WriteStepsForTest();
        EXPECT_GE(steps, 102);   // a write for each of the 100 slots, the header and the append
        Close();
        bool sawBefore = false, sawAfter = false;
        for (int n = 1; n <= steps; ++n) {
            Restore(hdr0_, dat0_, arc0_);
            testutil::KillChildAtStockStep(n, [this] {
                std::string childError;
                Post(stock_, day_, childError);
            });
            const std::string outcome = Outcome();
            EXPECT_NE(outcome, "mixed") << "killed before step " << n;
            sawBefore |= outcome == "before";
            sawAfter |= outcome == "after";
        }
        EXPECT_TRUE(sawBefore);
        EXPECT_TRUE(sawAfter);
    }
}

// Damage of every kind: readers name the file, and a posting that would add
// to it is refused with all three files as they were.
TEST_F(ArchiveDb, DamagedArchiveIsReportedAndNeverWritten) {
    const int a = AddStock("ACME");
    for (int n = 0; n < 103; ++n) Post(a, NthDay(n));
    Close();
    const std::string good = ReadFile(archive::kArchiveFile);
    ASSERT_EQ(good.size(), static_cast<std::size_t>(archive::kFileHeaderSize + 3 * archive::kRecordSize));
    auto flip = [&](std::size_t at) {
        std::string s = good;
        s[at] = static_cast<char>(s[at] ^ 0x40);
        return s;
    };
    struct Case {
        const char* what;
        std::string bytes;
        std::string message;
    };
    const std::size_t rec2 = archive::kFileHeaderSize + archive::kRecordSize;
    const Case cases[] = {
        {"cut inside a record", good.substr(0, good.size() - 5), "STOCK.ARC IS DAMAGED (LENGTH)"},
        {"shorter than its header", good.substr(0, 5), "STOCK.ARC IS DAMAGED (LENGTH)"},
        {"another file's header", "XXXX" + good.substr(4), "STOCK.ARC IS DAMAGED (HEADER)"},
        {"a byte changed in the first record's day", flip(archive::kFileHeaderSize + 10),
         "STOCK.ARC IS DAMAGED (RECORD 1)"},
        {"a byte changed in the second record's stock", flip(rec2), "STOCK.ARC IS DAMAGED (RECORD 2)"},
        {"a byte changed in the last record's checksum", flip(good.size() - 1), "STOCK.ARC IS DAMAGED (RECORD 3)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testutil::WriteFile(archive::kArchiveFile, c.bytes);
        std::vector<archive::Entry> all;
        std::string error;
        EXPECT_FALSE(archive::ReadAll(archive::kArchiveFile, all, error));
        EXPECT_EQ(error, c.message);
        EXPECT_TRUE(all.empty());
        std::vector<DayRecord> days;
        EXPECT_FALSE(archive::ReadStockDays(archive::kArchiveFile, a, days, error));

        const std::string before = Files();
        EXPECT_FALSE(Post(a, NthDay(900), error));
        Close();
        EXPECT_EQ(error, "ACME " + posting::DateField(NthDay(900).date) + " NOT POSTED: " + c.message +
                             "; NOTHING WAS CHANGED");
        EXPECT_EQ(Files(), before);
        EXPECT_FALSE(FileExists(stockdb::kJournalFile));
    }
    // A missing or empty archive is an empty one.
    for (bool present : {false, true}) {
        std::remove(archive::kArchiveFile);
        if (present) testutil::WriteFile(archive::kArchiveFile, "");
        std::vector<archive::Entry> all;
        std::string error;
        EXPECT_TRUE(archive::ReadAll(archive::kArchiveFile, all, error)) << error;
        EXPECT_TRUE(all.empty());
    }
}

// A kill after the archive was appended, before the commit point: recovery
// cuts the archive back to its length before (an archive that was first made
// by the change and is gone meanwhile is no obstacle).
TEST_F(ArchiveDb, RecoveryCutsTheArchiveBack) {
    struct Case {
        const char* what;
        int daysBefore;
        bool removeArchive;
    };
    const Case cases[] = {{"stock.arc with a day before", 101, false},
                          {"stock.arc made by the change", 100, false},
                          {"stock.arc made by the change, then removed", 100, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const char* f : {stockdb::kIndexFile, stockdb::kHeaderFile, stockdb::kDayFile, archive::kArchiveFile})
            std::remove(f);
        const int a = AddStock("ACME");
        for (int n = 0; n < c.daysBefore; ++n) Post(a, NthDay(n));
        Close();
        const std::string before = Files();
        const std::string hdr0 = ReadFile(stockdb::kHeaderFile), dat0 = ReadFile(stockdb::kDayFile);
        const std::string arc0 = FileExists(archive::kArchiveFile) ? ReadFile(archive::kArchiveFile) : "";

        // The step after the append to the archive (the last write).
        static std::vector<std::string> steps;
        steps.clear();
        stockdb::SetWriteFaultForTest(0);
        stockdb::SetWriteHookForTest([](int, const char* what) { steps.push_back(what); });
        std::string error;
        ASSERT_TRUE(Post(a, NthDay(400), error)) << error;
        stockdb::SetWriteHookForTest(nullptr);
        Close();
        int afterAppend = 0;
        for (std::size_t i = 0; i < steps.size(); ++i)
            if (steps[i] == "write") afterAppend = static_cast<int>(i) + 2;
        ASSERT_GT(ReadFile(archive::kArchiveFile).size(), arc0.size());

        Restore(hdr0, dat0, arc0);
        testutil::KillChildAtStockStep(afterAppend, [&] {
            std::string childError;
            Post(a, NthDay(400), childError);
        });
        ASSERT_TRUE(FileExists(stockdb::kJournalFile));
        ASSERT_GT(ReadFile(archive::kArchiveFile).size(), arc0.size()) << "the day was appended";
        if (c.removeArchive) std::remove(archive::kArchiveFile);
        EXPECT_EQ(stockdb::RecoverStockFiles(error), stockdb::RecoverResult::RolledBack) << error;
        EXPECT_EQ(Files(), before);
    }
}

}  // namespace
