// AMENDER's day entry form: the date prompt, the price fields by entry mode,
// the checks with their messages, the confirmation bar and the store.
#include <array>
#include <cmath>
#include <span>

#include "amender/amender.h"
#include "common/datedialog.h"
#include "common/money.h"
#include "common/numtext.h"
#include "common/picker.h"
#include "common/stocktxn.h"
#include "common/winlayer.h"

namespace amender {
namespace {

constexpr int kFormWindow = 1;
constexpr int kErrorWindow = 3;
constexpr int kFieldColumn = 33;   // every label ends here; the field starts two columns on

enum Field { kHigh, kLow, kClose, kVolume };

struct FieldSpec {
    Field field;
    int row;
    const char* label;
    const char* allowed;
};

constexpr const char* kPriceChars = "0123456789.";
constexpr const char* kVolumeChars = "0123456789";

constexpr FieldSpec kFullFields[] = {
    {kHigh, 9, "The Days High:", kPriceChars},
    {kLow, 12, "The Days Low:", kPriceChars},
    {kClose, 15, "The Days Close:", kPriceChars},
    {kVolume, 18, "The Days Volume:", kVolumeChars},
};
constexpr FieldSpec kVolumeAndCloseFields[] = {
    {kClose, 9, "The Days Close:", kPriceChars},
    {kVolume, 12, "The Days Volume:", kVolumeChars},
};
constexpr FieldSpec kCloseOnlyFields[] = {
    {kClose, 9, "The Days Close:", kPriceChars},
};

std::span<const FieldSpec> FieldsOf(int entryMode) {
    switch (entryMode) {
    case stockdb::kFullPrice: return kFullFields;
    case stockdb::kVolumeAndClose: return kVolumeAndCloseFields;
    default: return kCloseOnlyFields;
    }
}

// The field texts, by field; the kit edits them in place while the form lives.
std::array<std::string, 4>& Texts() {
    static std::array<std::string, 4> t;
    return t;
}

double Number(Field f) { return TextValue(Texts()[f]); }

std::string TrimRight(const std::string& s) {
    std::size_t end = s.find_last_not_of(' ');
    return end == std::string::npos ? std::string() : s.substr(0, end + 1);
}

std::string Fit8(const std::string& s) {
    std::string r = s.substr(0, 8);
    r.resize(8, ' ');
    return r;
}

// Field widths: 9 for a price, or the stored price's number text when longer;
// 10 for the volume, or, for volumes whose single-precision text is longer
// than 9, the width of its double-precision text.
int PriceWidth(float stored) {
    int n = static_cast<int>(NumberText(stored).size());
    return n > 9 ? n : 9;
}
int VolumeWidth(float stored) {
    if (NumberText(stored).size() > 9) return static_cast<int>(NumberText(static_cast<double>(stored)).size());
    return 10;
}

int WidthOf(Field f, const stockdb::DayRecord& d) {
    switch (f) {
    case kHigh: return PriceWidth(d.high);
    case kLow: return PriceWidth(d.low);
    case kClose: return PriceWidth(d.close);
    case kVolume: return VolumeWidth(d.volume);
    }
    return 9;
}

// Step 4: the form drawn anew, every field blank, the focus on field 1.
void ShowForm(const HandoverBlock& b, const stockdb::DayRecord& d, std::span<const FieldSpec> fields) {
    const int ink = Attr(b, 1, 7);
    FormBegin(kFormWindow, static_cast<int>(fields.size()), 1);
    WinPrint(kFormWindow, 21, 6, ink, "Posting Date: " + State().EditDate);
    int item = 1;
    for (const FieldSpec& f : fields) {
        std::string& text = Texts()[f.field];
        text.assign(static_cast<std::size_t>(WidthOf(f.field, d)), ' ');
        const int labelCol = kFieldColumn - static_cast<int>(std::string(f.label).size()) + 1;
        FieldAdd(item++, labelCol, f.row, f.label, ink, 0, 0, f.allowed, text, 0, 0);
    }
}

// The check of the field numbered item; true when it passes, else the message.
bool Check(int entryMode, Field f, ErrorText& e) {
    auto text = [](Field x) { return Texts()[x]; };
    const ErrorText zero{" ", "NO ZERO VALUES", " ", "ARE ALLOWED.", " "};
    if (entryMode == stockdb::kFullPrice) {
        if (f == kLow && Number(kHigh) < Number(kLow)) {
            e = {"LOW GREATER THEN HIGH", "Current High Entry", text(kHigh), "Currrent Low Entry", text(kLow)};
            return false;
        }
        if (f == kClose) {
            if (Number(kClose) <= 0) {
                e = zero;
                return false;
            }
            if (Number(kClose) > Number(kHigh)) {
                e = {"CLOSE GREATER THAN HIGH", "Current High Entry", text(kHigh), "Current Close Entry",
                     text(kClose)};
                return false;
            }
            if (Number(kClose) < Number(kLow)) {
                e = {"CLOSE LESS THAN LOW", "Current Low Entry", text(kLow), "Current Close Entry", text(kClose)};
                return false;
            }
        }
        return true;
    }
    if (f == kClose && Number(kClose) <= 0) {
        e = zero;
        return false;
    }
    return true;
}

// Runs the form until every field has passed its check in turn.
void RunForm(const HandoverBlock& b, int entryMode, const stockdb::DayRecord& d,
             std::span<const FieldSpec> fields) {
    const int last = static_cast<int>(fields.size());
    ShowForm(b, d, fields);
    for (;;) {
        int item = 0, chosen = 0, code = 0;
        FormRun(item, chosen, code);
        if (code == 0) continue;   // a key the field used itself
        if (code == kKeyUp && item > 1) {
            FormFocus(item - 1);
            continue;
        }
        if (code == kKeyDown && item < 3) {
            FormFocus(item + 1);   // from the last field of a shorter form: field 1
            continue;
        }
        // Enter, and every other key that leaves a field, checks it.
        if (item < 1 || item > last) continue;
        ErrorText e;
        if (!Check(entryMode, fields[static_cast<std::size_t>(item - 1)].field, e)) {
            Beep();
            ErrorBox(b, e);
            ShowForm(b, d, fields);
            continue;
        }
        if (item == last) return;
        FormFocus(item + 1);
    }
}

}  // namespace

int ErrorColumn(const std::string& text) {
    const double c = std::nearbyint((28.0 - static_cast<double>(text.size())) / 2.0);   // halves to even
    return c < 0 ? 0 : static_cast<int>(c);
}

void ErrorBox(const HandoverBlock& b, const ErrorText& e) {
    AmenderState& s = State();
    const int ink = Attr(b, 14, 6);
    s.errorBuffer.assign((55 - 25 + 2) * (20 - 7 + 2), 0);
    WinOpen(25, 7, 55, 20, 181, Attr(b, 12, 7), "", s.errorBuffer, kErrorWindow);
    WinColor(kErrorWindow, ink);
    WinClear(kErrorWindow);
    WinPrint(kErrorWindow, 3, 1, ink, e.line);
    const std::pair<int, std::string> rows[] = {
        {2, e.label1}, {3, TrimRight(e.value1)}, {5, e.label2}, {6, TrimRight(e.value2)}};
    for (const auto& [row, text] : rows) {
        if (!text.empty()) WinPrint(kErrorWindow, ErrorColumn(text), row, ink, text);
    }
    WinPrint(kErrorWindow, 2, 8, ink, "PRESS ANY KEY TO CONTINUE");
    KeyWait();
    WinClose(kErrorWindow);
}

EditResult EditDay(HandoverBlock& b, int k, std::string& error) {
    AmenderState& s = State();
    error.clear();
    const int mode = s.header.entryMode;
    if (mode < stockdb::kFullPrice || mode > stockdb::kCloseOnly) {
        CloseFiles();
        error = "THE STOCK'S ENTRY MODE " + std::to_string(mode) + " IS NOT 1, 2 OR 3";
        return EditResult::Failed;
    }

    // 1. The day as stored.
    stockdb::DayRecord day;
    if (!stockdb::ReadSlot(s.dat, s.header.baseRecord, k, day)) {
        CloseFiles();
        error = "STOCK.DAT IS TOO SHORT FOR THIS STOCK";
        return EditResult::Failed;
    }

    // 2. The date it is stored under.
    std::string date = day.date;
    if (CurrentDatePrompt(DateDialogOwner::Amender, b, date) == DatePromptResult::Changed) {
        s.EditDate = date;
        day.date = Fit8(s.EditDate);
    } else {
        s.EditDate = day.date;
    }

    // 3. The form's window.
    b.MainWindowBuffer.assign((72 - 9 + 2) * (24 - 2 + 2), 0);
    b.MainWindow = kFormWindow;
    WinOpenBare(9, 2, 72, 24, 9, Attr(b, 12, 1), "STOCK EDITING MODULE", b.MainWindowBuffer, kFormWindow);
    const int ink = Attr(b, 1, 7);
    WinColor(kFormWindow, ink);
    WinClear(kFormWindow);
    WinPrint(kFormWindow, 8, 2, ink, "This module allows you to edit individual stock");
    WinPrint(kFormWindow, 8, 3, ink, "entries that are already in the database. ");

    // 4-7. The form until the bar accepts it.
    const std::span<const FieldSpec> fields = FieldsOf(mode);
    for (;;) {
        RunForm(b, mode, day, fields);
        const int bar = Attr(b, 7, 1);
        const int choice = ConfirmBar(4, 16, kFormWindow, bar, bar);
        if (choice == kConfirmAccept) break;
        if (choice == kConfirmCancel) {
            CloseFiles();
            ScreenClear();
            return EditResult::Cancelled;
        }
    }

    // 8. The store; the averages and signal stay those of the slot.
    day.date = Fit8(s.EditDate);
    const double closeNumber = Number(kClose);
    day.close = static_cast<float>(closeNumber);
    if (mode == stockdb::kFullPrice) {
        day.high = static_cast<float>(Number(kHigh));
        day.low = static_cast<float>(Number(kLow));
        day.volume = static_cast<float>(Number(kVolume));
    } else {
        day.volume = mode == stockdb::kCloseOnly ? 0.0f : static_cast<float>(Number(kVolume));
        DerivedHighLow(closeNumber, day.close, day.high, day.low);
    }
    stockdb::StockChange c;
    c.hdr = &s.hdr;
    c.dat = &s.dat;
    stockdb::ChangeWriteSlot(c, s.header.baseRecord, k, day);
    const bool ok = stockdb::CommitChange(c, error);
    CloseFiles();
    return ok ? EditResult::Stored : EditResult::Failed;
}

}  // namespace amender
