// The stock database as the programs load it: stock.idx, stock.hdr and
// stock.dat from one input (split at "%%%" lines), then a stock added by the
// tools' AddStock with arguments from a fourth part. Properties: the loaded
// list agrees with a reference reading of the three files (error, item and
// every listed entry); a failed load leaves the list alone; loading writes
// nothing; the records encode back to their bytes; AddStock either refuses
// with every file unchanged, or lists the new stock last with its 100 empty
// slots at the end of stock.dat.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "common/stockdb.h"
#include "tests/fuzz/fuzz_util.h"

namespace {

using namespace stockdb;


struct Expected {
    LoadError error = LoadError::None;
    int item = 0;
    std::vector<long> recNos;
};

Expected Reference(std::string idx, const std::string& hdr) {
    Expected e;
    std::vector<std::string> items = fuzz::ListItems(idx);
    long headers = static_cast<long>(hdr.size() / kHeaderSize);
    for (std::size_t i = 0; i < items.size() && i < static_cast<std::size_t>(kMaxStocks); ++i) {
        std::string s = items[i];
        bool negative = false;
        if (s[0] == '+' || s[0] == '-') {
            negative = s[0] == '-';
            s.erase(0, 1);
        }
        int item = static_cast<int>(i) + 1;
        if (s.empty() || s.find_first_not_of("0123456789") != std::string::npos) {
            e.error = LoadError::NotANumber;
            e.item = item;
            return e;
        }
        std::size_t nz = s.find_first_not_of('0');
        std::string digits = nz == std::string::npos ? "0" : s.substr(nz);
        long v = digits.size() > 7 ? 99999999 : std::stol(digits);
        if (negative) v = -v;
        if (v < 1 || v > headers || v > 32767) {
            e.error = LoadError::RecordOutOfRange;
            e.item = item;
            return e;
        }
        e.recNos.push_back(v);
    }
    return e;
}

std::string Trimmed(const std::string& s) {
    std::size_t end = s.find_last_not_of(' ');
    return end == std::string::npos ? std::string() : s.substr(0, end + 1);
}

std::string Files() {
    return fuzz::ReadAll(kIndexFile) + "|" + fuzz::ReadAll(kHeaderFile) + "|" + fuzz::ReadAll(kDayFile);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::EnterScratchDir();
    std::vector<std::string> parts = fuzz::Split(fuzz::Text(data, size), 4);
    const std::string& idx = parts[0];
    const std::string& hdr = parts[1];
    const std::string& dat = parts[2];
    fuzz::WriteAll(kIndexFile, idx);
    fuzz::WriteAll(kHeaderFile, hdr);
    fuzz::WriteAll(kDayFile, dat);
    const std::string before = Files();

    StockList list;
    list.count = -1;   // left alone by a failed load
    LoadResult r = LoadStockIndex(list);
    Expected e = Reference(idx, hdr);
    FUZZ_CHECK(r.error == e.error, LoadErrorText(r));
    FUZZ_CHECK(LoadStockIndexOrEmpty(list).error == r.error, "the tools' load differs");
    FUZZ_CHECK(Files() == before, "loading changed a file");
    if (e.error != LoadError::None) {
        FUZZ_CHECK(r.item == e.item, LoadErrorText(r));
        FUZZ_CHECK(list.count == -1, "a failed load changed the list");
        FUZZ_CHECK(!LoadErrorText(r).empty() && LoadErrorText(r).size() <= 60, LoadErrorText(r));
    } else {
        FUZZ_CHECK(list.count == static_cast<int>(e.recNos.size()), "count");
        for (int k = 1; k <= list.count; ++k) {
            auto i = static_cast<std::size_t>(k);
            long recNo = e.recNos[i - 1];
            HeaderBytes bytes{};
            std::memcpy(bytes.data(), hdr.data() + (recNo - 1) * kHeaderSize, kHeaderSize);
            FUZZ_CHECK(list.recNo[i] == recNo, "record number");
            FUZZ_CHECK(list.names[i] == Trimmed(hdr.substr(static_cast<std::size_t>((recNo - 1) * kHeaderSize), 10)),
                       "name");
            FUZZ_CHECK(EncodeHeader(list.headers[i]) == bytes, "header does not encode back");
            FUZZ_CHECK(FindStock(list, list.names[i]) >= 1 && FindStock(list, list.names[i]) <= k, "find");
        }
    }
    for (std::size_t at = 0; at + kDaySize <= dat.size() && at < 100 * kDaySize; at += kDaySize) {
        DayBytes bytes{};
        std::memcpy(bytes.data(), dat.data() + at, kDaySize);
        FUZZ_CHECK(EncodeDay(DecodeDay(bytes)) == bytes, "day does not encode back");
    }

    // A stock added to these files.
    const std::string& args = parts[3];
    // A name field of 12 bytes (up to the first NUL), then the numbers.
    std::string name = args.substr(0, std::min<std::size_t>(args.size(), 12));
    name = name.substr(0, name.find('\0'));
    auto arg = [&](std::size_t i, int fallback) {
        return 12 + i < args.size() ? static_cast<int>(static_cast<signed char>(args[12 + i])) : fallback;
    };
    std::string error;
    bool writeFailed = false;
    int k = AddStock(name, arg(0, 20), arg(1, 5), arg(2, 5), arg(3, 1), arg(4, 2), error, &writeFailed);
    FUZZ_CHECK(!writeFailed, error);
    if (k == 0) {
        FUZZ_CHECK(!error.empty(), "a refusal without a reason");
        FUZZ_CHECK(Files() == before, "a refused AddStock changed a file: " + error);
    } else {
        StockList after;
        LoadResult again = LoadStockIndex(after);
        FUZZ_CHECK(again.error == LoadError::None, LoadErrorText(again));
        FUZZ_CHECK(after.count == k && after.names[static_cast<std::size_t>(k)] == name, "the new stock is not last");
        const StockHeader& h = after.headers[static_cast<std::size_t>(k)];
        FUZZ_CHECK(h.baseRecord == static_cast<long>(dat.size() / kDaySize) + 1, "slots not at the end");
        FUZZ_CHECK(fuzz::ReadAll(kDayFile).size() == dat.size() + 100 * kDaySize, "not 100 slots");
        for (int i = 1; i < k; ++i) {
            FUZZ_CHECK(after.recNo[static_cast<std::size_t>(i)] == list.recNo[static_cast<std::size_t>(i)],
                       "an earlier stock moved");
        }
    }
    return 0;
}
