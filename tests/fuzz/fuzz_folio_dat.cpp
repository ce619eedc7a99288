// folio.dat as FOLIO reads and writes it. The input's parts (split at "%%%"
// lines): the file, and a purchase (name and date up to the first NUL each,
// then shares, commission and price as bytes). Properties: loading writes
// nothing, and a refused file leaves the portfolio in memory alone with a
// short reason; a loaded portfolio has one 71-character row per holding;
// written back (the save, a purchase, a deletion) and read again it gives the
// same holdings, in the same order, with the new one placed among them by
// name and the deleted one gone; a second round trip gives the same text.
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "common/numtext.h"
#include "folio/portfolio.h"
#include "tests/fuzz/fuzz_util.h"

namespace {

using namespace folio;

// An amount that a double holds exactly; larger ones may move to the
// nearest double on the way through the text.
bool SameMoney(Money a, Money b) {
    constexpr std::int64_t kExact = std::int64_t{1} << 53;
    if (a.units > -kExact && a.units < kExact) return a == b;
    return std::fabs(static_cast<double>(a.units) - static_cast<double>(b.units)) <=
           std::fabs(static_cast<double>(a.units)) * 1e-15;
}

// Shares are written with 7 significant digits.
bool SameShares(float a, float b) {
    return a == b || std::fabs(static_cast<double>(a) - static_cast<double>(b)) <=
                         std::fabs(static_cast<double>(a)) * 1e-6;
}

void CheckSame(const Holding& a, const Holding& b, const std::string& where) {
    FUZZ_CHECK(b.stockName == StorableText(a.stockName), where + ": name");
    FUZZ_CHECK(b.purchaseDate == StorableText(a.purchaseDate), where + ": date");
    FUZZ_CHECK(SameShares(a.shares, b.shares), where + ": shares " + NumberText(a.shares) + NumberText(b.shares));
    FUZZ_CHECK(SameMoney(a.commission, b.commission), where + ": commission");
    FUZZ_CHECK(SameMoney(a.price, b.price), where + ": price");
    FUZZ_CHECK(SameMoney(a.lastPrice, b.lastPrice), where + ": last price");
    FUZZ_CHECK(SameMoney(a.dividends, b.dividends), where + ": dividends");
}

Portfolio Parsed(const std::string& text, const std::string& what) {
    Portfolio pf;
    LoadResult r = ParsePortfolio(text, pf);
    FUZZ_CHECK(r.error == LoadError::None, what + " does not load again: " + LoadErrorText(r));
    return pf;
}

void CheckLoaded(const Portfolio& pf) {
    FUZZ_CHECK(pf.holdings.size() <= static_cast<std::size_t>(kMaxTableRows), "more rows than the table has");
    FUZZ_CHECK(pf.rows.size() == pf.holdings.size() && pf.percent.size() == pf.holdings.size(), "rows");
    for (std::size_t i = 0; i < pf.holdings.size(); ++i) {
        FUZZ_CHECK(pf.rows[i].size() == static_cast<std::size_t>(kRowWidth), pf.rows[i]);
        FUZZ_CHECK(pf.percent[i].has_value() == (pf.holdings[i].price > Money{}), "a percentage without a price");
    }
}

double Number(const std::string& bytes, std::size_t at) {
    if (at >= bytes.size()) return 10;
    const auto b = static_cast<unsigned char>(bytes[at]);
    return (b % 2 ? -1.0 : 1.0) * std::ldexp(static_cast<double>(b), (b % 7) * 8 - 16);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::EnterScratchDir();
    std::vector<std::string> parts = fuzz::Split(fuzz::Text(data, size), 2);
    const std::string& file = parts[0];
    fuzz::WriteAll(kFolioFile, file);

    Portfolio pf;
    pf.holdings.push_back(Holding{"UNTOUCHED", "", 1, {}, {}, {}, {}});
    const LoadResult r = LoadPortfolio(kFolioFile, pf);
    FUZZ_CHECK(fuzz::ReadAll(kFolioFile) == file, "loading changed folio.dat");
    if (r.error != LoadError::None) {
        FUZZ_CHECK(pf.holdings.size() == 1 && pf.holdings[0].stockName == "UNTOUCHED", "a refused file changed memory");
        const std::string why = LoadErrorText(r);
        FUZZ_CHECK(!why.empty() && why.size() <= 56, why);
        return 0;
    }
    CheckLoaded(pf);
    const std::size_t n = pf.holdings.size();

    // Saved and read again.
    std::string error;
    FUZZ_CHECK(SavePortfolio(kFolioFile, pf, error), error);
    if (n == 0) FUZZ_CHECK(fuzz::ReadAll(kFolioFile) == file, "an empty portfolio was written");
    Portfolio again;
    FUZZ_CHECK(LoadPortfolio(kFolioFile, again).error == LoadError::None, "the saved file does not load");
    CheckLoaded(again);
    FUZZ_CHECK(again.holdings.size() == n, "the save changed the count");
    for (std::size_t i = 0; i < n; ++i) CheckSame(pf.holdings[i], again.holdings[i], "saved " + std::to_string(i + 1));
    const std::string text2 = PortfolioText(again.holdings);
    FUZZ_CHECK(PortfolioText(Parsed(text2, "the second save").holdings) == text2, "the text does not settle");

    // A purchase, placed after every name equal or smaller.
    const std::string& buy = parts[1];
    Purchase p;
    std::size_t nul = buy.find('\0');
    p.stockName = buy.substr(0, std::min<std::size_t>(nul, 10));
    const std::size_t dateAt = nul == std::string::npos ? buy.size() : nul + 1;
    std::size_t nul2 = buy.find('\0', dateAt);
    p.purchaseDate = buy.substr(std::min(dateAt, buy.size()), std::min<std::size_t>(nul2 - dateAt, 8));
    const std::size_t numAt = nul2 == std::string::npos ? buy.size() : nul2 + 1;
    p.shares = Number(buy, numAt);
    p.commission = Number(buy, numAt + 1);
    p.price = Number(buy, numAt + 2);
    p.lastPrice = MoneyFromDouble(Number(buy, numAt + 3));
    if (n < static_cast<std::size_t>(kMaxTableRows)) {
        Portfolio bought = Parsed(TextWithPurchase(again.holdings, p), "a purchase");
        FUZZ_CHECK(bought.holdings.size() == n + 1, "the purchase count");
        const std::string name = StorableText(p.stockName);
        std::size_t at = 0;
        while (at < n && again.holdings[at].stockName.compare(name) <= 0) ++at;
        const Holding& h = bought.holdings[at];
        FUZZ_CHECK(h.stockName == name && h.purchaseDate == StorableText(p.purchaseDate), "the purchase's place");
        FUZZ_CHECK(SameMoney(h.lastPrice, p.lastPrice) && h.dividends == Money{}, "the purchase's amounts");
        for (std::size_t i = 0; i < n; ++i)
            CheckSame(again.holdings[i], bought.holdings[i < at ? i : i + 1], "after a purchase");
    }

    // Each end and the middle deleted.
    for (std::size_t k : {std::size_t{1}, n / 2 + 1, n}) {
        if (k < 1 || k > n) continue;
        Portfolio rest = Parsed(TextWithout(again.holdings, static_cast<int>(k)), "a deletion");
        FUZZ_CHECK(rest.holdings.size() == n - 1, "the deletion count");
        for (std::size_t i = 0; i + 1 < n; ++i)
            CheckSame(again.holdings[i < k - 1 ? i : i + 1], rest.holdings[i], "after a deletion");
    }
    return 0;
}
