// FOLIO: the portfolio table with its totals, the command bar and the
// actions (purchase, price update, deletion, dividends, edit), each of which
// writes folio.dat and then rebuilds the screen from the file.
//
// The program is a small state machine: each screen function returns where
// to go next, and Run loops until the hand-back to the menu.
#include "folio/folio.h"

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "common/numtext.h"
#include "common/picker.h"
#include "common/winlayer.h"
#include "folio/portfolio.h"

namespace folio {
namespace {

constexpr int kPortfolioWindow = 1;
constexpr int kTotalsWindow = 2;
constexpr int kFormWindow = 3;       // the stock list, the purchase or the edit form
constexpr int kDividendWindow = 4;
constexpr int kConfirmWindow = 5;
constexpr int kMessageWindow = 6;
constexpr int kDeleteWindow = 7;

constexpr const char* kHeader = "STOCK      DATE PUR. SHARES  BKR COM.   PRICE    DIV.   LAST  % INC/DEC";
constexpr const char* kPickPrompt = "USE ARROW KEY OR MOUSE TO MOVE HIGHLITE BAR ABOVE.";
constexpr const char* kCommandPrompt = "USE ARROW KEY, MOUSE, OR FIRST LETTER TO SELECT.  ";

constexpr int kFieldWidth = 8;
const std::string kBlankText(kFieldWidth, ' ');

enum class Mode { Command, Pick };
enum class Action { None, Del, Edit, Div };
enum class Go { Rebuild, Cycle, CommandBar, Leave };

// The command bar: item number, column, word and key of each command.
struct Command {
    int col;
    const char* word;
    int key;
};
constexpr Command kCommands[6] = {
    {1, "Add", 'A'}, {9, "Calc", 'C'}, {18, "Del", 'D'}, {26, "+Div", '+'}, {35, "Edit", 'E'}, {44, "Quit", 'Q'},
};
enum CommandItem { kAdd = 1, kCalc, kDel, kDiv, kEdit, kQuit };

struct FolioState {
    HandoverBlock* block = nullptr;
    Portfolio pf;                       // as the last load left it
    Mode mode = Mode::Command;
    Action pending = Action::None;
    std::array<std::string, 6> texts;   // form texts 1..5: date, price, shares, commission, dividends
    std::vector<std::string> stockNames;
    SaveBuffer totalsBuffer, formBuffer, dividendBuffer, confirmBuffer, messageBuffer, deleteBuffer;
};

FolioState& State() {
    static FolioState s;
    return s;
}

int Holdings(const FolioState& s) { return static_cast<int>(s.pf.holdings.size()); }

int ListedStocks(const HandoverBlock& b) { return std::clamp<int>(b.StockCount, 0, kListSize - 1); }

SaveBuffer& Sized(SaveBuffer& buffer, int x1, int y1, int x2, int y2) {
    buffer.assign(static_cast<std::size_t>((x2 - x1 + 2) * (y2 - y1 + 2)), 0);
    return buffer;
}

// A label between two characters 255, which show as blanks.
std::string Label(const char* word) { return "\xFF" + std::string(word) + "\xFF"; }

std::string TrimBlanks(const std::string& s) {
    const std::size_t a = s.find_first_not_of(' ');
    if (a == std::string::npos) return "";
    return s.substr(a, s.find_last_not_of(' ') - a + 1);
}

// A value in a form text of 8: right-aligned, or its first 8 characters.
std::string InField(const std::string& v) {
    if (v.size() >= static_cast<std::size_t>(kFieldWidth)) return v.substr(0, kFieldWidth);
    return std::string(kFieldWidth - v.size(), ' ') + v;
}

// A framed message over the screen until a key is pressed.
void ShowMessage(FolioState& s, const std::string& title, const std::string& line1, const std::string& line2,
                 const std::string& last) {
    constexpr int x1 = 6, y1 = 9, x2 = 75, y2 = 15, attr = 79;
    WinOpen(x1, y1, x2, y2, 2 + 16, attr, title, Sized(s.messageBuffer, x1, y1, x2, y2), kMessageWindow);
    WinPrintCentered(kMessageWindow, 0, attr, line1.substr(0, 66));
    WinPrintCentered(kMessageWindow, 2, attr, line2.substr(0, 66));
    WinPrintCentered(kMessageWindow, 4, attr, last);
    Beep();
    KeyWait();
    WinClose(kMessageWindow);
}

std::string Upper(std::string t) {
    for (char& c : t)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    return t;
}

// Writes the new content of folio.dat; when that fails the old file is
// still there, whole, and the user is told so.
void Write(FolioState& s, const std::string& text) {
    std::string error;
    if (!WriteFolio(kFolioFile, text, error))
        ShowMessage(s, " FOLIO.DAT ", "THE CHANGE WAS NOT SAVED: FOLIO.DAT IS AS IT WAS", Upper(error),
                    "PRESS ANY KEY TO GO ON");
}

void Save(FolioState& s) {
    if (!s.pf.holdings.empty()) Write(s, PortfolioText(s.pf.holdings));
}

// ---- the table ----------------------------------------------------------------

void ShowPortfolio(FolioState& s) {
    HandoverBlock& b = *s.block;
    b.MainWindow = kPortfolioWindow;
    WinOpen(1, 1, 80, 24, 4, 228, "STOCK PORTFOLIO", Sized(b.MainWindowBuffer, 1, 1, 80, 24), kPortfolioWindow);
    WinColor(kPortfolioWindow, 49);
    WinClear(kPortfolioWindow);
    WinPrint(kPortfolioWindow, 3, 0, 49, kHeader);

    constexpr int x1 = 55, y1 = 19, x2 = 78, y2 = 23;
    WinOpen(x1, y1, x2, y2, 2, 49, "TOTAL GAINS/LOSS", Sized(s.totalsBuffer, x1, y1, x2, y2), kTotalsWindow);
    // The line fits between the frame's sides.
    const TotalsLine totals = MakeTotalsLine(s.pf.totalValue, s.pf.totalCost, x2 - x1 - 1);
    if (!totals.text.empty()) WinPrintCentered(kTotalsWindow, 1, totals.attr, totals.text);
}

void DrawTable(const FolioState& s) {
    const std::vector<std::string> blank{" "};
    const std::vector<std::string>& rows = s.pf.rows.empty() ? blank : s.pf.rows;
    FormBegin(kPortfolioWindow, 1, 1);
    ListAdd(1, 1, 1, 74, 14, 0, static_cast<int>(rows.size()), rows.data(), 60, 60, 23, 0);
    WinPrint(kPortfolioWindow, 3, 17, 48, s.mode == Mode::Pick ? kPickPrompt : kCommandPrompt);
}

// The whole screen again from the file. An action chosen earlier is
// forgotten here, so that an Enter typed ahead into the table brings up the
// command bar instead of repeating it on a holding without being asked.
Go Rebuild(FolioState& s) {
    WinResetAll();
    s.pending = Action::None;
    const LoadResult r = LoadPortfolio(kFolioFile, s.pf);
    if (r.error != LoadError::None) {
        ShowMessage(s, " FOLIO.DAT ", "FOLIO.DAT CANNOT BE USED, SO IT IS LEFT AS IT IS:", LoadErrorText(r),
                    "PRESS ANY KEY TO RETURN TO THE MENU");
        return Go::Leave;
    }
    ShowPortfolio(s);
    s.mode = Mode::Command;
    return Go::Cycle;
}

// ---- forms ----------------------------------------------------------------------

// Runs the fields of the current form until the last one is completed
// (true) or Esc is pressed (false, windows forgotten).
bool FieldLoop(int fields) {
    for (;;) {
        int item = 0, chosen = 0, code = 0;
        FormRun(item, chosen, code);
        if (chosen == 1) FormFocus(item + 1);
        else if (code == kKeyDown && item < fields) FormFocus(item + 1);
        else if (code == kKeyUp && item > 1) FormFocus(item - 1);
        else if (code == kKeyEsc) {
            WinResetAll();
            return false;
        }
        if (chosen == 1 && item == fields) return true;
    }
}

// Accept (true) or Cancel (false) beside the purchase or edit form, where it
// leaves every field in sight; closes the bar and the form.
bool Confirm(FolioState& s) {
    constexpr int x1 = 37, y1 = 11, x2 = 57, y2 = 15;
    WinOpen(x1, y1, x2, y2, 150, 132, "", Sized(s.confirmBuffer, x1, y1, x2, y2), kConfirmWindow);
    WinColor(kConfirmWindow, 129);
    WinClear(kConfirmWindow);
    FormBegin(kConfirmWindow, 2, 1);
    ButtonAdd(1, 1, 0, 1, 135, 0, "Accept", 143);
    ButtonAdd(2, 10, 0, 1, 135, 0, "Cancel", 143);
    int item = 0, chosen = 0, code = 0;
    do {
        FormRun(item, chosen, code);
    } while (chosen != 1);
    WinClose(kConfirmWindow);
    WinClose(kFormWindow);
    return item == 1;
}

// The date, shares, price and commission fields of the purchase and edit
// forms. keep: the fields start showing their texts.
void AddHoldingFields(FolioState& s, bool keep) {
    const int k = keep ? 1 : 0;
    FieldAdd(1, 6, 5, "DATE PURCHASED:", 116, 8210 + k, 0, "1234567890/-", s.texts[1], 1, 113);
    FieldAdd(2, 4, 8, "SHARES PURCHASED:", 116, 0 + k, 0, "1234567890", s.texts[3], 1, 113);
    FieldAdd(3, 15, 11, "PRICE:$", 116, 8218 + k, 0, "1234567890.", s.texts[2], 1, 113);
    FieldAdd(4, 2, 14, "BROKER'S COMMISION:$", 116, 8218 + k, 0, "1234567890.", s.texts[4], 1, 113);
}

// ---- the actions ----------------------------------------------------------------

Go BuyStock(FolioState& s, int k) {
    const HandoverBlock& b = *s.block;
    for (int t = 1; t <= 4; ++t) s.texts[static_cast<std::size_t>(t)] = kBlankText;
    WinOpen(1, 4, 35, 21, 22, 113, "STOCK DATA", Sized(s.formBuffer, 1, 4, 35, 21), kFormWindow);
    WinPrintCentered(kFormWindow, 2, 116, b.StockNames[static_cast<std::size_t>(k)]);
    FormBegin(kFormWindow, 4, 1);
    AddHoldingFields(s, false);
    if (!FieldLoop(4)) return Go::Rebuild;
    if (!Confirm(s)) return Go::CommandBar;

    Purchase p;
    p.stockName = b.StockNames[static_cast<std::size_t>(k)];
    p.purchaseDate = s.texts[1];
    p.shares = TextValue(s.texts[3]);
    p.commission = TextValue(s.texts[4]);
    p.price = TextValue(s.texts[2]);
    p.lastPrice = b.LastPrices[static_cast<std::size_t>(k)];
    Write(s, TextWithPurchase(s.pf.holdings, p));
    return Go::Rebuild;
}

// The stock to buy, from the listed stocks.
Go ChooseStock(FolioState& s) {
    const HandoverBlock& b = *s.block;
    const int count = ListedStocks(b);
    WinOpen(1, 4, 19, 19, 22, 113, "LISTED STOCKS", Sized(s.formBuffer, 1, 4, 19, 19), kFormWindow);
    if (count == 0) {
        // Nothing to buy: say so instead of showing an empty list.
        WinPrintCentered(kFormWindow, 4, 116, "NO STOCKS");
        WinPrintCentered(kFormWindow, 5, 116, "ARE LISTED");
        WinPrintCentered(kFormWindow, 8, 116, "PRESS ANY KEY");
        Beep();
        KeyWait();
        WinClose(kFormWindow);
        return Go::CommandBar;
    }
    s.stockNames.assign(b.StockNames.begin() + 1, b.StockNames.begin() + 1 + count);
    FormBegin(kFormWindow, 1, 1);
    ListAdd(1, 2, 0, 11, 12, 0, count, s.stockNames.data(), 127, 193, 116, 1);
    int item = 0, chosen = 0, code = 0;
    for (;;) {
        FormRun(item, chosen, code);
        if (code == kKeyEsc) {
            WinClose(kFormWindow);
            return Go::CommandBar;
        }
        if (chosen == 1) break;
    }
    WinClose(kFormWindow);
    return BuyStock(s, code);
}

// Last prices from the listed stocks, matched by name without blanks round it
// (in the form folio.dat holds names, so a stock bought under a name the file
// had to change still matches).
Go Calc(FolioState& s) {
    const HandoverBlock& b = *s.block;
    for (Holding& h : s.pf.holdings) {
        const std::string name = TrimBlanks(StorableText(h.stockName));
        for (int j = 1; j <= ListedStocks(b); ++j) {
            if (name == TrimBlanks(StorableText(b.StockNames[static_cast<std::size_t>(j)])))
                h.lastPrice = b.LastPrices[static_cast<std::size_t>(j)];
        }
    }
    Save(s);
    return Go::Rebuild;
}

// The holding's row under the table's header, and Accept or Cancel: a
// deletion is written only after Accept. The blank row of an empty table has
// nothing to lose, so choosing it writes the count 0 at once.
Go Delete(FolioState& s, int k) {
    if (k >= 1 && k <= Holdings(s) && static_cast<std::size_t>(k) <= s.pf.rows.size()) {
        constexpr int x1 = 3, y1 = 8, x2 = 78, y2 = 16;
        WinOpen(x1, y1, x2, y2, 2 + 16, 116, " DELETE THIS HOLDING? ", Sized(s.deleteBuffer, x1, y1, x2, y2),
                kDeleteWindow);
        WinColor(kDeleteWindow, 113);
        WinClear(kDeleteWindow);
        WinPrint(kDeleteWindow, 1, 0, 113, kHeader);
        WinPrint(kDeleteWindow, 1, 1, 23, s.pf.rows[static_cast<std::size_t>(k - 1)]);
        WinPrintCentered(kDeleteWindow, 2, 113, "Accept deletes it; Cancel or Esc keeps it.");
        const int choice = AcceptCancelBar(29, 3, kDeleteWindow, 0x47, 0x47);
        WinClose(kDeleteWindow);
        if (choice != kConfirmAccept) return Go::Rebuild;
    }
    Write(s, TextWithout(s.pf.holdings, k));
    return Go::Rebuild;
}

Go Edit(FolioState& s, int k) {
    if (k < 1 || k > Holdings(s)) return Go::Rebuild;   // the blank row of an empty table
    Holding& h = s.pf.holdings[static_cast<std::size_t>(k - 1)];
    s.texts[1] = InField(h.purchaseDate);
    s.texts[3] = InField(NumberText(h.shares));
    s.texts[4] = InField(NumberText(h.commission));
    s.texts[2] = InField(NumberText(h.price));
    s.texts[5] = InField(NumberText(h.dividends));
    const std::array<std::string, 6> shown = s.texts;

    WinOpen(1, 4, 35, 24, 22, 113, "STOCK EDIT", Sized(s.formBuffer, 1, 4, 35, 24), kFormWindow);
    WinPrintCentered(kFormWindow, 2, 116, h.stockName);
    FormBegin(kFormWindow, 5, 1);
    // The fields show the holding's values, so they keep their texts.
    AddHoldingFields(s, true);
    FieldAdd(5, 7, 17, "DIVIDEND:$", 116, 8218 + 1, 0, "1234567890.", s.texts[5], 1, 113);
    if (!FieldLoop(5)) return Go::Rebuild;
    if (!Confirm(s)) return Go::CommandBar;

    // A field left as it was shown keeps the holding's value: a value longer
    // than its field shows only its first 8 characters, and reading those
    // back would change it (1234.5678 would become 1234.56).
    auto changed = [&](int t) {
        return s.texts[static_cast<std::size_t>(t)] != shown[static_cast<std::size_t>(t)];
    };
    if (changed(1)) h.purchaseDate = s.texts[1];
    if (changed(3)) {
        // A kept text in exponent form can be edited beyond the range of a single.
        constexpr double kLargest = 3.4028234663852886e38;
        h.shares = static_cast<float>(std::clamp(TextValue(s.texts[3]), -kLargest, kLargest));
    }
    if (changed(4)) h.commission = MoneyFromDouble(TextValue(s.texts[4]));
    if (changed(2)) h.price = MoneyFromDouble(TextValue(s.texts[2]));
    if (changed(5)) h.dividends = MoneyFromDouble(TextValue(s.texts[5]));
    Save(s);
    return Go::Rebuild;
}

Go Dividend(FolioState& s, int k) {
    if (k < 1 || k > Holdings(s)) return Go::Rebuild;
    s.texts[1] = kBlankText;
    WinOpen(23, 8, 57, 15, 149, 49, "DIVIDEND ENTRY", Sized(s.dividendBuffer, 23, 8, 57, 15), kDividendWindow);
    WinColor(kDividendWindow, 113);
    WinClear(kDividendWindow);
    FormBegin(kDividendWindow, 1, 1);
    FieldAdd(1, 2, 1, "DIVIDEND RECEIVED:$", 113, 26, 0, "1234567890.", s.texts[1], 1, 113);
    int item = 0, chosen = 0, code = 0;
    for (;;) {
        FormRun(item, chosen, code);
        if (chosen == 0 && code == kKeyEsc) return Go::Rebuild;
        if (chosen == 1) break;
    }

    FormBegin(kDividendWindow, 3, 1);
    ButtonAdd(1, 1, 3, 1, 113, 0, Label("Add To"), 113);
    ButtonAdd(2, 11, 3, 1, 113, 0, Label("Replace"), 113);
    ButtonAdd(3, 22, 3, 1, 113, 0, Label("Cancel"), 113);
    const Money amount = MoneyFromDouble(TextValue(s.texts[1]));
    Holding& h = s.pf.holdings[static_cast<std::size_t>(k - 1)];
    for (;;) {
        FormRun(item, chosen, code);
        // Only capital letters count here.
        if (chosen == 0 && code == kKeyEsc) return Go::Rebuild;
        if ((chosen == 1 && item == 1) || code == 'A') {
            h.dividends = AddAmounts(h.dividends, amount);
            Save(s);
            return Go::Rebuild;
        }
        if ((chosen == 1 && item == 2) || code == 'R') {
            h.dividends = amount;
            Save(s);
            return Go::Rebuild;
        }
        if ((chosen == 1 && item == 3) || code == 'C') return Go::Rebuild;
    }
}

// ---- command cycle and command bar -------------------------------------------------

// The table with the prompt of the mode; in the pick mode until a row is
// chosen or Esc is pressed, in the command mode for one look at the keys.
Go CommandCycle(FolioState& s) {
    DrawTable(s);
    for (;;) {
        int item = 0, chosen = 0, code = 0;
        FormRun(item, chosen, code);
        if (chosen == 1 && s.pending != Action::None) {
            switch (s.pending) {
            case Action::Del: return Delete(s, code);
            case Action::Edit: return Edit(s, code);
            case Action::Div: return Dividend(s, code);
            case Action::None: break;
            }
        }
        if (chosen == 0 && code == kKeyEsc) return Go::Rebuild;
        if (s.mode == Mode::Command) return Go::CommandBar;
    }
}

void AddCommandButtons(int focus) {
    FormBegin(kPortfolioWindow, 6, focus);
    for (int i = 1; i <= 6; ++i) {
        const Command& c = kCommands[i - 1];
        ButtonAdd(i, c.col, 18, 6, 246, 0, Label(c.word), 240);
    }
}

// The command taken by a FormRun result; 0 for none.
int TakenCommand(int holdings, int item, int chosen, int code) {
    if (chosen == 1) return item == kAdd && holdings >= kMaxHoldings ? 0 : item;
    for (int i = 1; i <= 6; ++i) {
        if (code != kCommands[i - 1].key) continue;
        if (i == kAdd) return holdings < kMaxHoldings ? i : 0;
        if (i == kQuit) return i;
        return holdings >= 1 ? i : 0;
    }
    return 0;
}

Go CommandBar(FolioState& s) {
    AddCommandButtons(kCalc);
    int command = 0;
    while (command == 0) {
        int item = 0, chosen = 0, code = 0;
        FormRun(item, chosen, code);
        if (code > 90) code -= 32;
        // Started to show the portfolio only: any choice goes back to the menu.
        if (s.block->CommandBarEnabled == 0 && code != 0) return Go::Leave;
        command = TakenCommand(Holdings(s), item, chosen, code);
    }
    // The taken command's button shows focused while it runs.
    AddCommandButtons(command);
    int item = 0, chosen = 0, code = 0;
    FormRun(item, chosen, code);

    switch (command) {
    case kAdd: return ChooseStock(s);
    case kCalc: return Calc(s);
    case kDel: s.pending = Action::Del; break;
    case kDiv: s.pending = Action::Div; break;
    case kEdit: s.pending = Action::Edit; break;
    default: return Go::Leave;
    }
    s.mode = Mode::Pick;
    return Go::Cycle;
}

}  // namespace

Handoff Run(HandoverBlock& block) {
    FrameState frame;
    if (std::optional<Handoff> early = StartUp(Program::Folio, block, frame)) return *early;

    FolioState& s = State();
    s = FolioState{};
    s.block = &block;
    Go go = Go::Rebuild;
    for (;;) {
        switch (go) {
        case Go::Rebuild: go = Rebuild(s); break;
        case Go::Cycle: go = CommandCycle(s); break;
        case Go::CommandBar: go = CommandBar(s); break;
        case Go::Leave: return ReturnToMenuFolio(block);   // folio.dat was written with each change
        }
    }
}

}  // namespace folio
