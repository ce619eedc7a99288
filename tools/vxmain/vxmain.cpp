// The menu that starts the family's programs: one button per program and one
// to leave. A program's first letter starts it at once; the arrows move the
// marker (Home and End to the first and the last), Enter or Space starts the
// marked one, a click starts the one under the mouse; Esc or Q leaves the family.
#include "tools/vxmain/vxmain.h"

#include <algorithm>
#include <string>

#include "common/stocktxn.h"
#include "common/winlayer.h"

namespace vxmain {
namespace {

constexpr int kMenuWindow = 1;
constexpr int kMessageWindow = 2;
constexpr int kX1 = 22, kY1 = 3, kX2 = 59, kY2 = 23;
constexpr int kWindowAttr = 0x1F;   // bright white on blue
constexpr int kButtonAttr = 0x17;   // grey on blue; the kit brightens the focused one
constexpr int kMessageAttr = 79;    // bright white on red
constexpr int kButtonCol = 3;
constexpr int kMarkerCol = 1;
constexpr std::uint8_t kMarker = 16;   // a right-pointing triangle

struct Entry {
    const char* program;   // empty for the way out
    int hotKey;
    const char* label;
};

constexpr Entry kEntries[] = {
    {"INFEED", 'I', "I  INFEED    import quotes   "},
    {"AMENDER", 'A', "A  AMENDER   correct history "},
    {"FOLIO", 'F', "F  FOLIO     portfolio       "},
    {"LISTER", 'L', "L  LISTER    print a history "},
    {"CHARTER", 'C', "C  CHARTER   chart a history "},
    {"", 'Q', "Q  QUIT      leave the menu  "},
};
constexpr int kEntryCount = static_cast<int>(sizeof kEntries / sizeof kEntries[0]);

int ButtonRow(int item) { return 1 + 3 * (item - 1); }

struct MenuState {
    SaveBuffer menuBuffer;
    SaveBuffer messageBuffer;
    int marked = 1;
};

MenuState& State() {
    static MenuState s;
    return s;
}

void DrawMarker(int item, bool on) {
    const std::string mark(1, static_cast<char>(on ? kMarker : ' '));
    WinPrintRaw(kMenuWindow, kMarkerCol, ButtonRow(item) + 1, kWindowAttr, mark);
}

void DrawMenu() {
    MenuState& s = State();
    s.menuBuffer.assign(static_cast<std::size_t>((kX2 - kX1 + 2) * (kY2 - kY1 + 2)), 0);
    WinOpen(kX1, kY1, kX2, kY2, 2 + 16, kWindowAttr, " MAIN MENU ", s.menuBuffer, kMenuWindow);
    FormBegin(kMenuWindow, kEntryCount, s.marked);
    for (int k = 1; k <= kEntryCount; ++k) {
        const Entry& e = kEntries[k - 1];
        ButtonAdd(k, kButtonCol, ButtonRow(k), 1, kButtonAttr, e.hotKey, e.label, kButtonAttr);
    }
    DrawMarker(s.marked, true);
    ScreenWrite(1, 25, 0x70, std::string(80, ' '));
    ScreenWrite(3, 25, 0x70, "I A F L C or arrows and Enter: start a program     Esc or Q: leave");
}

// A message over the menu until a key is pressed.
void ShowMessage(const std::string& line1, const std::string& line2) {
    MenuState& s = State();
    const int x1 = 12, y1 = 10, x2 = 69, y2 = 16;
    s.messageBuffer.assign(static_cast<std::size_t>((x2 - x1 + 2) * (y2 - y1 + 2)), 0);
    WinOpen(x1, y1, x2, y2, 2 + 16, kMessageAttr, " MAIN MENU ", s.messageBuffer, kMessageWindow);
    WinPrintCentered(kMessageWindow, 0, kMessageAttr, line1);
    WinPrintCentered(kMessageWindow, 2, kMessageAttr, line2);
    WinPrintCentered(kMessageWindow, 4, kMessageAttr, "PRESS ANY KEY TO GO ON");
    Beep();
    KeyWait();
    WinClose(kMessageWindow);
}

// FOLIO lives on the names and last prices the menu hands it, as INFEED's
// loading of the stock list leaves them. False (and the user told) when the
// list cannot be read.
bool FillStockList(HandoverBlock& b) {
    // The last prices come from stock.hdr: a change a kill interrupted is
    // undone first, so no price of a day never posted is handed on.
    std::string error;
    switch (stockdb::RecoverStockFiles(error)) {
    case stockdb::RecoverResult::Clean:
    case stockdb::RecoverResult::RolledBack: break;
    case stockdb::RecoverResult::Failed:
        ShowMessage("THE STOCK FILES CANNOT BE USED:", error);
        return false;
    case stockdb::RecoverResult::KeptAside: {
        const std::size_t cut = error.find('\n');
        ShowMessage(error.substr(0, cut), error.substr(cut + 1));
        return false;
    }
    }
    stockdb::StockList list;
    stockdb::LoadResult r = stockdb::LoadStockIndex(list);
    if (r.error != stockdb::LoadError::None) {
        ShowMessage("THE STOCK LIST CANNOT BE READ:", stockdb::LoadErrorText(r));
        return false;
    }
    b.StockNames.fill(std::string());
    b.LastPrices.fill(Money{});
    b.StockCount = static_cast<std::int16_t>(list.count);
    for (int i = 1; i <= list.count; ++i) {
        b.StockNames[static_cast<std::size_t>(i)] = list.names[static_cast<std::size_t>(i)];
        b.LastPrices[static_cast<std::size_t>(i)] =
            MoneyFromFloat(list.headers[static_cast<std::size_t>(i)].lastClose);
    }
    return true;
}

// Colours for the programs that take them from the block: those of this
// display, or the plain text colours when the display leaves the maps alone
// and the block brought none.
void ChooseColours(HandoverBlock& b, FrameState& fs) {
    SetColourMaps(b, fs);
    const bool empty = std::all_of(b.ForegroundMap.begin(), b.ForegroundMap.end(), [](std::int16_t v) { return v == 0; }) &&
                       std::all_of(b.BackgroundMap.begin(), b.BackgroundMap.end(), [](std::int16_t v) { return v == 0; });
    if (empty) {
        for (int i = 0; i < 16; ++i) {
            b.ForegroundMap[static_cast<std::size_t>(i)] = static_cast<std::int16_t>(i);
            b.BackgroundMap[static_cast<std::size_t>(i)] = static_cast<std::int16_t>(16 * i);
        }
    }
}

}  // namespace

Handoff Run(HandoverBlock& block) {
    MenuState& s = State();
    FrameState frame;
    ChooseColours(block, frame);
    KitInit(5);
    if (frame.displayType == 0) MonoMap(2);
    KitOption(2, 1);
    BrightBackground(1);
    KeyAssign(1, kKeyRight);
    KeyAssign(2, kKeyLeft);
    ScreenColor(7, 1);
    ScreenClear();
    MouseReset();
    MouseShow();
    s.marked = 1;
    DrawMenu();

    for (;;) {
        int item = 0, chosen = 0, code = 0;
        FormRun(item, chosen, code);
        if (!chosen) {
            if (code == kKeyEsc) item = kEntryCount, chosen = 1;
            else if (code == kKeyUp) FormFocus(item = item > 1 ? item - 1 : kEntryCount);
            else if (code == kKeyDown) FormFocus(item = item < kEntryCount ? item + 1 : 1);
            else if (code == kKeyHome) FormFocus(item = 1);
            else if (code == kKeyEnd) FormFocus(item = kEntryCount);
        }
        if (item >= 1 && item <= kEntryCount && item != s.marked) {
            DrawMarker(s.marked, false);
            s.marked = item;
            DrawMarker(s.marked, true);
        }
        if (!chosen || item < 1 || item > kEntryCount) continue;

        const Entry& e = kEntries[item - 1];
        if (e.program[0] == '\0') break;
        if (std::string(e.program) == "FOLIO" && !FillStockList(block)) continue;
        block.StartedFromMenu = 1;
        block.CommandBarEnabled = 1;
        MouseHide();
        WinResetAll();
        ScreenClear();
        return Handoff{e.program, true};
    }
    MouseHide();
    WinResetAll();
    ScreenClear();
    return Handoff{"", false};
}

}  // namespace vxmain
