// The archive of days that have left a stock's 100 slots: stock.arc beside
// the stock files. Days are only ever appended to it, in the same
// whole-or-nothing change as the slot move that pushes them out
// (common/stocktxn.h), so no posted day is lost to the 100-day window.
//
// stock.arc:
//   header, 8 bytes: "VXSA", version (u16, 1), record length (u16, 42);
//   records of 42 bytes: the stock's stock.hdr record number (u32), the day's
//   34 bytes exactly as stock.dat stores them, FNV-1a checksum (u32) of the
//   38 bytes before it.
// All numbers little-endian. Records lie in the order the days left the
// slots, so each stock's days come oldest first. A missing or empty file is
// an empty archive. A file whose header, length or any record's checksum is
// wrong is damaged: readers report it by name and no change appends to it.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <sys/types.h>
#include <vector>

#include "common/stockdb.h"

namespace archive {

constexpr const char* kArchiveFile = "stock.arc";
constexpr int kFileHeaderSize = 8;
constexpr int kRecordSize = 4 + stockdb::kDaySize + 4;

using FileHeaderBytes = std::array<std::uint8_t, kFileHeaderSize>;
using RecordBytes = std::array<std::uint8_t, kRecordSize>;

// One archived day and the stock it belongs to.
struct Entry {
    long headerRecNo = 0;
    stockdb::DayRecord day;
};

// Whether a day leaving the slots is kept: the filler a deletion leaves
// (date of 8 blanks, also every slot of a stock never posted to) and a day
// inserted blank ("--/--/--") hold no prices and are not.
bool Archivable(const stockdb::DayRecord& d);

FileHeaderBytes EncodeFileHeader();
RecordBytes EncodeRecord(long headerRecNo, const stockdb::DayBytes& day);

// Every entry of the archive at `path` in file order. A missing or empty file
// gives none. False with one line naming the file in `error` when it cannot
// be read or is damaged; `out` is then empty.
bool ReadAll(const std::string& path, std::vector<Entry>& out, std::string& error);

// The archived days of the stock whose header is stock.hdr record
// `headerRecNo`, oldest first. As ReadAll for a missing or damaged file.
bool ReadStockDays(const std::string& path, long headerRecNo,
                   std::vector<stockdb::DayRecord>& oldestFirst, std::string& error);

// A stock's whole history, oldest first: its archived days, then those of its
// 100 slots that hold a day (filler and "--/--/--" days left out), the slots
// read from `dat` from `baseRecord` on. `archivedCount`, when given, receives
// how many of the days came from the archive.
bool ReadHistory(const std::string& archivePath, stockdb::RecordFile& dat, long headerRecNo,
                 int baseRecord, std::vector<stockdb::DayRecord>& oldestFirst, std::string& error,
                 std::size_t* archivedCount = nullptr);

// Before an append: checks the whole open archive `fd` (header, length, every
// record's checksum), so that nothing is ever added to a damaged one, and
// gives its length. False with one line naming the file in `error` when it is
// damaged or cannot be read.
bool CheckForAppend(int fd, off_t& length, std::string& error);

}  // namespace archive
