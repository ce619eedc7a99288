/*
 * Builds the chart model: LoadChartHistory joins a stock's archived days and its slots into one
 * oldest-first list, MakeColumns groups that list into columns counted from the newest day, and
 * MakeScale fits round price steps to a price range. The view functions keep `first` and `cursor`
 * consistent with a column count that callers must take from the same column vector the view
 * refers to; SetZoom is the one that rebuilds that vector itself. PriceRange and VolumeMax read a
 * column range to size the price scale and the volume bars.
 */
#include "common/chart.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "common/archive.h"

namespace chart {

// A date of nothing but blanks is filler, and so is an empty date.
bool IsFiller(const DayRecord& d) {
    return d.date.find_first_not_of(' ') == std::string::npos;
}

bool IsGap(const DayRecord& d) { return IsFiller(d) || d.date == "--/--/--"; }

// When every day is filler, the whole vector is emptied.
void DropLeadingFiller(std::vector<DayRecord>& days) {
    auto firstReal = std::find_if(days.begin(), days.end(), [](const DayRecord& d) { return !IsFiller(d); });
    days.erase(days.begin(), firstReal);
}

// `out` is cleared first and again on any failure, so a caller never sees part of a history: on an
// error it gets an empty History along with the code.
LoadError LoadChartHistory(long headerRecNo, History& out) {
    out = History{};
    stockdb::RecordFile hdr, dat;
    LoadError err = LoadError::None;
    if (!stockdb::OpenRecords(hdr, stockdb::kHeaderFile, stockdb::kHeaderSize, false) ||
        !stockdb::OpenRecords(dat, stockdb::kDayFile, stockdb::kDaySize, false)) {
        err = LoadError::FilesMissing;
    } else if (headerRecNo < 1 || headerRecNo > stockdb::RecordCount(hdr) ||
               !stockdb::ReadHeader(hdr, headerRecNo, out.header)) {
        // Record numbers start at 1; a number past the last header record, or a header that fails
        // to read, is reported as TooShort.
        err = LoadError::TooShort;
    } else {
        const int base = out.header.baseRecord;
        // This checks the record of the last slot, kSlots - 1, so a day file that ends partway
        // through this stock's slots is refused before any slot is read.
        if (base < 1 || stockdb::SlotRecord(base, stockdb::kSlots - 1) > stockdb::RecordCount(dat)) {
            err = LoadError::TooShort;
        } else {
            std::vector<DayRecord> slots(stockdb::kSlots);
            for (int i = 0; i < stockdb::kSlots && err == LoadError::None; ++i) {
                if (!stockdb::ReadSlot(dat, base, i, slots[static_cast<std::size_t>(i)])) err = LoadError::TooShort;
            }
            // The days that have left the slots come first.
            if (err == LoadError::None &&
                !archive::ReadStockDays(archive::kArchiveFile, headerRecNo, out.days, out.archiveError)) {
                // An unreadable archive does not fail the load: its partial days are dropped and
                // the slots are charted alone, with archiveError filled in by the archive reader.
                out.days.clear();
            }
            // This is counted before the slots are appended, so days [0, archivedDays) come from
            // the archive and the rest are slots.
            out.archivedDays = out.days.size();
            out.days.insert(out.days.end(), slots.begin(), slots.end());
        }
    }
    // Both files are closed on every path, success or failure.
    stockdb::CloseRecords(hdr);
    stockdb::CloseRecords(dat);
    if (err != LoadError::None) {
        out = History{};
        return err;
    }
    out.name = stockdb::ListedName(out.header.name);
    DropLeadingFiller(out.days);   // the archive holds no filler: only empty slots go
    return LoadError::None;
}

std::vector<Column> MakeColumns(const std::vector<DayRecord>& days, int entryMode, int zoom) {
    // A zoom below 1 is treated as 1, which also keeps the division below from being by zero.
    zoom = std::max(1, zoom);
    const int n = static_cast<int>(days.size());
    const int count = (n + zoom - 1) / zoom;
    std::vector<Column> cols(static_cast<std::size_t>(count));
    const bool ownRange = entryMode == stockdb::kFullPrice;
    for (int c = 0; c < count; ++c) {
        Column& col = cols[static_cast<std::size_t>(c)];
        // Counted from the newest: the last column ends on the newest day.
        col.lastDay = n - 1 - (count - 1 - c) * zoom;
        col.firstDay = std::max(0, col.lastDay - zoom + 1);
        for (int d = col.firstDay; d <= col.lastDay; ++d) {
            const DayRecord& day = days[static_cast<std::size_t>(d)];
            if (IsGap(day)) continue;
            // The max and min cope with a day whose high and low were entered the wrong way round.
            const float hi = ownRange ? std::max(day.high, day.low) : day.close;
            const float lo = ownRange ? std::min(day.high, day.low) : day.close;
            // A column starts as a gap, so its first priced day sets the range outright instead of
            // being compared with the zero defaults.
            if (col.gap) {
                col.high = hi;
                col.low = lo;
                col.volume = 0;
            } else {
                col.high = std::max(col.high, hi);
                col.low = std::min(col.low, lo);
            }
            col.gap = false;
            // Each later priced day overwrites these, which leaves the newest priced day's values.
            col.close = day.close;
            col.longAverage = day.longAverage;
            col.shortAverage = day.shortAverage;
            if (entryMode != stockdb::kCloseOnly) col.volume += day.volume;
            // A later 1 or 2 replaces an earlier one; any other signal value is ignored.
            if (day.signal == 1 || day.signal == 2) col.signal = day.signal;
        }
    }
    return cols;
}

double NiceStep(double atLeast) {
    // A zero, negative, NaN or infinite request gets a step of 1.
    if (!(atLeast > 0) || !std::isfinite(atLeast)) return 1;
    double p = std::pow(10.0, std::floor(std::log10(atLeast)));
    // Rounding in log10 may leave p a step too high or low.
    while (p > atLeast) p /= 10;
    while (p * 10 <= atLeast) p *= 10;
    for (double m : {1.0, 2.0, 2.5, 5.0, 10.0}) {
        // For 0.26, p is 0.1 and 0.25 falls short, so 0.5 is returned. The tolerance lets a
        // request already on a round value, such as 2.5 with rounding error, return that value.
        if (m * p >= atLeast * (1 - 1e-12)) return m * p;
    }
    return 10 * p;
}

int Scale::HalfRow(double price) const {
    // A step spans rowsPerStep rows, which is 2 * rowsPerStep half rows: with lo 94, step 2 and
    // rowsPerStep 2, a price of 97 gives 3 * 4 / 2 = 6.
    const double h = (price - lo) * 2.0 * rowsPerStep / step;
    if (!std::isfinite(h)) return -1;
    // Clamping first keeps the lround result within int range for extreme prices.
    if (h < -1e6) return -1000000;
    if (h > 1e6) return 1000000;
    return static_cast<int>(std::lround(h));
}

namespace {

// Finds the fewest decimals, up to 6, that print step exactly: 2 needs 0, 2.5 needs 1, 0.25 needs
// 2.
int DecimalsFor(double step) {
    for (int d = 0; d < 6; ++d) {
        const double scaled = step * std::pow(10.0, d);
        if (std::fabs(scaled - std::round(scaled)) < 1e-6 * std::max(1.0, scaled)) return d;
    }
    return 6;
}

}  // namespace

Scale MakeScale(double min, double max, int rows) {
    Scale s;
    s.rows = std::max(1, rows);
    // Non-finite bounds fall through to the all-zero case below and get the band 0 to 1.
    if (!std::isfinite(min) || !std::isfinite(max)) min = max = 0;
    if (max < min) std::swap(min, max);
    if (max - min <= 0) {
        // One price (a flat history, one day): a band of a tenth of it around
        // it; nothing but zeros: 0 to 1.
        const double v = min;
        if (v == 0) {
            min = 0;
            max = 1;
        } else {
            // A price of 100 gets the band 95 to 105; fabs keeps the band the right way round for
            // a negative price.
            const double half = std::fabs(v) * 0.05;
            min = v - half;
            max = v + half;
        }
    }
    // Labels at least two rows apart: at most (rows - 1) / 2 steps.
    const int maxSteps = std::max(1, (s.rows - 1) / 2);
    double step = NiceStep((max - min) / maxSteps);
    for (;;) {
        // The 1e-9 stops a min lying on a step from being pushed a whole step lower by rounding
        // error, and the - 1e-9 below stops a max on a step from adding a step.
        const double lo = std::floor(min / step + 1e-9) * step;
        const int steps = std::max(1, static_cast<int>(std::ceil((max - lo) / step - 1e-9)));
        if (steps <= maxSteps) {
            s.lo = lo;
            s.step = step;
            s.steps = steps;
            break;
        }
        // Rounding lo down can widen the span past maxSteps; nudging the step makes NiceStep
        // return the next round step. For 95 to 105 on 15 rows: maxSteps 7, step 2, lo 94, steps
        // ceil(5.5) = 6, which is accepted.
        step = NiceStep(step * 1.0001);
    }
    // Continuing the example, rowsPerStep is 14 / 6 = 2 and steps then becomes 14 / 2 = 7, so the
    // labels run from 94 to 108.
    s.rowsPerStep = std::max(1, (s.rows - 1) / s.steps);
    // All the labels that fit on the rows (more than the range needs when the
    // rows divide unevenly).
    s.steps = (s.rows - 1) / s.rowsPerStep;
    s.decimals = DecimalsFor(s.step);
    return s;
}

std::string ScaleLabel(const Scale& s, double value) {
    char buf[48];
    if (std::fabs(value) < s.step * 1e-9) value = 0;   // no "-0.00"
    std::snprintf(buf, sizeof buf, "%.*f", s.decimals, value);
    return buf;
}

// ---- the view ---------------------------------------------------------------

namespace {

// With fewer columns than the width, 30 columns on a width of 50 give first -20: column 0 shows at
// screen column 20.
int MinFirst(const View& v, int count) { return count < v.width ? count - v.width : 0; }
int MaxFirst(const View& v, int count) { return count - v.width; }

int ClampFirst(const View& v, int count, int first) {
    const int lo = MinFirst(v, count);
    // When columns are fewer than the width, lo and hi are equal, so the clamp pins first there.
    const int hi = std::max(lo, MaxFirst(v, count));
    return std::clamp(first, lo, hi);
}

void KeepCursorInView(View& v, int count) {
    if (count <= 0) {
        v.cursor = 0;
        return;
    }
    v.cursor = std::clamp(v.cursor, FirstVisible(v), EndVisible(v, count) - 1);
}

}  // namespace

int FirstVisible(const View& v) { return std::max(0, v.first); }
int EndVisible(const View& v, int count) { return std::min(count, v.first + v.width); }

void ViewToEnd(View& v, int count) {
    v.first = ClampFirst(v, count, count - v.width);
    v.cursor = std::max(0, count - 1);
}

void ViewToStart(View& v, int count) {
    v.first = ClampFirst(v, count, 0);
    v.cursor = 0;
    KeepCursorInView(v, count);
}

void MoveCursor(View& v, int count, int delta) {
    if (count <= 0) return;
    v.cursor = std::clamp(v.cursor + delta, 0, count - 1);
    if (v.cursor < FirstVisible(v) || v.cursor >= EndVisible(v, count)) {
        // With width 40 and first 0, moving the cursor to 40 steps first to 20. half is at least
        // 1, so the loops end even on a width of 1.
        const int half = std::max(1, v.width / 2);
        int first = v.first;
        while (v.cursor < first) first -= half;
        while (v.cursor >= first + v.width) first += half;
        v.first = ClampFirst(v, count, first);
    }
}

void Scroll(View& v, int count, int delta) {
    if (count <= 0) return;
    // The cursor's screen column is kept across the move; KeepCursorInView handles a cursor that
    // lands on no column.
    const int onScreen = v.cursor - v.first;
    v.first = ClampFirst(v, count, v.first + delta);
    v.cursor = std::clamp(v.first + onScreen, 0, count - 1);
    KeepCursorInView(v, count);
}

void SelectScreenColumn(View& v, int count, int screenColumn) {
    const int c = v.first + screenColumn;
    // c is negative at the left of a short chart, so those screen columns are ignored.
    if (screenColumn >= 0 && screenColumn < v.width && c >= 0 && c < count) v.cursor = c;
}

void SetZoom(View& v, const History& h, std::vector<Column>& cols, int zoomIndex) {
    zoomIndex = std::clamp(zoomIndex, 0, kZoomCount - 1);
    const int onScreen = v.cursor - v.first;
    // The cursor is tracked by the newest day of its column, a day index that survives the
    // rebuild.
    const int cursorDay = cols.empty() ? 0 : cols[static_cast<std::size_t>(std::clamp(v.cursor, 0, static_cast<int>(cols.size()) - 1))].lastDay;
    v.zoomIndex = zoomIndex;
    cols = MakeColumns(h.days, h.header.entryMode, v.Zoom());
    const int count = static_cast<int>(cols.size());
    int cursor = 0;
    for (int c = 0; c < count; ++c) {
        // Columns cover ascending, contiguous day ranges, so the first one whose lastDay reaches
        // cursorDay holds that day: going from zoom 1 to 5 over 7 days with the cursor on day 6
        // picks column 1.
        if (cols[static_cast<std::size_t>(c)].lastDay >= cursorDay) {
            cursor = c;
            break;
        }
    }
    v.cursor = cursor;
    v.first = ClampFirst(v, count, cursor - onScreen);
    KeepCursorInView(v, count);
}

bool PriceRange(const std::vector<Column>& cols, int begin, int end, double& min, double& max) {
    bool any = false;
    // A negative begin or an end past the vector is clipped; min and max are left unchanged when
    // this returns false.
    for (int c = std::max(0, begin); c < end && c < static_cast<int>(cols.size()); ++c) {
        const Column& col = cols[static_cast<std::size_t>(c)];
        if (col.gap) continue;
        if (!any) {
            min = col.low;
            max = col.high;
            any = true;
        } else {
            min = std::min(min, static_cast<double>(col.low));
            max = std::max(max, static_cast<double>(col.high));
        }
    }
    return any;
}

double VolumeMax(const std::vector<Column>& cols, int begin, int end) {
    double m = 0;
    for (int c = std::max(0, begin); c < end && c < static_cast<int>(cols.size()); ++c) {
        const Column& col = cols[static_cast<std::size_t>(c)];
        if (!col.gap) m = std::max(m, static_cast<double>(col.volume));
    }
    return m;
}

// Both indexes go into h.days, so the column must have been built over h.days itself.
std::string ColumnDate(const History& h, const Column& c) {
    const std::string& last = h.days[static_cast<std::size_t>(c.lastDay)].date;
    if (c.firstDay == c.lastDay) return last;
    return h.days[static_cast<std::size_t>(c.firstDay)].date + "-" + last;
}

std::string ShortVolume(double v) {
    char buf[32];
    const double a = std::fabs(v);
    // 9999 prints whole, 12345 gives "12.3K" and 4500000 gives "4.5M"; the thresholds use the
    // magnitude, so negative values scale the same way.
    if (a < 10000) std::snprintf(buf, sizeof buf, "%.0f", v);
    else if (a < 1e6) std::snprintf(buf, sizeof buf, "%.1fK", v / 1e3);
    else if (a < 1e9) std::snprintf(buf, sizeof buf, "%.1fM", v / 1e6);
    else std::snprintf(buf, sizeof buf, "%.1fG", v / 1e9);
    return buf;
}

}  // namespace chart
