// default.dat, LISTER's printer codes. Properties: the reading agrees with a
// reference reading (the text up to a Ctrl-Z, items split at commas, blanks,
// tabs and line ends, the first 30 each a whole number 0..255, a code of 0
// sending nothing), a refused
// text leaves the codes alone, and reading the file gives what parsing its
// text gives.
#include <cstdint>
#include <string>
#include <vector>

#include "lister/report.h"
#include "tests/fuzz/fuzz_util.h"

namespace {


// The 30 codes, or false.
bool ReferenceCodes(std::string text, std::string& codes) {
    std::vector<std::string> items = fuzz::ListItems(text);
    if (items.size() < 30) return false;
    codes.clear();
    for (int i = 0; i < 30; ++i) {
        std::string item = items[static_cast<std::size_t>(i)];
        if (item[0] == '+') item.erase(0, 1);
        if (item.empty() || item.find_first_not_of("0123456789") != std::string::npos) return false;
        std::size_t nz = item.find_first_not_of('0');
        std::string digits = nz == std::string::npos ? "0" : item.substr(nz);
        if (digits.size() > 3 || std::stoi(digits) > 255) return false;
        codes += static_cast<char>(std::stoi(digits));
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text = fuzz::Text(data, size);
    lister::ReportCodes got;
    got.FallCode = "untouched";
    lister::CodesError e = lister::ParsePrinterCodes(text, got);
    std::string codes;
    bool ok = ReferenceCodes(text, codes);
    FUZZ_CHECK((e == lister::CodesError::None) == ok, text);
    if (ok) {
        // Group n without its codes of 0 (they send nothing).
        auto g = [&](int n) {
            std::string group;
            for (char c : codes.substr(static_cast<std::size_t>(5 * (n - 1)), 5))
                if (c != '\0') group += c;
            return group;
        };
        FUZZ_CHECK(got.RiseCode == g(1) + g(5), "RiseCode");
        FUZZ_CHECK(got.FallCode == g(3), "FallCode");
        FUZZ_CHECK(got.ValueEndCodes == g(4) + g(2) + g(6), "ValueEndCodes");
        FUZZ_CHECK(got.PageStartCodes == g(4) + g(1) + g(5), "PageStartCodes");
    } else {
        FUZZ_CHECK(e == lister::CodesError::Malformed, text);
        FUZZ_CHECK(got.FallCode == "untouched", "a refused text changed the codes");
    }

    fuzz::EnterScratchDir();
    fuzz::WriteAll(lister::kCodesFile, text);
    lister::ReportCodes fromFile;
    FUZZ_CHECK(lister::ReadPrinterCodes(fromFile) == e, "the file reads otherwise than its text");
    if (ok) FUZZ_CHECK(fromFile.PageStartCodes == got.PageStartCodes, "the file reads otherwise");
    return 0;
}
