// FOLIO run in-process on the headless backend, on a generated folio.dat,
// keys and hand-over block. The input's parts (split at "%%%" lines):
// folio.dat (no file at all when the part is "-"), the keys (a printable byte
// is typed as itself, any other picks a special key), and the block's text
// form, whose StockNames and LastPrices are the stocks FOLIO buys from.
// Properties: the run ends (once the keys are used up, Esc, Q and Enter are
// pressed in turn until it does) and hands control on; the window layer
// reports no misuse; a folio.dat that FOLIO refuses is left as it was; any
// other ends either unchanged or as a file that loads again, whose holdings
// are named after holdings it had or stocks the block lists; no other file
// is left behind.
#include <algorithm>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "folio/folio.h"
#include "folio/portfolio.h"
#include "tests/fuzz/fuzz_program.h"
#include "tests/fuzz/fuzz_util.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace folio;
    fuzz::EnterScratchDir();
    fuzz::ClearDir();
    std::vector<std::string> parts = fuzz::Split(fuzz::Text(data, size), 3);
    const bool present = parts[0] != "-";
    if (present) fuzz::WriteAll(kFolioFile, parts[0]);

    Portfolio before;
    const bool loads = ParsePortfolio(parts[0], before).error == LoadError::None;
    HandoverBlock block = fuzz::BlockOf(parts[2]);
    std::set<std::string> names;
    for (const Holding& h : before.holdings) names.insert(StorableText(h.stockName));
    for (int k = 1; k <= std::min<int>(block.StockCount, kListSize - 1); ++k)
        names.insert(StorableText(block.StockNames[static_cast<std::size_t>(k)]));

    const Handoff h = fuzz::RunWithKeys(&folio::Run, block, parts[1], {kit::kKeyEsc, 'Q', kit::kKeyEnter});
    FUZZ_CHECK(!h.program.empty(), "FOLIO left the family");

    const std::set<std::string> files = fuzz::DirFiles();
    FUZZ_CHECK(files.empty() || files == std::set<std::string>{kFolioFile}, "a file besides folio.dat was left");
    if (files.empty()) {
        FUZZ_CHECK(!present, "folio.dat was removed");
        return 0;
    }
    const std::string after = fuzz::ReadAll(kFolioFile);
    if (present && after == parts[0]) return 0;
    FUZZ_CHECK(!present || loads, "a refused folio.dat was changed");
    Portfolio pf;
    const LoadResult r = ParsePortfolio(after, pf);
    FUZZ_CHECK(r.error == LoadError::None, "FOLIO wrote a folio.dat that does not load: " + LoadErrorText(r));
    FUZZ_CHECK(pf.holdings.size() <= static_cast<std::size_t>(kMaxTableRows), "too many holdings");
    for (const Holding& held : pf.holdings)
        FUZZ_CHECK(names.count(held.stockName) == 1, "a holding of an unknown stock: " + held.stockName);
    return 0;
}
