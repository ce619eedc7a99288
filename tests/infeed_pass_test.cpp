// INFEED's posting pass: which line goes to which stock, the stock list's
// keys, the price error and mask error dialogs, and what a new pass of the
// same import posts. Days reach the stocks through the real day posting; the
// tests look at the stock files afterwards.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "common/stockdb.h"
#include "common/stockio.h"
#include "common/stocktxn.h"
#include "infeed/import.h"
#include "tests/infeed_fixture.h"

namespace {

using infeedtest::kDemo;
using infeedtest::Mask;
using infeedtest::Quote;
using steps::Key;

constexpr int kEnter = kit::kKeyEnter;
constexpr int kEsc = kit::kKeyEsc;
constexpr int kF1 = kit::kKeyF1;
constexpr int kF2 = kit::kKeyF2;
constexpr int kF3 = kit::kKeyF3;

using PassDir = infeedtest::StockDir;
using infeedtest::Days;
using infeedtest::Expect;
using infeedtest::Posted;

// The posting pass over the given lines, every line in the list as given
// (the filter is not applied, so lines without a name can be tried too).
struct PassScreen : infeedtest::PostingScreen {
    PassScreen(const std::vector<std::string>& lines, const infeed::ImportMask& mask) {
        HandOverStocks("12/01/93");
        s.ImportLines = lines;
        s.mask = mask;
        s.list.entries = lines;
        for (std::size_t i = 0; i < lines.size(); ++i) s.list.source.push_back(static_cast<int>(i));
        s.list.KeptCount = static_cast<int>(lines.size());
    }
    // A pass; when it ends the import, the import's days are written as the
    // driver writes them (without the summary screen).
    infeed::Next Pass(bool atPick = false) {
        const infeed::Next next = infeed::PostingPass(s, atPick);
        if (next == infeed::Next::End || next == infeed::Next::Leave) infeed::CommitImport(s);
        return next;
    }
};

// A quote whose date follows its close (close 10: 01/11/94), so that a stock's
// days in a test have distinct dates in the order of their closes.
std::string Q(const char* name, const char* close) {
    const int c = std::atoi(close);
    char date[32];
    std::snprintf(date, sizeof date, "%02d/%02d/94", 1 + c / 28, 1 + c % 28);
    return Quote(name, date, "100", "1", close, "500");
}

// Choose the stock whose initial is given in the stock list and accept it.
std::vector<int> Choose(char initial) { return {initial, kEnter, 'a'}; }

// ---- matching ------------------------------------------------------------------------

TEST(MatchStock, TrimmedAndCaseSensitive) {
    HandoverBlock b;
    b.StockCount = 3;
    b.StockNames[1] = "ACME";
    b.StockNames[2] = "BIG CO";
    b.StockNames[3] = "ACME";
    struct Case {
        const char* name;
        int want;
    };
    const Case cases[] = {{"ACME", 1}, {"  ACME  ", 1}, {"acme", 0}, {"BIG CO", 2}, {"BIGCO", 0}, {"", 0},
                          {"blank stock", 0}};
    for (const Case& c : cases) EXPECT_EQ(infeed::MatchStock(b, c.name), c.want) << c.name;
}

TEST_F(PassDir, LinesFindTheirStocksByNameOrThroughTheStockList) {
    struct Case {
        const char* what;
        std::vector<std::string> lines;
        infeed::ImportMask mask;
        std::vector<int> keys;
        Days want;
    };
    const infeed::ImportMask noName = Mask({{0, 0}, {12, 19}, {22, 29}, {32, 39}, {42, 49}, {52, 60}});
    std::vector<int> caseThenZeta = Choose('g');
    caseThenZeta.push_back(kEsc);   // ZETA: the line is discarded
    caseThenZeta.push_back(kEsc);   // ZETA again: asked again, discarded again
    const Case cases[] = {
        {"names, an empty name after a name, case, an unknown name twice",
         {Q("ACME", "10"), Q("ACME", "11"), Q("BETA", "20"), Q("", "21"), Q("acme", "30"), Q("ZETA", "40"),
          Q("ZETA", "41")},
         kDemo,
         caseThenZeta,
         Expect({{"ACME", {10, 11}}, {"BETA", {20, 21}}, {"GAMMA", {30}}})},
        {"no Name field: asked once, every line to that stock",
         {Q("ACME", "10"), Q("BETA", "11"), Q("", "12")},
         noName,
         Choose('b'),
         Expect({{"BETA", {10, 11, 12}}})},
        {"Retry in the confirmation bar shows the list again",
         {Q("ZETA", "10")},
         kDemo,
         {'g', kEnter, 'r', 'b', kEnter, 'a'},
         Expect({{"BETA", {10}}})},
        {"F3 abandons: what was posted stays",
         {Q("ACME", "10"), Q("ZETA", "20"), Q("BETA", "30")},
         kDemo,
         {kF3},
         Expect({{"ACME", {10}}})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FreshStocks();
        {
            PassScreen run(c.lines, c.mask);
            run.Add(Key(c.keys[0], "Stock Infeed Pointer"));
            for (std::size_t i = 1; i < c.keys.size(); ++i) run.Add(Key(c.keys[i]));
            EXPECT_EQ(run.Pass(), infeed::Next::End);
            run.ExpectAllDone();
        }
        EXPECT_EQ(Posted(), c.want);
    }
}

TEST_F(PassDir, StockListWaysBackIntoTheRun) {
    struct Case {
        int key;
        infeed::Next next;
        bool reversed;
    };
    const Case cases[] = {
        {kF1, infeed::Next::MaskEditor, false},
        {kF2, infeed::Next::ListBuild, true},
        {kF3, infeed::Next::End, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        PassScreen run({Q("ZETA", "10")}, kDemo);
        run.Add(Key(c.key, "Press F3 to abandon this operation."));
        EXPECT_EQ(run.Pass(), c.next);
        run.ExpectAllDone();
        EXPECT_EQ(run.s.list.order == infeed::ImportOrder::Reverse, c.reversed);
        if (c.key != kF3) {
            EXPECT_EQ(run.s.LastName, "");
            EXPECT_FALSE(kit::WinIsOpen(infeed::kDialogWindow));
        }
    }
    // Cancel in the confirmation bar leaves for the menu at once.
    PassScreen run({Q("ZETA", "10")}, kDemo);
    run.Give({kEnter, 'c'});
    EXPECT_EQ(run.Pass(), infeed::Next::Leave);
    EXPECT_EQ(run.s.leave.program, "VXMAIN");
    run.ExpectAllDone();
}

TEST_F(PassDir, XxxxxxxFirstLineFindsNoStockAndGetsTheMaskError) {
    {
        PassScreen run({Q("XXXXXXX", "10"), Q("ACME", "11")}, kDemo);
        run.Add(Key(kEsc, "There is a MAJOR ERROR!"));
        EXPECT_EQ(run.Pass(), infeed::Next::End);
        run.ExpectAllDone();
    }
    EXPECT_EQ(Posted(), Expect({}));
}

TEST_F(PassDir, PriceErrorKeys) {
    const std::string bad = Quote("ACME", "12/01/93", "10", "11", "10.5", "500");   // low above high
    struct Case {
        const char* what;
        std::vector<int> keys;   // given in the price error dialog and after it
        infeed::Next next;
        Days want;
        bool maskMissing;
    };
    const Case cases[] = {
        {"other keys do nothing, F1 skips the line", {'x', kEnter, kF2 + 1, kF1}, infeed::Next::End,
         Expect({{"ACME", {12}}}), false},
        {"Esc ends the import", {kEsc}, infeed::Next::End, Expect({}), false},
        // F2: the stock list for the same line, with the mask to be rebuilt.
        {"F2 then Esc in the stock list", {kF2, kEsc}, infeed::Next::End, Expect({{"ACME", {12}}}), true},
        {"F2 then F1 in the stock list", {kF2, kF1}, infeed::Next::MaskEditor, Expect({}), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FreshStocks();
        {
            PassScreen run({bad, Q("ACME", "12")}, kDemo);
            run.Add(Key(c.keys[0], "SIGNIFICANT WHOOPS!!"));
            for (std::size_t i = 1; i < c.keys.size(); ++i) {
                run.Add(Key(c.keys[i], c.keys[i - 1] == kF2 ? "Stock Infeed Pointer" : "capture mask."));
            }
            EXPECT_EQ(run.Pass(), c.next);
            run.ExpectAllDone();
            EXPECT_EQ(run.s.MaskMissing, c.maskMissing);
        }
        EXPECT_EQ(Posted(), c.want);
    }
}

TEST_F(PassDir, MaskErrorTextShowsEveryOtherTime) {
    PassScreen run({Q("ACME", "10")}, kDemo);
    run.Add(Key('x', "There is a MAJOR ERROR!"));
    EXPECT_EQ(infeed::ShowMaskError(run.s), infeed::Next::PassAtPick);
    EXPECT_TRUE(run.s.MaskErrorShown);
    EXPECT_TRUE(run.s.SkipLine);
    EXPECT_EQ(infeedtest::Columns(run.s.mask), infeedtest::Columns(infeed::ImportMask{}));
    // The next time: straight on, no dialog, and the text is armed again.
    run.s.SkipLine = false;
    EXPECT_EQ(infeed::ShowMaskError(run.s), infeed::Next::PassAtPick);
    EXPECT_FALSE(run.s.MaskErrorShown);
    EXPECT_FALSE(run.s.SkipLine);
    run.Add(Key(kEsc, "There is a MAJOR ERROR!"));
    EXPECT_EQ(infeed::ShowMaskError(run.s), infeed::Next::End);
    run.ExpectAllDone();
    EXPECT_FALSE(testutil::FileExists(infeed::kMaskFile)) << "infeed.dat is not touched";
}

TEST_F(PassDir, AFailedWritePostsNothingOfTheImport) {
    {
        PassScreen run({Q("ACME", "10"), Q("ZETA", "20"), Q("GAMMA", "30")}, kDemo);
        // From the stock list on, every write to the stock files fails.
        run.Add(steps::Do([] { stockdb::SetWriteFaultForTest(1); }, 'b', "Stock Infeed Pointer"));
        run.Give({kEnter, 'a'});
        EXPECT_EQ(run.Pass(), infeed::Next::End);
        run.ExpectAllDone();
        EXPECT_FALSE(run.s.summary.committed);
        EXPECT_NE(run.s.summary.failure, "");
        EXPECT_EQ(run.s.summary.daysPosted, 0);
        for (infeed::LineResult r : run.s.outcome) EXPECT_EQ(r, infeed::LineResult::NotPosted);
    }
    stockdb::SetWriteFaultForTest(0);
    std::string error;
    EXPECT_NE(stockdb::RecoverStockFiles(error), stockdb::RecoverResult::Failed) << error;
    EXPECT_EQ(Posted(), Expect({}));
}

// ---- a new pass of the same import ------------------------------------------------------

TEST_F(PassDir, ANewPassDoesNotPostAgainWhatAnEarlierPassPosted) {
    {
        PassScreen run({Q("ACME", "10"), Q("", "11"), Q("ZETA", "20"), Q("BETA", "30")}, kDemo);
        run.Add(Key(kF2, "Stock Infeed Pointer"));   // at ZETA: reverse
        ASSERT_EQ(run.Pass(), infeed::Next::ListBuild);
        run.s.list.source = {3, 2, 1, 0};
        run.s.list.entries = {run.s.ImportLines[3], run.s.ImportLines[2], run.s.ImportLines[1], run.s.ImportLines[0]};
        run.Add(Key(kEsc, "Stock Infeed Pointer"));   // ZETA again: discarded
        EXPECT_EQ(run.Pass(), infeed::Next::End);
        run.ExpectAllDone();
    }
    EXPECT_EQ(Posted(), Expect({{"ACME", {10, 11}}, {"BETA", {30}}}));
}

TEST_F(PassDir, ASkipLeftFromBeforeDoesNotSkipTheFirstLineOfANewPass) {
    {
        PassScreen run({Q("ACME", "10")}, kDemo);
        run.s.SkipLine = true;
        EXPECT_EQ(run.Pass(), infeed::Next::End);
        run.ExpectAllDone();
    }
    EXPECT_EQ(Posted(), Expect({{"ACME", {10}}}));
}

TEST_F(PassDir, NothingIsPostedWithAMaskTheMaskErrorCleared) {
    {
        PassScreen run({Q("ACME", "10"), Q("BETA", "20")}, kDemo);
        // As after no line passed the filter: the mask error, then the stock
        // list for the first line.
        run.s.passLine = 0;
        run.Add(Key('x', "There is a MAJOR ERROR!"));
        ASSERT_EQ(infeed::ShowMaskError(run.s), infeed::Next::PassAtPick);
        run.Give(Choose('a'));   // line 1: skipped, as the dialog said
        run.Give(Choose('a'));   // line 2: chosen, but there is no mask to cut it with
        run.Add(Key(kEsc, "Stock Infeed Pointer"));   // the mask error went straight to the list
        EXPECT_EQ(run.Pass(true), infeed::Next::End);
        run.ExpectAllDone();
    }
    EXPECT_EQ(Posted(), Expect({}));
}

}  // namespace
