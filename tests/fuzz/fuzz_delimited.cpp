// INFEED's delimited files and namepair.dat. The input's parts (split at
// "%%%" lines): quote-file lines and the text of a pairing file.
// Properties: fields written back quoted (quotes doubled) and joined by the
// delimiter split into the same fields; every field read by position is the
// one the split gives, trimmed (with decimal commas: without points, a comma
// as the point); the aligned layout of any line stays within a line's length,
// holds no control character, and each column start lies in its own column;
// a mask by position reads back as written; a pairing file reads as Ok with
// pairings that write back to the same pairings, or as Damaged with none.
#include <cstdint>
#include <string>
#include <vector>

#include "infeed/delimited.h"
#include "infeed/pairing.h"
#include "tests/fuzz/fuzz_util.h"

namespace {

using namespace infeed;

std::string Quoted(const std::string& f) {
    std::string out = "\"";
    for (char c : f) {
        if (c == '"') out.push_back('"');
        out.push_back(c);
    }
    return out + "\"";
}

std::string Trimmed(const std::string& s) {
    std::size_t a = 0, b = s.size();
    while (a < b && (s[a] == ' ' || s[a] == '\t')) ++a;
    while (b > a && (s[b - 1] == ' ' || s[b - 1] == '\t')) --b;
    return s.substr(a, b - a);
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> out;
    std::string cur;
    for (char c : text) {
        if (c == '\n') {
            out.push_back(cur);
            cur.clear();
        } else {
            cur.push_back(c);
        }
    }
    out.push_back(cur);
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::EnterScratchDir();
    std::vector<std::string> parts = fuzz::Split(fuzz::Text(data, size), 2);
    const std::vector<std::string> lines = Lines(parts[0]);

    for (char d : {',', ';', '\t'}) {
        for (const std::string& line : lines) {
            const std::vector<std::string> fields = SplitDelimited(line, d);
            FUZZ_CHECK(!fields.empty(), line);
            std::string joined;
            for (std::size_t i = 0; i < fields.size(); ++i) joined += (i ? std::string(1, d) : "") + Quoted(fields[i]);
            FUZZ_CHECK(SplitDelimited(joined, d) == fields, "written back: " + joined);
            for (bool decimalComma : {false, true}) {
                const LineFormat f{d, decimalComma, static_cast<int>(fields.size())};
                for (int pos = 1; pos <= static_cast<int>(fields.size()) + 1 && pos <= 8; ++pos) {
                    FieldPositions p;
                    p.position[kFieldHigh] = pos;
                    p.position[kFieldName] = pos;
                    std::string want = pos <= static_cast<int>(fields.size())
                                           ? Trimmed(fields[static_cast<std::size_t>(pos - 1)])
                                           : std::string();
                    FUZZ_CHECK(DelimitedField(line, f, p, kFieldName) == want, "name at " + std::to_string(pos));
                    if (decimalComma) {
                        std::string t;
                        for (char c : want)
                            if (c != '.') t.push_back(c == ',' ? '.' : c);
                        want = t;
                    }
                    FUZZ_CHECK(DelimitedField(line, f, p, kFieldHigh) == want, "high at " + std::to_string(pos));
                }
            }
        }
        const LineFormat f{d, false, 0};
        const ColumnLayout l = MakeLayout(lines, f);
        for (std::size_t j = 0; j < l.start.size(); ++j) {
            FUZZ_CHECK(PositionAtColumn(l, l.start[j]) == static_cast<int>(j) + 1, "column " + std::to_string(j));
            FUZZ_CHECK(l.width[j] >= 1, "width");
        }
        for (const std::string& line : lines) {
            const std::string shown = LayOut(line, f, l);
            FUZZ_CHECK(static_cast<int>(shown.size()) <= kMaxLineLength, shown);
            for (char c : shown) FUZZ_CHECK(static_cast<unsigned char>(c) >= 32, "a control character shown");
        }
    }
    const LineFormat found = DetectFormat(lines);
    FUZZ_CHECK(found.delimiter == 0 || found.fieldCount >= 5, FormatName(found));
    FUZZ_CHECK(!found.decimalComma || found.delimiter == ';' || found.delimiter == '\t', FormatName(found));

    // The mask by position, from the input's first bytes.
    FieldPositions p;
    for (int k = 1; k <= kFieldCount; ++k)
        p.position[static_cast<std::size_t>(k)] = k < static_cast<int>(size) ? data[k] % 7 == 0 ? 0 : data[k] : 0;
    bool distinct = true;
    for (int i = 1; i <= kFieldCount; ++i)
        for (int j = 1; j < i; ++j)
            if (p.position[static_cast<std::size_t>(i)] != 0 &&
                p.position[static_cast<std::size_t>(i)] == p.position[static_cast<std::size_t>(j)])
                distinct = false;
    std::string error;
    FUZZ_CHECK(WriteDelimitedMask(p, error), error);
    FieldPositions back;
    const MaskRead r = ReadDelimitedMask(back);
    FUZZ_CHECK(distinct ? r == MaskRead::Ok && back.position == p.position : r == MaskRead::Damaged, "mask read back");

    // The pairing file as the input gives it.
    fuzz::WriteAll(kPairingFile, parts[1]);
    NamePairings pairs;
    const PairingRead pr = ReadPairings(pairs);
    FUZZ_CHECK(pr == PairingRead::Ok || pr == PairingRead::Damaged, "pairing file read");
    if (pr == PairingRead::Damaged) {
        FUZZ_CHECK(pairs.pairs.empty(), "pairings from a damaged file");
    } else {
        for (const auto& [name, stock] : pairs.pairs) {
            FUZZ_CHECK(!name.empty() && !stock.empty(), "an empty pairing");
            FUZZ_CHECK(PairedStock(pairs, name) && *PairedStock(pairs, name) == stock, name);
        }
        FUZZ_CHECK(WritePairings(pairs, error), error);
        NamePairings again;
        FUZZ_CHECK(ReadPairings(again) == PairingRead::Ok && again.pairs == pairs.pairs, "pairings written back");
    }
    return 0;
}
