// A stock's history to and from CSV: reading the files spreadsheets and price
// services write, refusing bad ones whole, and posting the days exactly as
// INFEED's day posting does.
#include "common/pricecsv.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "common/archive.h"
#include "common/postday.h"
#include "common/stockio.h"
#include "common/stocktxn.h"
#include "tests/stock_kill.h"
#include "tests/testutil.h"

namespace {

using pricecsv::Problem;
using pricecsv::Row;
using stockdb::DayRecord;
using testutil::FileExists;
using testutil::ReadFile;

// ---- reading a file ------------------------------------------------------------------

std::string RowText(const Row& r) {
    return std::to_string(r.line) + " " + datetext::IsoDate(r.date) + " " + pricecsv::PlainNumber(r.high) + " " +
           pricecsv::PlainNumber(r.low) + " " + pricecsv::PlainNumber(r.close) + " " +
           pricecsv::PlainNumber(r.volume);
}

// Runs ParseCsv and turns each parsed row into RowText form. When a problems vector is given, it
// is refilled with "line: reason" strings. Without one, any problem fails the check, and the first
// problem is shown.
std::vector<std::string> Parsed(const std::string& text, int mode, std::vector<std::string>* problems = nullptr) {
    std::vector<Row> rows;
    std::vector<Problem> found;
    pricecsv::ParseCsv(text, mode, rows, found);
    std::vector<std::string> out;
    for (const Row& r : rows) out.push_back(RowText(r));
    if (problems) {
        problems->clear();
        for (const Problem& p : found) problems->push_back(std::to_string(p.line) + ": " + p.reason);
    } else {
        // The streamed message is built only when the expectation fails, which is when found is
        // not empty, so found.front() is never read on an empty vector.
        EXPECT_TRUE(found.empty()) << found.front().line << ": " << found.front().reason;
    }
    return out;
}

TEST(PriceCsvRead, FilesAsSpreadsheetsWriteThem) {
    struct Case {
        const char* what;
        std::string text;
        int mode;
        std::vector<std::string> rows;   // line, date, high, low, close, volume; oldest first
    };
    const Case cases[] = {
        {"plain commas, LF", "Date,High,Low,Close,Volume\n2024-01-02,11,9,10,1000\n2024-01-03,12.5,10.25,11,2000\n", 1,
         {"2 2024-01-02 11 9 10 1000", "3 2024-01-03 12.5 10.25 11 2000"}},
        {"BOM, CR LF, quoted names in any case and order, other columns ignored",
         "\xEF\xBB\xBF\"volume\",\"Adj Close\",\"CLOSE\",\"Low\",\"high\",\"date\"\r\n"
         "500,1,10.5,10,11,2024-03-01\r\n",
         1, {"2 2024-03-01 11 10 10.5 500"}},
        {"semicolons and decimal commas", "Date;High;Low;Close;Volume\n01/02/2024;11,5;9,25;10;7\n", 1,
         {"2 2024-01-02 11.5 9.25 10 7"}},
        {"tabs", "Date\tClose\tHigh\tLow\tVolume\n2024-01-02\t10\t11\t9\t1\n", 1, {"2 2024-01-02 11 9 10 1"}},
        {"a quoted field holding the delimiter and a quote",
         "Date,Note,High,Low,Close,Volume\n2024-01-02,\"up, \"\"strongly\"\"\",11,9,10,1\n", 1,
         {"2 2024-01-02 11 9 10 1"}},
        {"newest first, blank lines, two-digit years by the pivot",
         "\nDate,High,Low,Close,Volume\n01/05/69,2,1,1.5,1\n\n12/31/70,2,1,1.5,1\n  \n", 1,
         {"5 1970-12-31 2 1 1.5 1", "3 2069-01-05 2 1 1.5 1"}},
        {"volume and close: high and low derived from the close (steps by size)",
         "Date,Close,Volume\n2024-01-02,9.99,5\n2024-01-03,10,6\n2024-01-04,24.99,7\n2024-01-05,25,8\n", 2,
         {"2 2024-01-02 10.24 9.74 9.99 5", "3 2024-01-03 10.5 9.5 10 6", "4 2024-01-04 25.49 24.49 24.99 7",
          "5 2024-01-05 25.75 24.25 25 8"}},
        {"close only: given high, low and volume are not kept",
         "Date,High,Low,Close,Volume\n2024-01-02,99,1,12.5,5000\n", 3, {"2 2024-01-02 13 12 12.5 0"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Comparing whole vectors checks row order, line numbers and every number's text at once.
        EXPECT_EQ(Parsed(c.text, c.mode), c.rows);
    }
}

TEST(PriceCsvRead, EveryBadRowIsListedWithItsLineAndReason) {
    const std::string text =
        "Date,High,Low,Close,Volume\n"
        "2024-01-02,11,9,10,100\n"          // 2 good
        "2024-13-01,11,9,10,100\n"          // 3
        "2024-01-04,11,9,abc,100\n"         // 4
        "2024-01-05,11,9,12,100\n"          // 5 close above high
        "2024-01-06,11,0,10,100\n"          // 6
        "2024-01-07,11,9,10,-5\n"           // 7
        "2024-01-02,11,9,10,100\n"          // 8 twice
        "2024-01-09,11,9\n"                 // 9 fields missing
        "2024-01-10,\"11,9,10,100\n"        // 10 open quote
        "1960-01-01,11,9,10,100\n"          // 11
        "2024-01-12,1e39,9,10,100\n";       // 12
    std::vector<std::string> problems;
    // Passing the problems vector stops Parsed from treating problems as a failure; the returned
    // rows are not looked at here.
    Parsed(text, 1, &problems);
    const std::vector<std::string> want = {
        "3: date \"2024-13-01\" is not YYYY-MM-DD, MM/DD/YY or MM/DD/YYYY",
        "4: close \"abc\" is not a number",
        "5: low, close and high are not in that order",
        "6: low \"0\" is not above 0",
        "7: volume \"-5\" is below 0",
        "8: date 2024-01-02 is on line 2 too",
        "9: no close; no volume",
        "10: a quote is not closed",
        "11: date \"1960-01-01\" is outside 1970 to 2069",
        "12: high \"1e39\" is out of range",
    };
    EXPECT_EQ(problems, want);
}

TEST(PriceCsvRead, HeadersThatWillNotDoRefuseTheFile) {
    struct Case {
        const char* what;
        std::string text;
        int mode;
        std::string problem;
    };
    const Case cases[] = {
        {"empty file", "", 1, "0: the file holds no header line"},
        {"header only", "Date,High,Low,Close,Volume\r\n", 1, "0: the file holds no rows of days"},
        {"no close column", "Date,High,Low,Volume\n2024-01-02,1,1,1\n", 1,
         "1: the header names no Date and Close columns (separated by commas, semicolons or tabs)"},
        {"full price without high and volume", "Date,Low,Close\n2024-01-02,1,1\n", 1,
         "1: the header has no High Volume column, which a full-price stock needs"},
        {"volume and close without volume", "Date,Close\n2024-01-02,1\n", 2,
         "1: the header has no Volume column, which a volume-and-close stock needs"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> problems;
        // A refused header means no rows are returned, even though valid data lines follow.
        EXPECT_TRUE(Parsed(c.text, c.mode, &problems).empty());
        EXPECT_EQ(problems, std::vector<std::string>{c.problem});
    }
    // A close-only stock needs nothing but Date and Close.
    EXPECT_EQ(Parsed("date,close\n2024-01-02,5\n", 3), std::vector<std::string>{"2 2024-01-02 5.25 4.75 5 0"});
}

// ---- writing a file ------------------------------------------------------------------

TEST(PriceCsvWrite, PlainDecimalsThatGiveTheStoredValueBack) {
    // PlainNumber must print a float as the shortest plain decimal that reads back to the same
    // float, with no exponent and with -0 printed as "0". 123456789 has no exact float; the
    // nearest one is 123456792, and that is what gets printed. 10.01f prints as "10.01", not as
    // its longer exact binary expansion.
    struct Case {
        float v;
        const char* text;
    };
    const Case cases[] = {{0.0f, "0"}, {-0.0f, "0"}, {12.5f, "12.5"}, {0.125f, "0.125"}, {1e7f, "10000000"},
                          {123456789.0f, "123456792"}, {10.01f, "10.01"}, {1e-5f, "0.00001"}};
    for (const Case& c : cases) EXPECT_EQ(pricecsv::PlainNumber(c.v), c.text) << c.v;
}

TEST(PriceCsvWrite, DatedDaysInTheRangeOnly) {
    // Every day carries fixed averages and a signal, so the checks below show that these columns
    // are exported next to the prices.
    auto day = [](const char* date, float close) {
        DayRecord d;
        d.date = date;
        d.close = d.high = d.low = close;
        d.volume = 10;
        d.longAverage = 1.5f;
        d.shortAverage = 2.25f;
        d.signal = 3;
        return d;
    };
    // Stored dates are MM/DD/YY, and two-digit years follow the same pivot as reading: 99 becomes
    // 1999, while 00 and 69 fall in 2000 to 2069. "D007    " is not a date, so that record is
    // counted as undated and left out. The other records keep their stored order.
    const std::vector<DayRecord> history = {day("12/31/99", 1), day("01/02/00", 2), day("D007    ", 3),
                                            day("01/03/00", 4), day("06/30/69", 5)};
    std::size_t undated = 0;
    // With 0 for both bounds there is no range limit. The undated count comes back through the
    // last argument.
    EXPECT_EQ(pricecsv::ExportCsv(history, 0, 0, undated),
              "Date,High,Low,Close,Volume,LongAverage,ShortAverage,Signal\n"
              "1999-12-31,1,1,1,10,1.5,2.25,3\n"
              "2000-01-02,2,2,2,10,1.5,2.25,3\n"
              "2000-01-03,4,4,4,10,1.5,2.25,3\n"
              "2069-06-30,5,5,5,10,1.5,2.25,3\n");
    EXPECT_EQ(undated, 1u);
    // Bounds are YYYYMMDD numbers and include both ends: 20000102 to 20000103 keeps 2000-01-02 and
    // 2000-01-03 and drops 1999 and 2069.
    EXPECT_EQ(pricecsv::ExportCsv(history, 20000102, 20000103, undated),
              "Date,High,Low,Close,Volume,LongAverage,ShortAverage,Signal\n"
              "2000-01-02,2,2,2,10,1.5,2.25,3\n"
              "2000-01-03,4,4,4,10,1.5,2.25,3\n");
}

// ---- importing into the database -----------------------------------------------------

// Day n of a history: a trading day's prices that move up and down.
posting::PostedDay NthDay(int n) {
    // Each month gets 25 days (day 1 to 25, valid in any month) and each year 300 days, so dates
    // strictly rise with n. For example, n=0 is 2001-01-01, n=25 is 2001-02-01 and n=300 is
    // 2002-01-01.
    datetext::Date d{2001 + n / 300, n / 25 % 12 + 1, n % 25 + 1};
    // (n*37)%23 adds 0 to 5.5 in quarter steps and n%5 takes away 0 to 2, so every close lies
    // between 18 and 25.5. All of these are quarter multiples and exact in float.
    const float close = 20.0f + static_cast<float>((n * 37) % 23) * 0.25f - static_cast<float>(n % 5) * 0.5f;
    // High is close+0.75 and low is close-0.5, so every day passes the low-close-high order check
    // and the above-zero check. Volume grows by 13 a day from 1000.
    return {datetext::StoredDate(d), close + 0.75f, close - 0.5f, close, static_cast<float>(1000 + 13 * n)};
}

// Builds CSV text with the same values NthDay gives to PostDay. Day first+k lands on line k+2, and
// its stored date is turned back into ISO form.
std::string Csv(int first, int count) {
    std::string s = "Date,High,Low,Close,Volume\n";
    for (int n = first; n < first + count; ++n) {
        const posting::PostedDay p = NthDay(n);
        datetext::Date d;
        EXPECT_TRUE(datetext::ParseDate(p.date, d));
        s += datetext::IsoDate(d) + "," + pricecsv::PlainNumber(p.high) + "," + pricecsv::PlainNumber(p.low) + "," +
             pricecsv::PlainNumber(p.close) + "," + pricecsv::PlainNumber(p.volume) + "\n";
    }
    return s;
}

class PriceCsvImport : public testutil::ScratchCwd {
protected:
    void TearDown() override {
        // Clears any write fault a test set, including one left by an early ASSERT return, so
        // later tests write normally.
        stockdb::SetWriteFaultForTest(0);
        ScratchCwd::TearDown();
    }
    // A new folder under the scratch directory, made the current one, with
    // one empty stock; returns its header record.
    int FreshStock(const std::string& folder, int mode = 1) {
        // Each stock gets its own folder and working directory, so two databases can sit side by
        // side. The stock files named by relative constants then belong to the current folder.
        EXPECT_EQ(::mkdir((dir_ + "/" + folder).c_str(), 0755), 0);
        EXPECT_EQ(::chdir((dir_ + "/" + folder).c_str()), 0);
        std::string error;
        const int listed = stockdb::AddStock("ACME", 20, 5, 3, mode, 2, error);
        EXPECT_GT(listed, 0) << error;
        stockdb::StockList list;
        EXPECT_EQ(stockdb::LoadStockIndex(list).error, stockdb::LoadError::None);
        // AddStock gives the stock's place in the list, and the list maps that place to the header
        // record number.
        return list.recNo[static_cast<std::size_t>(listed)];
    }
    // The reference path posts days one at a time through PostDay, the same posting INFEED does.
    // An ASSERT failure here only returns from this helper.
    static void PostEach(int recNo, int first, int count) {
        stockdb::RecordFile hdr, dat;
        ASSERT_TRUE(stockdb::OpenRecords(hdr, stockdb::kHeaderFile, stockdb::kHeaderSize, false));
        ASSERT_TRUE(stockdb::OpenRecords(dat, stockdb::kDayFile, stockdb::kDaySize, false));
        for (int n = first; n < first + count; ++n) {
            std::string error;
            ASSERT_TRUE(posting::PostDay(hdr, dat, recNo, NthDay(n), error)) << error;
        }
        stockdb::CloseRecords(hdr);
        stockdb::CloseRecords(dat);
    }
    static std::string Files() {
        // The three files are joined with "|". A missing archive, as before enough days have been
        // posted to need one, reads as empty.
        return ReadFile(stockdb::kHeaderFile) + "|" + ReadFile(stockdb::kDayFile) + "|" +
               (FileExists(archive::kArchiveFile) ? ReadFile(archive::kArchiveFile) : "");
    }
    static std::string Export(int recNo) {
        stockdb::RecordFile hdr, dat;
        EXPECT_TRUE(stockdb::OpenRecords(hdr, stockdb::kHeaderFile, stockdb::kHeaderSize, false));
        EXPECT_TRUE(stockdb::OpenRecords(dat, stockdb::kDayFile, stockdb::kDaySize, false));
        stockdb::StockHeader h;
        EXPECT_TRUE(stockdb::ReadHeader(hdr, recNo, h));
        std::vector<DayRecord> history;
        std::string error;
        // The header's baseRecord tells ReadHistory where the stock's day slots begin. The history
        // joins archived days with those still in slots.
        EXPECT_TRUE(archive::ReadHistory(archive::kArchiveFile, dat, recNo, h.baseRecord, history, error)) << error;
        stockdb::CloseRecords(hdr);
        stockdb::CloseRecords(dat);
        std::size_t undated = 0;
        return pricecsv::ExportCsv(history, 0, 0, undated);
    }
};

// N rows imported in one change leave stock.hdr, stock.dat and stock.arc byte
// for byte as N days posted one by one, also on top of days already there.
TEST_F(PriceCsvImport, ImportEqualsPostingTheSameDaysOneByOne) {
    struct Case {
        int already;   // days posted before the import
        int rows;
    };
    // The cases are one row, 150 rows into an empty stock, and 130 rows on top of 40 days already
    // posted.
    const Case cases[] = {{0, 1}, {0, 150}, {40, 130}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.already) + " days, then " + std::to_string(c.rows) + " rows");
        const std::string tag = std::to_string(c.already) + "-" + std::to_string(c.rows);
        const int posted = FreshStock("posted" + tag);
        // The reference database gets all days posted one by one, the earlier ones and the rows
        // alike.
        PostEach(posted, 0, c.already + c.rows);
        const std::string want = Files();

        const int imported = FreshStock("imported" + tag);
        PostEach(imported, 0, c.already);
        pricecsv::ImportReport report;
        // false means old rows are not skipped. On failure, the first problem or the error
        // explains why.
        ASSERT_EQ(pricecsv::Import(imported, Csv(c.already, c.rows), false, report), pricecsv::ImportStatus::Done)
            << (report.problems.empty() ? report.error : report.problems.front().reason);
        EXPECT_EQ(report.posted, static_cast<std::size_t>(c.rows));
        EXPECT_TRUE(Files() == want) << "the files differ from those of the days posted one by one";
        // The journal must be gone once an import has completed.
        EXPECT_FALSE(FileExists(stockdb::kJournalFile));
    }
}

// A history exported and imported into a new stock comes back with the same
// dates, prices and volumes (and, posted from the same start, the same
// averages and signals).
TEST_F(PriceCsvImport, ExportThenImportReproducesTheHistory) {
    const int original = FreshStock("original");
    PostEach(original, 0, 180);
    const std::string exported = Export(original);
    // 180 days lead to both archived and slot days, so the round trip goes through both stores.
    ASSERT_EQ(testutil::Lines(exported).size(), 181u);   // header and 180 days: 80 archived, 100 slots

    const int copy = FreshStock("copy");
    pricecsv::ImportReport report;
    ASSERT_EQ(pricecsv::Import(copy, exported, false, report), pricecsv::ImportStatus::Done);
    // Exporting the copy must give the same text as the export the copy was imported from.
    EXPECT_EQ(Export(copy), exported);
}

TEST_F(PriceCsvImport, BadRowsRefuseTheWholeFileWithNothingWritten) {
    const int recNo = FreshStock("db");
    PostEach(recNo, 0, 120);
    const std::string before = Files();
    std::string text = Csv(120, 50);
    text += "2030-01-01,10,9,11,5\n";   // close above high, on line 52
    pricecsv::ImportReport report;
    EXPECT_EQ(pricecsv::Import(recNo, text, false, report), pricecsv::ImportStatus::Refused);
    ASSERT_EQ(report.problems.size(), 1u);
    // Only the appended row is reported; the 50 good rows before it add nothing.
    EXPECT_EQ(report.problems[0].line, 52);
    EXPECT_EQ(report.posted, 0u);
    // A refused import must leave the header, day and archive files exactly as they were.
    EXPECT_EQ(Files(), before);
}

TEST_F(PriceCsvImport, RowsNotNewerThanTheStockRefuseOrAreSkipped) {
    const int recNo = FreshStock("db");
    PostEach(recNo, 0, 110);
    const std::string before = Files();
    // Rows for days 100-119: 100-109 are stored already.
    const std::string text = Csv(100, 20);
    pricecsv::ImportReport report;
    // Old rows are not counted as problems. They are listed apart in report.old along with the
    // newest stored date, so the caller can choose to skip them.
    EXPECT_EQ(pricecsv::Import(recNo, text, false, report), pricecsv::ImportStatus::Refused);
    EXPECT_TRUE(report.problems.empty());
    ASSERT_EQ(report.old.size(), 10u);
    EXPECT_EQ(report.old.front().line, 2);
    datetext::Date newest;
    ASSERT_TRUE(datetext::ParseDate(NthDay(109).date, newest));
    EXPECT_EQ(report.newestStored, datetext::IsoDate(newest));
    EXPECT_EQ(Files(), before);

    // --skip-old: the ten newer days are posted, exactly as INFEED would.
    EXPECT_EQ(pricecsv::Import(recNo, text, true, report), pricecsv::ImportStatus::Done);
    EXPECT_EQ(report.posted, 10u);
    EXPECT_EQ(report.old.size(), 10u);
    const std::string imported = Files();
    // The new folder gets a fresh database with one stock. The same recNo is reused there, so the
    // posted reference must end up on the same header record.
    FreshStock("posted");
    PostEach(recNo, 0, 120);
    EXPECT_TRUE(Files() == imported);
}

// The import is one change: a failed write at any step leaves the three
// files as before, or (a fault after the commit point) all after.
TEST_F(PriceCsvImport, FailedWriteAtAnyStepLandsWholeOrNotAtAll) {
    const int recNo = FreshStock("db");
    PostEach(recNo, 0, 60);
    // A snapshot of the header and day files, written back before each round so every import
    // starts from the same state.
    const std::string hdr0 = ReadFile(stockdb::kHeaderFile), dat0 = ReadFile(stockdb::kDayFile);
    const std::string before = Files();
    const std::string text = Csv(60, 300);
    pricecsv::ImportReport report;
    // A run with no fault gives the "after" files that any completed run must match.
    ASSERT_EQ(pricecsv::Import(recNo, text, false, report), pricecsv::ImportStatus::Done);
    const std::string after = Files();
    for (int n = 1;; ++n) {
        testutil::WriteFile(stockdb::kHeaderFile, hdr0);
        testutil::WriteFile(stockdb::kDayFile, dat0);
        // Removing the archive is the restore for it, so "before" holds only while the 60 posted
        // days leave no archive.
        std::remove(archive::kArchiveFile);
        stockdb::SetWriteFaultForTest(n);
        const pricecsv::ImportStatus status = pricecsv::Import(recNo, text, false, report);
        // The number of write steps this run reached, with the fault counted.
        const int steps = stockdb::WriteStepsForTest();
        stockdb::SetWriteFaultForTest(0);
        std::string error;
        // Recovery runs as the next program start would, rolling a partial change back or forward
        // before the files are compared.
        EXPECT_NE(stockdb::RecoverStockFiles(error), stockdb::RecoverResult::Failed) << error;
        const std::string files = Files();
        if (status == pricecsv::ImportStatus::Done) {
            EXPECT_TRUE(files == after) << "fault at step " << n;
        } else {
            EXPECT_EQ(status, pricecsv::ImportStatus::WriteFailed);
            EXPECT_TRUE(files == before) << "fault at step " << n << ": " << report.error;
        }
        // The loop ends once n passes the steps a run takes. The last round's fault never fires,
        // so that run also checks a clean import from the restored state.
        if (n > steps) break;
    }
}

// A real kill at every step of the import's commit: the next start finds the
// three files all as before or all as after.
TEST_F(PriceCsvImport, KillAtEveryStepLeavesTheFilesBeforeOrAfter) {
    const int recNo = FreshStock("db");
    PostEach(recNo, 0, 130);
    const std::string hdr0 = ReadFile(stockdb::kHeaderFile), dat0 = ReadFile(stockdb::kDayFile);
    // With 130 days the archive exists before the import, so it is saved and written back along
    // with the other two files.
    const std::string arc0 = ReadFile(archive::kArchiveFile);
    const std::string before = Files();
    const std::string text = Csv(130, 200);
    pricecsv::ImportReport report;
    // With no fault set, this run counts every write step, and that count bounds the kill loop.
    stockdb::SetWriteFaultForTest(0);
    ASSERT_EQ(pricecsv::Import(recNo, text, false, report), pricecsv::ImportStatus::Done);
    const int steps = stockdb::WriteStepsForTest();
    const std::string after = Files();
    bool sawBefore = false, sawAfter = false;
    for (int n = 1; n <= steps; ++n) {
        testutil::WriteFile(stockdb::kHeaderFile, hdr0);
        testutil::WriteFile(stockdb::kDayFile, dat0);
        testutil::WriteFile(archive::kArchiveFile, arc0);
        // The import runs in a child process that is killed at stock step n, so no cleanup in the
        // process itself can run.
        testutil::KillChildAtStockStep(n, [&] {
            pricecsv::ImportReport childReport;
            pricecsv::Import(recNo, text, false, childReport);
        });
        std::string error;
        EXPECT_NE(stockdb::RecoverStockFiles(error), stockdb::RecoverResult::Failed) << error;
        const std::string files = Files();
        // Whatever step the kill hit, recovery must leave all three files as before or all as
        // after.
        EXPECT_TRUE(files == before || files == after) << "killed before step " << n;
        sawBefore |= files == before;
        sawAfter |= files == after;
    }
    // Both outcomes must appear, so kills must have landed on both sides of the commit point.
    EXPECT_TRUE(sawBefore);
    EXPECT_TRUE(sawAfter);
}

}  // namespace
