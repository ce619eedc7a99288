// The portfolio: folio.dat read and written, every computed number and its
// text form, and the table rows and totals line the screen shows.
#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/money.h"

namespace folio {

inline constexpr const char* kFolioFile = "folio.dat";
inline constexpr int kMaxHoldings = 100;      // FOLIO buys no more than this
inline constexpr int kMaxTableRows = 101;     // a file may hold this many
inline constexpr int kRowWidth = 71;

// One holding, in the order of its items in folio.dat.
struct Holding {
    std::string stockName;
    std::string purchaseDate;
    float shares = 0;
    Money commission;   // shown only; no calculation uses it
    Money price;        // the whole amount paid for the holding
    Money lastPrice;    // of one share
    Money dividends;
};

struct Portfolio {
    std::vector<Holding> holdings;                 // in file order
    // Derived on loading, one per holding: the percentage gain or loss (none
    // for a holding whose price is 0 or less) and the table row.
    std::vector<std::optional<Money>> percent;
    std::vector<std::string> rows;
    Money totalValue;
    Money totalCost;
};

// Why folio.dat could not be taken. A missing file is no error: it is an
// empty portfolio until the first action that writes creates it.
enum class LoadError { None, Unreadable, Empty, BadCount, NegativeCount, TooMany, Short, NotANumber };

struct LoadResult {
    LoadError error = LoadError::None;
    int holding = 0;      // Short, NotANumber: the 1-based holding concerned
    int item = 0;         // NotANumber: the item of that holding (3..7)
    std::string detail;   // Unreadable: the system's reason
};

// The reason as the message window shows it, in capitals, at most 56 characters.
std::string LoadErrorText(const LoadResult& r);

// Reads folio.dat's text into pf (holdings, percentages, rows, totals).
// Items are separated by commas and line ends; a quoted item runs to its
// closing quote and loses the quotes, an unquoted one runs to the next comma
// or line end with its surrounding blanks dropped; a Ctrl-Z ends the text.
// The first item is the count, then seven items per holding; what follows the
// last holding is not read. pf is left untouched on an error.
LoadResult ParsePortfolio(std::string_view text, Portfolio& pf);
// The same from a file; a missing file gives an empty portfolio.
LoadResult LoadPortfolio(const std::string& path, Portfolio& pf);

// a + b, held at the ends of the range instead of wrapping round (amounts
// read from a file someone edited by hand may be as large as Money goes).
Money AddAmounts(Money a, Money b);

// Fills in percentages, rows and totals from the holdings.
void Derive(Portfolio& pf);

// The display text of an amount with 2 or 3 places: cut (toward zero) to
// that many places, general number text, and a "0" appended when the text
// ends in a single digit after the point (" 12.50", " .50", " 12", "-10").
std::string FormatAmount(Money value, int places);

// The 71-character table row of a holding; percent is empty for a holding
// that has none (its column stays blank).
std::string HoldingRow(const Holding& h, const std::optional<Money>& percent);

// The totals line and its attribute (63 for a gain or nothing lost, 52 for
// a loss). Empty when the total value is 0 or less. When the total cost is 0
// the percentage cannot be computed and the line holds the dollar gain only.
struct TotalsLine {
    std::string text;
    int attr = 63;
};
// The line never gets wider than `width` (the totals window's interior): when
// it would, the blanks before the percentage shrink to one, then the cents
// of the dollar gain go, then those of the percentage, and a percentage that
// still does not fit is left out. Digits of a whole amount are never cut.
constexpr int kTotalsWidth = 22;
TotalsLine MakeTotalsLine(Money totalValue, Money totalCost, int width = kTotalsWidth);

// ---- writing --------------------------------------------------------------

// A name or date as folio.dat can hold it between its quotes: a double quote
// would end the item early and a line end or Ctrl-Z would end the line or the
// file, so a double quote becomes a single quote and the others a blank. Every
// writer stores texts in this form, so what it writes always reads back.
std::string StorableText(const std::string& text);

// One holding's line with its own types, CR LF included.
std::string HoldingLine(const Holding& h);
// A purchase's line: the typed shares, commission and price as doubles, the
// last price as Money and dividends 0.
struct Purchase {
    std::string stockName;
    std::string purchaseDate;
    double shares = 0;
    double commission = 0;
    double price = 0;
    Money lastPrice;
};
std::string PurchaseLine(const Purchase& p);

// The whole file after each kind of change.
std::string PortfolioText(const std::vector<Holding>& holdings);
// The purchase goes after every holding whose name is equal or smaller
// (character codes of the names as the file holds them; a name that is the start
// of another is the smaller).
std::string TextWithPurchase(const std::vector<Holding>& holdings, const Purchase& p);
// Holding k (1-based) left out; a k past the end leaves all of them.
std::string TextWithout(const std::vector<Holding>& holdings, int k);

// Writes text as the new folio.dat (beside and rename: the old file stays
// whole on any failure). False with error set when it could not.
bool WriteFolio(const std::string& path, const std::string& text, std::string& error);
// Rewrites the file from the holdings; with no holdings nothing is written.
bool SavePortfolio(const std::string& path, const Portfolio& pf, std::string& error);

}  // namespace folio
