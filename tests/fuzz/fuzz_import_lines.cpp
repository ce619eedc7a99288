// INFEED's line capture: the quote file read into lines, fields cut from them
// by a mask, prices and volumes read from the fields, and the list of lines
// to post. The input's parts (split at "%%%" lines): the quote file, twelve
// bytes of mask columns (signed, so masks the mask file would refuse are
// tried too), and number texts, one a line. Properties: each agrees with a
// reference reading (the file: lines at CR LF, LF or CR, up to Ctrl-Z, 150
// lines of at most 255 characters, control characters as blanks; a field:
// the characters of its columns and the two after them that the line has,
// trimmed; the list: the lines that pass the filter in file order, or all of
// them when none does, last first in reverse), prices of the forms "12",
// "12.5", "12 3/8" and "3/8" and volumes with thousands commas have their
// value, and every number read is one a day record can hold.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "common/numtext.h"
#include "infeed/import.h"
#include "tests/fuzz/fuzz_util.h"

namespace {

using namespace infeed;

std::vector<std::string> ReferenceLines(const std::string& file) {
    std::vector<std::string> lines;
    std::string t = file.substr(0, file.find('\x1a'));
    if (t.rfind("\xEF\xBB\xBF", 0) == 0) t.erase(0, 3);   // a byte-order mark
    std::string cur;
    bool open = false;
    for (std::size_t i = 0; i < t.size() && lines.size() < static_cast<std::size_t>(kMaxImportLines); ++i) {
        const auto c = static_cast<unsigned char>(t[i]);
        if (c == '\r' || c == '\n') {
            if (c == '\r' && i + 1 < t.size() && t[i + 1] == '\n') ++i;
            lines.push_back(cur);
            cur.clear();
            open = false;
            continue;
        }
        open = true;
        if (c == '\t') {   // blanks to the next multiple of 8
            do cur.push_back(' ');
            while (cur.size() % 8 != 0);
            if (cur.size() > static_cast<std::size_t>(kMaxLineLength)) cur.resize(static_cast<std::size_t>(kMaxLineLength));
            continue;
        }
        if (cur.size() < static_cast<std::size_t>(kMaxLineLength)) cur.push_back(c < 32 || c == 127 ? ' ' : t[i]);
    }
    if (open && lines.size() < static_cast<std::size_t>(kMaxImportLines)) lines.push_back(cur);
    return lines;
}

std::string ReferenceField(const std::string& line, const ImportMask& m, int k) {
    const FieldColumns& f = m.field[static_cast<std::size_t>(k)];
    const long first = f.startColumn + (k == kFieldVol ? 1 : 0);   // 0-based
    const long count = f.endColumn - f.startColumn + 3;
    std::string out;
    if (first >= 0 && count > 0) {
        for (long i = first; i < first + count && i < static_cast<long>(line.size()); ++i)
            out.push_back(line[static_cast<std::size_t>(i)]);
    }
    while (!out.empty() && out.front() == ' ') out.erase(0, 1);
    while (!out.empty() && out.back() == ' ') out.pop_back();
    return out;
}

bool Kept(const std::string& line, const ImportMask& m) {
    if (FieldDefined(m, kFieldName) && ReferenceField(line, m, kFieldName).empty()) return false;
    for (int k : {kFieldHigh, kFieldLow, kFieldClose})
        if (TextValue(ReferenceField(line, m, k)) == 0) return false;
    return true;
}

bool Holdable(float v) { return std::isfinite(v); }

bool Near(float got, double want) {
    return std::fabs(static_cast<double>(got) - want) <= std::fabs(want) * 1e-6 + 1e-6;
}

void CheckList(const std::vector<std::string>& read, const ImportMask& m, ImportOrder order, bool unfiltered) {
    std::vector<std::string> lines = read;
    LineList list;
    list.order = order;
    list.Unfiltered = unfiltered;
    list.entries = {"left over"};
    BuildLineList(lines, m, list);

    std::vector<int> want;
    if (!unfiltered)
        for (std::size_t i = 0; i < read.size(); ++i)
            if (Kept(read[i], m)) want.push_back(static_cast<int>(i));
    FUZZ_CHECK(list.Unfiltered == (unfiltered || want.empty()), "the filter flag");
    if (list.Unfiltered) {
        want.clear();
        for (std::size_t i = 0; i < read.size(); ++i) want.push_back(static_cast<int>(i));
    }
    if (order == ImportOrder::Reverse) std::reverse(want.begin(), want.end());
    auto text = [](const std::vector<int>& v) {
        std::string t;
        for (int i : v) t += std::to_string(i) + " ";
        return t;
    };
    FUZZ_CHECK(list.source == want, "listed " + text(list.source) + "instead of " + text(want));
    FUZZ_CHECK(list.KeptCount == static_cast<int>(want.size()) && list.entries.size() == want.size(), "count");
    for (std::size_t e = 0; e < want.size(); ++e) {
        const auto i = static_cast<std::size_t>(want[e]);
        const bool blank = read[i].find_first_not_of(' ') == std::string::npos;
        const std::string shown = blank ? std::string(70, ' ') : read[i];
        FUZZ_CHECK(list.entries[e] == shown && lines[i] == shown, "entry " + std::to_string(e));
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::EnterScratchDir();
    std::vector<std::string> parts = fuzz::Split(fuzz::Text(data, size), 3);
    fuzz::WriteAll("quotes.txt", parts[0]);

    std::vector<std::string> lines{"left over"};
    std::string error;
    FUZZ_CHECK(ReadImportLines("quotes.txt", lines, error), error);
    FUZZ_CHECK(lines == ReferenceLines(parts[0]), "the lines differ from the file's");
    FUZZ_CHECK(fuzz::ReadAll("quotes.txt") == parts[0], "reading changed the file");

    ImportMask m;
    const std::string& cols = parts[1];
    for (std::size_t i = 0; i < 12; ++i) {
        const auto v = static_cast<std::int16_t>(i < cols.size() ? static_cast<signed char>(cols[i]) : 0);
        FieldColumns& f = m.field[i / 2 + 1];
        (i % 2 ? f.endColumn : f.startColumn) = v;
    }

    for (const std::string& line : lines) {
        for (int k = 1; k <= kFieldCount; ++k) {
            const std::string field = CutField(line, m, k);
            FUZZ_CHECK(field == ReferenceField(line, m, k), "field " + std::to_string(k));
            FUZZ_CHECK(Holdable(PriceValue(field)) && Holdable(VolumeValue(field)), field);
        }
    }
    for (ImportOrder order : {ImportOrder::Forward, ImportOrder::Reverse})
        for (bool unfiltered : {false, true}) CheckList(lines, m, order, unfiltered);

    // Number texts: any text gives a number a single holds; the usual forms
    // give their value.
    std::string numbers = parts[2];
    std::size_t at = 0;
    while (at <= numbers.size()) {
        std::size_t end = numbers.find('\n', at);
        if (end == std::string::npos) end = numbers.size();
        const std::string text = numbers.substr(at, end - at);
        at = end + 1;
        const float price = PriceValue(text), volume = VolumeValue(text);
        FUZZ_CHECK(Holdable(price) && Holdable(volume), text);
    }
    // Well-formed prices and volumes from the input's bytes.
    for (std::size_t i = 0; i + 4 <= size && i < 64; i += 4) {
        const long whole = (data[i] << 8 | data[i + 1]) % 20000;
        const int num = data[i + 2] % 64, den = data[i + 3] % 64 + 1;
        const std::string w = std::to_string(whole), fraction = std::to_string(num) + "/" + std::to_string(den);
        FUZZ_CHECK(Near(PriceValue(w), static_cast<double>(whole)), w);
        FUZZ_CHECK(Near(PriceValue(w + " " + fraction), static_cast<double>(whole) + num / static_cast<double>(den)),
                   w + " " + fraction);
        FUZZ_CHECK(Near(PriceValue(fraction), num / static_cast<double>(den)), fraction);
        FUZZ_CHECK(Near(PriceValue(w + "." + std::to_string(num)), std::stod(w + "." + std::to_string(num))), w);
        FUZZ_CHECK(PriceValue(w + " " + std::to_string(num) + "/0") == 0, "a zero denominator");
        // Thousands commas.
        const long vol = whole * 1000 + data[i + 2] * 4 + data[i + 3] % 4;
        std::string digits = std::to_string(vol), withCommas;
        for (std::size_t d = 0; d < digits.size(); ++d) {
            if (d > 0 && (digits.size() - d) % 3 == 0) withCommas += ',';
            withCommas += digits[d];
        }
        FUZZ_CHECK(VolumeValue(withCommas) == static_cast<float>(vol), withCommas);
        FUZZ_CHECK(PriceValue(withCommas) == static_cast<float>(vol), withCommas);
    }
    return 0;
}
