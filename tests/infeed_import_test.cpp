// An INFEED import as a whole: its days land in one change of the stock files
// (a kill or a failed write at any step leaves them wholly before or wholly
// after the import), a stock's days are posted oldest first and never twice,
// dates and prices are read as quote files write them, and the summary says
// what became of every line.
#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "common/postday.h"
#include "common/stockdb.h"
#include "common/stockio.h"
#include "common/stocktxn.h"
#include "infeed/import.h"
#include "tests/infeed_fixture.h"
#include "tests/stock_kill.h"

namespace {

using infeed::LineResult;
using infeedtest::Days;
using infeedtest::Expect;
using infeedtest::kDemo;
using infeedtest::Mask;
using infeedtest::Posted;
using infeedtest::Quote;
using steps::Key;

// Short names for the keys the scripted steps press: F1 answers the dialog a line with disagreeing
// prices raises, and Esc leaves the stock list shown for a name no stock has, as the summary test
// scripts them.
constexpr int kEnter = kit::kKeyEnter;
constexpr int kEsc = kit::kKeyEsc;
constexpr int kF1 = kit::kKeyF1;

// A layout with room for ten-character dates: Name 0-9, Date 12-23, High
// 26-33, Low 36-43, Close 46-53, Vol 56-64 (marked from 55: the volume is read
// from one column right of its mark).
const infeed::ImportMask kWide = Mask({{0, 9}, {12, 23}, {26, 33}, {36, 43}, {46, 53}, {55, 64}});

// Lays a line out for kWide. The name is left-aligned in columns 0-9 and the date left-aligned in
// 12-23. High, low and close are right-aligned in 26-33, 36-43 and 46-53. The volume is
// right-aligned in nine columns, 56-64. The buffer holds those 65 characters and the terminator;
// snprintf cuts longer arguments.
std::string Wide(const char* name, const char* date, const char* high, const char* low, const char* close,
                 const char* vol) {
    char buf[160];
    std::snprintf(buf, sizeof buf, "%-10s  %-12s  %8s  %8s  %8s  %9s", name, date, high, low, close, vol);
    return buf;
}

// A demo-layout line where only the name, date and close vary. High 1000 and low 1 bracket every
// close the tests give, so a D line is never refused for prices that disagree.
std::string D(const char* name, const char* date, const char* close) {
    return Quote(name, date, "1000", "1", close, "500");
}

// One import of the given lines, through the real list build, pass and
// posting, without the driver's screens around it.
struct Import : infeedtest::PostingScreen {
    // Every import hands over the stocks with posting date 12/01/26 and builds the line list from
    // the given lines and mask. Tests that expect a dialog must Add their key steps after
    // construction but before Run.
    explicit Import(const std::vector<std::string>& lines, const infeed::ImportMask& mask = kDemo) {
        HandOverStocks("12/01/26");
        s.ImportLines = lines;
        s.mask = mask;
        infeed::BuildLineList(s.ImportLines, s.mask, s.list);
    }
    // The commit follows the pass whatever Next the pass returns. A run's effect on the files is
    // therefore only visible after Run returns.
    infeed::Next Run() {
        const infeed::Next next = infeed::PostingPass(s, false);
        infeed::CommitImport(s);
        return next;
    }
};

// Header file and day file joined into one string, so one comparison tells whether an import
// changed either of them.
std::string Files() {
    return testutil::ReadFile(stockdb::kHeaderFile) + testutil::ReadFile(stockdb::kDayFile);
}

// Splits at the header file's current size, so it needs the header file to be the same size now as
// when `files` was taken. For example, a 300-byte header gives the first 300 bytes back to it and
// the rest to the day file. No stock is added between snapshot and restore in these tests.
void Restore(const std::string& files) {
    const std::string hdr = testutil::ReadFile(stockdb::kHeaderFile);
    testutil::WriteFile(stockdb::kHeaderFile, files.substr(0, hdr.size()));
    testutil::WriteFile(stockdb::kDayFile, files.substr(hdr.size()));
}

// The dates each stock holds, oldest first (blank slots left out).
std::map<std::string, std::vector<std::string>> Dates() {
    // Same walk as Posted, keeping dates instead of closes. A slot whose date is eight blanks is
    // empty and left out.
    std::map<std::string, std::vector<std::string>> out;
    stockdb::StockList list;
    EXPECT_EQ(stockdb::LoadStockIndex(list).error, stockdb::LoadError::None);
    stockdb::RecordFile dat;
    EXPECT_TRUE(stockdb::OpenRecords(dat, stockdb::kDayFile, stockdb::kDaySize, false));
    for (int i = 1; i <= list.count; ++i) {
        auto& dates = out[list.names[static_cast<std::size_t>(i)]];
        for (int k = 0; k < stockdb::kSlots; ++k) {
            stockdb::DayRecord d;
            EXPECT_TRUE(stockdb::ReadSlot(dat, list.headers[static_cast<std::size_t>(i)].baseRecord, k, d));
            if (d.date != std::string(8, ' ')) dates.push_back(d.date);
        }
    }
    stockdb::CloseRecords(dat);
    return out;
}

// Posts one day to the stock listed i-th, as an earlier import would have.
void PostBefore(int i, const std::string& date, float close) {
    // Posts straight through posting::PostDay with both files opened for writing, outside any
    // import. High, low and close are all `close`, and the volume is 100. The stock is addressed
    // by recNo, while the readers above use headers[i].baseRecord.
    stockdb::StockList list;
    ASSERT_EQ(stockdb::LoadStockIndex(list).error, stockdb::LoadError::None);
    stockdb::RecordFile hdr, dat;
    ASSERT_TRUE(stockdb::OpenRecords(hdr, stockdb::kHeaderFile, stockdb::kHeaderSize, true));
    ASSERT_TRUE(stockdb::OpenRecords(dat, stockdb::kDayFile, stockdb::kDaySize, true));
    std::string error;
    EXPECT_TRUE(posting::PostDay(hdr, dat, list.recNo[static_cast<std::size_t>(i)],
                                 posting::PostedDay{date, close, close, close, 100}, error))
        << error;
    stockdb::CloseRecords(hdr);
    stockdb::CloseRecords(dat);
}

using ImportDir = infeedtest::StockDir;

// ---- order and double days ---------------------------------------------------------

TEST_F(ImportDir, AStocksDaysArePostedOldestFirstWhateverTheFileOrder) {
    {
        // ACME's days arrive as 3, 1, 2 and BETA's as 20, 10. Posted() reading {1,2,3} and {10,20}
        // shows each stock's days were sorted by date before posting.
        Import run({D("ACME", "12/03/26", "3"), D("BETA", "12/02/26", "20"), D("ACME", "12/01/26", "1"),
                    D("ACME", "12/02/26", "2"), D("BETA", "12/01/26", "10")});
        EXPECT_EQ(run.Run(), infeed::Next::End);
        run.ExpectAllDone();
        EXPECT_EQ(run.s.summary.daysPosted, 5);
        EXPECT_EQ(run.s.summary.stocksPosted, 2);
        // The block's current price is the close of the newest day.
        EXPECT_EQ(run.block.LastPrices[1], MoneyFromFloat(3));
        // Block prices are indexed by list position: ACME is 1 and BETA is 2, in the order kStocks
        // were added.
        EXPECT_EQ(run.block.LastPrices[2], MoneyFromFloat(20));
    }
    EXPECT_EQ(Posted(), Expect({{"ACME", {1, 2, 3}}, {"BETA", {10, 20}}}));
    EXPECT_EQ(Dates()["ACME"], (std::vector<std::string>{"12/01/26", "12/02/26", "12/03/26"}));
}

TEST_F(ImportDir, TheSameFileTwicePostsOnce) {
    const std::vector<std::string> lines = {D("ACME", "12/01/26", "1"), D("ACME", "12/02/26", "2"),
                                            D("BETA", "12/02/26", "20")};
    {
        Import run(lines);
        run.Run();
        EXPECT_EQ(run.s.summary.daysPosted, 3);
    }
    // Snapshot after the first import; the second must leave every byte of it alone.
    const std::string once = Files();
    {
        Import run(lines);
        run.Run();
        EXPECT_EQ(run.s.summary.daysPosted, 0);
        // ACME's 12/01/26 is older than ACME's newest day (12/02/26) yet counts as AlreadyPosted,
        // not OlderDate. A date the stock already holds is reported as held first.
        EXPECT_EQ(run.s.outcome, std::vector<LineResult>(3, LineResult::AlreadyPosted));
    }
    EXPECT_EQ(Files(), once);
}

// A stock holding 12/31/99 (1999): two-digit years below 70 are the 2000s.
TEST_F(ImportDir, DatesOlderOrEqualToTheStocksNewestAreRefused) {
    struct Case {
        const char* date;
        LineResult want;
    };
    // "06/15/69" reads as 2069, later than 1999, so it posts. "12/31/1999" equals the held day.
    // "1999-12-30" is one day older than it.
    const Case cases[] = {
        {"01/01/00", LineResult::Posted},       {"12/31/99", LineResult::AlreadyPosted},
        {"12/30/99", LineResult::OlderDate},    {"06/15/69", LineResult::Posted},
        {"12/31/1999", LineResult::AlreadyPosted}, {"1999-12-30", LineResult::OlderDate},
        {"2000-01-03", LineResult::Posted},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.date);
        // Each case starts from empty stocks, so a day posted by one case cannot change the next
        // one's outcome.
        FreshStocks();
        PostBefore(1, "12/31/99", 5);
        Import run({Wide("ACME", c.date, "1000", "1", "7", "500")}, kWide);
        run.Run();
        EXPECT_EQ(run.s.outcome, std::vector<LineResult>{c.want});
        // The held 12/31/99 day plus the imported one makes 2 days when posted; otherwise ACME
        // keeps its single day.
        EXPECT_EQ(Posted()["ACME"].size(), c.want == LineResult::Posted ? 2u : 1u);
    }
}

// ---- dates and prices as files write them ----------------------------------------

TEST_F(ImportDir, DateFormsAreStoredAsMmDdYy) {
    struct Case {
        const char* date;
        const char* stored;   // empty: refused as unreadable
    };
    // Dotted dates are day first: "14.12.2026" has 14 as its day and gives 12/14/26. "05.05.2026"
    // reads the same either way. Slashed dates are month first, so "13/01/26" is refused, not
    // swapped. "1/5/26" is zero-padded to 01/05/26.
    const Case cases[] = {
        {"12/14/26", "12/14/26"},   {"12/14/2026", "12/14/26"}, {"1/5/26", "01/05/26"},
        {"2026-12-14", "12/14/26"}, {"14.12.2026", "12/14/26"}, {"05.05.2026", "05/05/26"},
        // Either way round a date: not guessed.
        {"05.06.2026", ""},         {"13/01/26", ""},           {"12/32/26", ""},
        {"tomorrow", ""},           {"2026/12/14", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.date);
        FreshStocks();
        Import run({Wide("ACME", c.date, "1000", "1", "7", "500")}, kWide);
        run.Run();
        // An empty `stored` marks a case expected to be refused with BadDate and to leave ACME
        // without days.
        const bool posted = *c.stored != '\0';
        EXPECT_EQ(run.s.outcome, std::vector<LineResult>{posted ? LineResult::Posted : LineResult::BadDate});
        if (posted) EXPECT_EQ(infeedtest::NewestDate(1), c.stored);
        else EXPECT_EQ(Posted()["ACME"].size(), 0u);
    }
}

TEST_F(ImportDir, APostingDateThatIsNoDateRefusesTheLines) {
    // The Date field set to columns 0-0 is the no-Date-field mask. The date then comes from the
    // block's posting date, which is blanked here so that no usable date remains.
    const infeed::ImportMask noDate = Mask({{0, 9}, {0, 0}, {22, 29}, {32, 39}, {42, 49}, {52, 60}});
    Import run({D("ACME", "", "7")}, noDate);
    run.block.PostingDate = "  /  /  ";
    run.Run();
    EXPECT_EQ(run.s.outcome, std::vector<LineResult>{LineResult::BadDate});
    EXPECT_EQ(Posted(), Expect({}));
}

TEST_F(ImportDir, PricesWithSeparatorsAndPricesThatAreNoNumber) {
    struct Case {
        const char* what;
        const char *high, *low, *close;
        LineResult want;
    };
    // "1,231.14" is read with its separators as 1231.14. "12,5" is refused, not read as 12.5 or
    // 125. "1E39" is beyond what a float holds. A zero denominator or a minus sign makes the price
    // no number.
    const Case cases[] = {
        {"thousands separators", "1,231.14", "1,200", "1,220.5", LineResult::Posted},
        {"zero denominator in High", "12 1/0", "11", "11.5", LineResult::BadPrice},
        {"zero denominator in Low", "12", "11 1/0", "11.5", LineResult::BadPrice},
        {"zero denominator in Close", "12", "11", "11 1/0", LineResult::BadPrice},
        {"a decimal comma", "12,5", "11", "11.5", LineResult::BadPrice},
        {"too large for a price", "1E39", "11", "11.5", LineResult::BadPrice},
        {"negative", "12", "-11", "11.5", LineResult::BadPrice},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FreshStocks();
        Import run({Wide("ACME", "12/14/26", c.high, c.low, c.close, "1,234,500")}, kWide);
        run.Run();
        // No case scripts a key, so none of these refusals may open the dialog that disagreeing
        // prices open.
        run.ExpectAllDone();
        EXPECT_EQ(run.s.outcome, std::vector<LineResult>{c.want});
        if (c.want == LineResult::Posted) {
            stockdb::StockList list;
            ASSERT_EQ(stockdb::LoadStockIndex(list).error, stockdb::LoadError::None);
            stockdb::RecordFile dat;
            ASSERT_TRUE(stockdb::OpenRecords(dat, stockdb::kDayFile, stockdb::kDaySize, false));
            stockdb::DayRecord d;
            // Slot 99 is read as the stock's newest day, as NewestDate does.
            ASSERT_TRUE(stockdb::ReadSlot(dat, list.headers[1].baseRecord, 99, d));
            stockdb::CloseRecords(dat);
            EXPECT_EQ(d.high, 1231.14f);
            EXPECT_EQ(d.low, 1200.0f);
            EXPECT_EQ(d.close, 1220.5f);
            // The volume "1,234,500" loses its separators too and is stored as 1234500.
            EXPECT_EQ(d.volume, 1234500.0f);
        } else {
            EXPECT_EQ(Posted(), Expect({}));
        }
    }
}

// ---- the summary ----------------------------------------------------------------

TEST_F(ImportDir, TheSummaryGivesEveryLineNotPostedWithItsReason) {
    // BETA already holds 12/05/26, so the BETA lines test both OlderDate (12/04) and AlreadyPosted
    // (12/05).
    PostBefore(2, "12/05/26", 50);
    const std::vector<std::string> lines = {
        "NAME        DATE          HIGH       LOW     CLOSE     VOLUME",   // 1 no prices
        D("ACME", "12/02/26", "2"),                                       // 2 posted
        D("ACME", "12/02/26", "3"),                                       // 3 the same date again
        D("ACME", "12/01/26", "1"),                                       // 4 older but new: posted first
        D("BETA", "12/04/26", "40"),                                      // 5 older than 12/05/26
        D("BETA", "12/05/26", "50"),                                      // 6 held already
        D("GAMMA", "12/40/26", "6"),                                      // 7 no date
        Quote("GAMMA", "12/06/26", "12", "1/0", "11", "5"),               // 8 a zero denominator
        Quote("GAMMA", "12/06/26", "10", "11", "10.5", "5"),              // 9 low above high: F1
        D("ZETA", "12/06/26", "9"),                                       // 10 Esc in the stock list
        D("GAMMA", "12/07/26", "7"),                                      // 11 posted
    };
    Import run(lines);
    // Keys in the order the pass meets them: F1 at the ninth line's price dialog, then Esc at the
    // stock list for ZETA on the tenth.
    run.Add(Key(kF1, "SIGNIFICANT WHOOPS!!"));
    run.Add(Key(kEsc, "Stock Infeed Pointer"));
    EXPECT_EQ(run.Run(), infeed::Next::End);
    const std::vector<LineResult> want = {
        LineResult::LeftOut,  LineResult::Posted,     LineResult::AlreadyPosted, LineResult::Posted,
        LineResult::OlderDate, LineResult::AlreadyPosted, LineResult::BadDate,   LineResult::BadPrice,
        LineResult::PriceError, LineResult::NoStock,  LineResult::Posted,
    };
    EXPECT_EQ(run.s.outcome, want);
    EXPECT_EQ(run.s.summary.daysPosted, 3);
    EXPECT_EQ(run.s.summary.stocksPosted, 2);

    // The check runs while the summary is on screen, then Enter closes it. "8 lines not posted" is
    // the 11 lines less the 3 posted. Each row gives the line number right-aligned in six columns,
    // the reason and the name; an unreadable date also shows the date read.
    run.Add(steps::Do(
        [] {
            EXPECT_TRUE(steps::OnScreen("3 days posted to 2 stocks."));
            EXPECT_TRUE(steps::OnScreen("8 lines not posted:"));
            const char* const rows[] = {
                "     1  no name or no prices       NAME",
                "     3  already posted             ACME",
                "     5  older than stock's newest  BETA",
                "     6  already posted             BETA",
                "     7  unreadable date            GAMMA       12/40/26",
                "     8  price error: not a price   GAMMA",
                "     9  price error: skipped       GAMMA",
                "    10  no stock chosen            ZETA",
            };
            for (const char* r : rows) EXPECT_TRUE(steps::OnScreen(r)) << r << "\n" << steps::ScreenText();
            EXPECT_FALSE(steps::OnScreen("     2  ")) << "a posted line is not listed";
        },
        kEnter, "IMPORT SUMMARY"));
    infeed::ShowImportSummary(run.s);
    run.ExpectAllDone();
    EXPECT_FALSE(kit::WinIsOpen(infeed::kDialogWindow));
}

// The line list follows the pass down a long file, and the summary scrolls.
TEST_F(ImportDir, ALongListAndALongSummaryScroll) {
    std::vector<std::string> lines;
    // Forty lines for stocks that do not exist, then one ACME line that posts. The summary thus
    // lists 40 lines.
    for (int i = 0; i < 40; ++i) lines.push_back(D(("ZETA" + std::to_string(i + 1)).c_str(), "12/01/26", "1"));
    lines.push_back(D("ACME", "12/01/26", "5"));
    Import run(lines);
    // Each ZETA line opens the stock list. Before Esc discards it, the line must be at screen row
    // 4 or lower, inside the line list window, so the list has scrolled to the line asked about.
    for (int i = 0; i < 40; ++i) {   // each line's unknown stock asked for, the line discarded
        run.Add(steps::Do(
            [i, &lines] {
                const int row = steps::RowOf(lines[static_cast<std::size_t>(i)].substr(0, 36));
                EXPECT_GE(row, 4) << "line " << i + 1 << " is not in the list's view";
            },
            kEsc, "Stock Infeed Pointer"));
    }
    run.Run();
    // Each step's text is what the summary shows before its key. The view holds 17 rows: PgDn
    // moves 1-17 to 18-34, End shows the last 17 (24-40), Up moves one row to 23-39, Home returns
    // to 1-17, and Esc closes.
    run.Add(Key(kit::kKeyPgDn, "Lines 1-17 of 40"));
    run.Add(Key(kit::kKeyEnd, "Lines 18-34 of 40"));
    run.Add(Key(kit::kKeyUp, "Lines 24-40 of 40"));
    run.Add(Key(kit::kKeyHome, "Lines 23-39 of 40"));
    run.Add(Key(kEsc, "Lines 1-17 of 40"));
    infeed::ShowImportSummary(run.s);
    run.ExpectAllDone();
}

// Only the rows in view are handed to the list; the marker of where the bar
// stands is drawn on the frame's right side.
TEST_F(ImportDir, TheLineListShowsTheRowsAroundTheBarAndWhereItStands) {
    std::vector<std::string> lines;
    for (int i = 0; i < 41; ++i) lines.push_back(D(("LINE" + std::to_string(i + 1)).c_str(), "12/01/26", "1"));
    Import run(lines);
    struct Case {
        int bar;
        int firstShown;   // the entry in the list's first row
        int markerRow;    // 0-based screen row of the marker
    };
    // Moving down, the view follows the bar; moving back up it stays until the bar leaves it.
    const Case cases[] = {{0, 0, 4}, {19, 0, 13}, {20, 1, 13}, {40, 21, 23}, {25, 21, 15}, {3, 3, 5}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bar);
        infeed::ShowListAt(run.s, c.bar, 113);
        // Column 0 of the row is the window's left edge, so the entry's text begins at column 1.
        EXPECT_EQ(steps::RowText(4).substr(1, 12), lines[static_cast<std::size_t>(c.firstShown)].substr(0, 12));
        EXPECT_EQ(kit::CurrentScreen().cells[c.markerRow][79].ch, 254);
        int markers = 0;
        // Exactly one marker in the list's rows: a marker left from an earlier bar position would
        // count twice.
        for (int r = 4; r < 24; ++r) markers += kit::CurrentScreen().cells[r][79].ch == 254;
        EXPECT_EQ(markers, 1);
    }
    run.ExpectAllDone();
}

// ---- one change for the whole import ------------------------------------------------

class ImportChange : public ImportDir {
protected:
    void SetUp() override {
        ImportDir::SetUp();
        // ACME holds 12/01/26 before the import, so the import's four days are all newer and all
        // post.
        PostBefore(1, "12/01/26", 10);
        before_ = Files();
        {
            Import run(lines_);
            run.Run();
            ASSERT_EQ(run.s.summary.daysPosted, 4);
        }
        after_ = Files();
        // after_ is recorded by a real run; restoring before_ lets each test start from the files
        // as they were before the import.
        Restore(before_);
    }
    void TearDown() override {
        // Clearing the fault and hook here keeps a test that stops early from passing them to the
        // next test.
        stockdb::SetWriteFaultForTest(0);
        stockdb::SetWriteHookForTest(nullptr);
        ImportDir::TearDown();
    }
    // Recovery runs first, as a restart would, so a change left half done is carried forward or
    // back before the files are compared. No journal may remain afterwards.
    std::string Outcome() {
        std::string error;
        EXPECT_NE(stockdb::RecoverStockFiles(error), stockdb::RecoverResult::Failed) << error;
        EXPECT_FALSE(testutil::FileExists(stockdb::kJournalFile));
        const std::string files = Files();
        return files == before_ ? "before" : files == after_ ? "after" : "part of the import";
    }
    const std::vector<std::string> lines_ = {D("ACME", "12/02/26", "11"), D("BETA", "12/02/26", "21"),
                                             D("ACME", "12/03/26", "12"), D("BETA", "12/03/26", "22")};
    std::string before_, after_;
};

int g_syncs = 0;
// The hook gets each write step's number and name, and only sync and dirsync steps are counted.
void CountSyncs(int, const char* what) {
    if (std::string(what) == "sync" || std::string(what) == "dirsync") ++g_syncs;
}

TEST_F(ImportChange, TheWholeImportCostsAFewSyncs) {
    g_syncs = 0;
    stockdb::SetWriteFaultForTest(0);
    stockdb::SetWriteHookForTest(CountSyncs);
    Import run(lines_);
    run.Run();
    stockdb::SetWriteHookForTest(nullptr);
    EXPECT_EQ(run.s.summary.daysPosted, 4);
    EXPECT_GE(g_syncs, 1);
    // Four days over two stocks in at most six syncs, so the days are not synced one by one.
    EXPECT_LE(g_syncs, 6);
    EXPECT_EQ(Outcome(), "after");
}

TEST_F(ImportChange, AFailedWriteAtEveryStepPostsAllOrNothing) {
    // Sticky faults fail every write from step n on; passing ones fail only step n.
    for (bool sticky : {true, false}) {
        for (int n = 1;; ++n) {
            SCOPED_TRACE(std::to_string(n) + (sticky ? " lasting" : " passing"));
            Restore(before_);
            stockdb::SetWriteFaultForTest(n, sticky);
            int steps = 0;
            bool committed = false;
            {
                Import run(lines_);
                run.Run();
                steps = stockdb::WriteStepsForTest();
                committed = run.s.summary.committed;
                if (!committed) {
                    EXPECT_NE(run.s.summary.failure, "");
                    EXPECT_EQ(run.s.outcome, std::vector<LineResult>(4, LineResult::NotPosted));
                }
            }
            stockdb::SetWriteFaultForTest(0);
            EXPECT_EQ(Outcome(), committed ? "after" : "before");
            // Once n is beyond the steps the import took, no fault fired, so the import must have
            // committed and the loop ends. Smaller n may still commit if the failing step comes
            // after the commit; the files must then read as after.
            if (n > steps) {
                EXPECT_TRUE(committed);
                break;
            }
        }
    }
}

TEST_F(ImportChange, AKillAtEveryStepLeavesTheFilesBeforeOrAfterTheWholeImport) {
    // How many steps the import's commit takes.
    stockdb::SetWriteFaultForTest(0);
    {
        Import run(lines_);
        run.Run();
    }
    // The fault-free run counts the commit's write steps. Each n from 1 to that count then kills a
    // child process at step n.
    const int steps = stockdb::WriteStepsForTest();
    ASSERT_GT(steps, 4);
    const auto lines = lines_;
    for (int n = 1; n <= steps; ++n) {
        SCOPED_TRACE(n);
        Restore(before_);
        testutil::KillChildAtStockStep(n, [&lines] {
            Import run(lines);
            run.Run();
        });
        const std::string o = Outcome();
        EXPECT_TRUE(o == "before" || o == "after") << o;
    }
}

// The message of a failed write says all of its reason, wrapped at blanks.
TEST_F(ImportChange, AFailedWriteIsToldInFullThenTheSummary) {
    stockdb::SetWriteFaultForTest(1);
    Import run(lines_);
    run.Run();
    stockdb::SetWriteFaultForTest(0);
    const std::string failure = run.s.summary.failure;
    // A reason longer than 56 characters cannot fit one row, so the check below exercises
    // wrapping.
    ASSERT_GT(failure.size(), 56u) << "longer than a row of the message: " << failure;
    run.Add(steps::Do(
        [&failure] {
            // The rows of the message, joined, give the reason word for word.
            std::string shown;
            for (int r = 0; r < kit::kRows; ++r) {
                std::string row = steps::RowText(r);
                // Rows holding nothing but blanks and the listed bytes are skipped, so only rows
                // with text are joined.
                const std::size_t a = row.find_first_not_of(" \xBA\xB3\xC4\xCD");
                if (a == std::string::npos) continue;
                shown += row + "\n";
            }
            std::istringstream want(failure);
            std::string word;
            std::size_t at = 0;
            while (want >> word) {
                // Each word is searched from where the previous one ended, so the words must
                // appear in the reason's order.
                const std::size_t found = shown.find(word, at);
                EXPECT_NE(found, std::string::npos) << word << " is not shown:\n" << shown;
                if (found == std::string::npos) break;
                // Whole words: a blank or the row's end on either side.
                const char before = found == 0 ? ' ' : shown[found - 1];
                const char after = found + word.size() < shown.size() ? shown[found + word.size()] : ' ';
                EXPECT_TRUE(before == ' ' || before == '\n') << word;
                EXPECT_TRUE(after == ' ' || after == '\n') << word;
                at = found + word.size();
            }
            EXPECT_TRUE(steps::OnScreen("Nothing of this import was posted: the stock"));
        },
        'x', "POSTING STOPPED"));
    run.Add(Key(kEnter, "Nothing was posted: the stock files could not be written."));
    infeed::ShowImportSummary(run.s);
    run.ExpectAllDone();
    EXPECT_EQ(Outcome(), "before");
}

// ---- what the status row shows ---------------------------------------------------------

TEST(LineStatus, TheLineAsItWillBePosted) {
    struct Case {
        const char* what;
        std::string line;
        infeed::ImportMask mask;
        const char* want;
    };
    // The demo's Vol field one column further right cuts the volume's first digit.
    const infeed::ImportMask volShifted = Mask({{0, 9}, {12, 19}, {22, 29}, {32, 39}, {42, 49}, {54, 60}});
    const infeed::ImportMask noDate = Mask({{0, 9}, {0, 0}, {22, 29}, {32, 39}, {42, 49}, {52, 60}});
    const Case cases[] = {
        {"separators and a four-digit year", Wide("ACME", "12/14/2026", "1,231.14", "1,200", "1,220.5", "1,234,500"),
         kWide, "Posts: ACME 12/14/26 High 1231.14 Low 1200 Close 1220.5 Vol 1234500"},
        {"a mask that cuts a digit shows it", Quote("ACME", "12/14/26", "12", "11", "11.5", "1234500"), volShifted,
         "Posts: ACME 12/14/26 High 12 Low 11 Close 11.5 Vol 234500"},
        {"a price that is no number", Quote("ACME", "12/14/26", "12", "1/0", "11.5", "500"), kDemo,
         "Refused: ACME 12/14/26 High 12 Low ? Close 11.5 Vol 500 (price not a number)"},
        {"prices that disagree", Quote("ACME", "12/14/26", "10", "11", "10.5", "500"), kDemo,
         "Refused: ACME 12/14/26 High 10 Low 11 Close 10.5 Vol 500 (prices disagree)"},
        {"a date that is none", Quote("ACME", "14/14/26", "12", "11", "11.5", "500"), kDemo,
         "Refused: ACME ? High 12 Low 11 Close 11.5 Vol 500 (unreadable date)"},
        {"no Date field: the posting date", Quote("ACME", "", "12", "11", "11.5", "500"), noDate,
         "Posts: ACME 12/01/26 High 12 Low 11 Close 11.5 Vol 500"},
    };
    HandoverBlock block;
    block.PostingDate = "12/01/26";
    infeed::ImportState s;
    s.block = &block;
    for (const Case& c : cases) {
        s.mask = c.mask;
        const std::string status = infeed::LineStatus(s, c.line);
        // The status is padded to the full 80-column row; Trim leaves the text for comparison.
        EXPECT_EQ(status.size(), 80u) << c.what;
        EXPECT_EQ(infeed::Trim(status), c.want) << c.what;
    }
}

}  // namespace
