// INFEED run in-process on the headless backend, on generated files, keys
// and hand-over blocks. The input's parts (split at "%%%" lines): stock.idx,
// stock.hdr, stock.dat, infeed.dat (no file at all when the part is "-"), the
// quote file "q", the keys (a printable byte is typed as itself, any other
// picks a special key; typing q and Enter names the quote file), and the
// block's text form. Properties: the run ends (once the keys are used up, Esc,
// Esc and Enter are pressed in turn until it does) and hands control on; the
// window layer reports no misuse; stock.idx and the quote file are
// unchanged; stock.hdr and stock.dat keep their sizes and change only in the
// records of listed stocks, each header keeping its name, periods, look-back,
// entry mode and first slot, and every record still decodes to its bytes;
// infeed.dat is unchanged or a mask that reads back; no journal or other file
// is left behind.
#include <cstdint>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "common/stockdb.h"
#include "infeed/delimited.h"
#include "infeed/import.h"
#include "infeed/pairing.h"
#include "infeed/infeed.h"
#include "tests/fuzz/fuzz_program.h"
#include "tests/fuzz/fuzz_util.h"

namespace {

using namespace stockdb;

// Records of `size` bytes that differ between before and after must be
// marked in `owned` (1-based record numbers) and encode back to their bytes.
template <std::size_t N, typename Decode, typename Encode>
void CheckRecords(const std::string& before, const std::string& after, const std::vector<bool>& owned,
                  Decode decode, Encode encode, const char* file) {
    FUZZ_CHECK(after.size() == before.size(), std::string(file) + " changed its size");
    for (std::size_t at = 0; at < after.size(); at += N) {
        const std::size_t len = std::min(N, after.size() - at);
        if (after.compare(at, len, before, at, len) == 0) continue;
        const std::size_t rec = at / N;
        FUZZ_CHECK(len == N && rec < owned.size() && owned[rec],
                   std::string(file) + ": record " + std::to_string(rec + 1) + " of no listed stock changed");
        std::array<std::uint8_t, N> bytes{};
        std::memcpy(bytes.data(), after.data() + at, N);
        FUZZ_CHECK(encode(decode(bytes)) == bytes, std::string(file) + ": a written record does not decode");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::EnterScratchDir();
    fuzz::ClearDir();
    std::vector<std::string> parts = fuzz::Split(fuzz::Text(data, size), 7);
    const std::string &idx = parts[0], &hdr = parts[1], &dat = parts[2], &mask = parts[3], &quotes = parts[4];
    fuzz::WriteAll(kIndexFile, idx);
    fuzz::WriteAll(kHeaderFile, hdr);
    fuzz::WriteAll(kDayFile, dat);
    const bool maskPresent = mask != "-";
    if (maskPresent) fuzz::WriteAll(infeed::kMaskFile, mask);
    fuzz::WriteAll("q", quotes);
    fuzz::HoldFolder("infeed");
    std::set<std::string> filesBefore = fuzz::DirFiles();

    // The records the listed stocks own, as the files say before the run.
    std::vector<bool> ownedHeaders(hdr.size() / kHeaderSize + 1, false);
    std::vector<bool> ownedDays(dat.size() / kDaySize + 1, false);
    StockList list;
    if (LoadStockIndex(list).error == LoadError::None) {
        for (int k = 1; k <= list.count; ++k) {
            const auto i = static_cast<std::size_t>(k);
            ownedHeaders[static_cast<std::size_t>(list.recNo[i] - 1)] = true;
            const long base = list.headers[i].baseRecord;
            for (long r = base; r < base + 100; ++r)
                if (r >= 1 && r <= static_cast<long>(ownedDays.size())) ownedDays[static_cast<std::size_t>(r - 1)] = true;
        }
    }

    HandoverBlock block = fuzz::BlockOf(parts[6]);
    const Handoff h = fuzz::RunWithKeys(&infeed::Run, block, parts[5], {kit::kKeyEsc, kit::kKeyEsc, kit::kKeyEnter});
    FUZZ_CHECK(!h.program.empty(), "INFEED left the family");

    FUZZ_CHECK(fuzz::ReadAll(kIndexFile) == idx, "stock.idx changed");
    FUZZ_CHECK(fuzz::ReadAll("q") == quotes, "the quote file changed");
    // Whether the run saved its masks (infeed.dat, delimask.dat) or a kept
    // name (namepair.dat) or not, they are not counted.
    std::set<std::string> files = fuzz::DirFiles();
    for (const char* saved : {infeed::kMaskFile, infeed::kDelimitedMaskFile, infeed::kPairingFile}) {
        filesBefore.insert(saved);
        files.insert(saved);
    }
    fuzz::CheckFilesKept(files, filesBefore);

    const std::string hdrAfter = fuzz::ReadAll(kHeaderFile);
    CheckRecords<kHeaderSize>(hdr, hdrAfter, ownedHeaders, DecodeHeader, EncodeHeader, "stock.hdr");
    for (std::size_t at = 0; at + kHeaderSize <= hdr.size(); at += kHeaderSize) {
        HeaderBytes a{}, b{};
        std::memcpy(a.data(), hdr.data() + at, kHeaderSize);
        std::memcpy(b.data(), hdrAfter.data() + at, kHeaderSize);
        const StockHeader x = DecodeHeader(a), y = DecodeHeader(b);
        FUZZ_CHECK(x.name == y.name && x.longPeriod == y.longPeriod && x.shortPeriod == y.shortPeriod &&
                       x.lookback == y.lookback && x.entryMode == y.entryMode && x.baseRecord == y.baseRecord,
                   "a header changed more than its price and signal");
    }
    CheckRecords<kDaySize>(dat, fuzz::ReadAll(kDayFile), ownedDays, DecodeDay, EncodeDay, "stock.dat");

    const std::string maskAfter = fuzz::ReadAll(infeed::kMaskFile);
    if (!(maskPresent && maskAfter == mask) && !(!maskPresent && !fuzz::DirFiles().count(infeed::kMaskFile))) {
        infeed::ImportMask m;
        FUZZ_CHECK(infeed::ReadImportMask(m) == infeed::MaskRead::Ok, "INFEED wrote a mask that does not read back");
        FUZZ_CHECK(infeed::MaskFileText(m) == maskAfter, "the mask file is not in the writer's form");
    }
    return 0;
}
