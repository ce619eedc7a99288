// infeed.dat, INFEED's import mask. The input is the file. Properties: the
// reader agrees with a reference reading (twelve items split at commas and
// line ends, each a number of at most four digits between blanks, every
// column 0..79, a defined field not starting after its end); a refused file
// gives the empty mask; reading writes nothing; a mask read is written back
// by the writer as its six "start,end" lines and reads back the same, and so
// does a mask made from the input's bytes, which then replaces the file
// whole.
#include <cstdint>
#include <string>
#include <vector>

#include "infeed/import.h"
#include "tests/fuzz/fuzz_util.h"

namespace {

using namespace infeed;

bool Blank(char c) { return c == ' ' || c == '\t'; }

// Twelve columns from the text, or none when the file is damaged. Only the
// first 4096 bytes are looked at.
bool Reference(std::string text, ImportMask& mask) {
    text = text.substr(0, 4096);
    // Pieces between separators; the LF of a CR LF is no separator of its own.
    std::vector<std::string> items(1);
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\n' && i > 0 && text[i - 1] == '\r') continue;
        if (c == ',' || c == '\r' || c == '\n') items.emplace_back();
        else items.back().push_back(c);
    }
    if (items.size() < 12) return false;
    std::vector<int> v;
    for (std::size_t k = 0; k < 12; ++k) {
        std::string s = items[k];
        while (!s.empty() && Blank(s.front())) s.erase(0, 1);
        while (!s.empty() && Blank(s.back())) s.pop_back();
        if (s.empty() || s.size() > 4 || s.find_first_not_of("0123456789") != std::string::npos) return false;
        const int n = std::stoi(s);
        if (n > kMaxMaskColumn) return false;
        v.push_back(n);
    }
    ImportMask m;
    for (int k = 1; k <= kFieldCount; ++k) {
        const int start = v[static_cast<std::size_t>(2 * k - 2)], end = v[static_cast<std::size_t>(2 * k - 1)];
        if (end != 0 && start > end) return false;
        m.field[static_cast<std::size_t>(k)] = {static_cast<std::int16_t>(start), static_cast<std::int16_t>(end)};
    }
    mask = m;
    return true;
}

bool Same(const ImportMask& a, const ImportMask& b) {
    for (int k = 1; k <= kFieldCount; ++k) {
        const FieldColumns &x = a.field[static_cast<std::size_t>(k)], &y = b.field[static_cast<std::size_t>(k)];
        if (x.startColumn != y.startColumn || x.endColumn != y.endColumn) return false;
    }
    return true;
}

bool Empty(const ImportMask& m) { return Same(m, ImportMask{}); }

// Writes the mask, reads it back and compares.
void RoundTrip(const ImportMask& m, const std::string& what) {
    std::string error;
    FUZZ_CHECK(WriteImportMask(m, error), error);
    const std::string text = fuzz::ReadAll(kMaskFile);
    FUZZ_CHECK(text == MaskFileText(m), what + ": the file is not the mask's text");
    std::size_t lines = 0;
    for (std::size_t at = text.find("\r\n"); at != std::string::npos; at = text.find("\r\n", at + 2)) ++lines;
    FUZZ_CHECK(lines == static_cast<std::size_t>(kFieldCount), what + ": not six lines");
    ImportMask back;
    FUZZ_CHECK(ReadImportMask(back) == MaskRead::Ok, what + ": written mask refused");
    FUZZ_CHECK(Same(back, m), what + ": read back differently");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::EnterScratchDir();
    const std::string file = fuzz::Text(data, size);
    fuzz::WriteAll(kMaskFile, file);

    ImportMask mask;
    mask.field[1] = {7, 7};   // a read clears whatever was there
    const MaskRead r = ReadImportMask(mask);
    FUZZ_CHECK(fuzz::ReadAll(kMaskFile) == file, "reading changed infeed.dat");
    ImportMask expected;
    const bool ok = Reference(file, expected);
    FUZZ_CHECK(r != MaskRead::Unreadable, "a regular file read as unreadable");
    FUZZ_CHECK((r == MaskRead::Ok) == ok, ok ? "a good mask refused" : "a damaged mask taken");
    if (!ok) {
        FUZZ_CHECK(Empty(mask), "a refused file left columns behind");
    } else {
        FUZZ_CHECK(Same(mask, expected), "read other columns than the file holds");
        RoundTrip(mask, "the mask read");
    }

    // A valid mask from the bytes: columns 0..79, each field's start not after its end.
    ImportMask made;
    for (int k = 1; k <= kFieldCount; ++k) {
        const auto i = static_cast<std::size_t>(2 * k - 2);
        int a = i < size ? data[i] % (kMaxMaskColumn + 1) : 0;
        int b = i + 1 < size ? data[i + 1] % (kMaxMaskColumn + 1) : 0;
        if (a > b) std::swap(a, b);
        made.field[static_cast<std::size_t>(k)] = {static_cast<std::int16_t>(a), static_cast<std::int16_t>(b)};
    }
    RoundTrip(made, "a made mask");
    FUZZ_CHECK(fuzz::DirFiles().size() == 1, "a file besides infeed.dat was left behind");
    return 0;
}
