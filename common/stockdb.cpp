#include "common/stockdb.h"

#include <bit>
#include <cerrno>
#include <climits>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

#include "common/archive.h"
#include "common/stockio.h"

namespace stockdb {

namespace {

// ---- field encoding -------------------------------------------------------

void PutText(std::uint8_t* at, const std::string& text, std::size_t width) {
    for (std::size_t i = 0; i < width; ++i) {
        at[i] = static_cast<std::uint8_t>(i < text.size() ? text[i] : ' ');
    }
}

std::string GetText(const std::uint8_t* at, std::size_t width) {
    return std::string(reinterpret_cast<const char*>(at), width);
}

void PutInt16(std::uint8_t* at, std::int16_t value) {
    auto u = static_cast<std::uint16_t>(value);
    at[0] = static_cast<std::uint8_t>(u & 0xFF);
    at[1] = static_cast<std::uint8_t>(u >> 8);
}

std::int16_t GetInt16(const std::uint8_t* at) {
    auto u = static_cast<std::uint16_t>(at[0] | (at[1] << 8));
    return static_cast<std::int16_t>(u);
}

void PutSingle(std::uint8_t* at, float value) {
    auto u = std::bit_cast<std::uint32_t>(value);
    for (int i = 0; i < 4; ++i) at[i] = static_cast<std::uint8_t>((u >> (8 * i)) & 0xFF);
}

float GetSingle(const std::uint8_t* at) {
    std::uint32_t u = 0;
    for (int i = 0; i < 4; ++i) u |= static_cast<std::uint32_t>(at[i]) << (8 * i);
    return std::bit_cast<float>(u);
}

// ---- record access --------------------------------------------------------

// Byte offset of record recNo, or -1 when the number cannot name a record.
long RecordOffset(const RecordFile& rf, long recNo) {
    if (!rf.file || rf.recordLength <= 0 || recNo < 1) return -1;
    if (recNo - 1 > LONG_MAX / rf.recordLength) return -1;
    return (recNo - 1) * rf.recordLength;
}

// Records are read and written at their offsets on the file's descriptor,
// past the stdio buffer: a change written through another descriptor (a
// committed StockChange, see stocktxn.h) is seen by the next read at once,
// where a stdio read buffer could still hold the old bytes.
bool ReadRecord(RecordFile& rf, long recNo, std::uint8_t* bytes, int length) {
    if (rf.recordLength != length) return false;
    long offset = RecordOffset(rf, recNo);
    if (offset < 0) return false;
    int fd = fileno(rf.file);
    std::size_t want = static_cast<std::size_t>(length);
    std::size_t got = 0;
    while (got < want) {
        ssize_t n = ::pread(fd, bytes + got, want - got, static_cast<off_t>(offset) + static_cast<off_t>(got));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        got += static_cast<std::size_t>(n);
    }
    return true;
}

// Overwrites a record or appends one right after the last; a record further
// out would leave a gap of undefined records, so it is refused. The write
// goes to the file at once (no stdio buffer), through the one write operation
// that the fault-injection tests control.
bool WriteRecord(RecordFile& rf, long recNo, const std::uint8_t* bytes, int length) {
    if (rf.recordLength != length) return false;
    long offset = RecordOffset(rf, recNo);
    if (offset < 0 || recNo > RecordCount(rf) + 1) return false;
    return io::WriteAt(fileno(rf.file), bytes, static_cast<std::size_t>(length), static_cast<off_t>(offset));
}

bool ValidSlot(int baseRecord, int slot) { return baseRecord >= 1 && slot >= 0 && slot < kSlots; }

// ---- stock.idx ------------------------------------------------------------

bool IsIndexSeparator(int c) { return c == ',' || c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// The DOS end-of-file mark: files written by DOS editors end with it.
constexpr int kCtrlZ = 0x1A;

// The next character of stock.idx; EOF at the end of the file and from a
// Ctrl-Z on (the read position is moved to the end, so it stays the end).
int IndexChar(std::FILE* f) {
    int c = std::fgetc(f);
    if (c == kCtrlZ) {
        std::fseek(f, 0, SEEK_END);
        c = EOF;
    }
    return c;
}

// Record numbers beyond this are out of range whatever the files hold; the
// bound keeps the value (and any message that shows it) short.
constexpr long kItemLimit = 9999999;

struct IndexItem {
    bool isNumber = false;
    long value = 0;
};

// Reads the next item of stock.idx. A comma, blank, tab, CR or LF ends an item;
// a run of them separates two items, so "7,,3", blank lines and a final line
// end add no items. An item is a number when it is an optional sign followed by
// decimal digits and nothing else. Returns false at the end of the file (the
// caller tells a failed read from the end with ferror).
bool NextIndexItem(std::FILE* f, IndexItem& item) {
    int c = IndexChar(f);
    while (c != EOF && IsIndexSeparator(c)) c = IndexChar(f);
    if (c == EOF) return false;
    bool negative = false;
    bool digits = false;
    bool bad = false;
    long value = 0;
    bool first = true;
    for (; c != EOF && !IsIndexSeparator(c); c = IndexChar(f), first = false) {
        if (first && (c == '+' || c == '-')) {
            negative = c == '-';
        } else if (c >= '0' && c <= '9') {
            digits = true;
            value = value * 10 + (c - '0');
            if (value > kItemLimit) value = kItemLimit;
        } else {
            bad = true;
        }
    }
    item.isNumber = digits && !bad;
    item.value = negative ? -value : value;
    return true;
}

// Fills `list` from the open files. A null idx lists nothing; a null hdr or
// dat is a missing file, an error only once a listed stock needs it. The list
// is replaced only when every item checks out.
LoadResult LoadFromFiles(std::FILE* idx, RecordFile* hdr, RecordFile* dat, StockList& list) {
    StockList loaded;
    long headerCount = hdr ? RecordCount(*hdr) : 0;
    IndexItem item;
    for (int i = 1; i <= kMaxStocks && idx && NextIndexItem(idx, item); ++i) {
        if (!item.isNumber) return {LoadError::NotANumber, i, 0};
        if (!hdr) return {LoadError::HeaderFileMissing, i, item.value};
        StockHeader h;
        if (item.value < 1 || item.value > headerCount || item.value > INT16_MAX) {
            return {LoadError::RecordOutOfRange, i, item.value};
        }
        if (!ReadHeader(*hdr, item.value, h)) {
            // The record is within the file's size, so the read itself failed.
            return {LoadError::ReadFailed, i, item.value, kHeaderFile};
        }
        if (!dat) return {LoadError::DayFileMissing, i, h.baseRecord};
        auto k = static_cast<std::size_t>(i);
        loaded.count = i;
        loaded.names[k] = ListedName(h.name);
        loaded.recNo[k] = static_cast<std::int16_t>(item.value);
        loaded.headers[k] = h;
    }
    if (idx && std::ferror(idx)) return {LoadError::ReadFailed, 0, 0, kIndexFile};
    list = loaded;
    return {};
}

// Opens a file of the database for reading; `missing` tells a file that does
// not exist from one that exists but cannot be opened or is no regular file.
std::FILE* OpenExisting(const char* path, bool& missing) {
    plat::FileError why = plat::FileError::None;
    std::FILE* f = plat::OpenRegularFile(path, false, why);
    missing = !f && why == plat::FileError::Missing;
    return f;
}

// The LoadResult for a database file that could not be opened.
LoadResult OpenFailure(LoadError missingError, const char* file, plat::FileError why) {
    if (why == plat::FileError::NotAFile) return {LoadError::NotAFile, 0, 0, file};
    return {missingError, 0, 0, file};
}

long FileSize(const char* path, bool& ok) {
    ok = true;
    bool missing = false;
    std::FILE* f = OpenExisting(path, missing);
    if (!f) {
        ok = missing;
        return 0;
    }
    long size = -1;
    if (std::fseek(f, 0, SEEK_END) == 0) size = std::ftell(f);
    std::fclose(f);
    if (size < 0) ok = false;
    return size < 0 ? 0 : size;
}

// The text of stock.idx ("" when it does not exist); false when it exists
// but cannot be read whole.
bool ReadIndexText(std::string& text) {
    // Far more than 44 items can take; a larger file is surely not an index.
    constexpr std::size_t kIndexLimit = 1 << 20;
    plat::FileError e = plat::ReadRegularFile(kIndexFile, kIndexLimit, text);
    if (e == plat::FileError::Missing) {
        text.clear();
        return true;
    }
    return e == plat::FileError::None;
}

// Whether a database file exists in any form (a dangling link counts too).
bool PathExists(const char* path) {
    struct stat st {};
    return ::lstat(path, &st) == 0;
}

// Replaces stock.idx by `text`: written beside, synced, and renamed over it,
// so that the file is either wholly the old or wholly the new one.
bool ReplaceIndex(const std::string& text) {
    const std::string temp = std::string(kIndexFile) + ".new";
    std::FILE* f = std::fopen(temp.c_str(), "wb");
    if (!f) return false;
    bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
    ok = std::fflush(f) == 0 && ok;
    ok = ::fsync(::fileno(f)) == 0 && ok;
    ok = std::fclose(f) == 0 && ok;
    if (ok) ok = std::rename(temp.c_str(), kIndexFile) == 0;
    if (!ok) std::remove(temp.c_str());
    return ok;
}

bool CreateIfMissing(const char* path) {
    std::FILE* f = std::fopen(path, "ab");
    if (!f) return false;
    return std::fclose(f) == 0;
}

char Upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

std::string UpperName(const char* file) {
    std::string s = file ? file : "A STOCK FILE";
    for (char& c : s) c = Upper(c);
    return s;
}

bool SameNameAnyCase(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (Upper(a[i]) != Upper(b[i])) return false;
    }
    return true;
}

}  // namespace

// ---- encoding ---------------------------------------------------------------

HeaderBytes EncodeHeader(const StockHeader& h) {
    HeaderBytes b{};
    PutText(&b[0], h.name, 10);
    PutInt16(&b[10], h.longPeriod);
    PutInt16(&b[12], h.shortPeriod);
    PutInt16(&b[14], h.lookback);
    PutSingle(&b[16], h.lastClose);
    PutInt16(&b[20], h.lastSignal);
    PutInt16(&b[22], h.entryMode);
    PutInt16(&b[24], h.baseRecord);
    return b;
}

StockHeader DecodeHeader(const HeaderBytes& b) {
    StockHeader h;
    h.name = GetText(&b[0], 10);
    h.longPeriod = GetInt16(&b[10]);
    h.shortPeriod = GetInt16(&b[12]);
    h.lookback = GetInt16(&b[14]);
    h.lastClose = GetSingle(&b[16]);
    h.lastSignal = GetInt16(&b[20]);
    h.entryMode = GetInt16(&b[22]);
    h.baseRecord = GetInt16(&b[24]);
    return h;
}

DayBytes EncodeDay(const DayRecord& d) {
    DayBytes b{};
    PutText(&b[0], d.date, 8);
    PutSingle(&b[8], d.high);
    PutSingle(&b[12], d.low);
    PutSingle(&b[16], d.close);
    PutSingle(&b[20], d.volume);
    PutSingle(&b[24], d.longAverage);
    PutSingle(&b[28], d.shortAverage);
    PutInt16(&b[32], d.signal);
    return b;
}

DayRecord DecodeDay(const DayBytes& b) {
    DayRecord d;
    d.date = GetText(&b[0], 8);
    d.high = GetSingle(&b[8]);
    d.low = GetSingle(&b[12]);
    d.close = GetSingle(&b[16]);
    d.volume = GetSingle(&b[20]);
    d.longAverage = GetSingle(&b[24]);
    d.shortAverage = GetSingle(&b[28]);
    d.signal = GetInt16(&b[32]);
    return d;
}

// ---- record files -----------------------------------------------------------

bool OpenRecords(RecordFile& rf, const char* path, int recordLength, bool forWriting,
                 plat::FileError* why) {
    CloseRecords(rf);
    plat::FileError error = plat::FileError::CannotOpen;
    // An existing regular file for reading (and writing, without cutting it);
    // a missing file is not created here.
    if (recordLength > 0) rf.file = plat::OpenRegularFile(path, forWriting, error);
    rf.recordLength = rf.file ? recordLength : 0;
    if (why) *why = error;
    return rf.file != nullptr;
}

void CloseRecords(RecordFile& rf) {
    if (rf.file) std::fclose(rf.file);
    rf.file = nullptr;
    rf.recordLength = 0;
}

long RecordCount(const RecordFile& rf) {
    if (!rf.file || rf.recordLength <= 0) return 0;
    struct stat st {};
    if (::fstat(fileno(rf.file), &st) != 0 || st.st_size < 0) return 0;
    return static_cast<long>(st.st_size / rf.recordLength);
}

bool ReadHeader(RecordFile& hdr, long recNo, StockHeader& out) {
    HeaderBytes b{};
    if (!ReadRecord(hdr, recNo, b.data(), kHeaderSize)) return false;
    out = DecodeHeader(b);
    return true;
}

bool WriteHeader(RecordFile& hdr, long recNo, const StockHeader& h) {
    HeaderBytes b = EncodeHeader(h);
    return WriteRecord(hdr, recNo, b.data(), kHeaderSize);
}

bool ReadDay(RecordFile& dat, long recNo, DayRecord& out) {
    DayBytes b{};
    if (!ReadRecord(dat, recNo, b.data(), kDaySize)) return false;
    out = DecodeDay(b);
    return true;
}

bool WriteDay(RecordFile& dat, long recNo, const DayRecord& d) {
    DayBytes b = EncodeDay(d);
    return WriteRecord(dat, recNo, b.data(), kDaySize);
}

bool ReadSlot(RecordFile& dat, int baseRecord, int slot, DayRecord& out) {
    return ValidSlot(baseRecord, slot) && ReadDay(dat, SlotRecord(baseRecord, slot), out);
}

bool WriteSlot(RecordFile& dat, int baseRecord, int slot, const DayRecord& d) {
    return ValidSlot(baseRecord, slot) && WriteDay(dat, SlotRecord(baseRecord, slot), d);
}

// ---- the stock list -----------------------------------------------------------

LoadResult LoadStockIndex(StockList& list) {
    LoadResult r;
    plat::FileError why = plat::FileError::None;
    std::FILE* idx = plat::OpenRegularFile(kIndexFile, false, why);
    RecordFile hdr, dat;
    if (!idx) {
        r = OpenFailure(LoadError::IndexMissing, kIndexFile, why);
    } else if (!OpenRecords(hdr, kHeaderFile, kHeaderSize, false, &why)) {
        r = OpenFailure(LoadError::HeaderFileMissing, kHeaderFile, why);
    } else if (!OpenRecords(dat, kDayFile, kDaySize, false, &why)) {
        r = OpenFailure(LoadError::DayFileMissing, kDayFile, why);
    } else {
        r = LoadFromFiles(idx, &hdr, &dat, list);
    }
    if (idx) std::fclose(idx);
    CloseRecords(hdr);
    CloseRecords(dat);
    return r;
}

LoadResult LoadStockIndexOrEmpty(StockList& list) {
    LoadResult r;
    plat::FileError idxWhy = plat::FileError::None, hdrWhy = idxWhy, datWhy = idxWhy;
    std::FILE* idx = plat::OpenRegularFile(kIndexFile, false, idxWhy);
    RecordFile hdr, dat;
    bool hdrOpen = OpenRecords(hdr, kHeaderFile, kHeaderSize, false, &hdrWhy);
    bool datOpen = OpenRecords(dat, kDayFile, kDaySize, false, &datWhy);
    if (!idx && idxWhy != plat::FileError::Missing) {
        r = OpenFailure(LoadError::IndexMissing, kIndexFile, idxWhy);
    } else if (!hdrOpen && hdrWhy != plat::FileError::Missing) {
        r = OpenFailure(LoadError::HeaderFileMissing, kHeaderFile, hdrWhy);
    } else if (!datOpen && datWhy != plat::FileError::Missing) {
        r = OpenFailure(LoadError::DayFileMissing, kDayFile, datWhy);
    } else {
        r = LoadFromFiles(idx, hdrOpen ? &hdr : nullptr, datOpen ? &dat : nullptr, list);
    }
    if (idx) std::fclose(idx);
    CloseRecords(hdr);
    CloseRecords(dat);
    return r;
}

std::string LoadErrorText(const LoadResult& r) {
    std::string item = "STOCK.IDX ITEM " + std::to_string(r.item);
    std::string value = std::to_string(r.value);
    switch (r.error) {
        case LoadError::None: return "";
        case LoadError::IndexMissing: return "CANNOT OPEN STOCK.IDX";
        case LoadError::HeaderFileMissing: return "CANNOT OPEN STOCK.HDR";
        case LoadError::DayFileMissing: return "CANNOT OPEN STOCK.DAT";
        case LoadError::NotANumber: return item + " IS NOT A NUMBER";
        case LoadError::RecordOutOfRange: return item + " (" + value + ") IS NOT A STOCK.HDR RECORD";
        case LoadError::BaseRecordBad: return item + ": SLOTS FROM " + value + " NOT IN STOCK.DAT";
        case LoadError::NotAFile: return UpperName(r.file) + " IS NOT A REGULAR FILE";
        case LoadError::ReadFailed: return "READING " + UpperName(r.file) + " FAILED";
    }
    return "STOCK FILES DAMAGED";
}

bool StockSlotsPresent(const StockHeader& h, long dayRecords) {
    return h.baseRecord >= 1 && SlotRecord(h.baseRecord, kSlots - 1) <= dayRecords;
}

std::string ListedName(const std::string& stored) {
    std::size_t end = stored.find_last_not_of(' ');
    return end == std::string::npos ? std::string() : stored.substr(0, end + 1);
}

int FindStock(const StockList& list, const std::string& name) {
    for (int i = 1; i <= list.count && i <= kMaxStocks; ++i) {
        if (list.names[static_cast<std::size_t>(i)] == name) return i;
    }
    return 0;
}

// ---- creating a stock ---------------------------------------------------------

int AddStock(const std::string& name, int longPeriod, int shortPeriod, int lookback, int mode,
             int signal, std::string& error, bool* writeFailed) {
    if (writeFailed) *writeFailed = false;
    error.clear();

    // The arguments.
    if (name.empty() || name.size() > 10) {
        error = "a stock name has 1 to 10 characters";
        return 0;
    }
    for (char c : name) {
        if (c < ' ' || c > '~') {
            error = "a stock name holds printable characters only";
            return 0;
        }
    }
    // Trailing blanks are dropped when the list is read and leading ones would
    // make a name that cannot be told from its trimmed form on screen.
    if (name.front() == ' ' || name.back() == ' ') {
        error = "a stock name may not begin or end with a blank";
        return 0;
    }
    if (longPeriod < 1 || longPeriod > INT16_MAX) {
        error = "the long period must be a whole number from 1 to 32767";
        return 0;
    }
    if (shortPeriod < 1 || shortPeriod > INT16_MAX) {
        error = "the short period must be a whole number from 1 to 32767";
        return 0;
    }
    if (lookback < 0 || lookback > kSlots - 2) {
        error = "the lookback must be a whole number from 0 to 98";
        return 0;
    }
    if (mode < kFullPrice || mode > kCloseOnly) {
        error = "the entry mode must be 1, 2 or 3";
        return 0;
    }
    if (signal < 1 || signal > 3) {
        error = "the signal must be 1, 2 or 3";
        return 0;
    }

    // A folder holds all three files or none: an index made anew beside
    // existing records would hide the stocks they hold, and records made anew
    // beside an existing index would not match it.
    const char* const files[] = {kIndexFile, kHeaderFile, kDayFile};
    std::string present, absent;
    for (const char* f : files) {
        std::string& to = PathExists(f) ? present : absent;
        to += (to.empty() ? "" : " and ") + std::string(f);
    }
    if (!present.empty() && !absent.empty()) {
        error = absent + (absent.find(" and ") == std::string::npos ? " is" : " are") +
                " missing beside " + present + "; add makes new files only where none of the three exists";
        return 0;
    }
    // Archived days belong to the stocks whose header records they name: new
    // stocks made beside an archive left from an earlier database would take
    // on the old stocks' days.
    struct stat arc {};
    if (present.empty() && ::stat(archive::kArchiveFile, &arc) == 0 && arc.st_size > 0) {
        error = std::string(archive::kArchiveFile) +
                " holds days of stocks that are no longer here; move it away to start a new database";
        return 0;
    }

    // The database as it stands.
    StockList list;
    LoadResult loaded = LoadStockIndexOrEmpty(list);
    if (loaded.error != LoadError::None) {
        error = LoadErrorText(loaded);
        return 0;
    }
    if (list.count >= kMaxStocks) {
        error = "the list already holds 44 stocks";
        return 0;
    }
    for (int i = 1; i <= list.count; ++i) {
        if (SameNameAnyCase(list.names[static_cast<std::size_t>(i)], name)) {
            error = "a stock named \"" + list.names[static_cast<std::size_t>(i)] + "\" is already listed";
            return 0;
        }
    }
    bool okHdr = false, okDat = false;
    long hdrSize = FileSize(kHeaderFile, okHdr);
    long datSize = FileSize(kDayFile, okDat);
    std::string indexText;
    bool okIdx = ReadIndexText(indexText);
    if (!okHdr || !okDat || !okIdx) {
        error = "cannot read the stock files";
        return 0;
    }
    // A partial record at the end is damage; appending after it would shift
    // every later record off its place.
    if (hdrSize % kHeaderSize != 0) {
        error = "stock.hdr is not a whole number of 26-byte records";
        return 0;
    }
    if (datSize % kDaySize != 0) {
        error = "stock.dat is not a whole number of 34-byte records";
        return 0;
    }
    long recNo = hdrSize / kHeaderSize + 1;
    long base = datSize / kDaySize + 1;
    // The new slots go at the end of stock.dat, where a listed stock whose
    // slots run past the end would get them too.
    for (int i = 1; i <= list.count; ++i) {
        const StockHeader& h = list.headers[static_cast<std::size_t>(i)];
        if (!StockSlotsPresent(h, datSize / kDaySize)) {
            error = LoadErrorText({LoadError::BaseRecordBad, i, h.baseRecord});
            return 0;
        }
    }
    if (recNo > INT16_MAX) {
        error = "stock.hdr is full";
        return 0;
    }
    if (base + kSlots - 1 > INT16_MAX) {
        error = "stock.dat is full";
        return 0;
    }

    // Every check is made: write the slots, then the header, then the list
    // entry, so that a stock is listed only once its records are in place.
    auto fail = [&](const char* what) {
        error = std::string("writing ") + what + " failed";
        if (writeFailed) *writeFailed = true;
        return 0;
    };
    if (!CreateIfMissing(kDayFile)) return fail(kDayFile);
    if (!CreateIfMissing(kHeaderFile)) return fail(kHeaderFile);
    RecordFile dat;
    if (!OpenRecords(dat, kDayFile, kDaySize, true)) return fail(kDayFile);
    DayRecord empty;
    empty.signal = 3;
    bool ok = true;
    for (int k = 0; ok && k < kSlots; ++k) ok = WriteSlot(dat, static_cast<int>(base), k, empty);
    CloseRecords(dat);
    if (!ok) return fail(kDayFile);

    StockHeader h;
    h.name = name + std::string(10 - name.size(), ' ');
    h.longPeriod = static_cast<std::int16_t>(longPeriod);
    h.shortPeriod = static_cast<std::int16_t>(shortPeriod);
    h.lookback = static_cast<std::int16_t>(lookback);
    h.lastClose = 0;
    h.lastSignal = static_cast<std::int16_t>(signal);
    h.entryMode = static_cast<std::int16_t>(mode);
    h.baseRecord = static_cast<std::int16_t>(base);
    RecordFile hdr;
    if (!OpenRecords(hdr, kHeaderFile, kHeaderSize, true)) return fail(kHeaderFile);
    ok = WriteHeader(hdr, recNo, h);
    CloseRecords(hdr);
    if (!ok) return fail(kHeaderFile);

    // The number goes after the last item: at the end of the file, or before
    // a Ctrl-Z that ends the list (nothing after the mark is read, so a number
    // appended there would not be listed).
    std::size_t at = indexText.find(static_cast<char>(kCtrlZ));
    bool beforeMark = at != std::string::npos;
    if (!beforeMark) at = indexText.size();
    std::string line = std::to_string(recNo) + "\r\n";
    if (at > 0 && !IsIndexSeparator(static_cast<unsigned char>(indexText[at - 1]))) line = "\r\n" + line;
    if (beforeMark) {
        if (!ReplaceIndex(indexText.substr(0, at) + line + indexText.substr(at))) return fail(kIndexFile);
    } else {
        std::FILE* idx = std::fopen(kIndexFile, "ab");
        if (!idx) return fail(kIndexFile);
        ok = std::fwrite(line.data(), 1, line.size(), idx) == line.size();
        ok = (std::fclose(idx) == 0) && ok;
        if (!ok) return fail(kIndexFile);
    }
    return list.count + 1;
}

}  // namespace stockdb
