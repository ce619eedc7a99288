// The hand-over block in its binary and text forms, the start-up sequence,
// the colour maps and the hand-back to the menu.
#include "common/handover.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <sstream>

#include "common/checksum.h"
#include "common/numtext.h"
#include "common/stocktxn.h"
#include "platform/clock.h"

namespace {

// ---- binary form ------------------------------------------------------------
//
// Layout: "VXHB", version (u16), payload length (u32), FNV-1a checksum of the
// payload (u32), then the payload: every member in block order, field by
// field, little-endian. Texts and MainWindowBuffer carry a u32 count first;
// fixed arrays carry none (their sizes are part of the format).

constexpr std::uint8_t kMagic[4] = {'V', 'X', 'H', 'B'};
// DecodeBlock refuses any block whose version is not this one, so a change to the payload layout
// must come with a new number.
constexpr std::uint16_t kVersion = 1;
// Magic, version, payload length and checksum: 14 bytes ahead of the payload.
constexpr std::size_t kPrefixSize = 4 + 2 + 4 + 4;
// No program writes anything near this; a larger count is damage.
constexpr std::uint32_t kMaxCount = 1u << 24;

// Appends values least significant byte first; signed values go through their unsigned twins, so
// an I16 of -1 becomes FF FF.
struct Writer {
    std::vector<std::uint8_t> out;
    void U8(std::uint8_t v) { out.push_back(v); }
    void U16(std::uint16_t v) {
        U8(static_cast<std::uint8_t>(v & 0xFF));
        U8(static_cast<std::uint8_t>(v >> 8));
    }
    void U32(std::uint32_t v) {
        for (int i = 0; i < 4; ++i) U8(static_cast<std::uint8_t>((v >> (8 * i)) & 0xFF));
    }
    void U64(std::uint64_t v) {
        for (int i = 0; i < 8; ++i) U8(static_cast<std::uint8_t>((v >> (8 * i)) & 0xFF));
    }
    void I16(std::int16_t v) { U16(static_cast<std::uint16_t>(v)); }
    // The count is in bytes and the text follows with no terminator.
    void Text(const std::string& s) {
        U32(static_cast<std::uint32_t>(s.size()));
        out.insert(out.end(), s.begin(), s.end());
    }
    template <std::size_t N>
    void I16s(const std::array<std::int16_t, N>& a) {
        for (std::int16_t v : a) I16(v);
    }
};

// Reads p[0..n) from pos on; once a read runs short, ok stays false and every later read gives 0
// or an empty text, so the caller checks ok once at the end.
struct Reader {
    const std::uint8_t* p;
    std::size_t n;
    std::size_t pos = 0;
    bool ok = true;

    bool Need(std::size_t k) {
        // Written as n - pos < k because pos never passes n, so the subtraction cannot wrap, while
        // pos + k could wrap for a damaged huge count.
        if (!ok || n - pos < k) ok = false;
        return ok;
    }
    std::uint8_t U8() { return Need(1) ? p[pos++] : 0; }
    std::uint16_t U16() {
        if (!Need(2)) return 0;
        std::uint16_t v = static_cast<std::uint16_t>(p[pos] | (p[pos + 1] << 8));
        pos += 2;
        return v;
    }
    std::uint32_t U32() {
        if (!Need(4)) return 0;
        std::uint32_t v = 0;
        for (int i = 0; i < 4; ++i) v |= static_cast<std::uint32_t>(p[pos + i]) << (8 * i);
        pos += 4;
        return v;
    }
    std::uint64_t U64() {
        if (!Need(8)) return 0;
        std::uint64_t v = 0;
        for (int i = 0; i < 8; ++i) v |= static_cast<std::uint64_t>(p[pos + i]) << (8 * i);
        pos += 8;
        return v;
    }
    std::int16_t I16() { return static_cast<std::int16_t>(U16()); }
    std::string Text() {
        std::uint32_t len = U32();
        // A length over kMaxCount counts as damage before Need is asked.
        if (len > kMaxCount || !Need(len)) {
            ok = false;
            return {};
        }
        std::string s(reinterpret_cast<const char*>(p + pos), len);
        pos += len;
        return s;
    }
    template <std::size_t N>
    void I16s(std::array<std::int16_t, N>& a) {
        for (std::int16_t& v : a) v = I16();
    }
};

// ---- text form ----------------------------------------------------------------

// Array entries are separated by commas, so a comma, a backslash or a line
// break inside a text is written with a backslash before it.
std::string Escape(const std::string& s, bool inList) {
    // inList is false for the posting date, which is never split, so its commas stay bare; in a
    // list, "A,B\C" becomes "A\,B\\C".
    std::string out;
    for (char c : s) {
        if (c == '\\') out += "\\\\";
        else if (c == '\n') out += "\\n";
        else if (c == '\r') out += "\\r";
        else if (inList && c == ',') out += "\\,";
        else out += c;
    }
    return out;
}

// Starts with one empty item, so "" gives one empty item and "a,,b" gives three. A backslash takes
// the next character as it is, except n and r, and a backslash at the very end is kept as itself.
std::vector<std::string> SplitList(const std::string& v) {
    std::vector<std::string> items(1);
    for (std::size_t i = 0; i < v.size(); ++i) {
        char c = v[i];
        if (c == '\\' && i + 1 < v.size()) {
            char e = v[++i];
            items.back() += e == 'n' ? '\n' : e == 'r' ? '\r' : e;
        } else if (c == ',') {
            items.emplace_back();
        } else {
            items.back() += c;
        }
    }
    return items;
}

// Undoes Escape with the same rules, without splitting at commas.
std::string Unescape(const std::string& v) {
    std::string out;
    for (std::size_t i = 0; i < v.size(); ++i) {
        if (v[i] == '\\' && i + 1 < v.size()) {
            char e = v[++i];
            out += e == 'n' ? '\n' : e == 'r' ? '\r' : e;
        } else {
            out += v[i];
        }
    }
    return out;
}

// Serves the fixed arrays and the MainWindowBuffer vector alike; an empty sequence gives "".
template <typename Seq>
std::string JoinInts(const Seq& a) {
    std::string out;
    bool first = true;
    for (auto v : a) {
        if (!first) out += ',';
        first = false;
        out += std::to_string(v);
    }
    return out;
}

// A whole number; text that is not one gives 0 and values beyond a 16-bit
// integer are clamped to its range.
std::int16_t ParseI16(const std::string& s) {
    const char* b = s.c_str();
    char* end = nullptr;
    errno = 0;
    long v = std::strtol(b, &end, 10);
    // strtol stops at the first non-digit, so "12x" gives 12 and "x" gives 0.
    if (end == b) return 0;
    // "70000" gives 32767 and "-70000" gives -32768.
    if (v < std::numeric_limits<std::int16_t>::min()) return std::numeric_limits<std::int16_t>::min();
    if (v > std::numeric_limits<std::int16_t>::max()) return std::numeric_limits<std::int16_t>::max();
    return static_cast<std::int16_t>(v);
}

// Money exactly as its number text spells it ("-12.5", ".0001"); anything
// that is not in that plain form, or lies beyond Money's range, goes through
// the general number reading (which gives the nearest end of the range).
Money ParseMoney(const std::string& s) {
    // Builds the value in ten-thousandths: "-12.5" takes 1, 2 and 5, is padded with 000 to 125000
    // and is returned as -125000; ".0001" gives 1.
    std::size_t i = 0;
    while (i < s.size() && s[i] == ' ') ++i;
    bool neg = false;
    if (i < s.size() && (s[i] == '-' || s[i] == '+')) neg = s[i++] == '-';
    // A negative value may reach 2^63 units, one more than a positive one, since int64 reaches
    // -2^63.
    const std::uint64_t limit = neg ? std::uint64_t{1} << 63 : (std::uint64_t{1} << 63) - 1;
    std::uint64_t units = 0;
    bool fits = true;
    int digits = 0;
    auto take = [&](char c) {
        const std::uint64_t d = static_cast<std::uint64_t>(c - '0');
        // Tests units * 10 + d > limit without computing it, so the check itself cannot overflow;
        // after a failure, units stays as it was and only fits records the overflow.
        if (units > (limit - d) / 10) fits = false;
        else units = units * 10 + d;
    };
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
        take(s[i++]);
        ++digits;
    }
    int fracDigits = 0;
    if (i < s.size() && s[i] == '.') {
        ++i;
        // Reading stops after four fraction digits, so a fifth digit leaves i short of the end and
        // sends the text to the fallback.
        while (i < s.size() && s[i] >= '0' && s[i] <= '9' && fracDigits < 4) {
            take(s[i++]);
            ++fracDigits;
        }
    }
    // Pads the fraction to four places, so "3" and "3.0000" both give 30000 units.
    for (int k = fracDigits; k < 4; ++k) take('0');
    // A stray character, a fifth fraction digit, a bare sign or "." alone, or an overflow falls to
    // the general reading.
    if (!fits || i != s.size() || (digits == 0 && fracDigits == 0)) return MoneyFromDouble(TextValue(s));
    // -2^63 cannot be made by negating a positive int64, so it is given directly.
    if (neg) return Money{units == (std::uint64_t{1} << 63) ? std::numeric_limits<std::int64_t>::min()
                                                             : -static_cast<std::int64_t>(units)};
    return Money{static_cast<std::int64_t>(units)};
}

// Fills entries from the first on; items beyond N are dropped, and entries without an item keep
// the value they already held.
template <std::size_t N>
void FillI16s(std::array<std::int16_t, N>& a, const std::string& v) {
    std::vector<std::string> items = SplitList(v);
    for (std::size_t i = 0; i < N && i < items.size(); ++i) a[i] = ParseI16(items[i]);
}

// ---- start-up ------------------------------------------------------------------

stockdb::StockList& LoadedList() {
    // One list per process, kept after start-up so that LoadedStockList can give it to the
    // program.
    static stockdb::StockList list;
    return list;
}

constexpr int kMessageWindow = 1;
constexpr int kMessageAttr = 79;   // bright white on red

// The stock files cannot be used: the user is told why in a window and the
// program goes back to the menu.
Handoff ShowStartFailure(const std::string& what, const std::string& why) {
    // For AMENDER, LISTER and CHARTER, LoadList runs before StartUp sets the kit up, so the screen
    // is set up here.
    kit::KitInit(5);
    kit::KitOption(2, 1);
    kit::ScreenColor(7, 1);
    kit::ScreenClear();
    // (71 - 10 + 2) * (15 - 9 + 2) = 63 * 8 = 504 cells to save what the window covers.
    kit::SaveBuffer buffer((71 - 10 + 2) * (15 - 9 + 2), 0);
    kit::WinOpen(10, 9, 71, 15, 2 + 16, kMessageAttr, " STOCK LIST ", buffer, kMessageWindow);
    kit::WinPrintCentered(kMessageWindow, 0, kMessageAttr, what);
    kit::WinPrintCentered(kMessageWindow, 2, kMessageAttr, why);
    kit::WinPrintCentered(kMessageWindow, 4, kMessageAttr, "PRESS ANY KEY TO RETURN TO THE MENU");
    kit::Beep();
    kit::KeyWait();
    kit::WinResetAll();
    kit::ScreenClear();
    // true hands the block on to the menu.
    return Handoff{"VXMAIN", true};
}

// Step 4: the listed stocks into the block. INFEED keeps the header fields
// in its further lists as well.
std::optional<Handoff> LoadList(Program p, HandoverBlock& b) {
    stockdb::StockList& list = LoadedList();
    list = stockdb::StockList{};
    // A change to the stock files that a kill or a failed write interrupted
    // is undone before anything of them is read.
    std::string recoverError;
    // Undoing an interrupted change before the index is read keeps the program from reading
    // half-written files.
    switch (stockdb::RecoverStockFiles(recoverError)) {
    case stockdb::RecoverResult::Clean:
    case stockdb::RecoverResult::RolledBack: break;
    case stockdb::RecoverResult::Failed:
        // StockCount goes to 0 on each failure path, so nothing in the block claims stocks that
        // were not loaded.
        b.StockCount = 0;
        return ShowStartFailure("THE STOCK FILES CANNOT BE USED:", recoverError);
    case stockdb::RecoverResult::KeptAside: {
        // A journal that was not applied: the user is told where it went
        // before anything is read, and starts again from the menu.
        b.StockCount = 0;
        // The recovery text carries its heading on the first line and the reason after the line
        // break; they become the two lines of the message.
        const std::size_t cut = recoverError.find('\n');
        return ShowStartFailure(recoverError.substr(0, cut), recoverError.substr(cut + 1));
    }
    }
    stockdb::LoadResult r = stockdb::LoadStockIndex(list);
    if (r.error != stockdb::LoadError::None) {
        // A failed read leaves no part of the list behind.
        list = stockdb::StockList{};
        b.StockCount = 0;
        return ShowStartFailure("THE STOCK LIST CANNOT BE READ:", stockdb::LoadErrorText(r));
    }
    b.StockCount = static_cast<std::int16_t>(list.count);
    // The stocks sit in entries 1 to count; entry 0 is not filled here.
    for (int i = 1; i <= list.count; ++i) {
        b.StockNames[i] = list.names[i];
        b.StockRecNo[i] = list.recNo[i];
        if (p == Program::Infeed) {
            const stockdb::StockHeader& h = list.headers[i];
            b.StockRecNoCopy[i] = list.recNo[i];
            // INFEED's extra lists come from each stock's header, with the last close turned into
            // Money.
            b.LastPrices[i] = MoneyFromFloat(h.lastClose);
            b.LongPeriods[i] = h.longPeriod;
            b.ShortPeriods[i] = h.shortPeriod;
            b.Lookbacks[i] = h.lookback;
            b.BaseRecords[i] = h.baseRecord;
        }
    }
    return std::nullopt;
}

std::string TwoDigits(int v) {
    char buf[8];
    // The double % keeps negatives in 0..99, so -1 gives "99", and 2024 gives "24".
    std::snprintf(buf, sizeof buf, "%02d", ((v % 100) + 100) % 100);
    return buf;
}

}  // namespace

// The payload goes into its own Writer first, so its length and checksum are known before the
// prefix is written. The member order here must match DecodeBlock's step for step.
std::vector<std::uint8_t> EncodeBlock(const HandoverBlock& b) {
    Writer w;
    w.I16s(b.ForegroundMap);
    w.I16s(b.BackgroundMap);
    for (const std::string& s : b.StockNames) w.Text(s);
    w.I16s(b.StockRecNo);
    w.I16s(b.StockRecNoCopy);
    // Money units travel as the unsigned bit pattern; DecodeBlock casts them back, so negative
    // prices survive.
    for (Money m : b.LastPrices) w.U64(static_cast<std::uint64_t>(m.units));
    w.I16s(b.LongPeriods);
    w.I16s(b.ShortPeriods);
    w.I16s(b.Lookbacks);
    w.I16s(b.Reserved10);
    w.I16s(b.Reserved11);
    w.I16(b.CommandBarEnabled);
    w.I16(b.StartedFromMenu);
    w.I16s(b.BaseRecords);
    w.Text(b.PostingDate);
    w.I16(b.StockCount);
    // The count is in cells of two bytes each, which DecodeBlock relies on when it asks for cells
    // * 2 bytes.
    w.U32(static_cast<std::uint32_t>(b.MainWindowBuffer.size()));
    for (std::int16_t v : b.MainWindowBuffer) w.I16(v);
    w.I16(b.MainWindow);
    w.I16(b.CommandBarEnabledCopy);

    Writer all;
    all.out.assign(std::begin(kMagic), std::end(kMagic));
    all.U16(kVersion);
    all.U32(static_cast<std::uint32_t>(w.out.size()));
    all.U32(Fnv1a(w.out.data(), w.out.size()));
    all.out.insert(all.out.end(), w.out.begin(), w.out.end());
    return all.out;
}

std::optional<HandoverBlock> DecodeBlock(const std::vector<std::uint8_t>& bytes) {
    // Too short, wrong magic, version, length or checksum: each gives nullopt before any member is
    // read.
    if (bytes.size() < kPrefixSize) return std::nullopt;
    for (int i = 0; i < 4; ++i)
        if (bytes[i] != kMagic[i]) return std::nullopt;
    // Reads only the prefix, starting just past the four magic bytes.
    Reader head{bytes.data(), kPrefixSize, 4};
    if (head.U16() != kVersion) return std::nullopt;
    std::uint32_t length = head.U32();
    std::uint32_t sum = head.U32();
    // The length must match exactly, so trailing bytes are refused as well as missing ones.
    if (bytes.size() - kPrefixSize != length) return std::nullopt;
    const std::uint8_t* payload = bytes.data() + kPrefixSize;
    if (Fnv1a(payload, length) != sum) return std::nullopt;

    Reader r{payload, length};
    HandoverBlock b;
    r.I16s(b.ForegroundMap);
    r.I16s(b.BackgroundMap);
    for (std::string& s : b.StockNames) s = r.Text();
    r.I16s(b.StockRecNo);
    r.I16s(b.StockRecNoCopy);
    for (Money& m : b.LastPrices) m.units = static_cast<std::int64_t>(r.U64());
    r.I16s(b.LongPeriods);
    r.I16s(b.ShortPeriods);
    r.I16s(b.Lookbacks);
    r.I16s(b.Reserved10);
    r.I16s(b.Reserved11);
    b.CommandBarEnabled = r.I16();
    b.StartedFromMenu = r.I16();
    r.I16s(b.BaseRecords);
    b.PostingDate = r.Text();
    b.StockCount = r.I16();
    std::uint32_t cells = r.U32();
    // Checked before resize, so a damaged count cannot allocate a huge buffer.
    if (cells > kMaxCount || !r.Need(static_cast<std::size_t>(cells) * 2)) return std::nullopt;
    b.MainWindowBuffer.resize(cells);
    for (std::int16_t& v : b.MainWindowBuffer) v = r.I16();
    b.MainWindow = r.I16();
    b.CommandBarEnabledCopy = r.I16();
    // Fails when any read ran short or bytes are left over, so a payload of another layout is
    // refused even when its checksum matches.
    if (!r.ok || r.pos != r.n) return std::nullopt;
    return b;
}

// One "Name=value" line per member, in block order; arrays are comma-joined, and Money is written
// with CsvNumberText in the plain form that ParseMoney reads exactly.
std::string BlockToText(const HandoverBlock& b) {
    std::ostringstream o;
    o << "ForegroundMap=" << JoinInts(b.ForegroundMap) << '\n';
    o << "BackgroundMap=" << JoinInts(b.BackgroundMap) << '\n';
    o << "StockNames=";
    for (std::size_t i = 0; i < b.StockNames.size(); ++i) {
        if (i) o << ',';
        o << Escape(b.StockNames[i], true);
    }
    o << '\n';
    o << "StockRecNo=" << JoinInts(b.StockRecNo) << '\n';
    o << "StockRecNoCopy=" << JoinInts(b.StockRecNoCopy) << '\n';
    o << "LastPrices=";
    for (std::size_t i = 0; i < b.LastPrices.size(); ++i) {
        if (i) o << ',';
        o << CsvNumberText(b.LastPrices[i]);
    }
    o << '\n';
    o << "LongPeriods=" << JoinInts(b.LongPeriods) << '\n';
    o << "ShortPeriods=" << JoinInts(b.ShortPeriods) << '\n';
    o << "Lookbacks=" << JoinInts(b.Lookbacks) << '\n';
    o << "Reserved10=" << JoinInts(b.Reserved10) << '\n';
    o << "Reserved11=" << JoinInts(b.Reserved11) << '\n';
    o << "CommandBarEnabled=" << b.CommandBarEnabled << '\n';
    o << "StartedFromMenu=" << b.StartedFromMenu << '\n';
    o << "BaseRecords=" << JoinInts(b.BaseRecords) << '\n';
    o << "PostingDate=" << Escape(b.PostingDate, false) << '\n';
    o << "StockCount=" << b.StockCount << '\n';
    o << "MainWindowBuffer=" << JoinInts(b.MainWindowBuffer) << '\n';
    o << "MainWindow=" << b.MainWindow << '\n';
    o << "CommandBarEnabledCopy=" << b.CommandBarEnabledCopy << '\n';
    return o.str();
}

// Line order is free. Lines without '=' and unknown names are skipped, and members that are
// missing keep the values of a fresh block. A CR before the line break is dropped.
HandoverBlock BlockFromText(const std::string& text) {
    HandoverBlock b;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        std::size_t eq = line.find('=');
        // A line such as "# note" has no '=' and is passed over.
        if (eq == std::string::npos) continue;
        std::string name = line.substr(0, eq);
        std::string v = line.substr(eq + 1);
        if (name == "ForegroundMap") FillI16s(b.ForegroundMap, v);
        else if (name == "BackgroundMap") FillI16s(b.BackgroundMap, v);
        else if (name == "StockNames") {
            std::vector<std::string> items = SplitList(v);
            for (std::size_t i = 0; i < b.StockNames.size() && i < items.size(); ++i)
                b.StockNames[i] = items[i];
        } else if (name == "StockRecNo") FillI16s(b.StockRecNo, v);
        else if (name == "StockRecNoCopy") FillI16s(b.StockRecNoCopy, v);
        else if (name == "LastPrices") {
            std::vector<std::string> items = SplitList(v);
            for (std::size_t i = 0; i < b.LastPrices.size() && i < items.size(); ++i)
                b.LastPrices[i] = ParseMoney(items[i]);
        } else if (name == "LongPeriods") FillI16s(b.LongPeriods, v);
        else if (name == "ShortPeriods") FillI16s(b.ShortPeriods, v);
        else if (name == "Lookbacks") FillI16s(b.Lookbacks, v);
        else if (name == "Reserved10") FillI16s(b.Reserved10, v);
        else if (name == "Reserved11") FillI16s(b.Reserved11, v);
        else if (name == "CommandBarEnabled") b.CommandBarEnabled = ParseI16(v);
        else if (name == "StartedFromMenu") b.StartedFromMenu = ParseI16(v);
        else if (name == "BaseRecords") FillI16s(b.BaseRecords, v);
        else if (name == "PostingDate") b.PostingDate = Unescape(v);
        else if (name == "StockCount") b.StockCount = ParseI16(v);
        else if (name == "MainWindowBuffer") {
            b.MainWindowBuffer.clear();
            // An empty value gives an empty buffer; SplitList("") would give one empty item, which
            // would read as 0.
            if (!v.empty())
                for (const std::string& item : SplitList(v)) b.MainWindowBuffer.push_back(ParseI16(item));
        } else if (name == "MainWindow") b.MainWindow = ParseI16(v);
        else if (name == "CommandBarEnabledCopy") b.CommandBarEnabledCopy = ParseI16(v);
    }
    return b;
}

// & 15 keeps both indices in the sixteen map entries. With the maps of display types 0, 1 and 3,
// Attr(b, 14, 1) is 14 + 16 = 30.
int Attr(const HandoverBlock& b, int fg, int bg) {
    return b.ForegroundMap[static_cast<std::size_t>(fg & 15)] +
           b.BackgroundMap[static_cast<std::size_t>(bg & 15)];
}

void SetColourMaps(HandoverBlock& b, FrameState& fs) {
    int adapter = 0, display = 0, cols = 0, rows = 0, mode = 0;
    kit::VideoInfo(adapter, display, cols, rows, mode);
    // Two passes, each testing what the one before left.
    int type = mode;
    if (type == 7) type = 0;
    else if (type < 4) type = 1;
    if (type == 6) type = 2;
    else if (type > 7) type = 3;
    fs.displayType = type;

    // Types 0, 1 and 3 map each colour to itself, with backgrounds in the high nibble (16 * i).
    // Type 2 gives black for colours 0 and 8, grey for all others, and background 112 everywhere.
    switch (type) {
    case 0:
    case 1:
    case 3:
        for (int i = 0; i < 16; ++i) {
            b.ForegroundMap[static_cast<std::size_t>(i)] = static_cast<std::int16_t>(i);
            b.BackgroundMap[static_cast<std::size_t>(i)] = static_cast<std::int16_t>(16 * i);
        }
        break;
    case 2:
        for (int i = 0; i < 16; ++i) {
            b.ForegroundMap[static_cast<std::size_t>(i)] = (i == 0 || i == 8) ? 0 : 7;
            b.BackgroundMap[static_cast<std::size_t>(i)] = 112;
        }
        break;
    default:
        break;   // modes 4 and 5: the maps the block brought stay
    }
}

const stockdb::StockList& LoadedStockList() { return LoadedList(); }

// Step 2 comes before any screen or file work, so a program the menu did not start touches
// neither. The numbered steps after it run in a different order for each program.
std::optional<Handoff> StartUp(Program p, HandoverBlock& b, FrameState& fs) {
    // Step 1: the lists this program loads itself start empty.
    switch (p) {
    case Program::Amender:
    case Program::Lister:
    case Program::Charter:
        b.StockNames.fill(std::string());
        b.StockRecNo.fill(0);
        break;
    case Program::Infeed:
        b.StockNames.fill(std::string());
        b.StockRecNo.fill(0);
        b.StockRecNoCopy.fill(0);
        b.LastPrices.fill(Money{});
        b.LongPeriods.fill(0);
        b.ShortPeriods.fill(0);
        b.Lookbacks.fill(0);
        b.BaseRecords.fill(0);
        break;
    case Program::Folio:
        // FOLIO loads no list; it only copies the command-bar flag into its second place.
        b.CommandBarEnabledCopy = b.CommandBarEnabled;
        break;
    }

    // Step 2: a program the menu did not start shows nothing and starts its
    // boot program; only INFEED hands its block on.
    if (b.StartedFromMenu == 0) {
        switch (p) {
        case Program::Amender: return Handoff{"vxboot", false};
        case Program::Infeed: return Handoff{"stock", true};
        case Program::Folio:
        case Program::Lister:
        case Program::Charter: return Handoff{"stock", false};
        }
    }

    // Emptied here as well as in LoadList, so FOLIO, which loads no list, still finds an empty
    // one.
    LoadedList() = stockdb::StockList{};
    auto kitOptions = [] {   // steps 5 and 6
        kit::KitOption(2, 1);
        kit::BrightBackground(1);
        kit::KeyAssign(1, kit::kKeyRight);
        kit::KeyAssign(2, kit::kKeyLeft);
    };

    // AMENDER, LISTER and CHARTER load the list before KitInit, so a failure there sets the kit up
    // itself; INFEED calls KitInit first.
    switch (p) {
    case Program::Amender:
    case Program::Lister:
    case Program::Charter:
        SetColourMaps(b, fs);                                   // 3
        if (auto h = LoadList(p, b)) return h;                  // 4
        kitOptions();                                           // 5, 6
        kit::ScreenColor(7, 1);                                 // 7
        kit::ScreenClear();
        kit::KitInit(5);                                        // 8
        // The monochrome map is set only for display type 0, the type that mode 7 gives.
        if (fs.displayType == 0) kit::MonoMap(2);               // 9
        kit::MouseReset();                                      // 10
        break;
    case Program::Folio:
        kit::KitInit(5);                                        // 8
        kitOptions();                                           // 5, 6
        kit::ScreenColor(7, 1);                                 // 7
        kit::ScreenClear();
        kit::MouseReset();                                      // 10
        kit::MouseHide();                                       // 11
        break;
    case Program::Infeed: {
        kit::KitInit(5);                                        // 8
        if (auto h = LoadList(p, b)) return h;                  // 4
        kit::KitOption(2, 1);                                   // 5
        kit::BrightBackground(1);
        kit::ScreenColor(b.ForegroundMap[1], 1);                // 7
        kit::ScreenClear();
        kit::MouseReset();                                      // 10
        kit::MouseHide();                                       // 11
        // Trailing blanks are trimmed only for the test. A date that is only blanks is replaced by
        // today's date as MM/DD/YY, and any other date stays exactly as the block brought it.
        std::string date = b.PostingDate;                       // 12
        while (!date.empty() && date.back() == ' ') date.pop_back();
        if (date.empty()) {
            plat::Date d = plat::Today();
            b.PostingDate = TwoDigits(d.month) + "/" + TwoDigits(d.day) + "/" + TwoDigits(d.year);
        }
        break;
    }
    }
    return std::nullopt;
}

// Resets the windows but leaves the screen as it is.
Handoff ReturnToMenuEsc(HandoverBlock& /*b*/) {
    kit::WinResetAll();
    return Handoff{"VXMAIN", true};
}

// Clears the screen before resetting the windows.
Handoff ReturnToMenuCancel(HandoverBlock& /*b*/) {
    kit::ScreenClear();
    kit::WinResetAll();
    return Handoff{"VXMAIN", true};
}

// Names the menu in lower case.
Handoff ReturnToMenuFolio(HandoverBlock& /*b*/) {
    kit::WinResetAll();
    return Handoff{"vxmain", true};
}

// finished first sets the screen colour to 7 on 1; upperName picks the case of the menu's name.
Handoff ReturnToMenuInfeed(HandoverBlock& /*b*/, bool finished, bool upperName) {
    if (finished) kit::ScreenColor(7, 1);
    kit::WinResetAll();
    kit::ScreenClear();
    return Handoff{upperName ? "VXMAIN" : "vxmain", true};
}
