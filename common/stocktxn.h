// Changes to a stock's records in stock.hdr and stock.dat that land whole or
// not at all. A change is staged in memory (reads see the staged writes, so a
// program can keep its read-move-write order), then committed through a
// rollback journal beside the data files: a kill, a full disk or a failed
// write at any moment leaves both files wholly before or wholly after it.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "common/stockdb.h"

namespace stockdb {

constexpr const char* kJournalFile = "stock.jnl";
// A journal that does not belong to the files, or that was damaged after it
// was complete, is kept under this name (".2", ".3", ... when taken).
constexpr const char* kBadJournalFile = "stock.jnl.bad";

// The files a change may touch, by the id the journal names them with.
constexpr std::uint8_t kHeaderFileId = 1;    // stock.hdr, records changed in place
constexpr std::uint8_t kDayFileId = 2;       // stock.dat, records changed in place
constexpr std::uint8_t kArchiveFileId = 3;   // stock.arc, only ever appended to

struct StockChange {
    RecordFile* hdr = nullptr;   // stock.hdr, open; unstaged header reads come from here
    RecordFile* dat = nullptr;   // stock.dat, open; unstaged day reads come from here
    std::map<long, HeaderBytes> headers;   // staged header records by record number
    std::map<long, DayBytes> days;         // staged day records by record number
    // Bytes staged to go at the end of an append-only file, by file id (only
    // kArchiveFileId so far). A roll-back cuts the file back to its former
    // length; a file that is not there yet is created by the commit.
    std::map<std::uint8_t, std::vector<std::uint8_t>> appends;
    bool invalid = false;   // a write to a record that cannot exist was staged: the commit refuses
};

bool ChangeReadHeader(StockChange& c, long recNo, StockHeader& out);
void ChangeWriteHeader(StockChange& c, long recNo, const StockHeader& h);
bool ChangeReadSlot(StockChange& c, int baseRecord, int slot, DayRecord& out);
void ChangeWriteSlot(StockChange& c, int baseRecord, int slot, const DayRecord& d);

// Writes every staged record: the original bytes go to the journal (synced)
// first, then the records, then the journal is removed. On failure returns
// false with one line for the user in `error`, and the files are as before
// the change (rolled back at once, or by the next RecoverStockFiles). After a
// commit, reads through c.hdr and c.dat see the new bytes. The staged records
// are cleared either way.
bool CommitChange(StockChange& c, std::string& error);

// Stages bytes to be appended to an append-only file (kArchiveFileId) by the
// same commit as the staged records.
void ChangeAppend(StockChange& c, std::uint8_t fileId, const std::vector<std::uint8_t>& bytes);

// Stages day `d`, which leaves the slots of the stock with header record
// `headerRecNo`, for the archive stock.arc (common/archive.h); filler and
// blank inserted days are not kept. The commit checks the whole archive
// first and refuses the change, with nothing written, when it is damaged; it
// starts an empty archive with the file's header.
void ChangeArchiveDay(StockChange& c, long headerRecNo, const DayRecord& d);

enum class RecoverResult { Clean, RolledBack, KeptAside, Failed };

// Whether nothing is staged: such a change commits without touching any file.
inline bool ChangeIsEmpty(const StockChange& c) {
    return c.headers.empty() && c.days.empty() && c.appends.empty();
}

// Rolls back a change that was interrupted (a journal left behind). Every
// program calls it, holding the folder's lock, before it reads stock.hdr or
// stock.dat. Safe to interrupt and to run twice.
// - A journal cut short while it was written was never completed, so the
//   data files were never touched: it is removed (RolledBack as well).
// - KeptAside: the journal does not belong to these files (their sizes or a
//   record's bytes are neither those before nor those after its change), or
//   it is whole but fails its checksum, or it is no journal of this program.
//   Nothing is written; the journal is renamed to stock.jnl.bad (numbered
//   when that is taken) and `error` holds two lines for the user, split at
//   the first '\n': what was found, and where the journal went.
// - Failed (one line in `error`): the journal cannot be read, removed or put
//   aside, or its records cannot be written back; the files must then not be
//   used.
// The test hooks that make these writes fail are in common/stockio.h.
RecoverResult RecoverStockFiles(std::string& error);

}  // namespace stockdb
