// Remembered names: which listed stock a name in the quote file stands for,
// when the name is not the stock's own. The user pairs a name once in the
// stock list; later imports post that name's lines to the stock without
// asking. Kept in namepair.dat in the data folder, one pairing a line.
#pragma once
#include <string>
#include <utility>
#include <vector>

namespace infeed {

constexpr const char* kPairingFile = "namepair.dat";

struct NamePairings {
    // (name in the quote file, stock name), both without blanks at either
    // end, in the order they were made; a name occurs once.
    std::vector<std::pair<std::string, std::string>> pairs;
};

enum class PairingRead {
    Ok,
    Missing,      // no file yet: no pairings
    Unreadable,   // exists but cannot be read
    Damaged,      // a line that is not two quoted texts
};

// The file: each line "name","stock" in the comma-separated form (texts in
// double quotes, a quote inside doubled), ended by CR LF.
std::string PairingText(const NamePairings& p);
// Reads namepair.dat; anything but Ok leaves `p` empty.
PairingRead ReadPairings(NamePairings& p);
// Writes namepair.dat beside and renames it over the old one. False with one
// line for the user in `error`.
bool WritePairings(const NamePairings& p, std::string& error);

// The stock paired with a name (compared without blanks at either end, case
// as it stands); null for none.
const std::string* PairedStock(const NamePairings& p, const std::string& name);
// Pairs a name with a stock, replacing an earlier pairing of the name.
void SetPairing(NamePairings& p, const std::string& name, const std::string& stock);
// Forgets a name's pairing; false when it had none.
bool ForgetPairing(NamePairings& p, const std::string& name);

}  // namespace infeed
