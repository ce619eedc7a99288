// The model of a stock's chart, shared by CHARTER's screen and the picture
// (SVG) writer: the history oldest first, the columns it is drawn in (one or
// more days each), the price scale with round steps, and the view (which
// columns show, where the cursor is, how many days a column holds).
#pragma once
#include <string>
#include <vector>

#include "common/stockdb.h"

namespace chart {

using stockdb::DayRecord;

// A stock's days, oldest first, with the header they belong to.
struct History {
    std::string name;               // the listed name (no trailing blanks)
    stockdb::StockHeader header;
    std::vector<DayRecord> days;    // oldest first: the archived days, then the slots
    std::size_t archivedDays = 0;   // how many of them came from the archive
    // Set when the archive of older days could not be read: one line naming
    // it. The history then holds the slots alone.
    std::string archiveError;
};

enum class LoadError {
    None,
    FilesMissing,   // stock.hdr or stock.dat cannot be opened
    TooShort,       // the header or a slot lies past the end of its file
};

// Reads the whole history of the stock whose header is stock.hdr record
// `headerRecNo`, oldest first: its days in the archive of days that left the
// slots (stock.arc), then its 100 slots from stock.dat, without the filler
// days that stand before its first posted day. Opens the files for reading
// only and closes them again. This is the one place the chart's days come
// from. A missing archive holds no days; one that cannot be read leaves the
// slots alone charted, with archiveError set.
LoadError LoadChartHistory(long headerRecNo, History& out);

// The filler day a deletion leaves (a date of blanks) and the day inserted
// but not yet filled in ("--/--/--"): drawn as gaps.
bool IsFiller(const DayRecord& d);
bool IsGap(const DayRecord& d);

// Removes the filler days before the first day that is not filler: a stock
// with 30 posted days charts 30 days, not 70 empty ones first.
void DropLeadingFiller(std::vector<DayRecord>& days);

// Days per column, from the closest view to the widest.
inline constexpr int kZooms[] = {1, 2, 5};
inline constexpr int kZoomCount = 3;

// One column of the chart: one day, or the range of `zoom` days.
struct Column {
    int firstDay = 0;        // index into History::days
    int lastDay = 0;
    bool gap = true;         // no day of the column has prices
    float high = 0;          // highest high (lowest low) of the column's days
    float low = 0;
    float close = 0;         // the close and averages of its newest day
    float longAverage = 0;
    float shortAverage = 0;
    float volume = 0;        // the sum of its days' volumes
    int signal = 0;          // 1 or 2: the newest signal among its days; 0 none
};

// Groups the days into columns of `zoom` days counted from the newest, so the
// newest day always ends the last column (the oldest column may be short).
// Gap days count for nothing; a column of gap days only is a gap. Stocks
// without their own high and low (any mode but full price) chart the close as
// both.
std::vector<Column> MakeColumns(const std::vector<DayRecord>& days, int entryMode, int zoom);

// The smallest round step (1, 2, 2.5 or 5 times a power of ten) that is at
// least `atLeast` (which must be above 0).
double NiceStep(double atLeast);

// A price scale over `rows` text rows of two price steps (half rows) each.
// Labels stand every `rowsPerStep` rows at lo, lo + step, ... ; the bottom
// half row is lo.
struct Scale {
    double lo = 0;
    double step = 1;
    int steps = 1;           // labelled steps above lo that fit (lo + steps*step is the top label)
    int rowsPerStep = 1;
    int rows = 1;
    int decimals = 0;        // decimals a label needs for this step
    // The half row of a price counted from the bottom (0); outside
    // 0..2*rows-1 when the price is off the scale.
    int HalfRow(double price) const;
    // The price at the top of the plot.
    double Top() const { return lo + step * (2.0 * rows - 1) / (2.0 * rowsPerStep); }
};

// The scale for prices between min and max (max >= min) on `rows` rows: the
// smallest round step whose labels stand at least two rows apart. A single
// price gets a band around it, all zeros the band 0 to 1.
Scale MakeScale(double min, double max, int rows);

// A scale label: the value with the scale's decimals.
std::string ScaleLabel(const Scale& s, double value);

// Which columns show. `first` is the column at the left edge; with fewer
// columns than the width it is negative so that the newest stays at the right.
struct View {
    int zoomIndex = 0;       // into kZooms
    int width = 1;           // columns the screen shows
    int first = 0;
    int cursor = 0;          // column index of the cursor day
    int Zoom() const { return kZooms[zoomIndex]; }
};

// Newest column at the right edge, cursor on it.
void ViewToEnd(View& v, int count);
// Oldest column at the left edge, cursor on it.
void ViewToStart(View& v, int count);
// Moves the cursor by delta columns (clamped); when it leaves the view the
// view moves half a width the same way.
void MoveCursor(View& v, int count, int delta);
// Moves the view by delta columns (clamped); the cursor keeps its place on the
// screen where it can.
void Scroll(View& v, int count, int delta);
// Puts the cursor on the column shown at screenColumn (0 = the left edge of
// the plot) when a day stands there.
void SelectScreenColumn(View& v, int count, int screenColumn);
// Changes the zoom to zoomIndex, rebuilding `cols` from the history, keeping
// the cursor on the column that holds its newest day and at the same place on
// the screen where it can.
void SetZoom(View& v, const History& h, std::vector<Column>& cols, int zoomIndex);
// The visible column range [begin, end).
int FirstVisible(const View& v);
int EndVisible(const View& v, int count);

// The price range (lowest low, highest high) of the non-gap columns in
// [begin, end); false when all are gaps.
bool PriceRange(const std::vector<Column>& cols, int begin, int end, double& min, double& max);
// The highest column volume in [begin, end).
double VolumeMax(const std::vector<Column>& cols, int begin, int end);

// A column's date text: its day's date, or "first-last" for several days.
std::string ColumnDate(const History& h, const Column& c);

// Short volume text: 950, 12.3K, 4.5M...
std::string ShortVolume(double v);

}  // namespace chart
