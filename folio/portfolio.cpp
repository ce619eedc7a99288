/*
 * Reads, checks, derives and writes the portfolio kept in folio.dat. LoadPortfolio reads a regular
 * file and hands its text to ParsePortfolio. ParsePortfolio splits the text into items with
 * ItemReader, checks the count and numeric items, and builds the holdings in a local Portfolio,
 * then runs Derive on it. Derive fills each holding's percentage and table row and the two totals,
 * which MakeTotalsLine turns into the totals line. The writers build whole file texts from
 * HoldingLine or PurchaseLine for WriteFolio to store through atomicfile::WriteFileAtomically, and
 * Money sums saturate instead of wrapping.
 */
#include "folio/portfolio.h"


#include <algorithm>
#include <cerrno>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>

#include "common/atomicfile.h"
#include "common/numtext.h"
#include "platform/files.h"

namespace folio {
namespace {

// 101 holdings take some 10 KB; a file far larger is no portfolio.
constexpr std::size_t kMaxFileBytes = 16 << 20;

// Saturating a − b: subtracting a negative b can only overflow upward, so it pins to the largest
// value; e.g. INT64_MIN − 1 stays INT64_MIN.
Money SatSub(Money a, Money b) {
    std::int64_t r;
    if (__builtin_sub_overflow(a.units, b.units, &r))
        return Money{b.units < 0 ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int64_t>::min()};
    return Money{r};
}

// A share count as a single; counts beyond its range stay at its largest value.
float ToSingle(double v) {
    if (v > static_cast<double>(FLT_MAX)) return FLT_MAX;
    if (v < -static_cast<double>(FLT_MAX)) return -FLT_MAX;
    return static_cast<float>(v);
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }
bool IsLineEnd(char c) { return c == '\r' || c == '\n'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

std::string Trim(std::string_view s) {
    std::size_t a = 0, b = s.size();
    while (a < b && IsBlank(s[a])) ++a;
    while (b > a && IsBlank(s[b - 1])) --b;
    return std::string(s.substr(a, b - a));
}

// The whole item is one decimal number: sign, digits, point and digits (at
// least one digit in all), and an exponent with E or D.
bool IsNumberText(const std::string& s) {
    std::size_t i = 0;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    int digits = 0;
    while (i < s.size() && IsDigit(s[i])) ++i, ++digits;
    if (i < s.size() && s[i] == '.') {
        ++i;
        while (i < s.size() && IsDigit(s[i])) ++i, ++digits;
    }
    // Digits on both sides of the point count together: "5", ".5" and "5." pass, "." and "+" fail.
    if (digits == 0) return false;
    if (i < s.size() && (s[i] == 'E' || s[i] == 'e' || s[i] == 'D' || s[i] == 'd')) {
        ++i;
        if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
        int expDigits = 0;
        while (i < s.size() && IsDigit(s[i])) ++i, ++expDigits;
        // An exponent needs digits: "1E" fails, "1D3" passes.
        if (expDigits == 0) return false;
    }
    // Leftovers, such as inner blanks or a second point, fail the item.
    return i == s.size();
}

// The items of folio.dat one after another, across line ends.
struct ItemReader {
    std::string_view t;
    std::size_t i = 0;

    // False only when nothing but blanks and line ends remain. Skipping line ends first means
    // empty lines yield nothing and a comma at a line end adds no empty item, while ",," in
    // mid-line gives an empty one.
    bool Next(std::string& item) {
        while (i < t.size() && (IsBlank(t[i]) || IsLineEnd(t[i]))) ++i;
        if (i >= t.size()) return false;
        if (t[i] == '"') {
            // An unclosed quote ends at the line end; quoted text keeps its blanks, since it is
            // not trimmed.
            const std::size_t start = ++i;
            while (i < t.size() && t[i] != '"' && !IsLineEnd(t[i])) ++i;
            item.assign(t.substr(start, i - start));
            // Whatever stands between the closing quote and the separator is
            // not part of the item.
            while (i < t.size() && t[i] != ',' && !IsLineEnd(t[i])) ++i;
        } else {
            const std::size_t start = i;
            while (i < t.size() && t[i] != ',' && !IsLineEnd(t[i])) ++i;
            item = Trim(t.substr(start, i - start));
        }
        // A line end is left for the next call's skip, so it also separates items.
        if (i < t.size() && t[i] == ',') ++i;
        return true;
    }
};

std::string Left(const std::string& s, std::size_t w) {
    if (s.size() >= w) return s.substr(0, w);
    return s + std::string(w - s.size(), ' ');
}

std::string Right(const std::string& s, std::size_t w) {
    if (s.size() >= w) return s.substr(0, w);
    return std::string(w - s.size(), ' ') + s;
}

// A text that ends in one digit after the point gets a second one.
void PadCents(std::string& s) {
    // "12.5" becomes "12.50" and ".5" becomes ".50"; "12" stays as it is.
    if (s.size() >= 2 && s[s.size() - 2] == '.') s += '0';
}

// The amount cut to the places (toward zero), as a double.
double CutAmount(Money value, int places) {
    // Places other than 3 count as 2. Integer division truncates toward zero before scaling: units
    // 123456 give 1234, then 12.34 with 2 places; 12345, then 12.345 with 3.
    const std::int64_t unitsPerStep = places == 3 ? 10 : 100;
    const double k = places == 3 ? 1000.0 : 100.0;
    return static_cast<double>(value.units / unitsPerStep) / k;
}

std::string Quoted(const std::string& s) { return "\"" + StorableText(s) + "\""; }

std::string Upper(std::string s) {
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    return s;
}

}  // namespace

// Overflow can only go the way of b's sign, so a positive b pins to the largest value and any
// other to the smallest.
Money AddAmounts(Money a, Money b) {
    std::int64_t r;
    if (__builtin_add_overflow(a.units, b.units, &r))
        return Money{b.units > 0 ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int64_t>::min()};
    return Money{r};
}

std::string LoadErrorText(const LoadResult& r) {
    switch (r.error) {
    case LoadError::None: return "";
    // The system's reason is put in capitals and cut to the window's 56 characters.
    case LoadError::Unreadable: return Upper(r.detail).substr(0, 56);
    case LoadError::Empty: return "THE FILE IS EMPTY";
    case LoadError::BadCount: return "THE FIRST LINE IS NOT A HOLDING COUNT";
    case LoadError::NegativeCount: return "THE HOLDING COUNT IS NEGATIVE";
    case LoadError::TooMany: return "IT HOLDS MORE THAN 101 HOLDINGS";
    case LoadError::Short:
        return "THE FILE ENDS BEFORE HOLDING " + std::to_string(r.holding) + " IS COMPLETE";
    case LoadError::NotANumber:
        return "HOLDING " + std::to_string(r.holding) + ": ITEM " + std::to_string(r.item) + " IS NOT A NUMBER";
    }
    return "";
}

LoadResult ParsePortfolio(std::string_view text, Portfolio& pf) {
    LoadResult r;
    // A Ctrl-Z marks the end of a text file written on the old systems.
    if (std::size_t eof = text.find('\x1a'); eof != std::string_view::npos) text = text.substr(0, eof);
    ItemReader in{text};
    std::string item;
    // A text of only blanks and line ends, or one starting with Ctrl-Z, is Empty.
    if (!in.Next(item)) {
        r.error = LoadError::Empty;
        return r;
    }
    if (!IsNumberText(item)) {
        r.error = LoadError::BadCount;
        return r;
    }
    const double count = TextValue(item);
    // The sign is checked before the fraction, so "-1.5" reports NegativeCount, not BadCount.
    if (count < 0) {
        r.error = LoadError::NegativeCount;
        return r;
    }
    if (count != std::floor(count)) {
        r.error = LoadError::BadCount;
        return r;
    }
    if (count > kMaxTableRows) {
        r.error = LoadError::TooMany;
        return r;
    }
    const int n = static_cast<int>(count);

    // Built locally and moved into pf only after every item passed, so pf is untouched on any
    // error.
    Portfolio got;
    got.holdings.resize(static_cast<std::size_t>(n));
    for (int i = 1; i <= n; ++i) {
        std::string items[7];
        for (int k = 0; k < 7; ++k) {
            if (!in.Next(items[k])) {
                r.error = LoadError::Short;
                r.holding = i;
                return r;
            }
            // Items 1 and 2, name and date, stay text; a failing later item is reported 1-based,
            // as 3 to 7.
            if (k >= 2 && !IsNumberText(items[k])) {
                r.error = LoadError::NotANumber;
                r.holding = i;
                r.item = k + 1;
                return r;
            }
        }
        Holding& h = got.holdings[static_cast<std::size_t>(i - 1)];
        h.stockName = items[0];
        h.purchaseDate = items[1];
        h.shares = ToSingle(TextValue(items[2]));
        h.commission = MoneyFromDouble(TextValue(items[3]));
        h.price = MoneyFromDouble(TextValue(items[4]));
        h.lastPrice = MoneyFromDouble(TextValue(items[5]));
        h.dividends = MoneyFromDouble(TextValue(items[6]));
    }
    // Derive runs before the move so the derived fields match the new holdings.
    Derive(got);
    pf = std::move(got);
    return r;
}

LoadResult LoadPortfolio(const std::string& path, Portfolio& pf) {
    LoadResult r;
    // Regular files only: a FIFO named folio.dat would block the open, a
    // device could be read for ever.
    std::string text;
    switch (plat::ReadRegularFile(path, kMaxFileBytes, text)) {
    case plat::FileError::None: break;
    // The caller gets an empty, derived portfolio and a result with no error.
    case plat::FileError::Missing:
        pf = Portfolio{};
        Derive(pf);
        return r;
    case plat::FileError::NotAFile: r.error = LoadError::Unreadable; r.detail = "it is not a regular file"; return r;
    case plat::FileError::CannotOpen: r.error = LoadError::Unreadable; r.detail = "it cannot be opened"; return r;
    case plat::FileError::ReadFailed: r.error = LoadError::Unreadable; r.detail = "reading it failed"; return r;
    case plat::FileError::TooLarge: r.error = LoadError::Unreadable; r.detail = "it is larger than 16 MB"; return r;
    }
    return ParsePortfolio(text, pf);
}

void Derive(Portfolio& pf) {
    const std::size_t n = pf.holdings.size();
    // assign clears earlier results, so a repeated call leaves nothing stale.
    pf.percent.assign(n, std::nullopt);
    pf.rows.assign(n, std::string());
    pf.totalValue = Money{};
    pf.totalCost = Money{};
    for (std::size_t i = 0; i < n; ++i) {
        const Holding& h = pf.holdings[i];
        // Value is shares × last price plus dividends: 10 shares at 15.00 with 5.00 dividends give
        // 155.00; against a price of 100.00 that is 55%.
        const Money value =
            AddAmounts(MoneyFromDouble(static_cast<double>(h.shares) * MoneyToDouble(h.lastPrice)), h.dividends);
        // A price of 0 or less leaves the percentage empty instead of dividing by it.
        if (h.price > Money{})
            pf.percent[i] = MoneyFromDouble((MoneyToDouble(value) / MoneyToDouble(h.price) - 1.0) * 100.0);
        pf.totalValue = AddAmounts(pf.totalValue, value);
        pf.totalCost = AddAmounts(pf.totalCost, h.price);
        pf.rows[i] = HoldingRow(h, pf.percent[i]);
    }
}

std::string FormatAmount(Money value, int places) {
    std::string s = NumberText(CutAmount(value, places));
    PadCents(s);
    return s;
}

// Widths 12+8+8+9+9+8+8+9 make kRowWidth's 71, each field padded or cut to its width. Dividends
// come before the last price, unlike file order, and only the last price has 3 places.
std::string HoldingRow(const Holding& h, const std::optional<Money>& percent) {
    std::string row;
    row += Left(h.stockName, 12);
    row += Right(h.purchaseDate, 8);
    row += Right(NumberText(h.shares), 8);
    row += Right(FormatAmount(h.commission, 2), 9);
    row += Right(FormatAmount(h.price, 2), 9);
    row += Right(FormatAmount(h.dividends, 2), 8);
    row += Right(FormatAmount(h.lastPrice, 3), 8);
    row += Right(percent ? FormatAmount(*percent, 2) : std::string(), 9);
    return row;
}

namespace {

// "1234.50" -> "1234": the amount cut to whole units.
void DropCents(std::string& s) {
    const std::size_t dot = s.find('.');
    if (dot != std::string::npos) s.erase(dot);
}

}  // namespace

TotalsLine MakeTotalsLine(Money totalValue, Money totalCost, int width) {
    TotalsLine line;
    if (totalValue <= Money{}) return line;
    const Money gain = SatSub(totalValue, totalCost);
    // NumberText of the absolute amount leads with a blank for the sign (as in " 12.50"); erasing
    // it puts "$" against the digits, the sign going into "-$" instead.
    std::string a = NumberText(std::fabs(CutAmount(gain, 2)));
    a.erase(0, 1);
    std::string g = (gain < Money{} ? "-$" : "$") + a;
    PadCents(g);
    line.attr = gain < Money{} ? 52 : 63;
    if (totalCost == Money{}) {
        line.text = g;
        return line;
    }
    // E.g. a value of 150.00 over a cost of 120.00 gives 25%.
    const Money pct = MoneyFromDouble((MoneyToDouble(totalValue) / MoneyToDouble(totalCost) - 1.0) * 100.0);
    // The percentage right-aligned in 9 (never cut), its cents padded.
    std::string p = NumberText(CutAmount(pct, 2));
    // Padding comes before PadCents, so a percentage ending in one decimal grows to 10 characters.
    if (p.size() < 9) p.insert(0, 9 - p.size(), ' ');
    PadCents(p);
    const std::size_t w = static_cast<std::size_t>(std::max(width, 0));
    auto fits = [&] { return g.size() + p.size() + 1 <= w; };
    // Shorter blanks first, down to one between the two amounts; never more
    // than the percentage had.
    const std::size_t digits = p.find_first_not_of(' ');
    // At least one blank is kept, so the percentage never touches the dollar amount.
    const std::size_t shownBlanks = std::max<std::size_t>(digits == std::string::npos ? 0 : digits, 1);
    auto shrinkBlanks = [&] {
        const std::size_t at = p.find_first_not_of(' ');
        const std::string core = at == std::string::npos ? p : p.substr(at);
        // Room is what is left for blanks beside the dollar text, the bare percentage and "%":
        // width 22, a 13-character dollar text and "   123.45" give 22 − 13 − 6 − 1 = 2, so "
        // 123.45" and a 22-character line.
        const std::size_t room = w > g.size() + core.size() + 1 ? w - g.size() - core.size() - 1 : 0;
        p = std::string(std::clamp<std::size_t>(room, 1, shownBlanks), ' ') + core;
    };
    // Each step runs only while the line is still too wide; after cents are dropped the blanks are
    // worked out again for the larger room.
    if (!fits()) shrinkBlanks();
    if (!fits()) {
        DropCents(g);
        shrinkBlanks();
    }
    if (!fits()) {
        DropCents(p);
        shrinkBlanks();
    }
    // A percentage that still does not fit is left out, leaving the dollar gain alone.
    line.text = fits() ? g + p + "%" : g;
    return line;
}

std::string StorableText(const std::string& text) {
    std::string s = text;
    for (char& c : s) {
        if (c == '"') c = '\'';
        else if (c == '\r' || c == '\n' || c == '\x1a') c = ' ';
    }
    return s;
}

std::string HoldingLine(const Holding& h) {
    return Quoted(h.stockName) + "," + Quoted(h.purchaseDate) + "," + CsvNumberText(h.shares) + "," +
           CsvNumberText(h.commission) + "," + CsvNumberText(h.price) + "," + CsvNumberText(h.lastPrice) + "," +
           CsvNumberText(h.dividends) + "\r\n";
}

std::string PurchaseLine(const Purchase& p) {
    return Quoted(p.stockName) + "," + Quoted(p.purchaseDate) + "," + CsvNumberText(p.shares) + "," +
           CsvNumberText(p.commission) + "," + CsvNumberText(p.price) + "," + CsvNumberText(p.lastPrice) +
           ",0\r\n";
}

std::string PortfolioText(const std::vector<Holding>& holdings) {
    // The count line equals the number of holding lines after it, as ParsePortfolio expects first.
    std::string t = std::to_string(holdings.size()) + "\r\n";
    for (const Holding& h : holdings) t += HoldingLine(h);
    return t;
}

std::string TextWithPurchase(const std::vector<Holding>& holdings, const Purchase& p) {
    // The count includes the purchase, which is written before the first greater name or else
    // last.
    std::string t = std::to_string(holdings.size() + 1) + "\r\n";
    bool written = false;
    // Names are compared as the file holds them, so that the file stays in order.
    const std::string name = StorableText(p.stockName);
    for (const Holding& h : holdings) {
        // std::string compares characters as unsigned codes.
        if (!written && StorableText(h.stockName).compare(name) > 0) {
            t += PurchaseLine(p);
            written = true;
        }
        t += HoldingLine(h);
    }
    if (!written) t += PurchaseLine(p);
    return t;
}

std::string TextWithout(const std::vector<Holding>& holdings, int k) {
    // Works on a copy, so the caller's holdings are unchanged.
    std::vector<Holding> rest = holdings;
    if (k >= 1 && k <= static_cast<int>(rest.size())) rest.erase(rest.begin() + (k - 1));
    return PortfolioText(rest);
}

bool WriteFolio(const std::string& path, const std::string& text, std::string& error) {
    return atomicfile::WriteFileAtomically(path, text, error);
}

bool SavePortfolio(const std::string& path, const Portfolio& pf, std::string& error) {
    error.clear();
    // With no holdings the call succeeds and any existing file is left as it was.
    if (pf.holdings.empty()) return true;
    return WriteFolio(path, PortfolioText(pf.holdings), error);
}

}  // namespace folio
