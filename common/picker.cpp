#include "common/picker.h"

#include <algorithm>
#include <vector>

#include "common/winlayer.h"

namespace {

constexpr int kPickerAttr = 63;        // white on cyan
constexpr int kListTextAttr = 7;       // grey on black; the kit draws the bar in 112
constexpr int kHelpColumn = 27;
constexpr int kMainBufferCells = 1607; // (72 + 1) x (21 + 1) cells

// Entry k - 1 holds two blanks and the name of listed stock k.
std::vector<std::string> PickerEntries(const HandoverBlock& b) {
    int count = std::clamp<int>(b.StockCount, 0, kListSize - 1);
    std::vector<std::string> entries;
    entries.reserve(static_cast<std::size_t>(count) + 1);
    for (int k = 1; k <= count; ++k) entries.push_back("  " + b.StockNames[k]);
    entries.emplace_back();   // never shown; keeps data() valid for an empty list
    return entries;
}

// Where the bar starts: the stock after the one picked last, held on the last
// entry; the first entry when nothing was picked yet or there is no LastPick.
int BarStart(const PickerSetup& setup, int count) {
    if (!setup.lastPick || count <= 0) return 0;
    return std::clamp(*setup.lastPick, 0, count - 1);
}

void DrawPicker(HandoverBlock& b, const PickerSetup& setup, const std::vector<std::string>& entries,
                int count) {
    WinResetAll();
    b.MainWindowBuffer.assign(kMainBufferCells, 0);
    b.MainWindow = 1;
    WinOpen(5, 3, 76, 23, 179, kPickerAttr, setup.title, b.MainWindowBuffer, b.MainWindow);
    for (const HelpLine& line : setup.help) {
        WinPrint(b.MainWindow, kHelpColumn, line.row, kPickerAttr, line.text);
    }
    FormBegin(b.MainWindow, 1, 1);
    ListAdd(1, 2, 1, 15, 15, BarStart(setup, count), count, entries.data(), kPickerAttr,
            kPickerAttr, kListTextAttr, 1);
}

void CloseFiles(const PickerSetup& setup) {
    if (setup.closeFiles) setup.closeFiles();
}

// Runs the bar's form until a button is chosen. With letterKeys (INFEED) a
// button's initial in either case and Esc choose at once.
int RunBar(bool letterKeys) {
    for (;;) {
        int item = 0, chosen = 0, code = 0;
        FormRun(item, chosen, code);
        if (letterKeys) {
            if (code > 90) code -= 32;
            if (chosen == 0 && code == kKeyEsc) return kConfirmCancel;
            if (code == 'A') return kConfirmAccept;
            if (code == 'C') return kConfirmCancel;
            if (code == 'R') return kConfirmRetry;
        }
        if (code == kKeyEnter) chosen = 1;
        if (chosen != 0 && item >= kConfirmAccept && item <= kConfirmRetry) return item;
    }
}

void AddBarButtons(int col, int row, int win, int boxAttr, int labelAttr) {
    FormBegin(win, 3, 1);
    ButtonAdd(1, col, row, 2, boxAttr, 0, "Accept", labelAttr);
    ButtonAdd(2, col + 8, row, 2, boxAttr, 0, "Cancel", labelAttr);
    ButtonAdd(3, col + 16, row, 2, boxAttr, 0, "Retry", labelAttr);
}

}  // namespace

PickResult StockPicker(HandoverBlock& b, const PickerSetup& setup) {
    for (;;) {
        std::vector<std::string> entries = PickerEntries(b);
        int count = static_cast<int>(entries.size()) - 1;
        DrawPicker(b, setup, entries, count);

        int k = 0;
        while (k == 0) {
            int item = 0, chosen = 0, code = 0;
            FormRun(item, chosen, code);
            if (chosen == 0) {
                if (code == kKeyEsc) {
                    CloseFiles(setup);
                    return {0, ReturnToMenuEsc(b)};
                }
                continue;   // every other key not taken by the list
            }
            // Enter on an empty list (or anything outside the list) picks nothing.
            if (code >= 1 && code <= count) k = code;
        }
        if (setup.lastPick) *setup.lastPick = k;

        int ink = Attr(b, 7, 4);
        switch (ConfirmBar(35, 14, b.MainWindow, ink, ink)) {
        case kConfirmAccept:
            return {k, std::nullopt};
        case kConfirmCancel:
            CloseFiles(setup);
            return {0, ReturnToMenuCancel(b)};
        default:
            // Retry: the picker is drawn anew from the stock list.
            if (setup.clearOnRetry) {
                CloseFiles(setup);
                ScreenClear();
            }
            break;
        }
    }
}

int ConfirmBar(int col, int row, int win, int boxAttr, int labelAttr) {
    AddBarButtons(col, row, win, boxAttr, labelAttr);
    int result = RunBar(false);
    WinClearArea(win, col, row, col + 22, row + 2);
    return result;
}

int AcceptCancelBar(int col, int row, int win, int boxAttr, int labelAttr) {
    FormBegin(win, 2, kConfirmCancel);
    ButtonAdd(kConfirmAccept, col, row, 2, boxAttr, 0, "Accept", labelAttr);
    ButtonAdd(kConfirmCancel, col + 8, row, 2, boxAttr, 0, "Cancel", labelAttr);
    int result = 0;
    while (result == 0) {
        int item = 0, chosen = 0, code = 0;
        FormRun(item, chosen, code);
        if (chosen == 0 && code == kKeyEsc) result = kConfirmCancel;
        else if (chosen != 0 && (item == kConfirmAccept || item == kConfirmCancel)) result = item;
    }
    WinClearArea(win, col, row, col + 15, row + 2);
    return result;
}

int ConfirmBarInfeed(int col, int row, int win, int boxAttr, int labelAttr) {
    MouseHide();
    KeyAssign(2, kKeyLeft);
    KeyAssign(1, kKeyRight);
    AddBarButtons(col, row, win, boxAttr, labelAttr);
    MouseShow();
    int result = RunBar(true);
    WinClearArea(win, col, row, col + 22, row + 2);
    MouseHide();
    return result;
}
