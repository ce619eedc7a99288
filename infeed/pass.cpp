// The posting pass: each line of the list is matched to a stock by its name
// or through the stock list, its prices are checked, and its day is posted.
// The stock list and the two error dialogs are the user's ways out of a bad
// import: discard a line, rebuild the mask, reverse the order, abandon.
#include <algorithm>
#include <string>

#include "common/picker.h"
#include "common/winlayer.h"
#include "infeed/delimited.h"
#include "infeed/import.h"
#include "common/datetext.h"

namespace infeed {
namespace {

int PollForKey() {
    int key = 0;
    while (key == 0) KeyPoll(key);
    return key;
}

void OpenDialog(ImportState& s, int x1, int y1, int x2, int y2, int style, int attr, const char* title) {
    s.dialogBuffer = WindowBuffer(x1, y1, x2, y2);
    WinOpen(x1, y1, x2, y2, style, attr, title, s.dialogBuffer, kDialogWindow);
}

void CloseDialog(ImportState& s) { WinCloseBuf(kDialogWindow, s.dialogBuffer); }

// The line's name: its Name field, or "blank stock" when the mask has none.
std::string LineName(const ImportState& s, const std::string& line) {
    return FieldDefined(s.mask, kFieldName) ? FieldText(s, line, kFieldName) : std::string("blank stock");
}

// Step 5: the line goes to the same stock as the line before it.
bool SameStock(const ImportState& s, const std::string& name) {
    return name == s.LastName || (!s.LastName.empty() && name.empty());
}

// How the stock list ended.
enum class Pick { Accepted, NextLine, SkipAll, MaskEditor, ListBuild, End, Leave };

// Beside the stock list: the name asked about, whether the pick will be
// remembered for it (F4 changes that), and the skip-all key.
void DrawPairingSide(const ImportState& s, const std::string& name, bool pairable, bool keep) {
    constexpr int kCol = 27;
    constexpr std::size_t kWidth = 12;
    WinClearArea(kDialogWindow, kCol, 0, kCol + static_cast<int>(kWidth) - 1, 11);
    auto put = [&](int row, const std::string& text) { WinPrint(kDialogWindow, kCol, row, 63, text.substr(0, kWidth)); };
    if (pairable) {
        put(0, "Name:");
        // A long name on two rows, broken at a blank where one is.
        std::size_t cut = name.size() <= kWidth ? name.size() : name.rfind(' ', kWidth);
        if (cut == std::string::npos || cut == 0) cut = std::min(kWidth, name.size());
        put(1, name.substr(0, cut));
        if (cut < name.size()) put(2, Trim(name.substr(cut)));
        if (!s.pairingsUsable) {
            put(4, "Names cannot");
            put(5, "be kept.");
        } else {
            put(4, "Your pick is");
            put(5, keep ? "kept for it." : "not kept.");
            put(6, keep ? "F4 forgets." : "F4 keeps it.");
        }
    }
    put(8, "F5 skips all");
    put(9, "names no");
    put(10, "stock has.");
}

// A pick kept for a name; a file that cannot be written is said so.
void KeepPairing(ImportState& s, const std::string& name) {
    const std::string& stock = s.block->StockNames[static_cast<std::size_t>(s.CurrentStock)];
    SetPairing(s.pairings, name, stock);
    std::string error;
    if (WritePairings(s.pairings, error)) return;
    ForgetPairing(s.pairings, name);
    Beep();
    OpenDialog(s, 10, 8, 70, 14, 4, 78, "NAME NOT KEPT");
    WinColor(kDialogWindow, 79);
    WinClear(kDialogWindow);
    WinPrint(kDialogWindow, 1, 0, 79, error.substr(0, 57));
    WinPrint(kDialogWindow, 1, 2, 79, "The line goes to the stock you picked; later");
    WinPrint(kDialogWindow, 1, 3, 79, "imports will ask again. Press any key.");
    PollForKey();
    CloseDialog(s);
}

Pick PickStock(ImportState& s, const std::string& name) {
    HandoverBlock& b = *s.block;
    OpenDialog(s, 40, 3, 80, 24, 3, 63, "Stock Infeed Pointer");
    std::vector<std::string> entries;
    for (int i = 1; i <= b.StockCount; ++i) entries.push_back("  " + b.StockNames[static_cast<std::size_t>(i)]);
    // A name of the file's own that no stock bears can be paired with the
    // stock picked for it.
    const bool pairable = FieldDefined(s.mask, kFieldName) && !Trim(name).empty() && MatchStock(b, name) == 0;
    bool keep = s.pairingsUsable;
    for (;;) {
        static const char* const kHelp[] = {
            "Can not determine the exact stock to ", "update.  Select the proper stock by  ",
            "using the above list. To discard one ", "line press Esc key. To reset capture ",
            "mask press F1.  When importing many  ", "dates from one stock the older dates ",
            "must be first. F2 will reverse order.", "Press F3 to abandon this operation.  ",
        };
        for (int r = 0; r < 8; ++r) WinPrintCentered(kDialogWindow, 12 + r, 63, kHelp[r]);
        FormBegin(kDialogWindow, 1, 1);
        ListAdd(1, 10, 0, 14, 10, 0, static_cast<int>(entries.size()), entries.data(), 63, 63, 127, 1);
        DrawPairingSide(s, Trim(name), pairable, keep);
        MouseShow();
        int item = 0, chosen = 0, code = 0;
        for (;;) {
            FormRun(item, chosen, code);
            if (chosen) break;
            switch (code) {
            case kKeyF4:
                if (pairable && s.pairingsUsable) {
                    keep = !keep;
                    DrawPairingSide(s, Trim(name), pairable, keep);
                }
                break;
            case kKeyF5:
                MouseHide();
                CloseDialog(s);
                s.skipUnmatched = true;
                s.LastName.clear();
                return Pick::SkipAll;
            case kKeyF1:
                MouseHide();
                CloseDialog(s);
                WinCloseBuf(kProcedureWindow, s.procedureBuffer);
                WinCloseBuf(kSetupWindow, s.setupBuffer);
                s.LastName.clear();
                return Pick::MaskEditor;
            case kKeyF2:
                MouseHide();
                CloseDialog(s);
                WinCloseBuf(kProcedureWindow, s.procedureBuffer);
                WinCloseBuf(kSetupWindow, s.setupBuffer);
                WinCloseBuf(kLineListWindow, s.lineListBuffer);
                s.list.order = s.list.order == ImportOrder::Forward ? ImportOrder::Reverse : ImportOrder::Forward;
                s.LastName.clear();
                return Pick::ListBuild;
            case kKeyF3:
                MouseHide();
                return Pick::End;
            case kKeyEsc:
                MouseHide();
                CloseDialog(s);
                s.LastName.clear();
                return Pick::NextLine;
            default:
                break;
            }
        }
        MouseHide();
        s.CurrentStock = code;
        switch (ConfirmBarInfeed(8, 14, kDialogWindow, 71, 71)) {
        case kConfirmAccept:
            CloseDialog(s);
            if (pairable && keep && s.pairingsUsable) KeepPairing(s, Trim(name));
            return Pick::Accepted;
        case kConfirmCancel:
            // Straight back to the menu; what was posted stays posted.
            s.leave = ReturnToMenuInfeed(b, false, true);
            return Pick::Leave;
        default:
            break;   // Retry: help text and list again
        }
    }
}

enum class PriceKey { Esc, Skip, StockList };

PriceKey ShowPriceError(ImportState& s) {
    OpenDialog(s, 27, 8, 53, 20, 4, 78, "SIGNIFICANT WHOOPS!!");
    WinColor(kDialogWindow, 79);
    WinClear(kDialogWindow);
    static const char* const kText[] = {
        "There is a major error!", "The low is greater than", "the close, or more than",
        "the high. Or the close ", "is less than the low or", "greater than then high.",
        "Consult the manual.    ", "Press F1 to skip, Esc  ", "to return to the main  ",
        "menu or F2 to reset the", "capture mask. ",
    };
    for (int r = 0; r < 11; ++r) WinPrint(kDialogWindow, 1, r, 79, kText[r]);
    for (;;) {
        const int key = PollForKey();
        if (key == kKeyEsc) {
            CloseDialog(s);
            return PriceKey::Esc;
        }
        if (key == kKeyF1) {
            s.SkipLine = true;
            CloseDialog(s);
            return PriceKey::Skip;
        }
        if (key == kKeyF2) {
            CloseDialog(s);
            s.MaskMissing = true;
            return PriceKey::StockList;
        }
    }
}


}  // namespace

int MatchStock(const HandoverBlock& b, const std::string& name) {
    const std::string want = Trim(name);
    for (int i = 1; i <= b.StockCount && i < kListSize; ++i)
        if (Trim(b.StockNames[static_cast<std::size_t>(i)]) == want) return i;
    return 0;
}

Next ShowMaskError(ImportState& s) {
    if (s.MaskErrorShown) {
        s.MaskErrorShown = false;
        return Next::PassAtPick;
    }
    OpenDialog(s, 20, 6, 60, 22, 4, 78, "SIGNIFICANT WHOOPS!!");
    WinColor(kDialogWindow, 79);
    WinClear(kDialogWindow);
    WinPrintCentered(kDialogWindow, 0, 79, "There is a MAJOR ERROR!");
    static const char* const kText[] = {
        "The import file mask is incompatible", "with the import file that you have  ",
        "selected. The computer does not know", "where names or prices begin and end.",
        "To make things easier for both of us", "I'll erase the current import mask  ",
        "file and you can rebuild it again,  ", "or you can return to the main menu. ",
        "Press Esc to return to the main menu", "Press any other key to go to the    ",
        "stock pointer menu, then press F1.  ", "If you need to invert the display in",
        "order to get the stock price to the ", "top of the screen, press F2.    ",
    };
    for (int r = 0; r < 14; ++r) WinPrint(kDialogWindow, 1, r + 1, 79, kText[r]);
    const int key = PollForKey();
    CloseDialog(s);
    if (key == kKeyEsc) return Next::End;
    // Only the mask in memory is cleared; infeed.dat stays as it is.
    s.mask = ImportMask{};
    SyncPositions(s);
    s.SkipLine = true;
    s.MaskErrorShown = true;
    DrawMaskRuler(s);
    return Next::PassAtPick;
}

namespace {

// The line's date as it will be stored: its Date field, or the posting date
// when the mask has none. False when it cannot be read as a date.
bool LineDate(const ImportState& s, const std::string& line, datetext::Date& date) {
    const std::string text = FieldDefined(s.mask, kFieldDate) ? FieldText(s, line, kFieldDate) : s.block->PostingDate;
    return datetext::ParseDate(text, date, DottedRule(s));
}

// High, Low and Close each read as a positive number.
bool PricesReadable(float high, float low, float close) { return high > 0 && low > 0 && close > 0; }

void Decide(ImportState& s, std::size_t src, LineResult r) { s.outcome[src] = r; }

}  // namespace

Next PostingPass(ImportState& s, bool atPick) {
    HandoverBlock& b = *s.block;
    s.summary.passRan = true;
    if (!atPick) {
        DrawMaskRuler(s);
        WinCloseBuf(kProcedureWindow, s.procedureBuffer);
        s.LastName = "XXXXXXX";
        // A skip asked for in an earlier pass (or by the mask error before
        // it) belongs to that pass's line, not to this pass's first line.
        s.SkipLine = false;
        s.passLine = 0;
    }
    if (s.outcome.size() != s.ImportLines.size()) {
        s.outcome.assign(s.ImportLines.size(), LineResult::NotReached);
        s.lineStock.assign(s.ImportLines.size(), 0);
        s.lineName.assign(s.ImportLines.size(), 0);
    }
    // Lines this list leaves out are said to be so (what an earlier pass with
    // another mask found about them no longer holds), unless a pass took them.
    if (!atPick) {
        std::vector<char> listed(s.ImportLines.size(), 0);
        for (int src : s.list.source) listed[static_cast<std::size_t>(src)] = 1;
        for (std::size_t i = 0; i < listed.size(); ++i) {
            if (s.outcome[i] == LineResult::Waiting) continue;
            if (!listed[i]) s.outcome[i] = LineResult::LeftOut;
            else if (s.outcome[i] == LineResult::LeftOut) s.outcome[i] = LineResult::NotReached;
        }
    }

    for (; s.passLine < s.list.KeptCount; ++s.passLine, atPick = false) {
        const int j = s.passLine;
        const std::string& line = ListLine(s, j);
        const std::size_t src = static_cast<std::size_t>(s.list.source[static_cast<std::size_t>(j)]);

        enum class Step { Show, Name, Pick, StockKnown, Price, Post } step = atPick ? Step::Pick : Step::Show;
        bool priceSkipped = false;
        bool lineDone = false;
        while (!lineDone) {
            switch (step) {
            case Step::Show:
                ShowListAt(s, j, 113);
                DrawLineStatus(s, line);
                if (s.outcome[src] == LineResult::Waiting) {
                    // Taken by an earlier pass of this import: not again. The
                    // lines after it still follow it to the same stock.
                    const std::string& name = s.passNames[static_cast<std::size_t>(s.lineName[src])];
                    if (!SameStock(s, name)) s.LastName = name;
                    s.CurrentStock = s.lineStock[src];
                    lineDone = true;
                    break;
                }
                step = Step::Name;
                break;
            case Step::Name: {
                const std::string name = LineName(s, line);
                if (SameStock(s, name)) {
                    step = Step::StockKnown;
                    break;
                }
                s.LastName = name;
                // The stock's own name first, then a name the user paired
                // with a stock in an earlier import.
                int i = MatchStock(b, name);
                if (i == 0 && FieldDefined(s.mask, kFieldName))
                    if (const std::string* paired = PairedStock(s.pairings, name)) i = MatchStock(b, *paired);
                if (i != 0) {
                    s.CurrentStock = i;
                    step = Step::StockKnown;
                } else if (s.skipUnmatched) {
                    // Not a stock the user holds: skipped without asking, and
                    // the next line is matched by its own name.
                    s.LastName.clear();
                    Decide(s, src, LineResult::Skipped);
                    lineDone = true;
                } else {
                    step = Step::Pick;
                }
                break;
            }
            case Step::Pick:
                switch (PickStock(s, LineName(s, line))) {
                case Pick::Accepted: step = Step::StockKnown; break;
                case Pick::NextLine:
                    Decide(s, src, LineResult::NoStock);
                    lineDone = true;
                    break;
                case Pick::SkipAll:
                    Decide(s, src, LineResult::Skipped);
                    lineDone = true;
                    break;
                case Pick::MaskEditor: return Next::MaskEditor;
                case Pick::ListBuild: return Next::ListBuild;
                case Pick::End: return Next::End;
                case Pick::Leave: return Next::Leave;
                }
                break;
            case Step::StockKnown:
                if (s.CurrentStock < 1 || s.CurrentStock > b.StockCount ||
                    b.StockRecNo[static_cast<std::size_t>(s.CurrentStock)] == 0) {
                    if (ShowMaskError(s) == Next::End) return Next::End;
                    step = Step::Pick;
                    break;
                }
                step = Step::Price;
                break;
            case Step::Price: {
                if (!MaskComplete(s.mask)) {
                    // No prices can be read without a mask: the posting step
                    // skips the line or shows the mask error.
                    step = Step::Post;
                    break;
                }
                const float high = PriceValue(FieldText(s, line, kFieldHigh));
                const float low = PriceValue(FieldText(s, line, kFieldLow));
                const float close = PriceValue(FieldText(s, line, kFieldClose));
                step = Step::Post;
                if (!PricesReadable(high, low, close)) {
                    // Not a price at all (a zero denominator, text, a comma
                    // that is no thousands separator, a value too large):
                    // refused and listed in the summary, whichever field.
                    s.SkipLine = false;
                    Decide(s, src, LineResult::BadPrice);
                    lineDone = true;
                    break;
                }
                if (!PricesConsistent(high, low, close)) {
                    switch (ShowPriceError(s)) {
                    case PriceKey::Esc: return Next::End;
                    case PriceKey::Skip: priceSkipped = true; break;
                    case PriceKey::StockList: step = Step::Pick; break;
                    }
                }
                break;
            }
            case Step::Post: {
                if (s.SkipLine) {
                    s.SkipLine = false;
                    Decide(s, src, priceSkipped ? LineResult::PriceError : LineResult::NoStock);
                    lineDone = true;
                    break;
                }
                // A mask that the mask error cleared cuts every field from the
                // line's first characters: nothing is posted with it until a
                // complete mask exists again.
                if (!MaskComplete(s.mask)) {
                    if (ShowMaskError(s) == Next::End) return Next::End;
                    step = Step::Pick;
                    break;
                }
                datetext::Date date;
                if (!LineDate(s, line, date)) {
                    Decide(s, src, LineResult::BadDate);
                    lineDone = true;
                    break;
                }
                PendingDay day;
                day.line = static_cast<int>(src);
                day.stock = s.CurrentStock;
                day.dateKey = datetext::DateKey(date);
                const std::string stored = datetext::StoredDate(date);
                std::copy_n(stored.begin(), std::min<std::size_t>(stored.size(), day.date.size()), day.date.begin());
                day.high = PriceValue(FieldText(s, line, kFieldHigh));
                day.low = PriceValue(FieldText(s, line, kFieldLow));
                day.close = PriceValue(FieldText(s, line, kFieldClose));
                day.volume = VolumeValue(FieldText(s, line, kFieldVol));
                s.pending.push_back(day);
                Decide(s, src, LineResult::Waiting);
                s.lineStock[src] = s.CurrentStock;
                {
                    // A long file names its few stocks many times: each name is kept once.
                    const std::string name = LineName(s, line);
                    auto known = std::find(s.passNames.rbegin(), s.passNames.rend(), name);
                    if (known == s.passNames.rend()) {
                        s.passNames.push_back(name);
                        s.lineName[src] = static_cast<int>(s.passNames.size()) - 1;
                    } else {
                        s.lineName[src] = static_cast<int>(s.passNames.rend() - known) - 1;
                    }
                }
                lineDone = true;
                break;
            }
            }
        }
    }
    return Next::End;
}

}  // namespace infeed
