// The posting date screens in AMENDER's and INFEED's forms.
#include "common/datedialog.h"

#include "common/numtext.h"
#include "common/picker.h"
#include "common/winlayer.h"

namespace {

// What differs between the two programs' copies.
struct PromptLook {
    int win, x1, y1, x2, y2;
    int frameAttr, colour, buttonAttr;
};

struct DialogLook {
    int win;
    int frameAttr, colour;
    int barAttr;
};

PromptLook PromptFor(DateDialogOwner who, const HandoverBlock& b) {
    if (who == DateDialogOwner::Amender)
        return {2, 25, 7, 55, 18, Attr(b, 4, 7), Attr(b, 0, 3), Attr(b, 7, 4)};
    return {5, 25, 7, 55, 19, 116, 48, 71};
}

DialogLook DialogFor(DateDialogOwner who, const HandoverBlock& b) {
    if (who == DateDialogOwner::Amender) return {1, Attr(b, 1, 3), Attr(b, 14, 1), Attr(b, 7, 1)};
    return {5, 177, 30, 23};
}

constexpr int kPromptStyle = 181;
constexpr int kDialogX1 = 11, kDialogY1 = 3, kDialogX2 = 69, kDialogY2 = 23;
constexpr int kDialogStyle = 4;

int BufferCells(int x1, int y1, int x2, int y2) { return (x2 - x1 + 2) * (y2 - y1 + 2); }

// INFEED's window 5 keeps its own save buffers.
kit::SaveBuffer& InfeedPromptBuffer() {
    static kit::SaveBuffer b;
    return b;
}
kit::SaveBuffer& InfeedDialogBuffer() {
    static kit::SaveBuffer b;
    return b;
}
// AMENDER's prompt is window 2, closed by WinResetAll; its buffer must still
// outlive the window.
kit::SaveBuffer& AmenderPromptBuffer() {
    static kit::SaveBuffer b;
    return b;
}

// The three field texts live while the dialog is open; the kit edits them in place.
struct DateFields {
    std::string month, day, year;
};

// Puts the fields on the form from `current` on: a field re-added is blank
// again, a field before `current` keeps its text on the screen but is no
// longer an item.
void AddFields(const DialogLook& look, DateFields& f, int current) {
    constexpr int kOptions = 10266;   // digits only, insert mode, full field completes
    const char* digits = "0123456789";
    FormBegin(look.win, 3, current);
    if (current == 1) {
        f.month = "  ";
        FieldAdd(1, 22, 6, "MONTH:", look.colour, kOptions, 0, digits, f.month, 0, 0);
    }
    if (current < 3) {
        f.day = "  ";
        FieldAdd(2, 24, 8, "DAY:", look.colour, kOptions, 0, digits, f.day, 0, 0);
    }
    f.year = "  ";
    FieldAdd(3, 23, 10, "YEAR:", look.colour, kOptions, 0, digits, f.year, 0, 0);
}

// Whether a day is too large for its month; no lower limit, no leap years,
// and a month outside 1..12 has no limit.
bool DayTooLarge(double month, double day) {
    if (month == 4 || month == 6 || month == 9 || month == 11) return day > 30;
    if (month == 1 || month == 3 || month == 5 || month == 7 || month == 8 || month == 10 || month == 12)
        return day > 31;
    if (month == 2) return day > 29;
    return false;
}

void CloseDialog(DateDialogOwner who, const DialogLook& look) {
    if (who == DateDialogOwner::Amender) WinResetAll();
    else WinCloseBuf(look.win, InfeedDialogBuffer());
}

}  // namespace

std::optional<std::string> PostingDateDialog(DateDialogOwner who, HandoverBlock& b) {
    const DialogLook look = DialogFor(who, b);
    const bool infeed = who == DateDialogOwner::Infeed;

    // Opening.
    const int cells = BufferCells(kDialogX1, kDialogY1, kDialogX2, kDialogY2);
    if (infeed) {
        MouseHide();
        InfeedDialogBuffer().assign(static_cast<std::size_t>(cells), 0);
        WinOpen(kDialogX1, kDialogY1, kDialogX2, kDialogY2, kDialogStyle, look.frameAttr, "VANTREX DATE SETTING",
                InfeedDialogBuffer(), look.win);
    } else {
        ScreenClear();
        WinResetAll();
        b.MainWindowBuffer.assign(static_cast<std::size_t>(cells), 0);
        b.MainWindow = static_cast<std::int16_t>(look.win);
        WinOpen(kDialogX1, kDialogY1, kDialogX2, kDialogY2, kDialogStyle, look.frameAttr, "VANTREX DATE SETTING",
                b.MainWindowBuffer, look.win);
    }
    WinColor(look.win, look.colour);
    WinClear(look.win);
    WinPrint(look.win, 3, 2, look.colour, "This module will change the date that will be used");
    WinPrint(look.win, 3, 3, look.colour, "when editing existing stock prices to the data file.");
    WinPrint(look.win, 3, 4, look.colour, "Be certain that the date that is posted is correct.");

    // The kit keeps pointers to the field texts, so they outlive this call.
    static DateFields f;
    int current = 1;
    for (;;) {
        AddFields(look, f, current);
        if (infeed) MouseShow();

        // Until the year field is left with Enter or completed, or a check
        // fails and the form is built anew from the failed field on.
        int failed = 0;
        for (bool complete = false; !complete && failed == 0;) {
            int item = 0, chosen = 0, code = 0;
            FormRun(item, chosen, code);
            if (code == kKeyEnter) chosen = 1;
            if (chosen == 0) {
                // Up and Down move without checks. After a day error the
                // month is no longer an item: Up on the day field stays there.
                if (code == kKeyUp && item > current) FormFocus(item - 1);
                else if (code == kKeyDown && item < 3) FormFocus(item + 1);
                else if (infeed && code == kKeyEsc) {
                    CloseDialog(who, look);
                    return std::nullopt;
                }
                continue;
            }
            const double month = TextValue(f.month);
            if (item == 1 && (month < 1 || month > 12)) {
                failed = 1;
            } else if (item == 2 && DayTooLarge(month, TextValue(f.day))) {
                failed = 2;
            } else if (item == 3) {
                complete = true;
            } else {
                FormFocus(item + 1);
            }
        }
        if (failed != 0) {
            Beep();
            current = failed;
            continue;
        }

        int choice = infeed ? ConfirmBarInfeed(15, 14, look.win, look.barAttr, look.barAttr)
                            : ConfirmBar(15, 14, look.win, look.barAttr, look.barAttr);
        if (choice == kConfirmRetry) {
            current = 1;
            continue;
        }
        CloseDialog(who, look);
        if (choice == kConfirmCancel) return std::nullopt;
        if (infeed) MouseHide();
        return f.month + "/" + f.day + "/" + f.year;
    }
}

DatePromptResult CurrentDatePrompt(DateDialogOwner who, HandoverBlock& b, std::string& date) {
    const PromptLook look = PromptFor(who, b);
    const bool infeed = who == DateDialogOwner::Infeed;
    kit::SaveBuffer& buffer = infeed ? InfeedPromptBuffer() : AmenderPromptBuffer();
    buffer.assign(static_cast<std::size_t>(BufferCells(look.x1, look.y1, look.x2, look.y2)), 0);
    WinOpen(look.x1, look.y1, look.x2, look.y2, kPromptStyle, look.frameAttr, "", buffer, look.win);
    WinColor(look.win, look.colour);
    WinClear(look.win);
    WinPrint(look.win, 4, 1, look.colour, "THE CURRENT DATE IS");
    WinPrint(look.win, 10, 3, look.colour, date);
    FormBegin(look.win, 2, 1);
    ButtonAdd(1, 3, 6, 1, look.buttonAttr, 0, "Keep It", look.buttonAttr);
    ButtonAdd(2, 17, 6, 1, look.buttonAttr, 0, "Change It", look.buttonAttr);
    if (infeed) MouseShow();

    int choice = 0;
    while (choice == 0) {
        int item = 0, chosen = 0, code = 0;
        FormRun(item, chosen, code);
        if (chosen != 0) {
            choice = item;
            continue;
        }
        if (!infeed) continue;
        // INFEED: letters count in either case; K and C choose, Esc leaves.
        if (code > 90) code -= 32;
        if (code == 'K') choice = 1;
        else if (code == 'C') choice = 2;
        else if (code == kKeyEsc) {
            WinResetAll();
            ScreenClear();
            return DatePromptResult::Esc;
        }
    }

    if (infeed) {
        MouseHide();
        WinCloseBuf(look.win, buffer);
    } else {
        WinResetAll();
        ScreenClear();
    }
    if (choice == 1) return DatePromptResult::Keep;
    std::optional<std::string> changed = PostingDateDialog(who, b);
    if (!changed) return DatePromptResult::Unchanged;
    date = *changed;
    return DatePromptResult::Changed;
}
