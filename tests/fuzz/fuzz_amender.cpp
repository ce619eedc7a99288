// AMENDER run in-process on the headless backend, on generated files, keys
// and hand-over blocks. The input's parts (split at "%%%" lines): stock.idx,
// stock.hdr, stock.dat, the keys (a printable byte is typed as itself, any
// other picks a special key; the first 64 are used), and the block's text
// form. Properties: the run
// ends (once the keys are used up, Esc, Esc and Enter are pressed in turn
// until it does, with ones typed
// between them for the day entry form) and hands control on; the window layer reports no misuse;
// stock.idx and stock.hdr are unchanged; stock.dat keeps its size, changes
// only within the 100 slots of listed stocks, and every record in it still
// decodes to the same bytes; no journal or other file is left behind.
#include <cstdint>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "amender/amender.h"
#include "common/stockdb.h"
#include "common/stocktxn.h"
#include "tests/fuzz/fuzz_program.h"
#include "tests/fuzz/fuzz_util.h"

// The keys taken from one input. Every screen of AMENDER is a few dozen keys
// from the start, and each key costs tens of microseconds in the
// instrumented build: inputs of five hundred keys each (a grown corpus's
// average) kept the fuzzer at a few runs a second, where many short runs let
// it try far more paths in the same time.
constexpr std::size_t kMaxKeys = 64;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace stockdb;
    fuzz::EnterScratchDir();
    fuzz::ClearDir();
    std::vector<std::string> parts = fuzz::Split(fuzz::Text(data, size), 5);
    fuzz::WriteAll(kIndexFile, parts[0]);
    fuzz::WriteAll(kHeaderFile, parts[1]);
    fuzz::WriteAll(kDayFile, parts[2]);
    fuzz::HoldFolder("amender");
    const auto filesBefore = fuzz::DirFiles();

    // The slots the listed stocks own, as the files say before the run.
    std::vector<bool> owned(parts[2].size() / kDaySize + 1, false);
    StockList list;
    if (LoadStockIndex(list).error == LoadError::None) {
        for (int k = 1; k <= list.count; ++k) {
            const long base = list.headers[static_cast<std::size_t>(k)].baseRecord;
            for (long r = base; r < base + 100; ++r)
                if (r >= 1 && r < static_cast<long>(owned.size())) owned[static_cast<std::size_t>(r - 1)] = true;
        }
    }

    HandoverBlock block = fuzz::BlockOf(parts[4]);
    // Most runs end in the list or the picker, which Esc leaves at once; so
    // the ending keys press Esc, Esc and Enter three times first (an Enter in
    // the list would start an action, a change and a new list each time).
    // The day entry form takes no Esc and keeps its entries after a refused
    // field (the message takes the next key; the refused field has the
    // focus): it is left by entering a valid day. A low refused for a high
    // below it is mended only above it, so the ending keys then go Up one
    // field and give it and the three after it a 1 each (End, then Backspace
    // past any field's width whatever was selected or typed, 1, Enter): a
    // day of ones whatever field has the focus. Three times, then start over.
    std::vector<int> ending;
    for (int i = 0; i < 3; ++i) ending.insert(ending.end(), {kit::kKeyEsc, kit::kKeyEsc, kit::kKeyEnter});
    for (int i = 0; i < 3; ++i) {
        ending.push_back(kit::kKeyUp);
        for (int field = 0; field < 4; ++field) {
            ending.push_back(kit::kKeyEnd);
            ending.insert(ending.end(), 32, kit::kKeyBackspace);
            ending.insert(ending.end(), {'1', kit::kKeyEnter});
        }
    }
    const Handoff h = fuzz::RunWithKeys(&amender::Run, block, parts[3].substr(0, kMaxKeys), ending);
    FUZZ_CHECK(!h.program.empty(), "AMENDER left the family");

    FUZZ_CHECK(fuzz::ReadAll(kIndexFile) == parts[0], "stock.idx changed");
    FUZZ_CHECK(fuzz::ReadAll(kHeaderFile) == parts[1], "stock.hdr changed");
    fuzz::CheckFilesKept(fuzz::DirFiles(), filesBefore);
    const std::string dat = fuzz::ReadAll(kDayFile);
    FUZZ_CHECK(dat.size() == parts[2].size(), "stock.dat changed its size");
    for (std::size_t at = 0; at < dat.size(); at += kDaySize) {
        const std::size_t len = std::min<std::size_t>(kDaySize, dat.size() - at);
        if (dat.compare(at, len, parts[2], at, len) == 0) continue;
        FUZZ_CHECK(len == static_cast<std::size_t>(kDaySize) && owned[at / kDaySize],
                   "record " + std::to_string(at / kDaySize + 1) + " changed outside a listed stock");
        DayBytes bytes{};
        std::memcpy(bytes.data(), dat.data() + at, kDaySize);
        FUZZ_CHECK(EncodeDay(DecodeDay(bytes)) == bytes, "a written record does not decode");
        const DayRecord d = DecodeDay(bytes);
        FUZZ_CHECK(d.date.size() == 8, "a written date");
    }
    return 0;
}
