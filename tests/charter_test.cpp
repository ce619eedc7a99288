// CHARTER: the chart model (columns, zoom, round scale steps, the view), the
// chart screen (golden screens per entry mode, gaps, status row, keys and
// mouse), the SVG picture, `stockdb chart`, and the program's run through
// the picker with the stock files only read.
#include <sys/stat.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <regex>
#include <string>
#include <vector>

#include "charter/charter.h"
#include "charter/screen.h"
#include "common/archive.h"
#include "common/chart.h"
#include "common/chartsvg.h"
#include "common/stockdb.h"
#include "platform/cp437.h"
#include "tests/kit_fixture.h"
#include "tests/testutil.h"

namespace {

using chart::Column;
using chart::History;
using stockdb::DayRecord;

// Every field the tests read is set, and signal defaults to 3; the status-row cases show "No
// signal" for such days and arrows only for 1 and 2.
DayRecord Day(const char* date, float high, float low, float close, float volume, float lg, float sh,
              std::int16_t signal = 3) {
    DayRecord d;
    d.date = date;
    d.high = high;
    d.low = low;
    d.close = close;
    d.volume = volume;
    d.longAverage = lg;
    d.shortAverage = sh;
    d.signal = signal;
    return d;
}

// Only the date and signal are set. The model treats a blank date and a dashed date alike as a
// gap: both count for nothing in a column and draw nothing.
DayRecord Gap(const char* date) {
    DayRecord d;
    d.date = date;
    d.signal = 3;
    return d;
}

// Eight days between 10 and 17 with a day inserted and not filled in, a
// signal 1 and a signal 2.
History Fixture(int mode) {
    // Indexes 0 to 7 oldest first; index 2 is the gap, index 1 carries signal 1, index 6 signal 2,
    // and index 4 has the extremes (high 17, volume 4000) the screen and picture tests aim at.
    History h;
    h.name = "ACME";
    h.header.name = "ACME      ";
    h.header.longPeriod = 20;
    h.header.shortPeriod = 5;
    // The entry mode decides which prices the model keeps: close-only columns lose high, low and
    // volume, volume-and-close columns lose high and low.
    h.header.entryMode = static_cast<std::int16_t>(mode);
    h.days = {
        Day("01/02/26", 12, 10, 11, 1000, 11, 11),
        Day("01/03/26", 13, 11, 12.5f, 2000, 11.2f, 11.6f, 1),
        Gap("--/--/--"),
        Day("01/05/26", 14, 12, 13, 1500, 11.5f, 12.2f),
        Day("01/06/26", 17, 13, 16, 4000, 12, 13.5f),
        Day("01/07/26", 16, 14, 14.5f, 3000, 12.3f, 13.8f),
        Day("01/08/26", 15, 12.5f, 13, 2500, 12.4f, 13.5f, 2),
        Day("01/09/26", 14, 12, 12.5f, 1200, 12.4f, 13.2f),
    };
    // A close-only stock stores no volume, so the fixture clears it too; the StockdbChart test
    // compares a full-price picture against this builder byte for byte.
    if (mode == stockdb::kCloseOnly) {
        for (DayRecord& d : h.days) d.volume = 0;
    }
    return h;
}

// A long history: n days with a slow wave, dated by their number.
History LongHistory(int n) {
    History h;
    h.name = "LONG";
    h.header.longPeriod = 30;
    h.header.shortPeriod = 8;
    h.header.entryMode = stockdb::kFullPrice;
    // The dates only need to read well on screen, not to be a calendar: month cycles every 12 days
    // and day every 28, so a date repeats after 84 days within each block of 336.
    for (int i = 0; i < n; ++i) {
        char date[16];
        std::snprintf(date, sizeof date, "%02d/%02d/%02d", 1 + i % 12, 1 + i % 28, i / 336 % 100);
        // The wave has a period of about 251 days and stays between 40 and 60, so every zoom level
        // has real ups and downs; high and low sit 1 above and below, averages equal the close.
        const float c = 50 + 10 * std::sin(static_cast<float>(i) / 40);
        h.days.push_back(Day(date, c + 1, c - 1, c, 1000.0f + static_cast<float>(i), c, c));
    }
    return h;
}

// ---- the model ----------------------------------------------------------------

TEST(ChartModel, RoundStepsAreOneTwoTwoAndAHalfOrFiveTimesAPowerOfTen) {
    // Each case names the smallest step wanted and the one expected: a mantissa of 1, 2, 2.5 or 5
    // times a power of ten, the least not below atLeast (2.6 gives 5, 740 gives 1000, 0.013 gives
    // 0.02).
    const struct {
        double atLeast, step;
    } cases[] = {
        {1, 1}, {1.01, 2}, {2, 2}, {2.01, 2.5}, {2.5, 2.5}, {2.6, 5}, {5.01, 10},
        {0.013, 0.02}, {0.24, 0.25}, {740, 1000}, {0.1, 0.1}, {1000, 1000},
    };
    // EXPECT_DOUBLE_EQ allows a few units in the last place, so a step such as 0.02 may come from
    // a power-of-ten computation rather than a literal.
    for (const auto& c : cases) EXPECT_DOUBLE_EQ(chart::NiceStep(c.atLeast), c.step) << c.atLeast;
}

TEST(ChartModel, ScaleCoversTheRangeWithRoundLabelsTwoRowsApart) {
    const struct {
        const char* what;
        double min, max;
        int rows;
        double lo, step;
    } cases[] = {
        {"a spread of 17", 35, 52, 15, 35, 2.5},
        {"a flat history at 10", 10, 10, 15, 9.4, 0.2},
        {"all zeros", 0, 0, 15, 0, 0.2},
        {"one spike from 10 to 100", 10, 100, 15, 0, 20},
        {"cents", 0.12, 0.19, 18, 0.12, 0.01},
    };
    // The spread case shows the arithmetic: 15 rows allow at most 14 rows of steps, two rows each,
    // so 7 steps; 17 / 7 is 2.43, rounded up to 2.5, and 7 steps of 2.5 from 35 reach 52.5.
    for (const auto& c : cases) {
        // A flat range still gets a real scale: 10 to 10 comes out as 9.4 upward in steps of 0.2,
        // so the line sits inside the plot rather than on its edge.
        const chart::Scale s = chart::MakeScale(c.min, c.max, c.rows);
        EXPECT_NEAR(s.lo, c.lo, 1e-9) << c.what;
        EXPECT_DOUBLE_EQ(s.step, c.step) << c.what;
        EXPECT_GE(s.rowsPerStep, 2) << c.what;
        // The labelled part of the plot must fit in the rows given, leaving at least the one row
        // this bound keeps back.
        EXPECT_LE(s.steps * s.rowsPerStep, c.rows - 1) << c.what;
        // Both ends of the range are on the plot.
        EXPECT_GE(s.HalfRow(c.min), 0) << c.what;
        // HalfRow counts half rows from the bottom, two per row, so a price is valid from 0 up to
        // 2 * rows - 1.
        EXPECT_LE(s.HalfRow(c.max), 2 * c.rows - 1) << c.what;
        EXPECT_GE(s.Top() + 1e-9, c.max) << c.what;
    }
    // A label shows only as many decimals as its step needs: 37.5 for steps of 2.5, 0.15 for steps
    // of 0.01.
    EXPECT_EQ(chart::ScaleLabel(chart::MakeScale(35, 52, 15), 37.5), "37.5");
    EXPECT_EQ(chart::ScaleLabel(chart::MakeScale(0.12, 0.19, 18), 0.15), "0.15");
}

TEST(ChartModel, ColumnsGroupDaysFromTheNewestAndSkipGaps) {
    const History h = Fixture(stockdb::kFullPrice);
    // At zoom 1 each day is its own column, the gap included, so the screen can still mark where a
    // day is missing.
    std::vector<Column> one = chart::MakeColumns(h.days, stockdb::kFullPrice, 1);
    ASSERT_EQ(one.size(), 8u);
    EXPECT_TRUE(one[2].gap);
    EXPECT_FALSE(one[1].gap);
    EXPECT_EQ(one[1].signal, 1);

    // Two a column: (6,7) (4,5) (2,3) (0,1); the gap day counts for nothing.
    std::vector<Column> two = chart::MakeColumns(h.days, stockdb::kFullPrice, 2);
    // Grouping starts at the newest day, so with 8 days at two a column the pairs line up exactly:
    // column 3 holds days 6 and 7.
    ASSERT_EQ(two.size(), 4u);
    EXPECT_EQ(two[3].firstDay, 6);
    EXPECT_EQ(two[3].lastDay, 7);
    EXPECT_FLOAT_EQ(two[3].high, 15);
    EXPECT_FLOAT_EQ(two[3].low, 12);
    EXPECT_FLOAT_EQ(two[3].close, 12.5f);   // the newest day's
    EXPECT_FLOAT_EQ(two[3].volume, 3700);   // the sum
    EXPECT_EQ(two[3].signal, 2);
    EXPECT_FALSE(two[1].gap);
    // Column 1 holds days 2 and 3; day 2 is the gap, so its high and low come from day 3 alone and
    // the column is not a gap.
    EXPECT_FLOAT_EQ(two[1].high, 14);       // day 3 only
    EXPECT_FLOAT_EQ(two[1].low, 12);

    // Five a column: the short column is the oldest.
    std::vector<Column> five = chart::MakeColumns(h.days, stockdb::kFullPrice, 5);
    // With five a column, days 3 to 7 fill the newest column and days 0 to 2 the short oldest one;
    // the newest column's high is the 17 of day 4.
    ASSERT_EQ(five.size(), 2u);
    EXPECT_EQ(five[0].firstDay, 0);
    EXPECT_EQ(five[0].lastDay, 2);
    EXPECT_EQ(five[1].firstDay, 3);
    EXPECT_FLOAT_EQ(five[1].high, 17);

    // A column of gap days only is a gap.
    std::vector<DayRecord> gaps = {Gap("        "), Gap("--/--/--"), Day("01/02/26", 2, 1, 1.5f, 0, 0, 0)};
    // Three days in twos from the newest: column 1 holds the dashed gap and the dated day, column
    // 0 only the blank day, and that lone gap makes a gap column.
    std::vector<Column> g = chart::MakeColumns(gaps, stockdb::kFullPrice, 2);
    ASSERT_EQ(g.size(), 2u);
    EXPECT_TRUE(g[0].gap);

    // Without their own high and low the close is both, and close-only
    // stocks have no volume.
    std::vector<Column> co = chart::MakeColumns(h.days, stockdb::kCloseOnly, 1);
    // The same full-price days read as close-only: the close 16 stands in for high and low, and
    // the volume is dropped even though the records hold 4000.
    EXPECT_FLOAT_EQ(co[4].high, 16);
    EXPECT_FLOAT_EQ(co[4].low, 16);
    EXPECT_FLOAT_EQ(co[4].volume, 0);
    std::vector<Column> vc = chart::MakeColumns(h.days, stockdb::kVolumeAndClose, 1);
    EXPECT_FLOAT_EQ(vc[4].high, 16);
    EXPECT_FLOAT_EQ(vc[4].volume, 4000);
}

TEST(ChartModel, LeadingFillerIsDroppedButGapsInsideStay) {
    std::vector<DayRecord> days = {Gap("        "), Gap("        "), Day("01/02/26", 2, 1, 1.5f, 0, 0, 0),
                                   Gap("        "), Gap("--/--/--"), Day("01/05/26", 2, 1, 1.5f, 0, 0, 0)};
    // Only the gaps before the first dated day go; of the six, the first two are dropped, the last
    // four kept, among them both gaps between the dated days.
    chart::DropLeadingFiller(days);
    ASSERT_EQ(days.size(), 4u);
    EXPECT_EQ(days[0].date, "01/02/26");
    EXPECT_TRUE(chart::IsGap(days[1]));
    EXPECT_TRUE(chart::IsGap(days[2]));
}

// ---- the view over a long history ------------------------------------------------

struct ViewCase {
    // One scripted case: the keys to send from a fresh open, and the first visible column, cursor
    // column and zoom expected afterwards.
    const char* what;
    std::vector<int> keys;
    int first, cursor, zoom;
};

// The opening numbers follow from a plot 72 columns wide: 1000 - 72 = 928 is the first column
// shown and 999 the cursor; at zoom 2 it is 500 - 72 = 428 and 499.
TEST(ChartView, KeysScrollAndZoomThroughALongHistory) {
    using namespace kit;
    // 1000 days: 1000 columns at zoom 1, 500 at 2, 200 at 5; 72 on the screen.
    const ViewCase cases[] = {
        {"opens on the newest", {}, 928, 999, 1},
        {"Left moves inside the view", {kKeyLeft, kKeyLeft}, 928, 997, 1},
        {"Right stops at the newest", {kKeyRight}, 928, 999, 1},
        {"leaving the view moves it half a width", std::vector<int>(73, kKeyLeft), 892, 926, 1},
        {"PgUp a page back, cursor keeps its place", {kKeyPgUp}, 856, 927, 1},
        {"PgUp stops at the oldest", std::vector<int>(20, kKeyPgUp), 0, 71, 1},
        {"PgDn after Home", {kKeyHome, kKeyPgDn}, 72, 72, 1},
        {"Home", {kKeyHome}, 0, 0, 1},
        {"End after Home", {kKeyHome, kKeyEnd}, 928, 999, 1},
        {"- two days a column", {'-'}, 428, 499, 2},
        {"- - five days a column", {'-', '-'}, 128, 199, 5},
        {"- - - stays at five", {'-', '-', '-'}, 128, 199, 5},
        {"+ after - back to one", {'-', '+'}, 928, 999, 1},
        {"zoom keeps the cursor day", {kKeyHome, kKeyRight, kKeyRight, kKeyRight, kKeyRight, '-'}, 0, 2, 2},
    };
    // Each case opens a fresh state, so keys from one case never carry into the next.
    for (const ViewCase& c : cases) {
        charter::ChartState s;
        charter::OpenChart(s, LongHistory(1000));
        for (int k : c.keys) charter::ChartKey(s, k);
        EXPECT_EQ(s.view.first, c.first) << c.what;
        EXPECT_EQ(s.view.cursor, c.cursor) << c.what;
        EXPECT_EQ(s.view.Zoom(), c.zoom) << c.what;
    }
    // The cursor day survives a zoom out and back in.
    charter::ChartState s;
    charter::OpenChart(s, LongHistory(1000));
    // 300 Lefts leave the cursor well inside the history, away from either end, so the zoom has to
    // find the day's column rather than clamp to an edge.
    for (int i = 0; i < 300; ++i) charter::ChartKey(s, kKeyLeft);
    const int day = s.cols[static_cast<std::size_t>(s.view.cursor)].lastDay;
    charter::ChartKey(s, '-');
    charter::ChartKey(s, '-');
    const Column& wide = s.cols[static_cast<std::size_t>(s.view.cursor)];
    EXPECT_LE(wide.firstDay, day);
    EXPECT_GE(wide.lastDay, day);
    // After the zoom the cursor column must also be on screen, between the first visible column
    // and the end of the view.
    EXPECT_GE(s.view.cursor, chart::FirstVisible(s.view));
    EXPECT_LT(s.view.cursor, chart::EndVisible(s.view, static_cast<int>(s.cols.size())));
}

TEST(ChartView, AShortHistoryStandsAtTheRightEdge) {
    charter::ChartState s;
    charter::OpenChart(s, Fixture(stockdb::kFullPrice));
    // Eight columns in a 72-wide plot give a negative first column, -64, which puts the newest
    // column at the plot's right edge; the paging keys must leave it there.
    EXPECT_EQ(s.view.first, 8 - charter::kPlotWidth);
    EXPECT_EQ(s.view.cursor, 7);
    for (int k : {kit::kKeyPgUp, kit::kKeyHome, kit::kKeyPgDn}) {
        charter::ChartKey(s, k);
        EXPECT_EQ(s.view.first, 8 - charter::kPlotWidth) << k;
    }
}

// ---- the screen -----------------------------------------------------------------

class ChartScreen : public kittest::KitTest {
protected:
    void SetUp() override {
        KitTest::SetUp();
        for (int i = 0; i < 16; ++i) {
            // Foreground colour i maps to i and background i to 16 * i, so an attribute byte reads
            // as paper in the high nibble and ink in the low one, as 0xE7 below.
            b.ForegroundMap[static_cast<std::size_t>(i)] = static_cast<std::int16_t>(i);
            b.BackgroundMap[static_cast<std::size_t>(i)] = static_cast<std::int16_t>(16 * i);
        }
        // Bright paper is turned on; the golden screens and 0xE7 cells need colours above 7 as
        // backgrounds.
        kit::BrightBackground(1);
    }
    // The screen as UTF-8 rows and hex attribute rows, as vxdrive prints it.
    static std::string Dump() {
        std::string out;
        // The kit's rows and columns are 1-based, and each cell is turned from CP437 into UTF-8 so
        // the golden files read as text.
        for (int r = 1; r <= kit::kRows; ++r) {
            for (int c = 1; c <= kit::kCols; ++c) out += kit::Cp437ToUtf8(static_cast<std::uint8_t>(Ch(c, r)));
            out += '\n';
        }
        out += "--- attrs\n";
        for (int r = 1; r <= kit::kRows; ++r) {
            // Two hex digits and the terminating zero fit in four bytes, one attribute per cell.
            char hex[4];
            for (int c = 1; c <= kit::kCols; ++c) {
                std::snprintf(hex, sizeof hex, "%02X", AttrAt(c, r));
                out += hex;
            }
            out += '\n';
        }
        return out;
    }
    // Compares with tests/data/NAME; VX_UPDATE_GOLDEN=1 writes the file instead.
    static void ExpectGolden(const std::string& name) {
        const std::string path = std::string(VX_SOURCE_DIR) + "/tests/data/" + name;
        const std::string now = Dump();
        // With the variable set the file is overwritten and nothing is compared, so a run that
        // sets it always passes.
        if (std::getenv("VX_UPDATE_GOLDEN")) {
            testutil::WriteFile(path, now);
            return;
        }
        // A missing golden file fails at once and prints the current screen, which can be checked
        // and saved as the new file.
        ASSERT_TRUE(testutil::FileExists(path)) << path << "\n" << now;
        EXPECT_EQ(now, testutil::ReadFile(path)) << name;
    }
    // The screen column of a chart column in view.
    static int ScreenCol(const charter::ChartState& s, int column) {
        // Chart column numbers count from the oldest column, so the view's first column sits at
        // kPlotLeft; with first at -64, column 7 lands on the plot's last column.
        return charter::kPlotLeft + column - s.view.first;
    }
    HandoverBlock b;
};

TEST_F(ChartScreen, GoldenScreenInEachEntryMode) {
    const struct {
        int mode;
        const char* file;
    } cases[] = {
        {stockdb::kFullPrice, "charter_full_price.screen"},
        {stockdb::kVolumeAndClose, "charter_volume_and_close.screen"},
        {stockdb::kCloseOnly, "charter_close_only.screen"},
    };
    for (const auto& c : cases) {
        // The screen and state are reset for each mode, and bright paper is set again after the
        // reset so each golden file is drawn from the same start.
        kit::KitReset();
        kit::BrightBackground(1);
        charter::ChartState s;
        charter::OpenChart(s, Fixture(c.mode));
        charter::ChartKey(s, kit::kKeyLeft);   // the cursor on 01/08/26, a signal 2 day
        charter::DrawChart(b, s);
        ExpectGolden(c.file);
    }
}

TEST_F(ChartScreen, BarsCloseAndScaleStandWhereThePricesSay) {
    charter::ChartState s;
    charter::OpenChart(s, Fixture(stockdb::kFullPrice));
    charter::DrawChart(b, s);
    const charter::Layout l = charter::LayoutFor(stockdb::kFullPrice);
    // Scale 10 to 17 in steps of 1, two rows a step: 10 on the bottom row.
    const int bottom = l.priceTop + l.priceRows - 1;
    // The bottom row carries the label 10 padded to seven places and a CP437 tick; with two rows a
    // step, 11 is two rows up and 17 fourteen.
    EXPECT_EQ(Text(1, bottom, 8), "     10\xB4");
    EXPECT_EQ(Text(1, bottom - 2, 8), "     11\xB4");
    EXPECT_EQ(Text(1, bottom - 14, 8), "     17\xB4");
    // Day 4 (high 17, low 13, close 16): the bar's top half row is 17's, the
    // close is yellow in the lower half of 16's row under the grey bar,
    // nothing above 17.
    const int x = ScreenCol(s, 4);
    EXPECT_EQ(Ch(x, bottom - 15), ' ');
    EXPECT_EQ(Ch(x, bottom - 14), 0xDC);          // 17 is the lower half of its row
    EXPECT_EQ(AttrAt(x, bottom - 14) & 15, 7);
    EXPECT_EQ(Ch(x, bottom - 12), 0xDF);          // 16: bar (grey) over the close (yellow)
    // One cell, two marks: the upper half block is drawn in grey ink for the bar, and the yellow
    // paper (14) fills the lower half where the close lies.
    EXPECT_EQ(AttrAt(x, bottom - 12), 0xE7);
    // Between 13 and 17 both halves of a row are bar, so the cell is a full block; 13 is the lower
    // half of row bottom - 6, and nothing of the bar is drawn below it.
    EXPECT_EQ(Ch(x, bottom - 6), 0xDB);           // 13 inside the bar
    EXPECT_EQ(Ch(x, bottom - 5), ' ');            // below 13
    // Signals: 1 up on day 1, 2 down on day 6.
    EXPECT_EQ(Ch(ScreenCol(s, 1), l.signalRow), 0x18);
    EXPECT_EQ(Ch(ScreenCol(s, 6), l.signalRow), 0x19);
    // Volume: the largest (day 4) fills the three rows.
    EXPECT_EQ(Ch(x, l.volumeTop), 0xDB);
    // The volume scale is labelled with the largest volume on show, the 4000 of day 4.
    EXPECT_EQ(Text(1, l.volumeTop, 7), "   4000");
}

TEST_F(ChartScreen, MonochromeCellsHoldOneMarkOnly) {
    // Day 4's close (16) shares its cell with the bar: in colour the bar's
    // half over the close's, on a monochrome display the close alone.
    charter::ChartState s;
    charter::OpenChart(s, Fixture(stockdb::kFullPrice));
    const charter::Layout l = charter::LayoutFor(stockdb::kFullPrice);
    // Row bottom - 12 is the row of the price 16, where day 4's bar and close meet.
    const int x = ScreenCol(s, 4), row = l.priceTop + l.priceRows - 1 - 12;
    charter::DrawChart(b, s);
    EXPECT_EQ(Ch(x, row), 0xDF);
    EXPECT_EQ(AttrAt(x, row), 0xE7);
    s.mono = true;
    charter::DrawChart(b, s);
    EXPECT_EQ(Ch(x, row), 0xDC);
    // In mono the cell shows only the close: a lower half block in yellow ink on black paper, and
    // the bar's half is given up.
    EXPECT_EQ(AttrAt(x, row), 0x0E);
    // Every cell of the plot is on black paper.
    for (int r = l.priceTop; r < l.priceTop + l.priceRows; ++r)
        for (int c = charter::kPlotLeft; c <= kit::kCols; ++c) EXPECT_EQ(AttrAt(c, r) >> 4, 0) << c << "," << r;
}

TEST_F(ChartScreen, GapDaysDrawNothingAndSayNoPrices) {
    charter::ChartState s;
    charter::OpenChart(s, Fixture(stockdb::kFullPrice));
    // The cursor opens on column 7, so five Lefts land on column 2, the gap day.
    for (int i = 0; i < 5; ++i) charter::ChartKey(s, kit::kKeyLeft);   // day 2, the gap
    charter::DrawChart(b, s);
    const charter::Layout l = charter::LayoutFor(stockdb::kFullPrice);
    const int x = ScreenCol(s, 2);
    // Every row from the top of the prices down to the axis stays blank in the gap's column: no
    // bar, close or signal.
    for (int r = l.priceTop; r < l.axisRow; ++r) EXPECT_EQ(Ch(x, r), ' ') << "row " << r;
    // The cursor's day is still marked: blue paper in the signal row, a
    // triangle on the axis.
    EXPECT_EQ(AttrAt(x, l.signalRow) >> 4, 1);
    // Only the cursor's column gets blue paper in the signal row; its neighbour keeps black.
    EXPECT_EQ(AttrAt(x + 1, l.signalRow) >> 4, 0);
    EXPECT_EQ(Ch(x, l.axisRow), 0x1E);
    // The status row says the gap has no prices rather than showing zeros.
    EXPECT_EQ(Text(1, l.statusRow, 21), " --/--/--  no prices ");
}

TEST_F(ChartScreen, StatusRowShowsTheCursorDayAsItsModeKeepsIt) {
    const struct {
        int mode;
        int lefts;
        int zoomOuts;
        const char* text;
    } cases[] = {
        {stockdb::kFullPrice, 1, 0, " 01/08/26  H 15.00  L 12.50  C 13.00  V 2500  Lg 12.40  Sh 13.50  Signal 2 \x19"},
        {stockdb::kFullPrice, 6, 0, " 01/03/26  H 13.00  L 11.00  C 12.50  V 2000  Lg 11.20  Sh 11.60  Signal 1 \x18"},
        {stockdb::kVolumeAndClose, 0, 0, " 01/09/26  C 12.50  V 1200  Lg 12.40  Sh 13.20  No signal"},
        {stockdb::kCloseOnly, 3, 0, " 01/06/26  C 16.00  Lg 12.00  Sh 13.50  No signal"},
        {stockdb::kFullPrice, 0, 1, " 01/08/26-01/09/26 H 15.00 L 12.00 C 12.50 V 3700 Lg 12.40 Sh 13.20 Signal 2 \x19"},
    };
    for (const auto& c : cases) {
        charter::ChartState s;
        charter::OpenChart(s, Fixture(c.mode));
        // Zooming first and moving after means the Lefts count in columns of the new width; with
        // no Lefts at zoom 2 the cursor column is the pair of days 6 and 7.
        for (int i = 0; i < c.zoomOuts; ++i) charter::ChartKey(s, '-');
        for (int i = 0; i < c.lefts; ++i) charter::ChartKey(s, kit::kKeyLeft);
        charter::DrawChart(b, s);
        const std::string want = c.text;
        // StatusText and the drawn row must agree, so the text is checked both as a string and on
        // the screen.
        EXPECT_EQ(charter::StatusText(s), want);
        EXPECT_EQ(Text(1, charter::LayoutFor(c.mode).statusRow, static_cast<int>(want.size())), want);
    }
}

TEST_F(ChartScreen, FlatZeroAndSingleDayHistoriesStayOnTheScale) {
    const struct {
        const char* what;
        std::vector<DayRecord> days;
        const char* bottomLabel;
    } cases[] = {
        {"flat", {Day("01/02/26", 10, 10, 10, 5, 10, 10), Day("01/03/26", 10, 10, 10, 5, 10, 10)}, "    9.4"},
        {"zeros", {Day("01/02/26", 0, 0, 0, 0, 0, 0), Day("01/03/26", 0, 0, 0, 0, 0, 0)}, "    0.0"},
        {"one day", {Day("01/02/26", 10.5f, 9.5f, 10, 5, 10, 10)}, "    9.4"},
    };
    for (const auto& c : cases) {
        kit::KitReset();
        kit::BrightBackground(1);
        History h = Fixture(stockdb::kFullPrice);
        // The header from the fixture is kept and only the days change, so the layout stays the
        // full-price one.
        h.days = c.days;
        charter::ChartState s;
        charter::OpenChart(s, h);
        charter::DrawChart(b, s);
        const charter::Layout l = charter::LayoutFor(stockdb::kFullPrice);
        EXPECT_EQ(Text(1, l.priceTop + l.priceRows - 1, 7), c.bottomLabel) << c.what;
        // The newest day's close is drawn in yellow somewhere in its column.
        bool close = false;
        for (int r = l.priceTop; r < l.priceTop + l.priceRows; ++r) {
            // The newest column sits on the plot's last column whatever the number of days; its
            // close is yellow as ink (mono style) or as paper under a bar half.
            const int a = AttrAt(charter::kPlotLeft + charter::kPlotWidth - 1, r);
            if ((a & 15) == 14 || (a >> 4) == 14) close = true;
        }
        EXPECT_TRUE(close) << c.what;
        EXPECT_EQ(kit::KitErrorCount(), 0) << c.what;
    }

    // A stock never posted to: an empty chart that every key leaves alone.
    History empty = Fixture(stockdb::kFullPrice);
    // No days at all, the state a stock has before anything is posted to it.
    empty.days.clear();
    charter::ChartState s;
    charter::OpenChart(s, empty);
    const int keys[] = {kit::kKeyLeft, kit::kKeyRight, kit::kKeyPgUp, kit::kKeyPgDn, kit::kKeyHome, kit::kKeyEnd, '-', '+'};
    // With no columns every scroll and zoom key must return Stay and change nothing, rather than
    // move to a column that does not exist.
    for (int k : keys) {
        EXPECT_EQ(charter::ChartKey(s, k), charter::ChartAction::Stay) << k;
    }
    charter::DrawChart(b, s);
    EXPECT_EQ(Text(1, charter::LayoutFor(stockdb::kFullPrice).statusRow, 16), " No days to show");
    EXPECT_EQ(kit::KitErrorCount(), 0);
}

TEST_F(ChartScreen, OneSpikeReachesTheTopAndTheRestStaysLow) {
    History h = Fixture(stockdb::kFullPrice);
    h.days.clear();
    // Twenty identical days between 10 and 11, then one at index 10 is replaced by a day reaching
    // 100.
    for (int i = 0; i < 20; ++i) h.days.push_back(Day("01/02/26", 11, 10, 10.5f, 100, 10.5f, 10.5f));
    h.days[10] = Day("01/12/26", 100, 10, 95, 100, 10.5f, 10.5f);
    charter::ChartState s;
    charter::OpenChart(s, h);
    charter::DrawChart(b, s);
    const charter::Layout l = charter::LayoutFor(stockdb::kFullPrice);
    // Scale 0 to 100 in steps of 20 (two rows a step): 100 on row 10 from the bottom.
    const int bottom = l.priceTop + l.priceRows - 1;
    EXPECT_EQ(Text(1, bottom - 10, 7), "    100");
    const int spike = ScreenCol(s, 10);
    // Steps of 20 over two rows make 10 units a row: the spike's high of 100 shares row bottom -
    // 10 with the label, and the row above stays empty.
    EXPECT_NE(Ch(spike, bottom - 10), ' ');
    EXPECT_EQ(Ch(spike, bottom - 11), ' ');
    // The neighbours between 10 and 11 fall in half rows 2 and 2.2, both in row bottom - 1, so
    // that row has a mark and row bottom - 3 none.
    EXPECT_EQ(Ch(ScreenCol(s, 9), bottom - 3), ' ');   // the other days stay near 10
    EXPECT_NE(Ch(ScreenCol(s, 9), bottom - 1), ' ');
}

TEST_F(ChartScreen, ClickSelectsADayAndTheWheelScrolls) {
    charter::ChartState s;
    charter::OpenChart(s, LongHistory(300));
    kit::Event click;
    click.kind = kit::Event::Click;
    click.col = charter::kPlotLeft + 10;
    click.row = 5;
    charter::ChartEvent(s, click);
    // A click in the plot sets the cursor to the column under it, counted from the first visible
    // column.
    EXPECT_EQ(s.view.cursor, s.view.first + 10);
    click.col = 3;   // on the scale: nothing
    charter::ChartEvent(s, click);
    EXPECT_EQ(s.view.cursor, s.view.first + 10);

    const int first = s.view.first;
    kit::Event wheel;
    wheel.kind = kit::Event::Wheel;
    wheel.key = kit::kKeyUp;
    charter::ChartEvent(s, wheel);
    // One wheel notch moves the view an eighth of the plot's width; with 300 columns the view
    // starts at 228, so Up moves it to 219 and Down brings it back.
    EXPECT_EQ(s.view.first, first - charter::kPlotWidth / 8);
    wheel.key = kit::kKeyDown;
    charter::ChartEvent(s, wheel);
    EXPECT_EQ(s.view.first, first);
}

// ---- the picture ----------------------------------------------------------------

int Count(const std::string& text, const std::string& what) {
    int n = 0;
    // The search restarts one character after each hit, so overlapping matches each count.
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

TEST(ChartSvg, ElementsAndTheCoordinatesOfAKnownDay) {
    const History h = Fixture(stockdb::kFullPrice);
    const std::string svg = chart::ChartSvg(h, 0);
    // rfind from position 0 only matches at the start, so the picture must begin with the XML
    // declaration.
    ASSERT_EQ(svg.rfind("<?xml", 0), 0u);
    EXPECT_EQ(Count(svg, "<svg "), 1);
    EXPECT_EQ(Count(svg, "</svg>"), 1);
    // Seven of the eight days have prices; the gap day draws no bar, close tick or volume
    // rectangle.
    EXPECT_EQ(Count(svg, "class=\"bar\""), 7);      // one per day with prices
    EXPECT_EQ(Count(svg, "class=\"close\""), 7);
    EXPECT_EQ(Count(svg, "class=\"volume\""), 7);
    EXPECT_EQ(Count(svg, "<path class=\"up\""), 1);
    EXPECT_EQ(Count(svg, "<path class=\"down\""), 1);
    // The gap splits each average into two lines.
    EXPECT_EQ(Count(svg, "<polyline class=\"long\""), 2);
    // A gap breaks each moving-average line, so the eight days give one polyline before the gap
    // and one after it for each average.
    EXPECT_EQ(Count(svg, "<polyline class=\"short\""), 2);
    EXPECT_EQ(Count(svg, "<text class=\"title\""), 1);
    // One label per price step from 10 to 17, plus one for the volume scale.
    EXPECT_EQ(Count(svg, "<text class=\"scale\""), 8 + 1);   // 10 to 17, and the volume's
    EXPECT_NE(svg.find(">01/02/26</text>"), std::string::npos);

    // Eight days of 12 units from x 72; prices 10 to 17 over 320 units from
    // y 56: day 4 (high 17, low 13, close 16) at x 72 + 4.5 * 12 = 126, from
    // y 56 to 56 + 4/7 * 320 = 238.9, its close at 56 + 1/7 * 320 = 101.7.
    EXPECT_NE(svg.find("<line class=\"bar\" x1=\"126\" y1=\"56\" x2=\"126\" y2=\"238.9\"/>"), std::string::npos);
    // The close tick starts at the bar and reaches right by 4.8, half of the 9.6 width the volume
    // bar uses.
    EXPECT_NE(svg.find("<line class=\"close\" x1=\"126\" y1=\"101.7\" x2=\"130.8\" y2=\"101.7\"/>"), std::string::npos);
    // Its volume (4000, the largest) fills the 80 units above the axis.
    const chart::SvgGeometry g = chart::ChartSvgGeometry(h, 0);
    EXPECT_DOUBLE_EQ(g.priceLo, 10);
    EXPECT_DOUBLE_EQ(g.priceHi, 17);
    // The volume rectangle is centred on the bar, 126 - 4.8 = 121.2; its expected y is axisY - 80
    // written as a whole number.
    EXPECT_NE(svg.find("<rect class=\"volume\" x=\"121.2\" y=\"" + std::to_string(static_cast<int>(g.axisY - 80)) +
                       "\" width=\"9.6\" height=\"80\"/>"),
              std::string::npos);

    // The newest three days only.
    const std::string tail = chart::ChartSvg(h, 3);
    // With only the newest three days, days 5 to 7, day 6 keeps its down arrow and the up arrow of
    // day 1 is gone.
    EXPECT_EQ(Count(tail, "class=\"bar\""), 3);
    EXPECT_EQ(Count(tail, "<path class=\"down\""), 1);
    EXPECT_EQ(Count(tail, "<path class=\"up\""), 0);

    // Close-only: no volume.
    EXPECT_EQ(Count(chart::ChartSvg(Fixture(stockdb::kCloseOnly), 0), "class=\"volume\""), 0);
}

TEST(ChartSvg, NamesAreEscapedAndFileNamesSafe) {
    History h = Fixture(stockdb::kFullPrice);
    // The name goes into the SVG title, where &, < and > must become entities.
    h.name = "A&B <X>";
    const std::string svg = chart::ChartSvg(h, 0);
    EXPECT_NE(svg.find("<title>A&amp;B &lt;X&gt;</title>"), std::string::npos);
    // The file name is lower-cased and each character other than letters, digits and the hyphen
    // becomes an underscore: "A&B <X>" gives a_b__x_.
    EXPECT_EQ(chart::ChartFileName("A&B <X>"), "a_b__x_.svg");
    EXPECT_EQ(chart::ChartFileName("Acme-1"), "acme-1.svg");
}

// ---- with the stock files ---------------------------------------------------------

class CharterFiles : public testutil::ScratchCwd {
protected:
    // ACME with the fixture's days in its newest slots (the rest filler),
    // BETA close-only and empty.
    void MakeStocks() {
        std::string error;
        // AddStock returns the new stock's number, so ACME must be 1 and BETA 2 for the slot
        // writes and loads below.
        ASSERT_EQ(stockdb::AddStock("ACME", 20, 5, 4, 1, 2, error), 1) << error;
        ASSERT_EQ(stockdb::AddStock("BETA", 30, 8, 6, 3, 1, error), 2) << error;
        stockdb::RecordFile dat;
        ASSERT_TRUE(stockdb::OpenRecords(dat, stockdb::kDayFile, stockdb::kDaySize, true));
        const History f = Fixture(stockdb::kFullPrice);
        // The fixture's eight days go into slots 92 to 99, the end of ACME's 100 slots, leaving 92
        // empty slots before them as leading filler.
        for (std::size_t i = 0; i < f.days.size(); ++i)
            ASSERT_TRUE(stockdb::WriteSlot(dat, 1, static_cast<int>(92 + i), f.days[i]));
        stockdb::CloseRecords(dat);
    }
    static std::string Files() {
        // All three stock files are joined into one string so a single comparison shows whether
        // any byte changed.
        return testutil::ReadFile("stock.idx") + testutil::ReadFile("stock.hdr") + testutil::ReadFile("stock.dat");
    }
};

TEST_F(CharterFiles, LoadingReadsTheSlotsWithoutTheLeadingFiller) {
    MakeStocks();
    History h;
    ASSERT_EQ(chart::LoadChartHistory(1, h), chart::LoadError::None);
    EXPECT_EQ(h.name, "ACME");
    ASSERT_EQ(h.days.size(), 8u);
    EXPECT_EQ(h.days[0].date, "01/02/26");
    EXPECT_EQ(h.days[2].date, "--/--/--");
    EXPECT_FLOAT_EQ(h.days[4].high, 17);
    ASSERT_EQ(chart::LoadChartHistory(2, h), chart::LoadError::None);
    EXPECT_TRUE(h.days.empty());

    // Stock 3 was never added; the loader reports it as too short, not as missing files.
    EXPECT_EQ(chart::LoadChartHistory(3, h), chart::LoadError::TooShort);
    // stock.dat cut inside ACME's slots.
    const std::string dat = testutil::ReadFile("stock.dat");
    // Fifty day records cannot hold ACME's 100 slots, so loading stops with TooShort rather than
    // returning part of a history.
    testutil::WriteFile("stock.dat", dat.substr(0, 50 * stockdb::kDaySize));
    EXPECT_EQ(chart::LoadChartHistory(1, h), chart::LoadError::TooShort);
    std::remove("stock.dat");
    EXPECT_EQ(chart::LoadChartHistory(1, h), chart::LoadError::FilesMissing);
}

// ACME's days that left the slots: `n` days in stock.arc, oldest first, with
// a day of BETA's among them.
void WriteArchive(int n) {
    std::string bytes;
    const archive::FileHeaderBytes head = archive::EncodeFileHeader();
    bytes.append(head.begin(), head.end());
    const History wave = LongHistory(n);
    for (int i = 0; i < n; ++i) {
        const stockdb::DayBytes day = stockdb::EncodeDay(wave.days[static_cast<std::size_t>(i)]);
        const archive::RecordBytes rec = archive::EncodeRecord(1, day);
        bytes.append(rec.begin(), rec.end());
        // Halfway through, one record for stock 2 is slipped in, so the loader must pick ACME's
        // records out by stock number.
        if (i == n / 2) {
            const archive::RecordBytes other = archive::EncodeRecord(2, day);
            bytes.append(other.begin(), other.end());
        }
    }
    // The archive is written whole with its file header first; each record carries the stock
    // number and the encoded day.
    testutil::WriteFile(archive::kArchiveFile, bytes);
}

TEST_F(CharterFiles, ArchivedDaysComeBeforeTheSlotsAndScrollAndZoomOverThem) {
    MakeStocks();
    WriteArchive(900);
    History h;
    ASSERT_EQ(chart::LoadChartHistory(1, h), chart::LoadError::None);
    EXPECT_EQ(h.archiveError, "");
    EXPECT_EQ(h.archivedDays, 900u);
    // No leading filler is dropped once archived days stand before it: the
    // 92 empty slots are gaps between the archive and the fixture's days.
    ASSERT_EQ(h.days.size(), 1000u);
    // Archived days come first, oldest first, so index 0 is the first day of the wave the archive
    // was written from.
    EXPECT_EQ(h.days[0].date, LongHistory(900).days[0].date);
    // Index 900 is the first of the 92 empty slots; with archived days in front it stays as filler
    // instead of being dropped.
    EXPECT_TRUE(chart::IsFiller(h.days[900]));
    EXPECT_EQ(h.days[992].date, "01/02/26");
    EXPECT_EQ(h.days[999].date, "01/09/26");
    // BETA gets its one archived day.
    History beta;
    ASSERT_EQ(chart::LoadChartHistory(2, beta), chart::LoadError::None);
    // BETA has one archived day and 100 empty slots, and the archived day keeps all 100 from being
    // dropped: 101 days.
    EXPECT_EQ(beta.days.size(), 101u);

    charter::ChartState s;
    charter::OpenChart(s, h);
    EXPECT_EQ(s.view.cursor, 999);
    charter::ChartKey(s, kit::kKeyHome);
    EXPECT_EQ(s.view.first, 0);
    // Home puts the cursor on the oldest column, which at zoom 1 is day 0.
    EXPECT_EQ(s.cols[static_cast<std::size_t>(s.view.cursor)].lastDay, 0);
    for (int i = 0; i < 5; ++i) charter::ChartKey(s, kit::kKeyPgDn);
    // Each PgDn moves a full width of 72 columns: five of them give 360.
    EXPECT_EQ(s.view.first, 360);
    charter::ChartKey(s, '-');
    charter::ChartKey(s, '-');   // 200 columns of five days
    // 1000 days at five a column divide evenly: 200 columns with no short one.
    EXPECT_EQ(s.cols.size(), 200u);
    const Column& c = s.cols[static_cast<std::size_t>(s.view.cursor)];
    // The cursor was on day 360; after zooming it must sit on the five-day column that holds that
    // day.
    EXPECT_LE(c.firstDay, 360);
    EXPECT_GE(c.lastDay, 360);
    charter::ChartKey(s, kit::kKeyEnd);
    EXPECT_EQ(s.view.cursor, 199);
    EXPECT_TRUE(s.cols[184].gap);    // days 920..924: empty slots
    EXPECT_FALSE(s.cols[199].gap);
}

TEST_F(CharterFiles, ADamagedArchiveLeavesTheSlotsCharted) {
    MakeStocks();
    WriteArchive(10);
    std::string arc = testutil::ReadFile(archive::kArchiveFile);
    arc[20] = static_cast<char>(arc[20] ^ 0x55);   // inside the first record: its checksum fails
    testutil::WriteFile(archive::kArchiveFile, arc);
    History h;
    ASSERT_EQ(chart::LoadChartHistory(1, h), chart::LoadError::None);
    // A bad archive is not fatal: the error is recorded, no archived day is kept, and the slots
    // load as before.
    EXPECT_NE(h.archiveError, "");
    EXPECT_EQ(h.archivedDays, 0u);
    // Without archived days the 92 empty slots are leading filler again and are dropped, leaving
    // the eight fixture days.
    ASSERT_EQ(h.days.size(), 8u);
    EXPECT_EQ(h.days[0].date, "01/02/26");

    testutil::CommandResult r = testutil::Run(testutil::BinPath("stockdb") + " chart ACME a.svg 2>&1");
    EXPECT_EQ(r.status, 0) << r.out;
    // The command still succeeds, says that only the stored days are shown, and the picture has
    // the fixture's seven bars.
    EXPECT_NE(r.out.find("the chart shows the 100 stored days only"), std::string::npos) << r.out;
    EXPECT_EQ(Count(testutil::ReadFile("a.svg"), "class=\"bar\""), 7);
}

TEST_F(CharterFiles, StockdbChartWritesThePicture) {
    MakeStocks();
    const std::string tool = testutil::BinPath("stockdb");
    testutil::CommandResult r = testutil::Run(tool + " chart ACME out.svg");
    ASSERT_EQ(r.status, 0) << r.out;
    const std::string svg = testutil::ReadFile("out.svg");
    EXPECT_EQ(Count(svg, "class=\"bar\""), 7);
    // The written picture must equal the one built from the fixture, which shows the loader turns
    // ACME's slots back into exactly those eight days.
    EXPECT_EQ(svg, chart::ChartSvg(Fixture(stockdb::kFullPrice), 0));
    // --days 2 keeps only the two newest days, each with prices, so two bars.
    r = testutil::Run(tool + " chart ACME last.svg --days 2");
    ASSERT_EQ(r.status, 0);
    EXPECT_EQ(Count(testutil::ReadFile("last.svg"), "class=\"bar\""), 2);

    const struct {
        const char* args;
    } refused[] = {{"chart ACME"}, {"chart NOPE x.svg"}, {"chart ACME x.svg --days 0"},
                   {"chart ACME x.svg --days x"}, {"chart ACME x.svg --weeks 3"}};
    for (const auto& c : refused) {
        r = testutil::Run(tool + " " + c.args + " 2>/dev/null");
        // Each refused call must exit with status 2 and leave no output file behind.
        EXPECT_EQ(r.status, 2) << c.args;
        EXPECT_FALSE(testutil::FileExists("x.svg")) << c.args;
    }
}

class CharterRun : public CharterFiles {
protected:
    void SetUp() override {
        CharterFiles::SetUp();
        // The kit is reset and the headless backend installed before each run; TearDown undoes
        // this in reverse order so the next test starts clean.
        kit::KitReset();
        kit::SetBackend(&hb);
    }
    void TearDown() override {
        kit::SetBackend(nullptr);
        kit::KitReset();
        CharterFiles::TearDown();
    }
    static std::string Row(int r) {
        std::string s;
        // Rows are 1-based as the kit counts them, the screen's cells 0-based, hence r - 1.
        for (int c = 0; c < kit::kCols; ++c) s += static_cast<char>(kit::CurrentScreen().cells[r - 1][c].ch);
        return s;
    }
    static bool OnScreen(const std::string& text) {
        for (int r = 1; r <= kit::kRows; ++r)
            if (Row(r).find(text) != std::string::npos) return true;
        return false;
    }
    // Runs CHARTER as the menu starts it; at each wait the next step looks
    // at the screen and queues keys.
    Handoff RunSteps(const std::vector<std::function<void()>>& steps) {
        std::size_t next = 0;
        // The feeder runs at each wait for input, and the next step runs only once the queue is
        // empty, so each step sees the screen after all earlier keys are handled.
        hb.feeder = [&](kit::Wait) {
            if (hb.Pending() == 0 && next < steps.size()) steps[next++]();
        };
        HandoverBlock block;
        // Marked as started from the menu, the program shows the picker; the StartedDirectly test
        // leaves this unset.
        block.StartedFromMenu = 1;
        Handoff h = charter::Run(block);
        // Every step must have run, and Starved() must stay 0, so the program is expected never to
        // wait with no key queued and no step left.
        EXPECT_EQ(next, steps.size());
        EXPECT_EQ(hb.Starved(), 0);
        return h;
    }
    kit::HeadlessBackend hb;
};

TEST_F(CharterRun, StartedDirectlyItStartsTheBootProgram) {
    MakeStocks();
    HandoverBlock block;
    // Without the menu's mark the program hands over to "stock" with no block, and presents no
    // screen at all.
    Handoff h = charter::Run(block);
    EXPECT_EQ(h.program, "stock");
    EXPECT_FALSE(h.withBlock);
    // Zero presents means nothing was drawn before the handoff.
    EXPECT_EQ(hb.Presents(), 0);
}

TEST_F(CharterRun, EscGoesBackToThePickerThenToTheMenuAndNothingIsWritten) {
    MakeStocks();
    const std::string before = Files();
    struct stat st {};
    ASSERT_EQ(stat("stock.dat", &st), 0);
    // Besides the bytes, the modification time of stock.dat is kept to the nanosecond, so even
    // rewriting the same bytes would be caught.
    const auto mtime = st.st_mtim;
    std::string picker, chartTitle, back;
    // Enter picks ACME on the picker, Enter accepts, Left moves the cursor in the chart and Esc
    // leaves it, and a last Esc leaves the picker.
    Handoff h = RunSteps({
        [&] { picker = Row(3); hb.QueueKey(kit::kKeyEnter); },   // ACME
        [&] { hb.QueueKey(kit::kKeyEnter); },                    // Accept
        [&] { chartTitle = Row(1); hb.QueueKey(kit::kKeyLeft); hb.QueueKey(kit::kKeyEsc); },
        [&] { back = Row(3); hb.QueueKey(kit::kKeyEsc); },
    });
    EXPECT_NE(picker.find("Stock Charting Mode"), std::string::npos);
    EXPECT_NE(chartTitle.find("ACME"), std::string::npos) << chartTitle;
    EXPECT_NE(back.find("Stock Charting Mode"), std::string::npos);
    // Leaving the picker hands back to VXMAIN with the block, as a program started from the menu
    // must.
    EXPECT_EQ(h.program, "VXMAIN");
    EXPECT_TRUE(h.withBlock);
    EXPECT_EQ(Files(), before);
    ASSERT_EQ(stat("stock.dat", &st), 0);
    EXPECT_EQ(st.st_mtim.tv_sec, mtime.tv_sec);
    EXPECT_EQ(st.st_mtim.tv_nsec, mtime.tv_nsec);
}

TEST_F(CharterRun, PWritesThePictureBesideTheDataAndSaysWhere) {
    MakeStocks();
    std::string message;
    // Enter picks ACME, Enter accepts, 'p' writes the picture, Enter dismisses the message, then
    // Esc leaves the chart and Esc the picker.
    RunSteps({
        [&] { hb.QueueKey(kit::kKeyEnter); },
        [&] { hb.QueueKey(kit::kKeyEnter); },
        [&] { hb.QueueKey('p'); },
        [&] {
            for (int r = 1; r <= kit::kRows; ++r) message += Row(r) + "\n";
            hb.QueueKey(kit::kKeyEnter);
        },
        [&] { hb.QueueKey(kit::kKeyEsc); },
        [&] { hb.QueueKey(kit::kKeyEsc); },
    });
    // The message names the folder; the picture itself is written in the current folder, beside
    // the stock files.
    EXPECT_NE(message.find("THE CHART WAS SAVED AS A PICTURE IN"), std::string::npos) << message;
    EXPECT_NE(message.find("/acme.svg"), std::string::npos) << message;
    ASSERT_TRUE(testutil::FileExists("acme.svg"));
    EXPECT_EQ(Count(testutil::ReadFile("acme.svg"), "class=\"bar\""), 7);
}

TEST_F(CharterRun, ShortFilesGetAMessageAndThePickerAgain) {
    MakeStocks();
    const std::string dat = testutil::ReadFile("stock.dat");
    // 150 day records hold ACME's 100 slots but cut into BETA's, so only BETA fails to load.
    testutil::WriteFile("stock.dat", dat.substr(0, 150 * stockdb::kDaySize));   // BETA's slots cut
    std::string message, after;
    // Down moves the picker to BETA, the second stock, before Enter picks it.
    Handoff h = RunSteps({
        [&] { hb.QueueKey(kit::kKeyDown); hb.QueueKey(kit::kKeyEnter); },
        [&] { hb.QueueKey(kit::kKeyEnter); },
        [&] {
            for (int r = 1; r <= kit::kRows; ++r) message += Row(r) + "\n";
            hb.QueueKey(kit::kKeyEnter);
        },
        [&] { after = Row(3); hb.QueueKey(kit::kKeyEsc); },
    });
    EXPECT_NE(message.find("STOCK DATA FILES ARE MISSING"), std::string::npos) << message;
    EXPECT_NE(message.find("OR TOO SHORT FOR THIS STOCK"), std::string::npos);
    EXPECT_NE(after.find("Stock Charting Mode"), std::string::npos);
    EXPECT_EQ(h.program, "VXMAIN");
    // The error message comes with one beep, and afterwards the picker is back on screen.
    EXPECT_EQ(hb.Beeps(), 1);
}

}  // namespace
