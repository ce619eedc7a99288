// namepair.dat: names in quote files paired with listed stocks.
#include "infeed/pairing.h"

#include <algorithm>

#include "common/atomicfile.h"
#include "infeed/delimited.h"
#include "infeed/import.h"
#include "platform/files.h"

namespace infeed {
namespace {

// A pairing file holds a few names a day at most; anything far larger is not
// one.
constexpr std::size_t kMaxPairingBytes = 1 << 20;

// Wraps a text in double quotes and doubles each quote inside it, so a"b is written as "a""b", the
// form WellFormed accepts back.
std::string Quoted(const std::string& s) {
    std::string out = "\"";
    for (char c : s) {
        if (c == '"') out.push_back('"');
        out.push_back(c);
    }
    out.push_back('"');
    return out;
}

// A quoted text as SplitDelimited leaves it would hide a missing quote, so the
// line's form is checked before it is split: "...","..." and nothing else.
bool WellFormed(const std::string& line) {
    // Walks the line once with one index: field 0 starts at the first character, and field 1 must
    // begin with a comma right after field 0's closing quote.
    std::size_t i = 0;
    for (int field = 0; field < 2; ++field) {
        if (field == 1) {
            if (i >= line.size() || line[i] != ',') return false;
            ++i;
        }
        if (i >= line.size() || line[i] != '"') return false;
        ++i;
        for (;;) {
            if (i >= line.size()) return false;
            if (line[i] == '"') {
                // Two quotes in a row are a quote inside the text, not its end; in "a""b" the scan
                // steps over the pair and stops at the final quote.
                if (i + 1 < line.size() && line[i + 1] == '"') {
                    i += 2;
                    continue;
                }
                ++i;
                break;
            }
            ++i;
        }
    }
    // Anything after the second closing quote, such as a trailing blank or a third field, makes
    // the line damaged.
    return i == line.size();
}

}  // namespace

std::string PairingText(const NamePairings& p) {
    std::string t;
    // Pairs are written in their stored order, each line ended by CR LF.
    for (const auto& [name, stock] : p.pairs) t += Quoted(name) + "," + Quoted(stock) + "\r\n";
    return t;
}

PairingRead ReadPairings(NamePairings& p) {
    // Cleared first, so every early return leaves the caller with no pairings.
    p = NamePairings{};
    std::string text;
    switch (plat::ReadRegularFile(kPairingFile, kMaxPairingBytes, text)) {
    case plat::FileError::None: break;
    case plat::FileError::Missing: return PairingRead::Missing;
    // A file larger than one megabyte counts as damaged, not unreadable.
    case plat::FileError::TooLarge: return PairingRead::Damaged;
    default: return PairingRead::Unreadable;
    }
    // Lines are gathered into a local set and moved in only at the end, so a damaged line partway
    // through leaves p empty rather than half filled.
    NamePairings read;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(at, end - at);
        at = end + 1;
        // Dropping a trailing CR lets both CR LF and bare LF lines through; empty lines are
        // skipped.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty()) continue;
        if (!WellFormed(line)) return PairingRead::Damaged;
        const std::vector<std::string> f = SplitDelimited(line, ',');
        const std::string name = Trim(f[0]), stock = Trim(f[1]);
        if (name.empty() || stock.empty()) return PairingRead::Damaged;
        // A name that occurs twice in the file keeps its first place, with the later line's stock.
        SetPairing(read, name, stock);
    }
    p = std::move(read);
    return PairingRead::Ok;
}

bool WritePairings(const NamePairings& p, std::string& error) {
    return atomicfile::WriteFileAtomically(kPairingFile, PairingText(p), error);
}

const std::string* PairedStock(const NamePairings& p, const std::string& name) {
    const std::string key = Trim(name);
    // A linear search with an exact, case-sensitive comparison after trimming.
    for (const auto& pair : p.pairs)
        if (pair.first == key) return &pair.second;
    return nullptr;
}

void SetPairing(NamePairings& p, const std::string& name, const std::string& stock) {
    // Both are trimmed, so stored keys match the trimmed lookups of PairedStock and ForgetPairing.
    const std::string key = Trim(name), value = Trim(stock);
    for (auto& pair : p.pairs)
        if (pair.first == key) {
            pair.second = value;
            return;
        }
    p.pairs.emplace_back(key, value);
}

bool ForgetPairing(NamePairings& p, const std::string& name) {
    const std::string key = Trim(name);
    // SetPairing keeps each name once, so erasing the first match removes the name's only pairing.
    const auto it = std::find_if(p.pairs.begin(), p.pairs.end(), [&](const auto& pair) { return pair.first == key; });
    if (it == p.pairs.end()) return false;
    p.pairs.erase(it);
    return true;
}

}  // namespace infeed
