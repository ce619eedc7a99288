// The import mask: infeed.dat, the two checks of a mask, the ruler, and the
// editor in which the user marks each field's first and last column.
#include <algorithm>
#include <cstdio>

#include "common/winlayer.h"
#include "infeed/delimited.h"
#include "infeed/import.h"
#include "common/atomicfile.h"
#include "platform/files.h"

namespace infeed {
namespace {

constexpr const char* kFieldNames[kFieldCount + 1] = {"", "Name", "Date", "High", "Low", "Close", "Vol"};

const std::string kListEntries[kFieldCount] = {" STOCK NAME", " DATE", " HIGH", " LOW", " CLOSE", " VOLUME"};

// One number of infeed.dat: blanks around it, then digits only.
bool ParseColumn(const std::string& item, int& value) {
    std::size_t a = item.find_first_not_of(" \t");
    if (a == std::string::npos) return false;
    std::size_t b = item.find_last_not_of(" \t");
    const std::string digits = item.substr(a, b - a + 1);
    if (digits.empty() || digits.size() > 4) return false;
    for (char c : digits)
        if (c < '0' || c > '9') return false;
    value = std::stoi(digits);
    return true;
}

// Waits for a key with the keyboard polled, as every dialog of the editor does.
int PollForKey() {
    int key = 0;
    while (key == 0) KeyPoll(key);
    return key;
}

void CloseWindow(ImportState& s, int win) {
    switch (win) {
    case kSetupWindow: WinCloseBuf(win, s.setupBuffer); break;
    case kProcedureWindow: WinCloseBuf(win, s.procedureBuffer); break;
    case kDialogWindow: WinCloseBuf(win, s.dialogBuffer); break;
    case kLineListWindow: WinCloseBuf(win, s.lineListBuffer); break;
    default: break;
    }
}

void OpenDialog(ImportState& s, int x1, int y1, int x2, int y2, const char* title) {
    s.dialogBuffer = WindowBuffer(x1, y1, x2, y2);
    WinOpen(x1, y1, x2, y2, 4, 78, title, s.dialogBuffer, kDialogWindow);
    WinColor(kDialogWindow, 79);
    WinClear(kDialogWindow);
}

// The overlap dialog: the field just captured is cleared again.
void ShowDelimitingError(ImportState& s, int k) {
    OpenDialog(s, 27, 10, 53, 15, "DELIMITING ERROR");
    WinPrint(kDialogWindow, 1, 0, 79, "WHOOPS!!  YOU'VE GOT AN");
    WinPrint(kDialogWindow, 1, 1, 79, "OVERLAPPING ON THE FILE");
    WinPrint(kDialogWindow, 1, 2, 79, "COLUMNS.  HIT ANY KEY");
    WinPrint(kDialogWindow, 6, 3, 79, "TO CONTINUE.");
    PollForKey();
    CloseWindow(s, kDialogWindow);
    s.mask.field[static_cast<std::size_t>(k)] = FieldColumns{};
    SyncPositions(s);
    DrawMaskRuler(s);
}

// Esc with an incomplete mask: true when the user chose the menu (Esc).
bool ShowIncompleteFormatting(ImportState& s) {
    OpenDialog(s, 27, 8, 53, 18, "INCOMPLETE FORMATING");
    static const char* const kText[] = {
        "WHOOPS!!  YOUR HAVEN'T ", "FINISHED YOUR ENTRIES!!", "High, Low, Close, and  ",
        "Volume must be entered.", "Either the Name or Date", "must also be entered.  ",
        "Press Enter to continue", "or Esc to return to the", "main menu.             ",
    };
    for (int r = 0; r < 9; ++r) WinPrint(kDialogWindow, 1, r, 79, kText[r]);
    const int key = PollForKey();
    CloseWindow(s, kDialogWindow);
    DrawMaskRuler(s);
    return key == kKeyEsc;
}

// The mask is complete but infeed.dat could not be written: the user may go
// on with the mask for this import or go back to the menu. True for the menu.
bool ShowMaskNotSaved(ImportState& s, const std::string& error) {
    Beep();
    OpenDialog(s, 10, 8, 70, 16, "MASK NOT SAVED");
    WinPrint(kDialogWindow, 1, 0, 79, error.substr(0, 57));
    WinPrint(kDialogWindow, 1, 2, 79, "The mask is kept for this import only.");
    WinPrint(kDialogWindow, 1, 4, 79, "Press Esc to return to the main menu,");
    WinPrint(kDialogWindow, 1, 5, 79, "any other key to import with it.");
    const int key = PollForKey();
    CloseWindow(s, kDialogWindow);
    return key == kKeyEsc;
}

enum class CaptureEnd { Menu, EditorStart };

// Shows the capture cursor on the ruler. Positions are kept on the ruler's
// cells, so the one-row window never wraps or scrolls.
void PlaceCaptureCursor(const ImportState& s) {
    WinCursorOn(kMainWindow);
    WinLocate(kMainWindow, std::min(s.cursorColumn, kRulerCells - 1), 0);
}

CaptureEnd CaptureField(ImportState& s, int k) {
    WinClear(kProcedureWindow);
    WinPrint(kProcedureWindow, 1, 0, 71, "Place the cursor in the same column as the");
    WinPrint(kProcedureWindow, 1, 1, 71, std::string("start of the ") + FieldName(k) + " column and press Enter");
    WinPrint(kProcedureWindow, 1, 2, 71, "key.  Move the cursor to the end of that");
    WinPrint(kProcedureWindow, 1, 3, 71, "field and press the Enter key again. Press");
    WinPrint(kProcedureWindow, 1, 4, 71, "F1 to delete the field.");
    if (k == kFieldVol) {
        // The volume is read from one column right of its start mark.
        WinPrint(kProcedureWindow, 1, 5, 71, "Vol: mark 1 column LEFT of its first digit.");
    }

    int marks[2] = {0, 0};
    int enters = 0;
    while (enters < 2) {
        PlaceCaptureCursor(s);
        int key = 0;
        KeyPoll(key);
        switch (key) {
        case kKeyRight:
        case kKeyIns:
        case kKeySpace:
            if (s.cursorColumn < kRulerCells - 1) ++s.cursorColumn;
            break;
        case kKeyLeft:
        case kKeyDel:
        case kKeyBackspace:
            if (s.cursorColumn > 0) --s.cursorColumn;
            break;
        case kKeyF1:
            s.mask.field[static_cast<std::size_t>(k)] = FieldColumns{};
            SyncPositions(s);
            WinCursorOff(kMainWindow);
            DrawMaskRuler(s);
            CloseWindow(s, kDialogWindow);
            CloseWindow(s, kProcedureWindow);
            CloseWindow(s, kSetupWindow);
            return CaptureEnd::EditorStart;
        case kKeyEnter:
            WinPrintRaw(kMainWindow, s.cursorColumn, 0, FieldColour(k), " ");
            marks[enters++] = s.cursorColumn;
            break;
        default:
            break;
        }
    }
    WinCursorOff(kMainWindow);
    if (marks[1] < marks[0]) std::swap(marks[0], marks[1]);
    FieldColumns& f = s.mask.field[static_cast<std::size_t>(k)];
    if (Delimited(s.format)) {
        // On a delimited file the field is the one whose column holds the
        // first mark, shown over its whole column; a second field there
        // overlaps it. (So a field marked at column 0 alone is not lost.)
        s.positions.position[static_cast<std::size_t>(k)] = PositionAtColumn(s.layout, marks[0]);
        s.mask = ColumnsOf(s.positions, s.layout);
    } else {
        f.startColumn = static_cast<std::int16_t>(marks[0]);
        f.endColumn = static_cast<std::int16_t>(marks[1]);
    }
    for (int i = 1; i <= kFieldCount; ++i) {
        for (int j = 1; j <= kFieldCount; ++j) {
            // Delimited: two fields overlap when they take the same place in
            // the line (columns past the ruler's end all look alike).
            const bool overlap = Delimited(s.format)
                                     ? i != j && s.positions.position[static_cast<std::size_t>(i)] != 0 &&
                                           s.positions.position[static_cast<std::size_t>(i)] ==
                                               s.positions.position[static_cast<std::size_t>(j)]
                                     : MaskOverlaps(s.mask, i, j);
            if (overlap) {
                ShowDelimitingError(s, k);
                return CaptureEnd::Menu;
            }
        }
    }
    DrawMaskRuler(s);
    return CaptureEnd::Menu;
}

void DrawColourKey() {
    for (int k = 1; k <= kFieldCount; ++k) ScreenWrite(70, 16 + k, FieldColour(k), "     ");
}

}  // namespace

const char* FieldName(int k) { return k >= 1 && k <= kFieldCount ? kFieldNames[k] : ""; }

kit::SaveBuffer WindowBuffer(int x1, int y1, int x2, int y2) {
    return kit::SaveBuffer(static_cast<std::size_t>((x2 - x1 + 2) * (y2 - y1 + 2)), 0);
}

MaskRead ReadImportMask(ImportMask& mask) {
    mask = ImportMask{};
    plat::FileError openError = plat::FileError::None;
    std::FILE* f = plat::OpenRegularFile(kMaskFile, false, openError);   // a FIFO never blocks
    if (!f) return MaskRead::Unreadable;
    // Twelve items separated by commas or line ends; a damaged file may be
    // anything, so only its first few kilobytes are looked at.
    std::string text;
    char buf[4096];
    const std::size_t n = std::fread(buf, 1, sizeof buf, f);
    const bool failed = std::ferror(f) != 0;
    std::fclose(f);
    if (failed) return MaskRead::Unreadable;
    text.assign(buf, n);

    std::vector<std::string> items;
    std::string item;
    bool afterCr = false;
    for (char c : text) {
        if (c == '\n' && afterCr) {
            afterCr = false;
            continue;
        }
        afterCr = c == '\r';
        if (c == ',' || c == '\r' || c == '\n') {
            items.push_back(item);
            item.clear();
            if (items.size() == 2 * kFieldCount) break;
        } else {
            item.push_back(c);
        }
    }
    if (items.size() < 2 * kFieldCount && !item.empty()) items.push_back(item);
    if (items.size() < 2 * kFieldCount) return MaskRead::Damaged;

    ImportMask read;
    for (int k = 1; k <= kFieldCount; ++k) {
        int start = 0, end = 0;
        if (!ParseColumn(items[static_cast<std::size_t>(2 * k - 2)], start) ||
            !ParseColumn(items[static_cast<std::size_t>(2 * k - 1)], end))
            return MaskRead::Damaged;
        if (start > kMaxMaskColumn || end > kMaxMaskColumn) return MaskRead::Damaged;
        if (end != 0 && start > end) return MaskRead::Damaged;
        read.field[static_cast<std::size_t>(k)] = {static_cast<std::int16_t>(start), static_cast<std::int16_t>(end)};
    }
    mask = read;
    return MaskRead::Ok;
}

std::string MaskFileText(const ImportMask& mask) {
    std::string t;
    for (int k = 1; k <= kFieldCount; ++k) {
        const FieldColumns& f = mask.field[static_cast<std::size_t>(k)];
        t += std::to_string(f.startColumn) + "," + std::to_string(f.endColumn) + "\r\n";
    }
    return t;
}

bool WriteImportMask(const ImportMask& mask, std::string& error) {
    return atomicfile::WriteFileAtomically(kMaskFile, MaskFileText(mask), error);
}

bool MaskOverlaps(const ImportMask& m, int i, int j) {
    if (i == j) return false;
    const FieldColumns& a = m.field[static_cast<std::size_t>(i)];
    const FieldColumns& b = m.field[static_cast<std::size_t>(j)];
    return a.endColumn > 0 && b.endColumn > 0 && b.startColumn <= a.endColumn && a.startColumn <= b.endColumn;
}

bool MaskComplete(const ImportMask& m) {
    for (int k : {kFieldHigh, kFieldLow, kFieldClose, kFieldVol})
        if (!FieldDefined(m, k)) return false;
    return FieldDefined(m, kFieldName) || FieldDefined(m, kFieldDate);
}

void DrawMaskRuler(ImportState& s) {
    WinPrint(kMainWindow, 0, 0, 0, std::string(kRulerCells, ' '));
    for (int k = 1; k <= kFieldCount; ++k) {
        if (!FieldDefined(s.mask, k)) continue;
        const FieldColumns& f = s.mask.field[static_cast<std::size_t>(k)];
        int w = f.endColumn - f.startColumn;
        const int L = static_cast<int>(std::string(FieldName(k)).size()) - 1;
        if (L > w) w = L + 1;
        const int pad = (w - L) / 2;
        std::string label = std::string(static_cast<std::size_t>(pad), ' ') + FieldName(k) +
                            std::string(static_cast<std::size_t>(w - L - pad), ' ');
        // A label that would run past the ruler's last cell is cut there: the
        // one-row window must not wrap or scroll.
        const int room = kRulerCells - f.startColumn;
        if (room <= 0) continue;
        if (static_cast<int>(label.size()) > room) label.resize(static_cast<std::size_t>(room));
        WinPrint(kMainWindow, f.startColumn, 0, FieldColour(k), label);
    }
    if (s.cursorColumn < kRulerCells - 1) ++s.cursorColumn;
}

Next EditImportMask(ImportState& s) {
    for (;;) {   // editor start
        s.cursorColumn = 0;
        s.setupBuffer = WindowBuffer(51, 15, 78, 24);
        WinOpen(51, 15, 78, 24, 2, 140, "Configuration Setup", s.setupBuffer, kSetupWindow);
        WinColor(kSetupWindow, 143);
        WinClear(kSetupWindow);
        s.procedureBuffer = WindowBuffer(1, 17, 49, 24);
        WinOpen(1, 17, 49, 24, 4, 75, "FIELD SELECTION PROCEDURE", s.procedureBuffer, kProcedureWindow);
        WinColor(kProcedureWindow, 71);

        bool restart = false;
        while (!restart) {   // editor menu
            WinClear(kProcedureWindow);
            WinPrint(kProcedureWindow, 1, 1, 71, "Use the up - down arrows keys to select the");
            WinPrint(kProcedureWindow, 1, 2, 71, "field that you wish to structure. All fields");
            WinPrint(kProcedureWindow, 1, 3, 71, "MUST be entered except the date field. When");
            WinPrint(kProcedureWindow, 1, 4, 71, "the highlight bar is on the field press Enter.");
            if (!s.editorNote.empty()) WinPrint(kProcedureWindow, 1, 0, 71, s.editorNote);
            FormBegin(kSetupWindow, 1, 1);
            WinPrintCentered(kSetupWindow, 8, 248, "Press ESC when complete");
            ListAdd(1, 2, 0, 20, 6, 0, kFieldCount, kListEntries, 143, 143, 143, 1);
            for (;;) {
                int item = 0, chosen = 0, code = 0;
                FormRun(item, chosen, code);
                DrawColourKey();
                // The line under the list's bar as the mask now cuts it.
                if (s.list.KeptCount > 0) {
                    const int bar = std::clamp(s.passLine, 0, s.list.KeptCount - 1);
                    DrawLineStatus(s, ListLine(s, bar));
                }
                if (!chosen && code == kKeyEsc) {
                    if (!MaskComplete(s.mask)) {
                        if (ShowIncompleteFormatting(s)) return Next::End;
                        break;   // back to the menu, nothing saved
                    }
                    CloseWindow(s, kProcedureWindow);
                    CloseWindow(s, kSetupWindow);
                    std::string error;
                    // A delimited file's mask goes to its own file by field
                    // position; infeed.dat keeps the fixed-column mask.
                    const bool saved = Delimited(s.format) ? WriteDelimitedMask(s.positions, error)
                                                           : WriteImportMask(s.mask, error);
                    if (!saved && ShowMaskNotSaved(s, error)) {
                        s.leave = ReturnToMenuInfeed(*s.block, false, false);
                        return Next::Leave;
                    }
                    s.MaskMissing = false;
                    s.maskNotice.clear();
                    s.editorNote.clear();
                    WinForget(kDialogWindow);
                    WinForget(kProcedureWindow);
                    WinForget(kLineListWindow);
                    return Next::DateCheck;
                }
                if (!chosen) continue;
                if (code >= 1 && code <= kFieldCount) {
                    if (CaptureField(s, code) == CaptureEnd::EditorStart) restart = true;
                    break;
                }
            }
        }
    }
}

}  // namespace infeed
