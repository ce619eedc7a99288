// Changes to a stock's records in stock.hdr and stock.dat that land whole or
// not at all. A change is staged in memory (reads see the staged writes, so a
// program can keep its read-move-write order), then committed through a
// rollback journal beside the data files: a kill, a full disk or a failed
// write at any moment leaves both files wholly before or wholly after it.
#pragma once
#include <map>
#include <string>
#include <vector>

#include "common/stockdb.h"

namespace stockdb {

constexpr const char* kJournalFile = "stock.jnl";

// A day that leaves a stock's slots in this change, for the archive stock.arc
// (common/archive.h).
struct ArchivedDay {
    long headerRecNo = 0;   // the stock's stock.hdr record
    DayBytes bytes{};       // the day as stock.dat stored it
};

struct StockChange {
    RecordFile* hdr = nullptr;   // stock.hdr, open; unstaged header reads come from here
    RecordFile* dat = nullptr;   // stock.dat, open; unstaged day reads come from here
    std::map<long, HeaderBytes> headers;   // staged header records by record number
    std::map<long, DayBytes> days;         // staged day records by record number
    std::vector<ArchivedDay> archived;     // appended to stock.arc, in this order, by the commit
    bool invalid = false;   // a write to a record that cannot exist was staged: the commit refuses
};

bool ChangeReadHeader(StockChange& c, long recNo, StockHeader& out);
void ChangeWriteHeader(StockChange& c, long recNo, const StockHeader& h);
bool ChangeReadSlot(StockChange& c, int baseRecord, int slot, DayRecord& out);
void ChangeWriteSlot(StockChange& c, int baseRecord, int slot, const DayRecord& d);
// Stages day `d`, which leaves the slots of the stock with header record
// `headerRecNo`, for the archive; filler and blank inserted days are not kept.
void ChangeArchiveDay(StockChange& c, long headerRecNo, const DayRecord& d);

// Writes every staged record: the original bytes (and the archive's length)
// go to the journal (synced) first, then the archived days are appended to
// stock.arc and the records written, then the journal is removed. A damaged
// stock.arc refuses a change that archives days, with nothing written. On failure returns
// false with one line for the user in `error`, and the files are as before
// the change (rolled back at once, or by the next RecoverStockFiles). After a
// commit, reads through c.hdr and c.dat see the new bytes. The staged records
// are cleared either way.
bool CommitChange(StockChange& c, std::string& error);

enum class RecoverResult { Clean, RolledBack, Failed };

// Whether the staged records differ from nothing: a change with no staged
// record commits without touching any file.
inline bool ChangeIsEmpty(const StockChange& c) {
    return c.headers.empty() && c.days.empty() && c.archived.empty();
}

// Rolls back a change that was interrupted (a journal left behind). Every
// program calls it before it reads stock.hdr or stock.dat. Safe to interrupt
// and to run twice.
// A journal whose checksum or length is wrong was never completed, so the
// data files were never touched: it is removed (RolledBack as well). Failed
// (with one line in `error`) when the journal cannot be read or removed, or
// its records cannot be written back; the files must then not be used.
// The test hooks that make these writes fail are in common/stockio.h.
RecoverResult RecoverStockFiles(std::string& error);

}  // namespace stockdb
