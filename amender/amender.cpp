// AMENDER: the program's run from start-up to the hand-back, and its screens:
// stock selection, the history list, the action choice.
#include "amender/amender.h"

#include "common/picker.h"
#include "common/winlayer.h"

namespace amender {
namespace {

constexpr int kListWindow = 1;
constexpr int kActionWindow = 2;
constexpr int kMessageWindow = 3;

// Where the screen loop goes next.
enum class Step { Pick, ReadList, ShowList, Actions };

// A stock that cannot be shown or changed: the reason in a window, then a
// key. Nothing was written (or what was written has been put back).
void ShowProblem(const HandoverBlock& b, const std::string& line1, const std::string& line2) {
    AmenderState& s = State();
    const int ink = Attr(b, 14, 6);
    WinResetAll();
    Beep();
    s.messageBuffer.assign((71 - 10 + 2) * (16 - 9 + 2), 0);
    WinOpen(10, 9, 71, 16, 181, Attr(b, 12, 7), "", s.messageBuffer, kMessageWindow);
    WinColor(kMessageWindow, ink);
    WinClear(kMessageWindow);
    WinPrintCentered(kMessageWindow, 1, ink, line1);
    WinPrintCentered(kMessageWindow, 3, ink, line2);
    WinPrintCentered(kMessageWindow, 5, ink, "PRESS ANY KEY TO RETURN TO THE STOCK SELECTION");
    KeyWait();
    WinResetAll();
    ScreenClear();
}

constexpr const char* kListHeader = "            DATE      HIGH       LOW      CLOSE        VOLUME ";

// History list steps 2 to 4: the list window from HistoryLines with the bar
// on ListStart.
void DrawList(HandoverBlock& b) {
    AmenderState& s = State();
    b.MainWindowBuffer.assign((77 - 3 + 2) * (23 - 2 + 2), 0);
    b.MainWindow = kListWindow;
    WinOpenBare(3, 2, 77, 23, 178, 63, stockdb::ListedName(s.header.name) + " Editing Mode", b.MainWindowBuffer,
                kListWindow);
    WinColor(kListWindow, 113);
    WinClear(kListWindow);
    WinPrint(kListWindow, 2, 1, 113, kListHeader);
    WinPrint(kListWindow, 2, 17, 113, "PgDn - Next Page                    PgUp - Previous Page ");
    WinPrint(kListWindow, 2, 18, 113, "Up/Down Arrows change selection     Enter - Select highlighted date");
    WinPrint(kListWindow, 2, 19, 113, "                     Esc - Leave Editing Mode");
    FormBegin(kListWindow, 1, 1);
    ListAdd(1, 3, 2, 65, 12, s.ListStart, 100, s.HistoryLines.data(), 113, 79, 113, 1);
}

// History list steps 2 to 7: the list until a line is chosen (Actions) or
// Esc (Pick).
Step ShowList(HandoverBlock& b) {
    AmenderState& s = State();
    DrawList(b);
    for (;;) {
        int item = 0, chosen = 0, code = 0;
        FormRun(item, chosen, code);
        if (chosen == 0) {
            if (code != kKeyEsc) continue;
            WinResetAll();
            CloseFiles();
            ScreenClear();
            return Step::Pick;
        }
        if (code < 1 || code > 100) continue;
        s.SelectedLine = code;
        s.ListStart = s.SelectedLine - 1;
        KitOption(22, 9);
        KitOption(23, 3840);
        return Step::Actions;
    }
}

enum class Action { None, Delete, Insert, Edit };

// The action window over the list; None for Esc.
Action ChooseAction() {
    AmenderState& s = State();
    s.actionBuffer.assign((61 - 17 + 2) * (23 - 17 + 2), 0);
    WinOpen(17, 17, 61, 23, 5, 116, "PRESS ARROW TO ADVANCE - ESC TO EXIT", s.actionBuffer, kActionWindow);
    WinColor(kActionWindow, 112);
    WinClear(kActionWindow);
    FormBegin(kActionWindow, 3, 1);
    ButtonAdd(1, 2, 1, 1, 116, 0, "Delete Line", 113);
    ButtonAdd(2, 16, 1, 1, 116, 0, "Insert Line", 113);
    ButtonAdd(3, 30, 1, 1, 116, 0, "Edit Line", 113);
    for (;;) {
        int item = 0, chosen = 0, code = 0;
        FormRun(item, chosen, code);
        if (chosen == 0) {
            if (code != kKeyEsc) continue;
            ScreenClear();
            WinResetAll();
            return Action::None;
        }
        WinResetAll();
        MouseHide();
        ScreenClear();
        WinForget(kActionWindow);
        switch (item) {
        case 1: return Action::Delete;
        case 2: return Action::Insert;
        default: return Action::Edit;
        }
    }
}

// Before a day is deleted: the list again with the day's line under the
// bar, and below it the line once more with Accept and Cancel. True only for
// Accept; Cancel and Esc leave everything as it was.
bool ConfirmDelete(HandoverBlock& b) {
    AmenderState& s = State();
    DrawList(b);
    s.actionBuffer.assign((77 - 3 + 2) * (23 - 15 + 2), 0);
    WinOpen(3, 15, 77, 23, 2 + 16, 116, " DELETE THIS DAY? ", s.actionBuffer, kActionWindow);
    WinColor(kActionWindow, 112);
    WinClear(kActionWindow);
    WinPrint(kActionWindow, 3, 0, 112, kListHeader);
    const std::string& line = s.HistoryLines[static_cast<std::size_t>(s.SelectedLine - 1)];
    WinPrint(kActionWindow, 5, 1, 79, line);   // under the header as in the list
    WinPrintCentered(kActionWindow, 2, 112, "Accept deletes this day; Cancel or Esc keeps it.");
    const int ink = Attr(b, 7, 4);
    const bool accepted = AcceptCancelBar(28, 3, kActionWindow, ink, ink) == kConfirmAccept;
    WinResetAll();
    ScreenClear();
    return accepted;
}

}  // namespace

Handoff RunAmender(HandoverBlock& block) {
    AmenderState& s = State();
    const PickerSetup picker{kAmenderPickerTitle, kAmenderPickerHelp, nullptr, true, &CloseFiles};
    Step step = Step::Pick;
    std::string error;
    for (;;) {
        switch (step) {
        case Step::Pick: {
            PickResult pick = StockPicker(block, picker);
            if (pick.handoff) {
                CloseFiles();
                return *pick.handoff;
            }
            s.stock = pick.stock;
            s.ListStart = 0;
            step = Step::ReadList;
            break;
        }
        case Step::ReadList:
            WinResetAll();
            if (BuildHistoryList(block, s.stock, error)) {
                step = Step::ShowList;
            } else {
                ShowProblem(block, "THE STOCK'S HISTORY CANNOT BE READ:", error);
                step = Step::Pick;
            }
            break;
        case Step::ShowList:
            step = ShowList(block);
            break;
        case Step::Actions: {
            const int k = 100 - s.SelectedLine;
            bool ok = true;
            switch (ChooseAction()) {
            case Action::None:
                step = Step::ShowList;   // the same lines, not read again
                break;
            case Action::Delete:
                if (!ConfirmDelete(block)) {
                    step = Step::ShowList;   // nothing changed: the same lines, not read again
                    break;
                }
                // The bar stays on the line, which now shows the next older day.
                ok = DeleteDay(k, error);
                s.ListStart = s.SelectedLine - 1;
                step = Step::ReadList;
                break;
            case Action::Insert:
                // The bar goes to the line below the new day (held on line 100).
                ok = InsertDay(k, error);
                s.ListStart = s.SelectedLine;
                step = Step::ReadList;
                break;
            case Action::Edit:
                switch (EditDay(block, k, error)) {
                case EditResult::Stored:
                    // The form's window was larger than the list's and has no
                    // save buffer: cleared, its bottom row would stay in sight
                    // through the list's see-through shadow.
                    ScreenClear();
                    s.ListStart = s.SelectedLine - 1;
                    step = Step::ReadList;
                    break;
                case EditResult::Cancelled: step = Step::Pick; break;
                case EditResult::Failed: ok = false; break;
                }
                break;
            }
            if (!ok) {
                CloseFiles();
                ShowProblem(block, "THE DAY WAS NOT CHANGED:", error);
                step = Step::Pick;
            }
            break;
        }
        }
    }
}

Handoff Run(HandoverBlock& block) {
    ResetState();
    FrameState frame;
    if (std::optional<Handoff> early = StartUp(Program::Amender, block, frame)) return *early;
    return RunAmender(block);
}

}  // namespace amender
