// FOLIO: the number texts, rows and totals; reading folio.dat and its
// damaged forms; the file after each action byte for byte against the files
// in tests/data; and the program's screens and keys, run in-process on the
// headless backend with scripted keys.
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

#include "common/atomicfile.h"
#include "folio/folio.h"
#include "folio/portfolio.h"
#include "platform/kit.h"
#include "tests/picker_steps.h"
#include "tests/testutil.h"

namespace {

using folio::FormatAmount;
using folio::Holding;
using folio::LoadError;
using folio::Portfolio;
using steps::Key;
using steps::Step;

constexpr int kEnter = kit::kKeyEnter;
constexpr int kEsc = kit::kKeyEsc;
constexpr int kUp = kit::kKeyUp;
constexpr int kDown = kit::kKeyDown;
constexpr int kLeft = kit::kKeyLeft;
constexpr int kRight = kit::kKeyRight;

constexpr const char* kCommandPrompt = "USE ARROW KEY, MOUSE, OR FIRST LETTER TO SELECT.  ";
constexpr const char* kPickPrompt = "USE ARROW KEY OR MOUSE TO MOVE HIGHLITE BAR ABOVE.";

Money M(double v) { return MoneyFromDouble(v); }

std::string DataFile(const std::string& name) {
    return testutil::ReadFile(std::string(VX_SOURCE_DIR) + "/tests/data/" + name);
}

Holding MakeHolding(const std::string& name, float shares, double price, double last, double dividends = 0,
                    double commission = 0) {
    Holding h;
    h.stockName = name;
    h.purchaseDate = "01/05/91";
    h.shares = shares;
    h.commission = M(commission);
    h.price = M(price);
    h.lastPrice = M(last);
    h.dividends = M(dividends);
    return h;
}

Portfolio Derived(std::vector<Holding> holdings) {
    Portfolio pf;
    pf.holdings = std::move(holdings);
    folio::Derive(pf);
    return pf;
}

// ---- number texts, rows and totals ---------------------------------------------

TEST(FolioNumbers, FormatAmountCutsAndPadsCents) {
    struct Case {
        double value;
        int places;
        const char* text;
    };
    const Case cases[] = {
        {12.5, 2, " 12.50"},   {0.5, 2, " .50"},       {12, 2, " 12"},        {25.5, 2, " 25.50"},
        {9.1667, 2, " 9.16"},  {0.125, 2, " .12"},     {-10, 2, "-10"},       {0, 2, " 0"},
        {12.125, 3, " 12.125"}, {12.25, 3, " 12.25"},  {12.5, 3, " 12.50"},   {12, 3, " 12"},
        {100.1259, 3, " 100.125"}, {0.0099, 2, " 0"},
        // Negative values are cut toward zero, like positive ones.
        {-9.1667, 2, "-9.16"}, {-0.005, 2, " 0"},      {-12.5, 2, "-12.50"},  {-0.1259, 3, "-.125"},
        {1234567.89, 2, " 1234567.89"},
    };
    for (const Case& c : cases) EXPECT_EQ(FormatAmount(M(c.value), c.places), c.text) << c.value;
}

TEST(FolioNumbers, HoldingRowFieldsAndWidths) {
    // Commission 25.5, price 600, dividends 30, LAST 12.125, 50 shares: 6.0417 %.
    Holding h = MakeHolding("ACME", 50, 600, 12.125, 30, 25.5);
    Portfolio pf = Derived({h});
    ASSERT_TRUE(pf.percent[0].has_value());
    const std::string row = pf.rows[0];
    EXPECT_EQ(row.size(), 71u);
    EXPECT_EQ(row, "ACME        01/05/91      50    25.50      600      30  12.125     6.04");

    // A name, a date and shares longer than their columns, a
    // price of a million with cents cut to its column, no percentage for a
    // holding without a price.
    Holding big = MakeHolding("LONGSTOCKNAME1", 1234.567f, 1234567.89, 0.5, 0, 0.5);
    big.purchaseDate = "2001-01-015";
    const std::string bigRow = folio::HoldingRow(big, std::nullopt);
    EXPECT_EQ(bigRow.size(), 71u);
    EXPECT_EQ(bigRow, "LONGSTOCKNAM2001-01- 1234.56      .50 1234567.       0     .50         ");
}

TEST(FolioNumbers, WorkedExamplesOfPercentAndTotals) {
    struct Case {
        const char* name;
        Holding h;
        double percent;
        const char* column;   // % INC/DEC, 9 characters
        const char* totals;
        int attr;
    };
    const Case cases[] = {
        {"gain", MakeHolding("A", 50, 600, 12.5, 30), 9.1667, "     9.16", "$55     9.16%", 63},
        {"loss", MakeHolding("A", 100, 500, 4.5), -10, "      -10", "-$50      -10%", 52},
        {"an eighth", MakeHolding("A", 8, 800, 100.125), 0.125, "      .12", "$1      .12%", 63},
        {"cents", MakeHolding("A", 3, 100, 33.505), 0.515, "      .51", "$.51      .51%", 63},
        {"a loss of cents", MakeHolding("A", 1, 100.25, 100), -0.2494, "     -.24", "-$.25     -.24%", 52},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Portfolio pf = Derived({c.h});
        ASSERT_TRUE(pf.percent[0].has_value());
        EXPECT_EQ(*pf.percent[0], M(c.percent));
        EXPECT_EQ(pf.rows[0].substr(62), c.column);
        folio::TotalsLine t = folio::MakeTotalsLine(pf.totalValue, pf.totalCost);
        EXPECT_EQ(t.text, c.totals);
        EXPECT_EQ(t.attr, c.attr);
    }
}

TEST(FolioNumbers, TotalsWithoutPriceOrValue) {
    // A holding with price 0 adds its value and no cost, and has no percentage.
    Portfolio pf = Derived({MakeHolding("A", 50, 600, 12.5, 30), MakeHolding("FREE", 10, 0, 2)});
    EXPECT_FALSE(pf.percent[1].has_value());
    EXPECT_EQ(pf.rows[1].substr(62), "         ");
    EXPECT_EQ(pf.totalValue, M(675));
    EXPECT_EQ(pf.totalCost, M(600));
    EXPECT_EQ(folio::MakeTotalsLine(pf.totalValue, pf.totalCost).text, "$75     12.50%");

    // No cost at all: the dollar gain alone.
    Portfolio free = Derived({MakeHolding("FREE", 10, 0, 2)});
    EXPECT_EQ(folio::MakeTotalsLine(free.totalValue, free.totalCost).text, "$20");
    // No value: no line.
    Portfolio worthless = Derived({MakeHolding("GONE", 10, 100, 0)});
    EXPECT_EQ(folio::MakeTotalsLine(worthless.totalValue, worthless.totalCost).text, "");
    EXPECT_EQ(folio::MakeTotalsLine(Money{}, Money{}).text, "");
}

TEST(FolioNumbers, HugeAmountsStayInRange) {
    // Amounts as large as a hand-edited file can make them: the sums stop at
    // the end of the range instead of wrapping round to a loss.
    Portfolio pf = Derived({MakeHolding("A", 3e38f, 1, 1e300), MakeHolding("B", 3e38f, 1, 1e300)});
    EXPECT_GT(pf.totalValue, M(1e14));
    EXPECT_EQ(folio::MakeTotalsLine(pf.totalValue, pf.totalCost).attr, 63);
}

// ---- reading folio.dat -----------------------------------------------------------

TEST(FolioFile, ReadingRules) {
    Portfolio pf;
    // Blanks round unquoted items and after the closing quote, LF alone as
    // a line end, an exponent, lines after the count's last holding unread.
    const std::string text =
        "2\n"
        "\"ACME \" , \"1/5/91  \",  1.5E+2 ,25,600,12.5,0\r\n"
        "\"A,B\",\"\",100,.5,-3,0,1D1\r\n"
        "this line is not read\r\n";
    ASSERT_EQ(folio::ParsePortfolio(text, pf).error, LoadError::None);
    ASSERT_EQ(pf.holdings.size(), 2u);
    EXPECT_EQ(pf.holdings[0].stockName, "ACME ");
    EXPECT_EQ(pf.holdings[0].purchaseDate, "1/5/91  ");
    EXPECT_EQ(pf.holdings[0].shares, 150.0f);
    EXPECT_EQ(pf.holdings[0].price, M(600));
    EXPECT_EQ(pf.holdings[1].stockName, "A,B");
    EXPECT_EQ(pf.holdings[1].purchaseDate, "");
    EXPECT_EQ(pf.holdings[1].commission, M(0.5));
    EXPECT_EQ(pf.holdings[1].price, M(-3));
    EXPECT_EQ(pf.holdings[1].dividends, M(10));

    // Equal names keep their file order; nothing is sorted on reading.
    ASSERT_EQ(folio::ParsePortfolio("3\r\n\"B\",\"1\",1,0,1,1,0\r\n\"A\",\"2\",1,0,1,1,0\r\n"
                                    "\"A\",\"3\",1,0,1,1,0\r\n",
                                    pf)
                  .error,
              LoadError::None);
    EXPECT_EQ(pf.holdings[0].purchaseDate, "1");
    EXPECT_EQ(pf.holdings[1].purchaseDate, "2");
    EXPECT_EQ(pf.holdings[2].purchaseDate, "3");

    ASSERT_EQ(folio::ParsePortfolio("0\r\n", pf).error, LoadError::None);
    EXPECT_TRUE(pf.holdings.empty());
    EXPECT_EQ(pf.totalValue, Money{});
}

TEST(FolioFile, DamagedFilesAreRefusedAndNothingIsTaken) {
    const std::string line = "\"A\",\"01/05/91\",1,0,1,1,0\r\n";
    std::string hundredTwo = "102\r\n";
    for (int i = 0; i < 102; ++i) hundredTwo += line;
    std::string hundredOne = "101\r\n";
    for (int i = 0; i < 101; ++i) hundredOne += line;
    struct Case {
        const char* name;
        std::string text;
        LoadError error;
        int holding;
        int item;
    };
    const Case cases[] = {
        {"empty", "", LoadError::Empty, 0, 0},
        {"blank lines only", " \r\n\r\n", LoadError::Empty, 0, 0},
        {"a text for a count", "\"ACME\"\r\n", LoadError::BadCount, 0, 0},
        {"a count with a fraction", "1.5\r\n" + line, LoadError::BadCount, 0, 0},
        {"a negative count", "-1\r\n", LoadError::NegativeCount, 0, 0},
        {"more than 101 holdings", hundredTwo, LoadError::TooMany, 0, 0},
        {"a count larger than its lines", "3\r\n" + line + line, LoadError::Short, 3, 0},
        {"a holding cut short", "1\r\n\"A\",\"01/05/91\",1,0\r\n", LoadError::Short, 1, 0},
        {"shares that are not a number", "1\r\n\"A\",\"01/05/91\",many,0,1,1,0\r\n", LoadError::NotANumber, 1, 3},
        {"an empty amount", "2\r\n" + line + "\"B\",\"01/05/91\",1,0,1,,0\r\n", LoadError::NotANumber, 2, 6},
        {"a number with text after it", "1\r\n\"A\",\"01/05/91\",1,0,1,1,12x\r\n", LoadError::NotANumber, 1, 7},
        {"a Ctrl-Z before the end", "1\r\n\x1a" + line, LoadError::Short, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Portfolio pf = Derived({MakeHolding("KEPT", 1, 1, 1)});
        folio::LoadResult r = folio::ParsePortfolio(c.text, pf);
        EXPECT_EQ(r.error, c.error);
        EXPECT_EQ(r.holding, c.holding);
        EXPECT_EQ(r.item, c.item);
        EXPECT_FALSE(folio::LoadErrorText(r).empty());
        ASSERT_EQ(pf.holdings.size(), 1u);
        EXPECT_EQ(pf.holdings[0].stockName, "KEPT");
    }
    Portfolio pf;
    EXPECT_EQ(folio::ParsePortfolio(hundredOne, pf).error, LoadError::None);
    EXPECT_EQ(pf.holdings.size(), 101u);
}

TEST(FolioFile, TheBaseFixtureAndTheDemoLoad) {
    Portfolio pf;
    ASSERT_EQ(folio::ParsePortfolio(DataFile("folio_base.dat"), pf).error, LoadError::None);
    EXPECT_EQ(folio::PortfolioText(pf.holdings), DataFile("folio_base.dat")) << "the fixture is not as FOLIO writes it";

    char tmpl[] = "/tmp/folio-demo-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    const std::string dir = std::string(tmpl) + "/demo";
    ASSERT_EQ(testutil::Run(testutil::BinPath("mkdemo") + " " + dir).status, 0);
    Portfolio demo;
    const folio::LoadResult r = folio::LoadPortfolio(dir + "/folio.dat", demo);
    EXPECT_EQ(r.error, LoadError::None) << folio::LoadErrorText(r);
    EXPECT_EQ(demo.holdings.size(), 4u);
    // The demo file is written as FOLIO writes it, so a save changes no byte.
    EXPECT_EQ(folio::PortfolioText(demo.holdings), testutil::ReadFile(dir + "/folio.dat"));
    testutil::Run("rm -rf " + std::string(tmpl));
}

// ---- writing -------------------------------------------------------------------------

TEST(FolioFile, LinesAsEachWriterWritesThem) {
    Holding h = MakeHolding("ACME", 100, 600, 12.5, 0, 25);
    EXPECT_EQ(folio::HoldingLine(h), "\"ACME\",\"01/05/91\",100,25,600,12.5,0\r\n");
    // Shares with at most 7 significant digits, amounts with four decimals.
    Holding odd = MakeHolding("B", 12345678, 0.5, 0.1234, -3, 1234567.8901);
    odd.purchaseDate = "1/5/91  ";
    EXPECT_EQ(folio::HoldingLine(odd), "\"B\",\"1/5/91  \",1.234568E+07,1234567.8901,.5,.1234,-3\r\n");
    // A purchase writes what was typed in double precision and dividends 0.
    folio::Purchase p{"C", "04/01/91", 12345678, 25.12345, 1500.5, M(7.5)};
    EXPECT_EQ(folio::PurchaseLine(p), "\"C\",\"04/01/91\",12345678,25.12345,1500.5,7.5,0\r\n");
}

TEST(FolioFile, PurchaseGoesAfterEqualAndSmallerNames) {
    std::vector<Holding> hs = {MakeHolding("BOLT", 1, 1, 1), MakeHolding("DELTA", 1, 1, 1),
                               MakeHolding("DELTA", 2, 1, 1)};
    auto names = [](const std::string& text) {
        Portfolio pf;
        EXPECT_EQ(folio::ParsePortfolio(text, pf).error, LoadError::None);
        std::string out;
        for (const Holding& h : pf.holdings) out += h.stockName + "/";
        return out;
    };
    struct Case {
        const char* name;
        const char* want;
    };
    const Case cases[] = {
        {"CEDAR", "BOLT/CEDAR/DELTA/DELTA/"},   // between
        {"DELTA", "BOLT/DELTA/DELTA/DELTA/"},   // after the equal ones
        {"ZETA", "BOLT/DELTA/DELTA/ZETA/"},     // last
        {"ACME", "ACME/BOLT/DELTA/DELTA/"},     // first
        {"BOL", "BOL/BOLT/DELTA/DELTA/"},       // the start of another name is smaller
        {"bolt", "BOLT/DELTA/DELTA/bolt/"},     // character codes: small letters after capitals
    };
    for (const Case& c : cases) {
        folio::Purchase p{c.name, "04/01/91", 1, 0, 1, M(1)};
        EXPECT_EQ(names(folio::TextWithPurchase(hs, p)), c.want) << c.name;
    }
    // The equal name goes after the last equal one, which keeps its place.
    folio::Purchase p{"DELTA", "NEW", 1, 0, 1, M(1)};
    const std::string text = folio::TextWithPurchase(hs, p);
    EXPECT_LT(text.find("\"DELTA\",\"01/05/91\",2"), text.find("\"NEW\""));
    EXPECT_EQ(folio::TextWithPurchase({}, p), "1\r\n\"DELTA\",\"NEW\",1,0,1,1,0\r\n");
}

// A stock name may hold any byte stock.hdr holds. A quote, a line end or a
// Ctrl-Z written between the quotes would end the item, the line or the file
// early and leave a folio.dat that no longer loads or names another stock.
TEST(FolioFile, NamesTheFileCannotHoldAreWrittenSoTheyReadBack) {
    struct Case {
        const char* name;
        const char* stored;
    };
    const Case cases[] = {
        {"A\"B", "A'B"}, {"\"Q\"", "'Q'"}, {"CR\rLF\n", "CR LF "}, {"EOF\x1a", "EOF "}, {"A,B", "A,B"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(folio::StorableText(c.name), c.stored);
        Holding h = MakeHolding(c.name, 100, 600, 12.5);
        h.purchaseDate = c.name;
        folio::Purchase p{c.name, c.name, 1, 0, 1, M(1)};
        for (const std::string& text : {folio::PortfolioText({h, h}), folio::TextWithPurchase({h}, p)}) {
            Portfolio pf;
            ASSERT_EQ(folio::ParsePortfolio(text, pf).error, LoadError::None) << text;
            ASSERT_EQ(pf.holdings.size(), 2u);
            for (const Holding& got : pf.holdings) {
                EXPECT_EQ(got.stockName, c.stored);
                EXPECT_EQ(got.purchaseDate, c.stored);
                EXPECT_EQ(got.shares, 1.0f * (got.price == M(600) ? 100 : 1));
            }
        }
    }
    // The purchase takes its place by the name as stored, so the file stays
    // in order: BOLT" sorts before BOLT#, but BOLT' after it.
    folio::Purchase p{"BOLT\"", "", 1, 0, 1, M(1)};
    Portfolio pf;
    ASSERT_EQ(folio::ParsePortfolio(folio::TextWithPurchase({MakeHolding("BOLT#", 1, 1, 1)}, p), pf).error,
              LoadError::None);
    ASSERT_EQ(pf.holdings.size(), 2u);
    EXPECT_EQ(pf.holdings[0].stockName + "/" + pf.holdings[1].stockName, "BOLT#/BOLT'");
}

// ---- the program ------------------------------------------------------------------

HandoverBlock MenuBlock() {
    HandoverBlock b;
    b.StartedFromMenu = 1;
    b.CommandBarEnabled = 1;
    const char* names[] = {"ACME", "BOLT", "CEDAR", "DELTA"};
    const double prices[] = {13.25, 15, 7.5, 101};
    b.StockCount = 4;
    for (int i = 0; i < 4; ++i) {
        b.StockNames[i + 1] = names[i];
        b.LastPrices[i + 1] = M(prices[i]);
    }
    return b;
}

std::vector<Step> Type(const std::string& text) {
    std::vector<Step> s;
    for (char c : text) s.push_back(Key(static_cast<unsigned char>(c)));
    return s;
}

Step Click(int col, int row, std::string expect = "") {
    Step s = Key(0, std::move(expect));
    s.clickCol = col;
    s.clickRow = row;
    return s;
}

// FOLIO in a scratch directory as the current directory, started as the
// menu starts it.
class FolioRun : public testutil::ScratchCwd {
protected:
    void SetUp() override {
        ScratchCwd::SetUp();
        block_ = MenuBlock();
    }
    void TearDown() override {
        atomicfile::SetStepHook(nullptr);
        ScratchCwd::TearDown();
    }

    void UseFixture(const std::string& name) { testutil::WriteFile("folio.dat", DataFile(name)); }
    std::string Folio() { return testutil::ReadFile("folio.dat"); }

    // Runs FOLIO over the steps; every step must be taken and the program
    // must end by going back to the menu.
    void RunFolio(std::vector<Step> steps) {
        steps::Runner runner;
        runner.Add(std::move(steps));
        const Handoff h = folio::Run(block_);
        EXPECT_EQ(h.program, "vxmain");
        EXPECT_TRUE(h.withBlock);
        runner.ExpectAllDone();
        EXPECT_EQ(kit::KitErrorCount(), 0) << kit::KitLastError();
    }

    HandoverBlock block_;
};

// Screen rows and attributes (1-based positions).
std::string ScreenRow(int row) { return steps::RowText(row - 1); }
int AttrAt(int col, int row) { return kit::CurrentScreen().cells[row - 1][col - 1].attr; }

TEST_F(FolioRun, EmptyPortfolioShowsHeaderBlankRowAndNoTotals) {
    // No folio.dat: an empty portfolio, and looking creates no file.
    std::string totalsRow;
    RunFolio({steps::Do([&] { totalsRow = ScreenRow(21); }, 'Q', "STOCK PORTFOLIO")});
    EXPECT_FALSE(testutil::FileExists("folio.dat"));
    EXPECT_EQ(totalsRow.substr(55, 22), std::string(22, ' '));

    testutil::WriteFile("folio.dat", "0\r\n");
    RunFolio({Key('q', "STOCK      DATE PUR. SHARES  BKR COM.   PRICE    DIV.   LAST  % INC/DEC")});
    EXPECT_EQ(Folio(), "0\r\n");
}

TEST_F(FolioRun, TableTotalsAndPrompt) {
    testutil::WriteFile("folio.dat", "1\r\n\"LOSER\",\"01/05/91\",100,0,500,4.5,0\r\n");
    std::string row, prompt, totals;
    int totalsAttr = 0;
    auto look = [&] {
        row = ScreenRow(4).substr(3, 71);
        prompt = ScreenRow(19).substr(4, 50);
        const std::string r = ScreenRow(21);
        totals = r.substr(r.find('-'), 14);
        totalsAttr = AttrAt(static_cast<int>(r.find('-')) + 1, 21);
    };
    RunFolio({steps::Do(look, 'Q')});
    EXPECT_EQ(row, "LOSER       01/05/91     100        0      500       0    4.50      -10");
    EXPECT_EQ(prompt, kCommandPrompt);
    EXPECT_EQ(totals, "-$50      -10%");
    EXPECT_EQ(totalsAttr, 52);
}

TEST_F(FolioRun, PurchaseWritesTheHoldingInNameOrder) {
    UseFixture("folio_base.dat");
    std::vector<Step> s = {Key('a', kCommandPrompt), Key(kDown, "LISTED STOCKS"), Key(kDown), Key(kEnter)};
    // The 8th character of the date completes the field; the others need Enter.
    s.push_back(Key('0', "STOCK DATA"));
    for (Step& t : Type("4/01/91")) s.push_back(t);
    for (Step& t : Type("200")) s.push_back(t);
    s.push_back(Key(kEnter));
    for (Step& t : Type("1500.5")) s.push_back(t);
    s.push_back(Key(kEnter));
    for (Step& t : Type("20")) s.push_back(t);
    s.push_back(Key(kEnter));
    s.push_back(Key(kEnter, "Accept"));
    s.push_back(Key('Q', "CEDAR"));
    RunFolio(s);
    EXPECT_EQ(Folio(), DataFile("folio_after_add.dat"));
}

TEST_F(FolioRun, PurchaseIntoAMissingFileCreatesIt) {
    std::vector<Step> s = {Key('A'), Key(kEnter)};
    for (Step& t : Type("1/5/91")) s.push_back(t);
    s.push_back(Key(kEnter));
    for (Step& t : Type("7")) s.push_back(t);
    s.push_back(Key(kEnter));
    s.push_back(Key(kEnter));   // no price
    s.push_back(Key(kEnter));   // no commission
    s.push_back(Key(kEnter));   // Accept
    s.push_back(Key('Q'));
    RunFolio(s);
    EXPECT_EQ(Folio(), "1\r\n\"ACME\",\"1/5/91  \",7,0,0,13.25,0\r\n");
}

TEST_F(FolioRun, DeleteOfTheSecondOfThree) {
    UseFixture("folio_base.dat");
    RunFolio({Key('D'), Key(kDown, kPickPrompt), Key(kEnter), Key('Q', kCommandPrompt)});
    EXPECT_EQ(Folio(), DataFile("folio_after_del2.dat"));
}

TEST_F(FolioRun, DeleteInAnEmptyPortfolioWritesTheCountZero) {
    // The letter needs a holding; the button does not (Right from Calc to Del).
    RunFolio({Key('d'), Key(kRight), Key(kEnter), Key(kEnter, kPickPrompt), Key('Q')});
    EXPECT_EQ(Folio(), "0\r\n");
}

TEST_F(FolioRun, EditAcceptedUnchangedKeepsEveryByte) {
    UseFixture("folio_base.dat");
    // The fields show the holding's values.
    RunFolio({Key('E'), Key(kDown), Key(kEnter), Key(kEnter, "STOCK EDIT"), Key(kEnter, "02/11/91"),
              Key(kEnter, "  800.25"), Key(kEnter, "    15.5"), Key(kEnter, "      30"), Key(kEnter, "Accept"),
              Key('Q')});
    EXPECT_EQ(Folio(), DataFile("folio_base.dat"));
}

TEST_F(FolioRun, EditValuesLongerThanTheirFieldsSurviveAnUnchangedAccept) {
    const std::string text = "1\r\n\"ACME\",\"01/05/91\",12345678,1234.5678,600000.5,12.5,.0001\r\n";
    testutil::WriteFile("folio.dat", text);
    RunFolio({Key('E'), Key(kEnter), Key(kEnter, " 1.23456"), Key(kEnter), Key(kEnter), Key(kEnter), Key(kEnter),
              Key(kEnter, "Accept"), Key('Q')});
    EXPECT_EQ(Folio(), "1\r\n\"ACME\",\"01/05/91\",1.234568E+07,1234.5678,600000.5,12.5,.0001\r\n");
}

TEST_F(FolioRun, EditFieldMovesAndChangedValues) {
    UseFixture("folio_base.dat");
    std::vector<Step> s = {Key('E'), Key(kDown), Key(kEnter), Key(kUp, "STOCK EDIT"), Key(kDown), Key(kDown)};
    // The price field: 8 characters complete it and move to the commission.
    for (Step& t : Type("0750.500")) s.push_back(t);
    s.push_back(Key(kDown));   // to the dividends
    s.push_back(Key(kDown));   // stays there
    s.push_back(Key('5'));
    s.push_back(Key(kEnter));
    s.push_back(Key(kEnter, "Accept"));
    s.push_back(Key('Q'));
    RunFolio(s);
    EXPECT_EQ(Folio(), DataFile("folio_after_edit.dat"));
}

TEST_F(FolioRun, EscAndCancelLeaveTheFileAlone) {
    UseFixture("folio_base.dat");
    const std::string before = Folio();
    std::vector<Step> s = {
        Key(kEsc, kCommandPrompt),                       // Esc at the command bar does nothing
        Key('E'), Key(kEnter), Key(kEsc, "STOCK EDIT"),  // Esc in the edit form rebuilds
        Key('A', kCommandPrompt), Key(kEnter), Key(kEnter, "STOCK DATA"), Key(kEnter), Key(kEnter), Key(kEnter),
        Key(kRight, "Accept"), Key(kEnter),              // Cancel at the confirmation
        // Del after a cancelled purchase picks among the holdings.
        Key('D', kCommandPrompt), Key(kEsc, "DELTA", "LISTED STOCKS"),
        Key('+', kCommandPrompt), Key(kEnter), Key(kEsc, "DIVIDEND ENTRY"),
        Key('+'), Key(kEnter), Key('1'), Key(kEnter), Key('C', "Replace"),
        Key('Q', kCommandPrompt)};
    RunFolio(s);
    EXPECT_EQ(Folio(), before);
}

TEST_F(FolioRun, EscInThePickModeRereadsTheFile) {
    UseFixture("folio_base.dat");
    auto change = [] { testutil::WriteFile("folio.dat", "1\r\n\"ZULU\",\"01/05/91\",1,0,1,1,0\r\n"); };
    RunFolio({Key('D'), steps::Do(change, kEsc, kPickPrompt), Key('Q', "ZULU")});
}

TEST_F(FolioRun, DividendAddToAndReplace) {
    struct Case {
        const char* name;
        std::vector<Step> choice;
        const char* expected;
    };
    const Case cases[] = {
        // A small a does nothing here; the capital adds once.
        {"A key", {Key('a', "Add To"), Key('A')}, "folio_after_div_add.dat"},
        {"Add To button", {Key(kEnter, "Add To")}, "folio_after_div_add.dat"},
        {"R key", {Key('R', "Replace")}, "folio_after_div_replace.dat"},
        {"Replace button", {Key(kRight), Key(kEnter)}, "folio_after_div_replace.dat"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UseFixture("folio_base.dat");
        std::vector<Step> s = {Key('+'), Key(kDown), Key(kEnter, kPickPrompt)};
        for (Step& t : Type("12.75")) s.push_back(t);
        s.push_back(Key(kEnter, "DIVIDEND RECEIVED:$"));
        for (const Step& t : c.choice) s.push_back(t);
        s.push_back(Key('Q', kCommandPrompt));
        RunFolio(s);
        EXPECT_EQ(Folio(), DataFile(c.expected));
    }
}

TEST_F(FolioRun, CalcMatchesNamesWithoutTheirBlanks) {
    UseFixture("folio_calc_before.dat");
    block_.StockNames[4] = " ACME";   // listed after ACME: its price wins
    block_.LastPrices[4] = M(14.75);
    RunFolio({Key('c'), Key('Q')});
    EXPECT_EQ(Folio(), DataFile("folio_calc_after.dat"));
}

TEST_F(FolioRun, CalcMatchesAStockWhoseNameTheFileHadToChange) {
    block_.StockNames[2] = "B\"LT";
    block_.LastPrices[2] = M(20);
    testutil::WriteFile("folio.dat", "1\r\n\"B'LT\",\"01/05/91\",10,0,100,1,0\r\n");
    RunFolio({Key('c'), Key('Q')});
    EXPECT_EQ(Folio(), "1\r\n\"B'LT\",\"01/05/91\",10,0,100,20,0\r\n");
}

TEST_F(FolioRun, AHundredHoldingsRefuseAPurchase) {
    auto file = [](int n) {
        std::string t = std::to_string(n) + "\r\n";
        for (int i = 0; i < n; ++i) t += "\"ACME\",\"01/05/91\",1,0,1,1,0\r\n";
        return t;
    };
    testutil::WriteFile("folio.dat", file(100));
    // Neither the letters nor the button (Left from Calc to Add, then Enter).
    RunFolio({Key('A'), Key('a'), Key(kLeft), Key(kEnter), Key('Q', kCommandPrompt, "LISTED STOCKS")});
    EXPECT_EQ(Folio(), file(100));

    testutil::WriteFile("folio.dat", file(99));
    RunFolio({Key('A'), Key(kEsc, "LISTED STOCKS"), Key('Q')});
}

TEST_F(FolioRun, CommandsNeedingAHoldingIgnoreTheirLettersWithoutOne) {
    // C, D, + and E do nothing on an empty portfolio; Q still leaves.
    RunFolio({Key('C'), Key('D'), Key('+'), Key('E'), Key('Q', kCommandPrompt, kPickPrompt)});
    EXPECT_FALSE(testutil::FileExists("folio.dat"));
}

TEST_F(FolioRun, WithTheCommandBarOffAnyChoiceGoesBackToTheMenu) {
    struct Case {
        const char* name;
        std::vector<Step> steps;
    };
    const Case cases[] = {
        {"the C key", {Key(kRight), Key(kLeft), Key('C')}},
        {"Enter on Calc", {Key(kEnter)}},
        {"a click on Calc", {Click(12, 21)}},
        {"Esc", {Key(kEsc)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UseFixture("folio_base.dat");
        block_.CommandBarEnabled = 0;
        RunFolio(c.steps);   // every step taken: the arrows did not leave
        EXPECT_EQ(Folio(), DataFile("folio_base.dat")) << "Calc ran";
        EXPECT_EQ(block_.CommandBarEnabledCopy, 0);
    }
}

// An Enter typed ahead after a deletion reaches the table in the command
// mode: it brings up the command bar and deletes nothing more.
TEST_F(FolioRun, EnterTypedAheadAfterDeleteDeletesNothing) {
    UseFixture("folio_base.dat");
    steps::Runner r;
    r.Add({Key('D'), Key(kDown, kPickPrompt)});
    // Two Enters at once: the second arrives while the table is rebuilt.
    Step both = Key(kEnter);
    both.action = [&r] { r.Backend().QueueKey(kEnter); };
    r.Add(both);
    r.Add(Key('Q', kCommandPrompt));
    const Handoff h = folio::Run(block_);
    EXPECT_EQ(h.program, "vxmain");
    r.ExpectAllDone();
    EXPECT_EQ(Folio(), DataFile("folio_after_del2.dat"));
}

TEST_F(FolioRun, DamagedFileGoesBackToTheMenuUntouched) {
    const std::string damaged = "3\r\n\"ACME\",\"01/05/91\",100,25,600,12.5,0\r\n";
    testutil::WriteFile("folio.dat", damaged);
    RunFolio({Key(kEnter, "THE FILE ENDS BEFORE HOLDING 2 IS COMPLETE")});
    EXPECT_EQ(Folio(), damaged);
}

// A folio.dat that is a directory or a FIFO is refused at once (a FIFO would
// block the open until a writer came) and FOLIO goes back to the menu.
TEST_F(FolioRun, AFolioDatThatIsNoRegularFileIsRefusedWithoutWaiting) {
    for (bool fifo : {false, true}) {
        SCOPED_TRACE(fifo ? "FIFO" : "directory");
        ASSERT_EQ(fifo ? mkfifo("folio.dat", 0600) : mkdir("folio.dat", 0755), 0);
        Portfolio pf;
        const folio::LoadResult r = folio::LoadPortfolio("folio.dat", pf);
        EXPECT_EQ(r.error, LoadError::Unreadable);
        EXPECT_EQ(folio::LoadErrorText(r), "IT IS NOT A REGULAR FILE");
        RunFolio({Key(kEnter, "IT IS NOT A REGULAR FILE")});
        ASSERT_EQ(fifo ? unlink("folio.dat") : rmdir("folio.dat"), 0);
    }
}

TEST_F(FolioRun, AFailedSaveKeepsTheOldFileAndSaysSo) {
    const atomicfile::Step failing[] = {atomicfile::Step::Create, atomicfile::Step::Write,
                                        atomicfile::Step::SyncFile, atomicfile::Step::Close,
                                        atomicfile::Step::Rename};
    for (atomicfile::Step at : failing) {
        SCOPED_TRACE(atomicfile::StepName(at));
        UseFixture("folio_base.dat");
        atomicfile::SetStepHook([at](atomicfile::Step st) { return st == at ? ENOSPC : 0; });
        RunFolio({Key('D'), Key(kEnter), Key(kEnter, "THE CHANGE WAS NOT SAVED"), Key('Q', "ACME")});
        EXPECT_EQ(Folio(), DataFile("folio_base.dat"));
        EXPECT_FALSE(testutil::FileExists("folio.dat.tmp"));
    }
}

// A folio.dat the user may not write is not replaced behind its back, and
// one that is a link is written through to its file, the link kept.
TEST_F(FolioRun, AReadOnlyFolioDatIsRefusedAndALinkedOneWrittenThrough) {
    UseFixture("folio_base.dat");
    ASSERT_EQ(chmod("folio.dat", 0444), 0);
    RunFolio({Key('D'), Key(kEnter), Key(kEnter, "FOLIO.DAT IS READ-ONLY"), Key('Q', "ACME")});
    EXPECT_EQ(Folio(), DataFile("folio_base.dat"));
    EXPECT_FALSE(testutil::FileExists("folio.dat.tmp"));

    ASSERT_EQ(mkdir("kept", 0755), 0);
    ASSERT_EQ(rename("folio.dat", "kept/folio.dat"), 0);
    ASSERT_EQ(chmod("kept/folio.dat", 0640), 0);
    ASSERT_EQ(symlink("kept/folio.dat", "folio.dat"), 0);
    RunFolio({Key('D'), Key(kDown), Key(kEnter), Key('Q')});
    struct stat st {};
    ASSERT_EQ(lstat("folio.dat", &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode)) << "the link was replaced by a file";
    EXPECT_EQ(testutil::ReadFile("kept/folio.dat"), DataFile("folio_after_del2.dat"));
    ASSERT_EQ(stat("kept/folio.dat", &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
}

// A kill at each step of a deletion's write, in a child process: folio.dat is
// the old file or the new one, and FOLIO reads it afterwards.
TEST_F(FolioRun, AKillDuringADeletionLeavesTheOldOrTheNewFile) {
    const atomicfile::Step steps[] = {atomicfile::Step::Create, atomicfile::Step::Write, atomicfile::Step::Chmod,
                                      atomicfile::Step::SyncFile, atomicfile::Step::Close,
                                      atomicfile::Step::Rename, atomicfile::Step::SyncDir};
    for (atomicfile::Step at : steps) {
        SCOPED_TRACE(atomicfile::StepName(at));
        UseFixture("folio_base.dat");
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            atomicfile::SetStepHook([at](atomicfile::Step st) {
                if (st == at) raise(SIGKILL);
                return 0;
            });
            steps::Runner r;
            r.Add({Key('D'), Key(kDown), Key(kEnter), Key('Q')});
            folio::Run(block_);
            _exit(0);
        }
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFSIGNALED(status)) << "the child was not stopped";
        const std::string want = DataFile(at == atomicfile::Step::SyncDir ? "folio_after_del2.dat" : "folio_base.dat");
        EXPECT_EQ(Folio(), want);
        RunFolio({Key('Q', "DELTA")});
    }
}

TEST_F(FolioRun, NoListedStocksToBuy) {
    block_.StockCount = 0;
    RunFolio({Key('A'), Key(kEnter, "NO STOCKS"), Key('Q', kCommandPrompt, "NO STOCKS")});
    EXPECT_FALSE(testutil::FileExists("folio.dat"));
}

}  // namespace
