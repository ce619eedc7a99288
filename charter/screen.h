// CHARTER's chart screen: a stock's days as high-low bars with the close
// marked, both averages, the signal days, the volume, a price scale and
// dates, with a cursor day whose values the status row shows.
#pragma once
#include <string>
#include <vector>

#include "common/chart.h"
#include "common/handover.h"
#include "platform/backend.h"

namespace charter {

// Where the parts of the screen stand (1-based screen rows).
struct Layout {
    int priceTop = 2;
    int priceRows = 15;
    int signalRow = 17;
    int volumeTop = 18;
    int volumeRows = 3;     // 0: no volume (close-only stocks)
    int axisRow = 21;
    int dateRow = 22;
    int legendRow = 23;
    int statusRow = 24;
    int helpRow = 25;
};
Layout LayoutFor(int entryMode);

constexpr int kPlotLeft = 9;     // screen column of the first day column
constexpr int kPlotWidth = 72;   // day columns on the screen
constexpr int kDateEvery = 12;   // a date under every 12th column

struct ChartState {
    chart::History history;
    std::vector<chart::Column> cols;
    chart::View view;
    // A monochrome display shows no background colours: a cell never holds
    // two marks there, only the one that matters most (close over the
    // averages over the bar).
    bool mono = false;
};

// Starts a chart of the history: one day a column, newest at the right,
// cursor on the newest day.
void OpenChart(ChartState& s, chart::History h);

// Draws the whole chart into the window kit's screen. Cells that stay the
// same are not touched, so the terminal gets only what changed.
void DrawChart(const HandoverBlock& b, const ChartState& s);

// The status row's text for the cursor column.
std::string StatusText(const ChartState& s);

enum class ChartAction { Stay, Leave, Picture };

// A key: Left/Right move the cursor, PgUp/PgDn/Home/End scroll, + and - zoom,
// P asks for the picture, Esc leaves.
ChartAction ChartKey(ChartState& s, int key);
// A click (1-based screen position) on a day column selects that day; a wheel
// turn (kKeyUp older, kKeyDown newer) scrolls.
void ChartEvent(ChartState& s, const kit::Event& ev);

}  // namespace charter
