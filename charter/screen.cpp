/*
 * Draws one stock's chart on a full-screen cell grid and turns keys, clicks and wheel turns into
 * changes of a shared ChartState. DrawChart builds a fresh Painter grid on every call and fills it
 * part by part: title, price scale, plot, signal row, volume, axis and dates, legend, status and
 * keys. Only at the end does it flush the grid to the window kit, in runs of equal attribute. The
 * plot is first worked out as per-column arrays of half-row inks, where a higher Ink outranks a
 * lower one, and then turned into half-block characters. OpenChart must run before drawing or
 * input so that the columns and view match the history. ChartKey and ChartEvent change the state
 * only through the chart:: functions and draw nothing, so the caller redraws.
 */
#include "charter/screen.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>

#include "common/winlayer.h"

namespace charter {
namespace {

// CP437 characters the chart is made of.
constexpr std::uint8_t kFull = 0xDB;
constexpr std::uint8_t kUpperHalf = 0xDF;
constexpr std::uint8_t kLowerHalf = 0xDC;
constexpr std::uint8_t kVLine = 0xB3;
constexpr std::uint8_t kVLineTick = 0xB4;
constexpr std::uint8_t kHLine = 0xC4;
constexpr std::uint8_t kCorner = 0xC0;
constexpr std::uint8_t kTickDown = 0xC2;
constexpr std::uint8_t kArrowUp = 0x18;
constexpr std::uint8_t kArrowDown = 0x19;
constexpr std::uint8_t kTriangleUp = 0x1E;

// PC colours. Every pair drawn differs in its low three bits as well, so it
// stays apart on a terminal of eight colours.
enum Colour : int {
    // In the low three bits, kLightGreen (10) gives 2, kLightRed (12) gives 4 and kLightCyan (11)
    // gives 3, so on eight colours they stay apart from grey (7) and from each other.
    kBlack = 0, kBlue = 1, kGrey = 7, kLightGreen = 10, kLightCyan = 11, kLightRed = 12,
    kYellow = 14, kWhite = 15,
};
// Every cell that no step marks is a space on this paper.
constexpr int kPaper = kBlack;
// The cursor day is marked in the signal row (blue paper) and on the axis
// (a triangle), not over the whole column: a move then changes a few cells
// and the status row, which is what a slow line should carry.
constexpr int kCursorPaper = kBlue;

// What a half cell of the plot shows, from the lowest priority up.
enum Ink : std::uint8_t { kNone, kBar, kLong, kShort, kClose };

// kNone gives the paper colour, so a half with no ink blends into the background.
int InkColour(Ink k) {
    switch (k) {
    case kBar: return kGrey;
    case kLong: return kLightRed;
    case kShort: return kLightCyan;
    case kClose: return kYellow;
    case kNone: break;
    }
    return kPaper;
}

using Grid = std::array<std::array<kit::Cell, kit::kCols>, kit::kRows>;

// Holds a whole screen of cells built away from the terminal; b serves only to turn a foreground
// and background into an attribute through Attr, and mono comes from the ChartState.
struct Painter {
    const HandoverBlock& b;
    Grid g;
    bool mono = false;

    void Put(int col, int row, std::uint8_t ch, int fg, int bg) {
        // Positions are 1-based, and anything off the grid is dropped without notice, so text may
        // run past the right edge. The attribute is masked to one byte because a Cell holds one.
        if (col < 1 || col > kit::kCols || row < 1 || row > kit::kRows) return;
        g[static_cast<std::size_t>(row - 1)][static_cast<std::size_t>(col - 1)] =
            kit::Cell{ch, static_cast<std::uint8_t>(Attr(b, fg, bg) & 255)};
    }
    // Writes one byte per character with no wrapping; Put clips whatever falls past column kCols.
    void Text(int col, int row, const std::string& t, int fg, int bg) {
        for (std::size_t i = 0; i < t.size(); ++i)
            Put(col + static_cast<int>(i), row, static_cast<std::uint8_t>(t[i]), fg, bg);
    }
    void Fill(int row, int fg, int bg) {
        for (int c = 1; c <= kit::kCols; ++c) Put(c, row, ' ', fg, bg);
    }
    // Two stacked half cells: upper and lower ink on the given paper.
    void Halves(int col, int row, Ink upper, Ink lower, int paper) {
        // With two different inks, the one with the higher Ink value wins. For example, upper
        // kClose over lower kLong clears the lower half, so the cell is drawn as a yellow upper
        // half block alone.
        if (mono && upper != kNone && lower != kNone && upper != lower) {
            if (upper > lower) lower = kNone;
            else upper = kNone;
        }
        // There are five cases: blank, one ink filling the cell, upper ink only, lower ink only,
        // or two inks. The last draws the upper ink as the foreground of an upper half block on
        // the lower ink's colour as background, which is why a display without backgrounds has to
        // drop one ink.
        if (upper == kNone && lower == kNone) Put(col, row, ' ', kGrey, paper);
        else if (upper == lower) Put(col, row, kFull, InkColour(upper), paper);
        else if (lower == kNone) Put(col, row, kUpperHalf, InkColour(upper), paper);
        else if (upper == kNone) Put(col, row, kLowerHalf, InkColour(lower), paper);
        else Put(col, row, kUpperHalf, InkColour(upper), InkColour(lower));
    }
    // Writes the grid into the kit, a run of one attribute at a time.
    void Flush() const {
        // Each row is split into maximal runs of one attribute. A row whose first three cells
        // share one attribute and next two another gives two ScreenWrite calls, at columns 1 and
        // 4; the 0-based indices become 1-based screen positions.
        for (int r = 0; r < kit::kRows; ++r) {
            const auto& row = g[static_cast<std::size_t>(r)];
            int c = 0;
            while (c < kit::kCols) {
                const std::uint8_t a = row[static_cast<std::size_t>(c)].attr;
                std::string run;
                int e = c;
                while (e < kit::kCols && row[static_cast<std::size_t>(e)].attr == a) {
                    run += static_cast<char>(row[static_cast<std::size_t>(e)].ch);
                    ++e;
                }
                ScreenWrite(c + 1, r + 1, a, run);
                c = e;
            }
        }
    }
};

// Always two decimals, for example 12.5 gives "12.50".
std::string Price(float v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.2f", static_cast<double>(v));
    return buf;
}

// A longer string keeps its last width characters, so "12345.67" in width 7 gives "2345.67". A
// shorter one is padded on the left, so "9.5" becomes four blanks and "9.5".
std::string RightAligned(const std::string& t, std::size_t width) {
    if (t.size() >= width) return t.substr(t.size() - width);
    return std::string(width - t.size(), ' ') + t;
}

// An entry mode outside the three known ones gets a label instead of failing.
const char* ModeName(int mode) {
    switch (mode) {
    case stockdb::kFullPrice: return "full price";
    case stockdb::kVolumeAndClose: return "volume+close";
    case stockdb::kCloseOnly: return "close only";
    default: return "unknown mode";
    }
}

// The plot's half rows of one ink: one pixel per column, and between two
// neighbouring columns a vertical run meeting half-way so that the line
// stays joined over steep moves.
void AverageInk(std::vector<std::array<Ink, 64>>& px, const std::vector<int>& at, int halves, Ink ink) {
    // at[x] is the average's half row for screen column x, or -1 where DrawChart had none. Each
    // point in range is inked, and two neighbouring points in range are joined through their
    // midpoint. For q=4 and p=10, mid is 7, so the left column gets half rows 4..7 and the right
    // 8..10. For q=10 and p=4, the left gets 7..10 and the right 4..6.
    const int n = static_cast<int>(at.size());
    // Clamps the run to the plot and only ever raises a half's ink. A lower-priority line never
    // overwrites a higher one, so the short average shows where the two cross.
    auto set = [&](int x, int from, int to) {
        if (from > to) std::swap(from, to);
        for (int h = std::max(0, from); h <= std::min(halves - 1, to); ++h) {
            Ink& cell = px[static_cast<std::size_t>(x)][static_cast<std::size_t>(h)];
            if (ink > cell) cell = ink;
        }
    };
    for (int x = 0; x < n; ++x) {
        const int p = at[static_cast<std::size_t>(x)];
        // A point off the scale is neither drawn nor joined to its neighbours.
        if (p < 0 || p >= halves) continue;
        set(x, p, p);
        if (x > 0) {
            const int q = at[static_cast<std::size_t>(x - 1)];
            if (q < 0 || q >= halves) continue;
            // Both half rows are nonnegative here, so the integer division rounds the midpoint
            // down.
            const int mid = (p + q) / 2;
            set(x - 1, q, mid);
            set(x, mid + (p > q ? 1 : (p < q ? -1 : 0)), p);
        }
    }
}

}  // namespace

// Close-only stocks have no volume, so the price area grows from 15 to 18 rows and the signal row
// moves from 17 to 20. volumeRows of 0 keeps anything from being drawn at volumeTop, while the
// axis and the rows below stay where the defaults put them; every other mode takes the defaults.
Layout LayoutFor(int entryMode) {
    Layout l;
    if (entryMode == stockdb::kCloseOnly) {
        l.priceRows = 18;
        l.signalRow = 20;
        l.volumeRows = 0;
        l.volumeTop = 21;
    }
    return l;
}

// The view is reset each time, so a new stock never inherits the previous cursor or zoom. The
// columns are built at the fresh view's zoom before ViewToEnd, which needs their count to place
// the view.
void OpenChart(ChartState& s, chart::History h) {
    s.history = std::move(h);
    s.view = chart::View{};
    s.view.width = kPlotWidth;
    s.cols = chart::MakeColumns(s.history.days, s.history.header.entryMode, s.view.Zoom());
    chart::ViewToEnd(s.view, static_cast<int>(s.cols.size()));
}

// The cursor is clamped into the columns, so a cursor outside them still shows the nearest column.
// A gap column shows only its date.
std::string StatusText(const ChartState& s) {
    const int count = static_cast<int>(s.cols.size());
    if (count == 0) return " No days to show";
    const chart::Column& c = s.cols[static_cast<std::size_t>(std::clamp(s.view.cursor, 0, count - 1))];
    const std::string date = chart::ColumnDate(s.history, c);
    if (c.gap) return " " + date + "  no prices";
    const int mode = s.history.header.entryMode;
    // The fields apart by two blanks, or by one (and the volume short) when
    // that is what fits the row.
    auto build = [&](const char* sep, bool shortVolume) {
        std::string t = " " + date;
        if (mode == stockdb::kFullPrice) t += sep + ("H " + Price(c.high)) + sep + "L " + Price(c.low);
        t += sep + ("C " + Price(c.close));
        if (mode != stockdb::kCloseOnly) {
            char buf[32];
            // The full form prints the volume whole, with no decimals.
            std::snprintf(buf, sizeof buf, "%.0f", static_cast<double>(c.volume));
            t += sep + ("V " + (shortVolume ? chart::ShortVolume(c.volume) : std::string(buf)));
        }
        t += sep + ("Lg " + Price(c.longAverage)) + sep + "Sh " + Price(c.shortAverage);
        t += sep;
        // These texts end with the same character codes as kArrowUp and kArrowDown in the signal
        // row; any value other than 1 or 2 reads as no signal.
        t += c.signal == 1 ? "Signal 1 \x18" : c.signal == 2 ? "Signal 2 \x19" : "No signal";
        return t;
    };
    // Tries the widest form first, then narrows it: single blanks, then the short volume, then a
    // cut at kCols. In full-price mode seven separators come before the fields, so single blanks
    // save seven characters.
    std::string t = build("  ", false);
    if (t.size() > static_cast<std::size_t>(kit::kCols)) t = build(" ", false);
    if (t.size() > static_cast<std::size_t>(kit::kCols)) t = build(" ", true);
    if (t.size() > static_cast<std::size_t>(kit::kCols)) t.resize(kit::kCols);
    return t;
}

void DrawChart(const HandoverBlock& b, const ChartState& s) {
    // The grid starts value-initialised and is then filled completely, so nothing left over from a
    // previous call can show.
    Painter p{b, {}, s.mono};
    const chart::History& h = s.history;
    const chart::View& v = s.view;
    const int mode = h.header.entryMode;
    const Layout l = LayoutFor(mode);
    const int count = static_cast<int>(s.cols.size());
    // begin and end bound the visible columns. The price range and the volume maximum are taken
    // over these alone, so the scale fits what is on screen.
    const int begin = chart::FirstVisible(v);
    const int end = chart::EndVisible(v, count);

    for (int r = 1; r <= kit::kRows; ++r) p.Fill(r, kGrey, kPaper);

    // Title: the stock, its kind, its averages, the days and the zoom.
    p.Fill(1, kWhite, kBlue);
    std::string title = " " + h.name + "  " + ModeName(mode) + "  avg " + std::to_string(h.header.longPeriod) + "/" +
                        std::to_string(h.header.shortPeriod) + "  " + std::to_string(h.days.size()) + " days";
    if (!h.days.empty()) title += " " + h.days.front().date + "-" + h.days.back().date;
    title += v.Zoom() == 1 ? "  1 day a column" : "  " + std::to_string(v.Zoom()) + " days a column";
    // A long name or date range is cut at the screen width rather than wrapped.
    if (title.size() > static_cast<std::size_t>(kit::kCols)) title.resize(kit::kCols);
    p.Text(1, 1, title, kWhite, kBlue);

    double min = 0, max = 0;
    // With no priced column in view, the scale is made for the range 0 to 0.
    if (!chart::PriceRange(s.cols, begin, end, min, max)) min = max = 0;
    const chart::Scale sc = chart::MakeScale(min, max, l.priceRows);
    // Two half rows per screen row; half row 0 is the lower half of the bottom price row.
    const int halves = 2 * l.priceRows;

    // Scale: a label at each step, the axis beside it.
    for (int r = l.priceTop; r < l.priceTop + l.priceRows; ++r) p.Put(kPlotLeft - 1, r, kVLine, kGrey, kPaper);
    for (int j = 0; j <= sc.steps; ++j) {
        // Steps count up from the bottom price row. With priceTop 2, 15 rows and 3 rows a step,
        // step 0 sits on row 16, step 1 on row 13, and so on, until a step would land above
        // priceTop. Labels fill columns 1 to 7 and the axis takes column 8.
        const int row = l.priceTop + l.priceRows - 1 - j * sc.rowsPerStep;
        if (row < l.priceTop) break;
        p.Text(1, row, RightAligned(chart::ScaleLabel(sc, sc.lo + j * sc.step), kPlotLeft - 2), kGrey, kPaper);
        p.Put(kPlotLeft - 1, row, kVLineTick, kGrey, kPaper);
    }

    // The plot's half rows, column by column.
    std::vector<std::array<Ink, 64>> px(static_cast<std::size_t>(v.width));
    // Every half row starts empty. The 64 per column cover up to 32 price rows, and LayoutFor
    // gives 15 or 18.
    for (auto& colPx : px) colPx.fill(kNone);
    std::vector<int> longAt(static_cast<std::size_t>(v.width), -1), shortAt(static_cast<std::size_t>(v.width), -1);
    // First pass: a bar from low to high, and each average's half row. Gaps and screen columns
    // past the data leave empty halves and -1.
    for (int x = 0; x < v.width; ++x) {
        const int c = v.first + x;
        if (c < 0 || c >= count) continue;
        const chart::Column& col = s.cols[static_cast<std::size_t>(c)];
        if (col.gap) continue;
        auto& colPx = px[static_cast<std::size_t>(x)];
        // HalfRow can fall below 0 or above the top for prices off the scale, so the bar is
        // clamped to the plot.
        const int lo = std::max(0, sc.HalfRow(col.low));
        const int hi = std::min(halves - 1, sc.HalfRow(col.high));
        for (int k = lo; k <= hi; ++k) colPx[static_cast<std::size_t>(k)] = kBar;
        longAt[static_cast<std::size_t>(x)] = sc.HalfRow(col.longAverage);
        shortAt[static_cast<std::size_t>(x)] = sc.HalfRow(col.shortAverage);
    }
    // Both averages are laid over the bars; AverageInk keeps the Ink order, so the short line lies
    // above the long.
    AverageInk(px, longAt, halves, kLong);
    AverageInk(px, shortAt, halves, kShort);
    for (int x = 0; x < v.width; ++x) {
        const int c = v.first + x;
        if (c < 0 || c >= count || s.cols[static_cast<std::size_t>(c)].gap) continue;
        // The close is written last and set outright, so it always shows at its half row.
        const int k = sc.HalfRow(s.cols[static_cast<std::size_t>(c)].close);
        if (k >= 0 && k < halves) px[static_cast<std::size_t>(x)][static_cast<std::size_t>(k)] = kClose;
    }
    for (int x = 0; x < v.width; ++x) {
        const auto& colPx = px[static_cast<std::size_t>(x)];
        for (int r = 0; r < l.priceRows; ++r) {
            const int row = l.priceTop + l.priceRows - 1 - r;
            // For screen row r counted from the bottom, half 2r is the lower half and 2r+1 the
            // upper. With the default layout, r=0 is row 16, showing halves 0 and 1.
            p.Halves(kPlotLeft + x, row, colPx[static_cast<std::size_t>(2 * r + 1)],
                     colPx[static_cast<std::size_t>(2 * r)], kPaper);
        }
    }

    // Signal row, with the cursor's cell.
    p.Text(1, l.signalRow, "Signal", kGrey, kPaper);
    p.Put(kPlotLeft - 1, l.signalRow, kVLine, kGrey, kPaper);
    for (int x = 0; x < v.width; ++x) {
        const int c = v.first + x;
        // The cursor's blue paper shows only when there are columns; positions past the data stay
        // blank.
        const int paper = c == v.cursor && count > 0 ? kCursorPaper : kPaper;
        int sig = c >= 0 && c < count ? s.cols[static_cast<std::size_t>(c)].signal : 0;
        if (sig == 1) p.Put(kPlotLeft + x, l.signalRow, kArrowUp, kLightGreen, paper);
        else if (sig == 2) p.Put(kPlotLeft + x, l.signalRow, kArrowDown, kLightRed, paper);
        else p.Put(kPlotLeft + x, l.signalRow, ' ', kGrey, paper);
    }

    // Volume histogram: two steps a row, the tallest column filling the rows.
    if (l.volumeRows > 0) {
        const double vmax = chart::VolumeMax(s.cols, begin, end);
        // The label at the top of the volume area gives the visible maximum in short form.
        p.Text(1, l.volumeTop, RightAligned(chart::ShortVolume(vmax), kPlotLeft - 2), kGrey, kPaper);
        p.Text(1, l.volumeTop + l.volumeRows - 1, "Volume", kGrey, kPaper);
        const int vhalves = 2 * l.volumeRows;
        for (int r = l.volumeTop; r < l.volumeTop + l.volumeRows; ++r) p.Put(kPlotLeft - 1, r, kVLine, kGrey, kPaper);
        for (int x = 0; x < v.width; ++x) {
            const int c = v.first + x;
            int height = 0;
            if (c >= 0 && c < count && vmax > 0 && !s.cols[static_cast<std::size_t>(c)].gap) {
                const double vol = s.cols[static_cast<std::size_t>(c)].volume;
                // The tallest visible column fills all the half rows, and any positive volume gets
                // at least one. With 6 halves and a maximum of 1000, a volume of 400 gives 2.4,
                // rounded to 2, and a volume of 100 gives 0.6, rounded up to 1.
                if (vol > 0) height = std::max(1, static_cast<int>(std::lround(vol / vmax * vhalves)));
            }
            for (int r = 0; r < l.volumeRows; ++r) {
                const int row = l.volumeTop + l.volumeRows - 1 - r;
                // A row is full when the height passes its upper half and a lower half when it
                // passes only its lower half. A height of 3 gives a full bottom row and a lower
                // half above it.
                const Ink upper = height > 2 * r + 1 ? kBar : kNone;
                const Ink lower = height > 2 * r ? kBar : kNone;
                // Volume has its own colour: green.
                if (upper == kNone && lower == kNone) p.Put(kPlotLeft + x, row, ' ', kGrey, kPaper);
                else p.Put(kPlotLeft + x, row, upper == lower ? kFull : kLowerHalf, kLightGreen, kPaper);
            }
        }
    }

    // Axis with a tick under every 12th column, the cursor's mark, and dates.
    p.Put(kPlotLeft - 1, l.axisRow, kCorner, kGrey, kPaper);
    for (int x = 0; x < v.width; ++x) {
        const int c = v.first + x;
        // Ticks follow the column index, not the screen position, so they move with the days when
        // the view scrolls.
        std::uint8_t ch = c >= 0 && c % kDateEvery == 0 ? kTickDown : kHLine;
        if (c == v.cursor && count > 0) p.Put(kPlotLeft + x, l.axisRow, kTriangleUp, kYellow, kPaper);
        else p.Put(kPlotLeft + x, l.axisRow, ch, kGrey, kPaper);
        // A date needs eight columns of room before the plot's right edge. It is the date of the
        // column's last day, and a filler day gets none.
        if (c >= 0 && c < count && c % kDateEvery == 0 && x + 8 <= v.width) {
            const chart::Column& col = s.cols[static_cast<std::size_t>(c)];
            const std::string& date = h.days[static_cast<std::size_t>(col.lastDay)].date;
            if (!chart::IsFiller(h.days[static_cast<std::size_t>(col.lastDay)])) p.Text(kPlotLeft + x, l.dateRow, date, kGrey, kPaper);
        }
    }

    // Legend, status and keys.
    int lc = 2;
    // Entries run left to right from column 2 as a mark, a blank, the text and a blank. "high-low"
    // (8 characters) moves the next entry from column 2 to 13.
    auto legend = [&](std::uint8_t mark, int fg, const std::string& text) {
        p.Put(lc, l.legendRow, mark, fg, kPaper);
        p.Text(lc + 2, l.legendRow, text, kGrey, kPaper);
        lc += 2 + static_cast<int>(text.size()) + 1;
    };
    legend(kFull, kGrey, "high-low");
    legend(kUpperHalf, kYellow, "close");
    legend(kHLine, kLightRed, "long avg " + std::to_string(h.header.longPeriod));
    legend(kHLine, kLightCyan, "short avg " + std::to_string(h.header.shortPeriod));
    legend(kArrowUp, kLightGreen, "signal 1");
    legend(kArrowDown, kLightRed, "signal 2");
    // The volume entry appears only when the layout has a volume area.
    if (l.volumeRows > 0) legend(kLowerHalf, kLightGreen, "volume");

    p.Fill(l.statusRow, kYellow, kBlue);
    p.Text(1, l.statusRow, StatusText(s), kYellow, kBlue);
    p.Fill(l.helpRow, kBlack, kGrey);
    p.Text(1, l.helpRow, " \x1b\x1a day  PgUp PgDn Home End scroll  + - zoom  click a day  P picture  Esc stocks",
           kBlack, kGrey);

    // The kit is written once, after the whole screen is composed.
    p.Flush();
}

// The count is read before any change, and every move is bounded by it. '+' lowers zoomIndex and
// '-' raises it; '=' and '_' do the same. Any other key leaves the state as it is.
ChartAction ChartKey(ChartState& s, int key) {
    const int count = static_cast<int>(s.cols.size());
    switch (key) {
    case kit::kKeyLeft: chart::MoveCursor(s.view, count, -1); break;
    case kit::kKeyRight: chart::MoveCursor(s.view, count, 1); break;
    case kit::kKeyPgUp: chart::Scroll(s.view, count, -s.view.width); break;
    case kit::kKeyPgDn: chart::Scroll(s.view, count, s.view.width); break;
    case kit::kKeyHome: chart::ViewToStart(s.view, count); break;
    case kit::kKeyEnd: chart::ViewToEnd(s.view, count); break;
    case '+':
    case '=':
        chart::SetZoom(s.view, s.history, s.cols, s.view.zoomIndex - 1);
        break;
    case '-':
    case '_':
        chart::SetZoom(s.view, s.history, s.cols, s.view.zoomIndex + 1);
        break;
    case 'p':
    case 'P':
        return ChartAction::Picture;
    case kit::kKeyEsc:
        return ChartAction::Leave;
    default:
        break;
    }
    return ChartAction::Stay;
}

void ChartEvent(ChartState& s, const kit::Event& ev) {
    const int count = static_cast<int>(s.cols.size());
    const Layout l = LayoutFor(s.history.header.entryMode);
    if (ev.kind == kit::Event::Click) {
        // Only clicks from the top price row down to the date row, and right of the axis, select;
        // the column is passed relative to the plot's first column.
        if (ev.row >= l.priceTop && ev.row <= l.dateRow && ev.col >= kPlotLeft)
            chart::SelectScreenColumn(s.view, count, ev.col - kPlotLeft);
    } else if (ev.kind == kit::Event::Wheel) {
        // A wheel step scrolls an eighth of the width, at least one column; a width of 72 scrolls
        // 9. kKeyUp goes to older days.
        const int step = std::max(1, s.view.width / 8);
        chart::Scroll(s.view, count, ev.key == kit::kKeyUp ? -step : step);
    }
}

}  // namespace charter
