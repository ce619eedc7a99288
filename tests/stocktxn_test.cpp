// Whole-or-nothing changes to the stock files: staging, the journal, the
// commit order, recovery, and fault injection at every write step, at every
// length of a torn journal and with a real SIGKILL of a child process.
#include "common/stocktxn.h"

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "common/archive.h"
#include "common/handover.h"
#include "common/stockio.h"
#include "tests/picker_steps.h"
#include "tests/stock_kill.h"
#include "tests/testutil.h"

namespace {

using stockdb::DayRecord;
using stockdb::StockHeader;

constexpr int kBase = 101;      // the changed stock's slot 0 is stock.dat record 101
constexpr long kHeaderRec = 2;  // and its header is stock.hdr record 2

DayRecord Day(int n) {
    DayRecord d;
    char date[16];
    std::snprintf(date, sizeof date, "01/%02d/%02d", n % 28 + 1, n % 100);
    d.date = date;
    d.high = static_cast<float>(n) + 0.5f;
    d.low = static_cast<float>(n) - 0.5f;
    d.close = static_cast<float>(n);
    d.volume = static_cast<float>(1000 * n);
    d.longAverage = static_cast<float>(n) * 0.75f;
    d.shortAverage = static_cast<float>(n) * 0.25f;
    d.signal = static_cast<std::int16_t>(n % 3 + 1);
    return d;
}

StockHeader Header(const char* name, int base) {
    StockHeader h;
    h.name = std::string(name) + std::string(10 - std::string(name).size(), ' ');
    h.longPeriod = 20;
    h.shortPeriod = 5;
    h.lookback = 3;
    h.lastClose = 12.5f;
    h.lastSignal = 1;
    h.entryMode = 1;
    h.baseRecord = static_cast<std::int16_t>(base);
    return h;
}

std::string Bytes(const stockdb::DayBytes& b) { return std::string(b.begin(), b.end()); }
std::string Bytes(const stockdb::HeaderBytes& b) { return std::string(b.begin(), b.end()); }

// Two stocks of 100 days each; every record differs from every other.
struct Files {
    std::string hdr, dat;
};

Files Before() {
    Files f;
    f.hdr = Bytes(stockdb::EncodeHeader(Header("ALPHA", 1))) + Bytes(stockdb::EncodeHeader(Header("BRAVO", kBase)));
    for (int n = 0; n < 200; ++n) f.dat += Bytes(stockdb::EncodeDay(Day(n)));
    return f;
}

// The test's change: a day posted to the second stock, every slot moving one
// place (slot k + 1 into slot k), the new day in slot 99, the header's last
// close and signal changed.
DayRecord NewDay() {
    DayRecord d = Day(500);
    d.date = "12/31/99";
    return d;
}

Files After() {
    Files f = Before();
    for (int k = 0; k < 99; ++k) {
        f.dat.replace(static_cast<std::size_t>(kBase - 1 + k) * stockdb::kDaySize, stockdb::kDaySize,
                      Bytes(stockdb::EncodeDay(Day(kBase + k))));
    }
    f.dat.replace(static_cast<std::size_t>(kBase - 1 + 99) * stockdb::kDaySize, stockdb::kDaySize,
                  Bytes(stockdb::EncodeDay(NewDay())));
    StockHeader h = Header("BRAVO", kBase);
    h.lastClose = 500;
    h.lastSignal = 2;
    f.hdr.replace(stockdb::kHeaderSize, stockdb::kHeaderSize, Bytes(stockdb::EncodeHeader(h)));
    return f;
}

// A scratch directory as the current directory, holding the "before" files.
class StockTxn : public testutil::ScratchCwd {
protected:
    void SetUp() override {
        ScratchCwd::SetUp();
        Put(Before());
    }
    void TearDown() override {
        stockdb::SetWriteFaultForTest(0);
        stockdb::SetWriteHookForTest(nullptr);
        stockdb::CloseRecords(hdr_);
        stockdb::CloseRecords(dat_);
        ScratchCwd::TearDown();
    }

    static void Put(const Files& f) {
        testutil::WriteFile("stock.hdr", f.hdr);
        testutil::WriteFile("stock.dat", f.dat);
    }
    static Files Now() { return {testutil::ReadFile("stock.hdr"), testutil::ReadFile("stock.dat")}; }
    static bool JournalExists() { return testutil::FileExists("stock.jnl"); }

    // Where two states of the files first differ, for failure messages.
    static std::string Diff(const Files& got, const Files& want) {
        if (got.hdr != want.hdr) return "stock.hdr differs";
        if (got.dat.size() != want.dat.size()) return "stock.dat has another size";
        for (std::size_t i = 0; i < got.dat.size(); i += stockdb::kDaySize) {
            if (got.dat.compare(i, stockdb::kDaySize, want.dat, i, stockdb::kDaySize) != 0)
                return "stock.dat record " + std::to_string(i / stockdb::kDaySize + 1) + " differs";
        }
        return "";
    }

    void Open() {
        ASSERT_TRUE(stockdb::OpenRecords(hdr_, "stock.hdr", stockdb::kHeaderSize, true));
        ASSERT_TRUE(stockdb::OpenRecords(dat_, "stock.dat", stockdb::kDaySize, true));
    }

    // Stages the test's change record by record, reading through the change
    // as a program does when it moves slots.
    void Stage(stockdb::StockChange& c) {
        c.hdr = &hdr_;
        c.dat = &dat_;
        for (int k = 0; k < 99; ++k) {
            DayRecord d;
            ASSERT_TRUE(stockdb::ChangeReadSlot(c, kBase, k + 1, d));
            stockdb::ChangeWriteSlot(c, kBase, k, d);
        }
        stockdb::ChangeWriteSlot(c, kBase, 99, NewDay());
        StockHeader h;
        ASSERT_TRUE(stockdb::ChangeReadHeader(c, kHeaderRec, h));
        h.lastClose = 500;
        h.lastSignal = 2;
        stockdb::ChangeWriteHeader(c, kHeaderRec, h);
    }

    // Opens the files, stages the change and commits it.
    bool Commit(std::string& error) {
        Open();
        stockdb::StockChange c;
        Stage(c);
        bool ok = stockdb::CommitChange(c, error);
        stockdb::CloseRecords(hdr_);
        stockdb::CloseRecords(dat_);
        return ok;
    }

    stockdb::RecordFile hdr_, dat_;
};

// ---- staging and the commit ---------------------------------------------------

TEST_F(StockTxn, StagedWritesAreSeenByStagedReadsAndReachTheFilesOnlyAtCommit) {
    Open();
    // A read before the change fills the stdio buffers of the open files.
    DayRecord first;
    ASSERT_TRUE(stockdb::ReadSlot(dat_, kBase, 0, first));
    EXPECT_EQ(first.date, Day(kBase - 1).date);

    stockdb::StockChange c;
    Stage(c);
    DayRecord staged;
    ASSERT_TRUE(stockdb::ChangeReadSlot(c, kBase, 0, staged));
    EXPECT_EQ(staged.date, Day(kBase).date);
    EXPECT_EQ(Diff(Now(), Before()), "") << "a staged write reached the files";

    std::string error;
    ASSERT_TRUE(stockdb::CommitChange(c, error)) << error;
    EXPECT_EQ(error, "");
    EXPECT_EQ(Diff(Now(), After()), "");
    EXPECT_FALSE(JournalExists());
    EXPECT_TRUE(c.days.empty() && c.headers.empty());

    // The caller's open files read the committed bytes.
    DayRecord d;
    ASSERT_TRUE(stockdb::ReadSlot(dat_, kBase, 0, d));
    EXPECT_EQ(d.date, Day(kBase).date);
    ASSERT_TRUE(stockdb::ReadSlot(dat_, kBase, 99, d));
    EXPECT_EQ(d.date, "12/31/99");
    StockHeader h;
    ASSERT_TRUE(stockdb::ReadHeader(hdr_, kHeaderRec, h));
    EXPECT_EQ(h.lastSignal, 2);
    // The other stock is untouched.
    ASSERT_TRUE(stockdb::ReadSlot(dat_, 1, 99, d));
    EXPECT_EQ(d.date, Day(99).date);
}

std::vector<std::string>* g_trace = nullptr;
void TraceStep(int, const char* what) { g_trace->push_back(what); }

TEST_F(StockTxn, JournalIsSyncedBeforeTheFirstRecordAndRemovedAfterTheLastSync) {
    std::vector<std::string> trace;
    g_trace = &trace;
    stockdb::SetWriteHookForTest(TraceStep);
    stockdb::SetWriteFaultForTest(0);
    std::string error;
    ASSERT_TRUE(Commit(error)) << error;
    stockdb::SetWriteHookForTest(nullptr);

    std::vector<std::string> want = {"create", "write", "sync", "dirsync"};
    for (int i = 0; i < 101; ++i) want.push_back("write");   // 1 header and 100 days
    for (const char* s : {"sync", "sync", "remove", "dirsync"}) want.push_back(s);
    EXPECT_EQ(trace, want);
}

TEST_F(StockTxn, NothingStagedWritesNothing) {
    Open();
    stockdb::StockChange c;
    c.hdr = &hdr_;
    c.dat = &dat_;
    stockdb::SetWriteFaultForTest(0);
    std::string error;
    EXPECT_TRUE(stockdb::CommitChange(c, error));
    EXPECT_EQ(stockdb::WriteStepsForTest(), 0);
    EXPECT_FALSE(JournalExists());
}

// ---- bad input: refused before anything is written ----------------------------

TEST_F(StockTxn, ChangesThatCannotLandAreRefusedWithNothingWritten) {
    struct Case {
        const char* name;
        std::function<void(stockdb::StockChange&)> stage;
        std::string error;
    };
    auto oneDay = [](int base, int slot) {
        return [base, slot](stockdb::StockChange& c) { stockdb::ChangeWriteSlot(c, base, slot, NewDay()); };
    };
    const Case cases[] = {
        {"slot 100", oneDay(kBase, 100), "A RECORD OUTSIDE THE STOCK'S SLOTS WAS TO BE WRITTEN"},
        {"baseRecord 0", oneDay(0, 5), "A RECORD OUTSIDE THE STOCK'S SLOTS WAS TO BE WRITTEN"},
        {"past the end of stock.dat", oneDay(150, 99), "STOCK.DAT IS TOO SHORT FOR THIS STOCK"},
        {"header past the end",
         [](stockdb::StockChange& c) { stockdb::ChangeWriteHeader(c, 3, Header("X", 1)); },
         "STOCK.HDR IS TOO SHORT FOR THIS STOCK"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Put(Before());
        Open();
        stockdb::StockChange c;
    c.hdr = &hdr_;
    c.dat = &dat_;
        k.stage(c);
        stockdb::SetWriteFaultForTest(0);
        std::string error;
        EXPECT_FALSE(stockdb::CommitChange(c, error));
        EXPECT_EQ(error, k.error);
        EXPECT_EQ(stockdb::WriteStepsForTest(), 0) << "a write was tried";
        EXPECT_EQ(Diff(Now(), Before()), "");
        EXPECT_FALSE(JournalExists());
        stockdb::CloseRecords(hdr_);
        stockdb::CloseRecords(dat_);
    }
}

TEST_F(StockTxn, AStockJnlThatIsNoJournalStopsTheChange) {
    ASSERT_EQ(symlink("no-such-dir/x", "stock.jnl"), 0);
    Open();
    stockdb::StockChange c;
    Stage(c);
    std::string error;
    EXPECT_FALSE(stockdb::CommitChange(c, error));
    EXPECT_EQ(error, "STOCK.JNL IS NOT A PLAIN FILE");
    EXPECT_EQ(Diff(Now(), Before()), "");
}

TEST_F(StockTxn, AFileThatCannotBeOpenedForWritingStopsTheChange) {
    // stock.dat replaced by a directory after the caller opened the file:
    // the commit cannot open it for writing.
    Open();
    stockdb::StockChange c;
    Stage(c);
    ASSERT_EQ(rename("stock.dat", "stock.dat.old"), 0);
    ASSERT_EQ(mkdir("stock.dat", 0755), 0);
    std::string error;
    EXPECT_FALSE(stockdb::CommitChange(c, error));
    EXPECT_EQ(error, "STOCK.DAT CANNOT BE OPENED FOR WRITING");
    EXPECT_EQ(testutil::ReadFile("stock.hdr"), Before().hdr);
    EXPECT_EQ(testutil::ReadFile("stock.dat.old"), Before().dat);
    EXPECT_FALSE(JournalExists());
}

// ---- fault injection ------------------------------------------------------------

// The change, failing at step n and (sticky) every step after it, for every n
// until the change runs through. A failed change reports so and leaves the
// files "before" once recovery has run; with a passing fault, at once.
TEST_F(StockTxn, AFaultAtAnyWriteStepLeavesTheFilesWholeBeforeOrAfter) {
    for (bool sticky : {true, false}) {
        int successes = 0;
        int n = 1;
        for (;; ++n) {
            SCOPED_TRACE((sticky ? "sticky fault at step " : "passing fault at step ") + std::to_string(n));
            Put(Before());
            stockdb::SetWriteFaultForTest(n, sticky);
            std::string error;
            bool ok = Commit(error);
            int steps = stockdb::WriteStepsForTest();
            stockdb::SetWriteFaultForTest(0);
            if (ok) {
                ++successes;
                EXPECT_EQ(error, "");
            } else {
                EXPECT_NE(error, "");
            }
            if (!sticky && !ok) {
                EXPECT_EQ(Diff(Now(), Before()), "") << "not rolled back at once: " << error;
                EXPECT_FALSE(JournalExists());
            }
            std::string recoverError;
            EXPECT_NE(stockdb::RecoverStockFiles(recoverError), stockdb::RecoverResult::Failed) << recoverError;
            EXPECT_EQ(Diff(Now(), ok ? After() : Before()), "");
            EXPECT_FALSE(JournalExists());
            if (n > steps) break;
        }
        // 4 journal steps, 101 records, 2 syncs, remove, directory sync: the
        // last fault (at the final directory sync) lets the change stand, and
        // so does the run that never met its fault.
        EXPECT_EQ(n, 110);
        EXPECT_EQ(successes, 2);
    }
}

// Recovery itself interrupted at any step: run again, it still gives "before".
TEST_F(StockTxn, InterruptedRecoveryRunAgainGivesTheFilesBefore) {
    // A hot journal over half-moved records: the change stopped after 50 records.
    stockdb::SetWriteFaultForTest(4 + 50 + 1);
    std::string error;
    ASSERT_FALSE(Commit(error));
    stockdb::SetWriteFaultForTest(0);
    ASSERT_TRUE(JournalExists());
    const Files torn = Now();
    const std::string journal = testutil::ReadFile("stock.jnl");
    ASSERT_NE(Diff(torn, Before()), "");
    ASSERT_NE(Diff(torn, After()), "");

    for (int n = 1;; ++n) {
        SCOPED_TRACE("recovery fails from step " + std::to_string(n));
        Put(torn);
        testutil::WriteFile("stock.jnl", journal);
        stockdb::SetWriteFaultForTest(n);
        std::string e1, e2;
        stockdb::RecoverResult first = stockdb::RecoverStockFiles(e1);
        int steps = stockdb::WriteStepsForTest();
        stockdb::SetWriteFaultForTest(0);
        if (first == stockdb::RecoverResult::Failed) {
            EXPECT_NE(e1, "");
        }
        EXPECT_NE(stockdb::RecoverStockFiles(e2), stockdb::RecoverResult::Failed) << e2;
        EXPECT_EQ(Diff(Now(), Before()), "");
        EXPECT_FALSE(JournalExists());
        if (n > steps) break;
    }
}

// A journal cut short at any length was never complete: the data files were
// not touched yet, so recovery removes it and changes nothing. One that is
// whole but has a byte changed anywhere is kept aside, and nothing is written.
TEST_F(StockTxn, CutShortJournalIsDroppedAndDamagedOneKeptAside) {
    stockdb::SetWriteFaultForTest(5);   // journal complete, first record write fails
    std::string error;
    ASSERT_FALSE(Commit(error));
    stockdb::SetWriteFaultForTest(0);
    const std::string journal = testutil::ReadFile("stock.jnl");
    // Prefix, file table of 2, 101 records with their bytes before and after, checksum.
    ASSERT_EQ(journal.size(), 14u + 1 + 2 * 17 + 4 + (7 + 2 * 26) + 100 * (7 + 2 * 34) + 4);
    ASSERT_EQ(Diff(Now(), Before()), "");

    // Files that differ from "before" show that a torn journal is never applied.
    Files marked = Before();
    marked.dat[static_cast<std::size_t>(kBase) * stockdb::kDaySize] = 'X';
    // Every length within the prefix, the file table and the first record,
    // then every 7th and the last few (the checksum).
    std::vector<std::size_t> lengths;
    for (std::size_t len = 0; len < journal.size(); len += len < 128 ? 1 : 7) lengths.push_back(len);
    for (std::size_t len = journal.size() - 8; len < journal.size(); ++len) lengths.push_back(len);
    for (std::size_t len : lengths) {
        SCOPED_TRACE("journal cut to " + std::to_string(len) + " bytes");
        Put(marked);
        testutil::WriteFile("stock.jnl", journal.substr(0, len));
        std::string e;
        EXPECT_EQ(stockdb::RecoverStockFiles(e), stockdb::RecoverResult::RolledBack) << e;
        EXPECT_FALSE(JournalExists());
        EXPECT_EQ(Diff(Now(), marked), "");
    }
    EXPECT_FALSE(testutil::FileExists("stock.jnl.bad"));
    for (std::size_t at = 0; at < journal.size(); at += 7) {
        SCOPED_TRACE("byte " + std::to_string(at) + " changed");
        Put(Before());
        std::string bad = journal;
        bad[at] = static_cast<char>(bad[at] ^ 0x20);
        testutil::WriteFile("stock.jnl", bad);
        unlink("stock.jnl.bad");
        std::string e;
        EXPECT_EQ(stockdb::RecoverStockFiles(e), stockdb::RecoverResult::KeptAside) << e;
        EXPECT_EQ(Diff(Now(), Before()), "");
        EXPECT_FALSE(JournalExists());
        EXPECT_EQ(testutil::ReadFile("stock.jnl.bad"), bad);
        EXPECT_NE(e.find("\nSTOCK.JNL KEPT AS STOCK.JNL.BAD; NOTHING WAS WRITTEN"), std::string::npos) << e;
    }
    // The whole journal puts the original record back.
    Files firstWritten = Before();
    const std::size_t first = static_cast<std::size_t>(kBase - 1) * stockdb::kDaySize;
    firstWritten.dat.replace(first, stockdb::kDaySize, After().dat.substr(first, stockdb::kDaySize));
    Put(firstWritten);
    testutil::WriteFile("stock.jnl", journal);
    std::string e;
    EXPECT_EQ(stockdb::RecoverStockFiles(e), stockdb::RecoverResult::RolledBack);
    EXPECT_EQ(Diff(Now(), Before()), "");
    EXPECT_EQ(stockdb::RecoverStockFiles(e), stockdb::RecoverResult::Clean);
}

// The journal of a change to other files is not applied: the files stay as
// they are and the journal is kept aside, never over an earlier one.
TEST_F(StockTxn, AJournalOfOtherFilesIsKeptAsideAndNothingWritten) {
    // A hot journal of the test's change, 40 records in.
    stockdb::SetWriteFaultForTest(4 + 40 + 1);
    std::string error;
    ASSERT_FALSE(Commit(error));
    stockdb::SetWriteFaultForTest(0);
    const std::string journal = testutil::ReadFile("stock.jnl");
    const Files torn = Now();
    ASSERT_EQ(unlink("stock.jnl"), 0);

    Files longer = Before();
    longer.dat += Bytes(stockdb::EncodeDay(Day(7)));
    Files otherDays = Before();   // same sizes, another stock's history
    for (int k = 0; k < 100; ++k) {
        otherDays.dat.replace(static_cast<std::size_t>(kBase - 1 + k) * stockdb::kDaySize, stockdb::kDaySize,
                              Bytes(stockdb::EncodeDay(Day(300 + k))));
    }
    Files oneRecordOff = torn;    // one record neither before nor after
    oneRecordOff.dat[static_cast<std::size_t>(kBase + 60) * stockdb::kDaySize + 3] = '#';
    struct Case {
        const char* name;
        Files files;
        std::string why;
    };
    const Case cases[] = {
        {"stock.dat of another length", longer, "STOCK.JNL DOES NOT MATCH STOCK.DAT"},
        {"the same sizes, other days", otherDays, "STOCK.JNL DOES NOT MATCH STOCK.DAT"},
        {"one record changed since", oneRecordOff, "STOCK.JNL DOES NOT MATCH STOCK.DAT"},
        {"stock.hdr of another length", {Before().hdr.substr(0, 26), Before().dat},
         "STOCK.JNL DOES NOT MATCH STOCK.HDR"},
    };
    int kept = 0;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Put(k.files);
        testutil::WriteFile("stock.jnl", journal);
        std::string e;
        EXPECT_EQ(stockdb::RecoverStockFiles(e), stockdb::RecoverResult::KeptAside);
        ++kept;
        const std::string name = kept == 1 ? "stock.jnl.bad" : "stock.jnl.bad." + std::to_string(kept);
        std::string upper = name;
        for (char& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
        EXPECT_EQ(e, k.why + "\nSTOCK.JNL KEPT AS " + upper + "; NOTHING WAS WRITTEN");
        EXPECT_EQ(Diff(Now(), k.files), "");
        EXPECT_FALSE(JournalExists());
        EXPECT_EQ(testutil::ReadFile(name), journal) << "an earlier kept journal was overwritten";
        EXPECT_EQ(stockdb::RecoverStockFiles(e), stockdb::RecoverResult::Clean);
    }
    for (int n = 1; n <= kept; ++n) {
        EXPECT_EQ(testutil::ReadFile(n == 1 ? "stock.jnl.bad" : "stock.jnl.bad." + std::to_string(n)), journal);
    }

    // The files it was made from, half-changed, take it.
    Put(torn);
    testutil::WriteFile("stock.jnl", journal);
    std::string e;
    EXPECT_EQ(stockdb::RecoverStockFiles(e), stockdb::RecoverResult::RolledBack) << e;
    EXPECT_EQ(Diff(Now(), Before()), "");
}

// A power cut may leave a record torn between its old and new bytes; such a
// record still belongs to the journal and is put back.
TEST_F(StockTxn, ARecordTornBetweenItsOldAndNewBytesIsRolledBack) {
    stockdb::SetWriteFaultForTest(4 + 20 + 1);
    std::string error;
    ASSERT_FALSE(Commit(error));
    stockdb::SetWriteFaultForTest(0);
    ASSERT_TRUE(JournalExists());
    // Record kBase + 30 (slot 30): first half new, second half old.
    Files torn = Now();
    const std::size_t at = static_cast<std::size_t>(kBase - 1 + 30) * stockdb::kDaySize;
    const std::string newBytes = After().dat.substr(at, stockdb::kDaySize);
    ASSERT_NE(newBytes, torn.dat.substr(at, stockdb::kDaySize));
    torn.dat.replace(at, 17, newBytes.substr(0, 17));
    Put(torn);
    std::string e;
    EXPECT_EQ(stockdb::RecoverStockFiles(e), stockdb::RecoverResult::RolledBack) << e;
    EXPECT_EQ(Diff(Now(), Before()), "");
}

// A journal of the first format (no file table) left by an earlier release
// is still applied.
TEST_F(StockTxn, AVersionOneJournalIsStillRolledBack) {
    Files changed = Before();
    changed.dat.replace(static_cast<std::size_t>(kBase - 1 + 5) * stockdb::kDaySize, stockdb::kDaySize,
                        Bytes(stockdb::EncodeDay(NewDay())));
    std::string j = "VXSJ";
    auto u16 = [&j](unsigned v) { j += static_cast<char>(v & 0xFF); j += static_cast<char>(v >> 8); };
    auto u32 = [&j](std::uint32_t v) {
        for (int i = 0; i < 4; ++i) j += static_cast<char>((v >> (8 * i)) & 0xFF);
    };
    u16(1);
    u32(1);
    j += '\2';
    u32(kBase + 5);
    u16(34);
    j += Before().dat.substr(static_cast<std::size_t>(kBase - 1 + 5) * stockdb::kDaySize, stockdb::kDaySize);
    std::uint32_t h = 2166136261u;
    for (char ch : j) h = (h ^ static_cast<unsigned char>(ch)) * 16777619u;
    u32(h);
    Put(changed);
    testutil::WriteFile("stock.jnl", j);
    std::string e;
    EXPECT_EQ(stockdb::RecoverStockFiles(e), stockdb::RecoverResult::RolledBack) << e;
    EXPECT_EQ(Diff(Now(), Before()), "");
    EXPECT_FALSE(JournalExists());
}

// Bytes appended to stock.arc in the same change: a fault at any step leaves
// the archive at its former length with the records before, or everything
// after; a file not there before may be left empty.
TEST_F(StockTxn, AnAppendLandsWithTheRecordsOrIsCutBack) {
    // stock.arc takes whole archive records only, and starts with its header.
    auto archived = [](int n) {
        const archive::RecordBytes r = archive::EncodeRecord(kHeaderRec, stockdb::EncodeDay(Day(n)));
        return std::vector<std::uint8_t>(r.begin(), r.end());
    };
    const archive::FileHeaderBytes head = archive::EncodeFileHeader();
    const std::vector<std::uint8_t> tail = archived(7);
    const std::string oldArchive = std::string(head.begin(), head.end()) + [&] {
        const std::vector<std::uint8_t> r = archived(3);
        return std::string(r.begin(), r.end());
    }();
    const std::string emptyArchive;
    const std::string* const arcStates[] = {&emptyArchive, &oldArchive, nullptr};
    for (const std::string* arcBefore : arcStates) {
        for (int n = 1;; ++n) {
            SCOPED_TRACE(std::string(arcBefore ? "archive of " + std::to_string(arcBefore->size()) + " bytes"
                                               : "no archive") +
                         ", fault at step " + std::to_string(n));
            Put(Before());
            unlink("stock.arc");
            if (arcBefore) testutil::WriteFile("stock.arc", *arcBefore);
            stockdb::SetWriteFaultForTest(n);
            Open();
            stockdb::StockChange c;
            Stage(c);
            stockdb::ChangeAppend(c, stockdb::kArchiveFileId, tail);
            std::string error;
            const bool ok = stockdb::CommitChange(c, error);
            stockdb::CloseRecords(hdr_);
            stockdb::CloseRecords(dat_);
            const int steps = stockdb::WriteStepsForTest();
            stockdb::SetWriteFaultForTest(0);
            std::string e;
            EXPECT_NE(stockdb::RecoverStockFiles(e), stockdb::RecoverResult::Failed) << e;
            const std::string before = arcBefore ? *arcBefore : "";
            if (ok) {
                EXPECT_EQ(Diff(Now(), After()), "");
                EXPECT_EQ(testutil::ReadFile("stock.arc"),
                          (before.empty() ? std::string(head.begin(), head.end()) : before) +
                              std::string(tail.begin(), tail.end()));
            } else {
                EXPECT_EQ(Diff(Now(), Before()), "") << error;
                if (arcBefore || testutil::FileExists("stock.arc")) {
                    EXPECT_EQ(testutil::ReadFile("stock.arc"), before);
                }
            }
            EXPECT_FALSE(JournalExists());
            if (n > steps) break;
        }
    }
    // Any other file id is refused.
    Put(Before());
    Open();
    stockdb::StockChange c;
    stockdb::ChangeAppend(c, stockdb::kDayFileId, tail);
    std::string error;
    EXPECT_FALSE(stockdb::CommitChange(c, error));
    EXPECT_EQ(Diff(Now(), Before()), "");
}

TEST_F(StockTxn, RecoveryThatCannotWriteBackFailsAndKeepsTheJournal) {
    stockdb::SetWriteFaultForTest(4 + 10 + 1);
    std::string error;
    ASSERT_FALSE(Commit(error));
    stockdb::SetWriteFaultForTest(0);
    ASSERT_EQ(rename("stock.dat", "stock.dat.old"), 0);
    ASSERT_EQ(mkdir("stock.dat", 0755), 0);
    std::string e;
    EXPECT_EQ(stockdb::RecoverStockFiles(e), stockdb::RecoverResult::Failed);
    EXPECT_EQ(e, "AN UNFINISHED CHANGE CANNOT BE UNDONE: STOCK.DAT");
    EXPECT_TRUE(JournalExists());
    // Put right, the next recovery completes.
    ASSERT_EQ(rmdir("stock.dat"), 0);
    ASSERT_EQ(rename("stock.dat.old", "stock.dat"), 0);
    EXPECT_EQ(stockdb::RecoverStockFiles(e), stockdb::RecoverResult::RolledBack) << e;
    EXPECT_EQ(Diff(Now(), Before()), "");
}

// A later change finds the journal a failed one left: it rolls it back and
// refuses, because what it staged was read from half-changed files.
TEST_F(StockTxn, CommitUndoesALeftoverJournalAndRefusesTheChangeReadOverIt) {
    stockdb::SetWriteFaultForTest(4 + 30 + 1);
    std::string error;
    ASSERT_FALSE(Commit(error));
    stockdb::SetWriteFaultForTest(0);
    ASSERT_TRUE(JournalExists());
    EXPECT_FALSE(Commit(error));
    EXPECT_EQ(error, "AN UNFINISHED CHANGE WAS UNDONE; NOTHING WAS CHANGED");
    EXPECT_EQ(Diff(Now(), Before()), "");
    EXPECT_FALSE(JournalExists());
    ASSERT_TRUE(Commit(error)) << error;
    EXPECT_EQ(Diff(Now(), After()), "");
}

// ---- a real kill ---------------------------------------------------------------

TEST_F(StockTxn, SigkillOfAChildMidChangeIsUndoneByRecovery) {
    struct Case {
        int step;
        bool halfMoved;   // the files are neither before nor after at the kill
    };
    // Before the journal is synced; after 1, 50 and 101 records; before the
    // journal's removal (the data synced).
    const Case cases[] = {{3, false}, {6, true}, {55, true}, {106, false}, {108, false}};
    for (const Case& k : cases) {
        SCOPED_TRACE("killed at step " + std::to_string(k.step));
        Put(Before());
        testutil::KillChildAtStockStep(k.step, [this] {
            std::string error;
            Commit(error);
        });
        if (HasFatalFailure()) return;

        const Files atKill = Now();
        if (k.halfMoved) {
            EXPECT_NE(Diff(atKill, Before()), "");
            EXPECT_NE(Diff(atKill, After()), "");
        }
        std::string e;
        EXPECT_NE(stockdb::RecoverStockFiles(e), stockdb::RecoverResult::Failed) << e;
        EXPECT_EQ(Diff(Now(), Before()), "");
        EXPECT_FALSE(JournalExists());
    }
}

// ---- start-up recovers before it reads the stock list ----------------------------

class StartUpRecovery : public StockTxn {};

TEST_F(StartUpRecovery, StartUpUndoesAnUnfinishedChangeBeforeTheListIsRead) {
    testutil::WriteFile("stock.idx", "2\r\n1\r\n");
    stockdb::SetWriteFaultForTest(4 + 60 + 1);
    std::string error;
    ASSERT_FALSE(Commit(error));
    stockdb::SetWriteFaultForTest(0);
    ASSERT_TRUE(JournalExists());

    steps::Runner run;
    HandoverBlock b;
    b.StartedFromMenu = 1;
    FrameState fs;
    EXPECT_FALSE(StartUp(Program::Lister, b, fs).has_value());
    EXPECT_EQ(b.StockCount, 2);
    EXPECT_EQ(b.StockNames[1], "BRAVO");
    EXPECT_EQ(Diff(Now(), Before()), "");
    EXPECT_FALSE(JournalExists());
    run.ExpectAllDone();
}

TEST_F(StartUpRecovery, AChangeThatCannotBeUndoneIsShownAndTheProgramGoesBack) {
    testutil::WriteFile("stock.idx", "2\r\n1\r\n");
    stockdb::SetWriteFaultForTest(4 + 60 + 1);
    std::string error;
    ASSERT_FALSE(Commit(error));
    stockdb::SetWriteFaultForTest(0);
    ASSERT_EQ(rename("stock.dat", "stock.dat.old"), 0);
    ASSERT_EQ(mkdir("stock.dat", 0755), 0);

    for (Program p : {Program::Amender, Program::Lister, Program::Infeed}) {
        steps::Runner run;
        run.Add(steps::Key(kit::kKeyEnter, "AN UNFINISHED CHANGE CANNOT BE UNDONE: STOCK.DAT"));
        HandoverBlock b;
        b.StartedFromMenu = 1;
        FrameState fs;
        std::optional<Handoff> h = StartUp(p, b, fs);
        ASSERT_TRUE(h.has_value());
        EXPECT_EQ(h->program, "VXMAIN");
        EXPECT_EQ(b.StockCount, 0);
        run.ExpectAllDone();
    }
    EXPECT_TRUE(JournalExists());
}

// A journal of other files is named on screen, kept aside, and nothing of
// the stock files is written; the next start finds the folder clean.
TEST_F(StartUpRecovery, AForeignJournalIsShownAndKeptAside) {
    testutil::WriteFile("stock.idx", "2\r\n1\r\n");
    stockdb::SetWriteFaultForTest(4 + 60 + 1);
    std::string error;
    ASSERT_FALSE(Commit(error));
    stockdb::SetWriteFaultForTest(0);
    const std::string journal = testutil::ReadFile("stock.jnl");
    Files other = Before();
    other.dat += other.dat;
    Put(other);

    steps::Runner run;
    run.Add(steps::Key(kit::kKeyEnter, "STOCK.JNL KEPT AS STOCK.JNL.BAD; NOTHING WAS WRITTEN"));
    HandoverBlock b;
    b.StartedFromMenu = 1;
    FrameState fs;
    std::optional<Handoff> h = StartUp(Program::Lister, b, fs);
    run.ExpectAllDone();
    ASSERT_TRUE(h.has_value());
    EXPECT_EQ(h->program, "VXMAIN");
    EXPECT_EQ(Diff(Now(), other), "");
    EXPECT_FALSE(JournalExists());
    EXPECT_EQ(testutil::ReadFile("stock.jnl.bad"), journal);

    steps::Runner again;
    EXPECT_FALSE(StartUp(Program::Lister, b, fs).has_value());
    EXPECT_EQ(b.StockCount, 2);
    again.ExpectAllDone();
}

}  // namespace
