// The stock database: stock.idx (the listed stocks), stock.hdr (26-byte
// header records) and stock.dat (34-byte day records, 100 per stock). Records
// are numbered from 1; record n starts at byte (n - 1) * record length. Every
// field is encoded one by one, little-endian, whatever the host.
#pragma once
#include <array>
#include <cstdint>
#include <cstdio>
#include <string>

#include "platform/files.h"

namespace stockdb {

constexpr int kHeaderSize = 26;
constexpr int kDaySize = 34;
constexpr int kSlots = 100;
constexpr int kMaxStocks = 44;

constexpr const char* kIndexFile = "stock.idx";
constexpr const char* kHeaderFile = "stock.hdr";
constexpr const char* kDayFile = "stock.dat";

enum EntryMode : std::int16_t { kFullPrice = 1, kVolumeAndClose = 2, kCloseOnly = 3 };

struct StockHeader {
    std::string name = std::string(10, ' ');  // exactly 10 characters as stored
    std::int16_t longPeriod = 0;
    std::int16_t shortPeriod = 0;
    std::int16_t lookback = 0;
    float lastClose = 0;
    std::int16_t lastSignal = 0;
    std::int16_t entryMode = 0;
    std::int16_t baseRecord = 0;
};

struct DayRecord {
    std::string date = std::string(8, ' ');   // exactly 8 characters as stored
    float high = 0;
    float low = 0;
    float close = 0;
    float volume = 0;
    float longAverage = 0;
    float shortAverage = 0;
    std::int16_t signal = 0;
};

using HeaderBytes = std::array<std::uint8_t, kHeaderSize>;
using DayBytes = std::array<std::uint8_t, kDaySize>;

HeaderBytes EncodeHeader(const StockHeader& h);
StockHeader DecodeHeader(const HeaderBytes& b);
DayBytes EncodeDay(const DayRecord& d);
DayRecord DecodeDay(const DayBytes& b);

// A file of fixed-length records opened for record access.
struct RecordFile {
    std::FILE* file = nullptr;
    int recordLength = 0;
};

// Opens an existing regular file (never a directory, FIFO or device, and never
// blocking); `why`, when given, tells why it could not be opened.
bool OpenRecords(RecordFile& rf, const char* path, int recordLength, bool forWriting,
                 plat::FileError* why = nullptr);
void CloseRecords(RecordFile& rf);
long RecordCount(const RecordFile& rf);   // whole records in the file
bool ReadHeader(RecordFile& hdr, long recNo, StockHeader& out);
bool WriteHeader(RecordFile& hdr, long recNo, const StockHeader& h);
bool ReadDay(RecordFile& dat, long recNo, DayRecord& out);
bool WriteDay(RecordFile& dat, long recNo, const DayRecord& d);
// Slot k (0 oldest .. 99 newest) of a stock lives at record baseRecord + k.
inline long SlotRecord(int baseRecord, int slot) { return static_cast<long>(baseRecord) + slot; }
bool ReadSlot(RecordFile& dat, int baseRecord, int slot, DayRecord& out);
bool WriteSlot(RecordFile& dat, int baseRecord, int slot, const DayRecord& d);

// The listed stocks as stock.idx and stock.hdr give them; entry 0 unused.
struct StockList {
    int count = 0;
    std::array<std::string, kMaxStocks + 1> names{};
    std::array<std::int16_t, kMaxStocks + 1> recNo{};
    std::array<StockHeader, kMaxStocks + 1> headers{};
};

enum class LoadError {
    None,
    IndexMissing,        // stock.idx cannot be opened
    HeaderFileMissing,   // stock.hdr cannot be opened
    DayFileMissing,      // stock.dat cannot be opened
    NotANumber,          // an item of stock.idx is not a whole number
    RecordOutOfRange,    // a record number of 0, below 0 or past the end of stock.hdr
    BaseRecordBad,       // a baseRecord of 0 or below, or slots past the end of stock.dat
                         // (only AddStock refuses it: the loader lists such a stock)
    NotAFile,            // `file` is a directory, FIFO or device
    ReadFailed,          // reading `file` failed
};

struct LoadResult {
    LoadError error = LoadError::None;
    int item = 0;        // the stock.idx item (1-based) the error concerns
    long value = 0;      // the record number or baseRecord at fault
    const char* file = nullptr;   // NotAFile, ReadFailed: the file at fault
};

// Reads stock.idx and stock.hdr in the current directory: only the first 44
// numbers count; a comma, a blank or a line end ends a number, and a Ctrl-Z
// (the DOS end-of-file mark) ends the list. Checks every record number against
// the size of stock.hdr; writes nothing. A stock whose slots are not all in
// stock.dat (see StockSlotsPresent) is listed all the same, so that one damaged
// stock does not hide the others: reading its days is what fails.
// A run of separators ends one item, so "7,,3" and blank lines list 7 and 3;
// an item is a number when it is an optional sign and decimal digits only.
// On an error `list` is left as it was: the list is loaded whole or not at all.
LoadResult LoadStockIndex(StockList& list);
// One line for the user, e.g. "STOCK.IDX ITEM 3 (0) IS NOT A STOCK.HDR RECORD".
std::string LoadErrorText(const LoadResult& r);

// As LoadStockIndex, but a file that does not exist counts as empty as long as
// no listed stock needs it: a directory without a database lists no stocks.
// Used by the tools that create and inspect stocks.
LoadResult LoadStockIndexOrEmpty(StockList& list);

// Whether all 100 slots of a stock with this header lie within a stock.dat of
// `dayRecords` records.
bool StockSlotsPresent(const StockHeader& h, long dayRecords);

// A stored name as the lists show it: trailing blanks removed.
std::string ListedName(const std::string& stored);

// The list number (1-based) of the listed stock whose name is exactly `name`,
// or 0 when none is.
int FindStock(const StockList& list, const std::string& name);

// Creates a stock in the database of the current directory, making the three
// files when none of them exists (a folder holding only some of them is
// refused: a missing index beside existing records would start a new list and
// hide the stocks already there): a header record appended to stock.hdr (lastClose
// 0, lastSignal `signal`), 100 empty slots appended to stock.dat (date of 8
// blanks, zero prices, volume and averages, signal 3) whose first record is the
// header's baseRecord, and the header record number appended to stock.idx as a
// line ended by CR LF (before a Ctrl-Z that ends the list, by rewriting the
// file beside and renaming it over). The name must be 1 to 10 printable characters, neither
// beginning nor ending with a blank, and not the name of a listed stock in any
// letter case; longPeriod and shortPeriod at least 1, lookback 0..98, mode and
// signal 1..3; the list must hold fewer than 44 stocks, the existing files
// must load cleanly and every listed stock's slots must lie in stock.dat (new
// slots go at its end). Every check is made before anything is written.
// Returns the new stock's list number, or 0 with `error` set to one line;
// `writeFailed`, when given, tells a refusal (false: nothing was written) from
// a file that failed while being written (true).
int AddStock(const std::string& name, int longPeriod, int shortPeriod, int lookback, int mode,
             int signal, std::string& error, bool* writeFailed = nullptr);

}  // namespace stockdb
