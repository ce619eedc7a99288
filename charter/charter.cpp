// CHARTER: pick a stock, see its history as a chart, move through it, save it
// as a picture, and go back to the picker for the next stock. It only reads
// the stock files.
#include "charter/charter.h"

#include <unistd.h>

#include <climits>

#include "charter/screen.h"
#include "common/atomicfile.h"
#include "common/chartsvg.h"
#include "common/picker.h"
#include "common/winlayer.h"

namespace charter {
namespace {

constexpr HelpLine kCharterPickerHelp[] = {
    {2, "You are in the stock charting module of"},
    {3, "this program!  Select the stock you"},
    {4, "wish to chart with either the mouse or"},
    {5, "the arrow keys.  Once selected, you"},
    {6, "will be given the option to Accept,"},
    {7, "Retry, or Cancel. "},
    {9, "The chart shows the closes, highs and"},
    {10, "lows, both averages, the signals and"},
    {11, "the volume of every stored day."},
    {13, "Press Esc to return to the main menu."},
};

struct CharterState {
    int LastPick = 0;   // the bar starts here (0-based): on the stock charted last
    ChartState chart;
    kit::SaveBuffer messageBuffer;
};

CharterState& State() {
    static CharterState s;
    return s;
}

constexpr int kMessageWindow = 2;

// A message over the screen until a key is pressed: up to three lines.
void ShowMessage(const HandoverBlock& b, const std::string& line1, const std::string& line2,
                 const std::string& line3, bool beep) {
    CharterState& s = State();
    const int x1 = 8, y1 = 9, x2 = 73, y2 = 16;
    s.messageBuffer.assign(static_cast<std::size_t>((x2 - x1 + 2) * (y2 - y1 + 2)), 0);
    WinOpen(x1, y1, x2, y2, 2 + 16, Attr(b, 14, 1), "", s.messageBuffer, kMessageWindow);
    WinColor(kMessageWindow, Attr(b, 14, 1));
    WinClear(kMessageWindow);
    const int ink = Attr(b, 14, 1);
    WinPrintRaw(kMessageWindow, 2, 0, ink, line1);
    if (!line2.empty()) WinPrintRaw(kMessageWindow, 2, 1, ink, line2);
    if (!line3.empty()) WinPrintRaw(kMessageWindow, 2, 2, ink, line3);
    WinPrintRaw(kMessageWindow, 2, 4, ink, "PRESS ANY KEY TO CONTINUE.");
    if (beep) Beep();
    KeyWait();
    WinClose(kMessageWindow);
}

// A path that fits a line of the message: its end, with "..." before it.
std::string Fit(const std::string& path, std::size_t width) {
    if (path.size() <= width) return path;
    return "..." + path.substr(path.size() - (width - 3));
}

// Writes the picture of the whole history beside the data files and says
// where it went (or why it did not).
void SavePicture(const HandoverBlock& b, const ChartState& c) {
    const std::string file = chart::ChartFileName(c.history.name);
    std::string error;
    const bool ok = atomicfile::WriteFileAtomically(file, chart::ChartSvg(c.history, 0), error);
    char cwd[PATH_MAX];
    std::string where = getcwd(cwd, sizeof cwd) ? std::string(cwd) + "/" + file : file;
    if (ok) ShowMessage(b, "THE CHART WAS SAVED AS A PICTURE IN", Fit(where, 60), "", false);
    else ShowMessage(b, "THE PICTURE COULD NOT BE WRITTEN:", Fit(error, 60), "", true);
}

// The chart of one stock until Esc.
void ChartLoop(const HandoverBlock& b, ChartState& c) {
    for (;;) {
        DrawChart(b, c);
        kit::Event ev;
        if (!EventWait(ev)) return;
        if (ev.kind == kit::Event::Key) {
            switch (ChartKey(c, ev.key)) {
            case ChartAction::Leave: return;
            case ChartAction::Picture: SavePicture(b, c); break;
            case ChartAction::Stay: break;
            }
        } else {
            ChartEvent(c, ev);
        }
    }
}

}  // namespace

Handoff Run(HandoverBlock& block) {
    CharterState& s = State();
    s.LastPick = 0;
    FrameState frame;
    if (std::optional<Handoff> early = StartUp(Program::Charter, block, frame)) return *early;

    // CHARTER holds no file open while the picker shows: the stock's files
    // are opened, read and closed when it is picked.
    PickerSetup picker{"Stock Charting Mode", kCharterPickerHelp, &s.LastPick, false, nullptr};
    for (;;) {
        PickResult pick = StockPicker(block, picker);
        if (pick.handoff) return *pick.handoff;
        s.LastPick = pick.stock - 1;   // back on the same stock after the chart

        chart::History h;
        const chart::LoadError err =
            pick.stock >= 1 && pick.stock < kListSize
                ? chart::LoadChartHistory(block.StockRecNo[static_cast<std::size_t>(pick.stock)], h)
                : chart::LoadError::TooShort;
        if (err != chart::LoadError::None) {
            ShowMessage(block, "STOCK DATA FILES ARE MISSING", "OR TOO SHORT FOR THIS STOCK", "", true);
            continue;
        }
        if (!h.archiveError.empty()) {
            ShowMessage(block, "THE OLDER DAYS CANNOT BE READ:", Fit(h.archiveError, 60),
                        "THE CHART SHOWS THE 100 STORED DAYS ONLY.", true);
        }
        WinResetAll();
        OpenChart(s.chart, std::move(h));
        s.chart.mono = frame.displayType == 0;
        ChartLoop(block, s.chart);
        ScreenClear();
    }
}

}  // namespace charter
