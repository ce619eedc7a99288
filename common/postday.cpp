// PostDay: one day's steps staged in a whole-or-nothing change of the stock's
// records, then committed.
#include "common/postday.h"

#include <optional>
#include <utility>
#include <vector>

#include "common/stocktxn.h"

namespace posting {

namespace {

using stockdb::DayRecord;
using stockdb::StockHeader;

}  // namespace

bool StageDay(stockdb::StockChange& change, int headerRecNo, const PostedDay& day,
              std::string& error, std::string* stockName) {
    // What this day replaces among the staged records, to take it back when
    // the day fails part-way: the change then holds exactly the days before.
    std::vector<std::pair<long, std::optional<stockdb::HeaderBytes>>> headerUndo;
    std::vector<std::pair<long, std::optional<stockdb::DayBytes>>> dayUndo;
    auto remember = [](auto& undo, const auto& staged, long recNo) {
        auto it = staged.find(recNo);
        undo.emplace_back(recNo, it == staged.end() ? std::nullopt : std::optional(it->second));
    };
    const bool wasInvalid = change.invalid;
    StockRecords staged;
    staged.readHeader = [&](long recNo, StockHeader& out) {
        if (!stockdb::ChangeReadHeader(change, recNo, out)) return false;
        const std::string name = stockdb::ListedName(out.name);
        if (stockName && !name.empty()) *stockName = name;
        return true;
    };
    staged.writeHeader = [&](long recNo, const StockHeader& h) {
        remember(headerUndo, change.headers, recNo);
        stockdb::ChangeWriteHeader(change, recNo, h);
        return true;
    };
    staged.readSlot = [&](int baseRecord, int slot, DayRecord& out) {
        return stockdb::ChangeReadSlot(change, baseRecord, slot, out);
    };
    staged.writeSlot = [&](int baseRecord, int slot, const DayRecord& d) {
        remember(dayUndo, change.days, stockdb::SlotRecord(baseRecord, slot));
        stockdb::ChangeWriteSlot(change, baseRecord, slot, d);
        return true;
    };
    const auto archive = change.appends.find(stockdb::kArchiveFileId);
    const std::size_t archivedBefore = archive == change.appends.end() ? 0 : archive->second.size();
    staged.archiveDay = [&](const DayRecord& d) { stockdb::ChangeArchiveDay(change, headerRecNo, d); };
    if (PostDaySteps(staged, headerRecNo, day, error)) return true;
    if (archivedBefore == 0) {
        change.appends.erase(stockdb::kArchiveFileId);
    } else {
        change.appends[stockdb::kArchiveFileId].resize(archivedBefore);
    }
    auto undo = [](auto& log, auto& records) {
        for (auto it = log.rbegin(); it != log.rend(); ++it) {
            if (it->second) records[it->first] = *it->second;
            else records.erase(it->first);
        }
    };
    undo(headerUndo, change.headers);
    undo(dayUndo, change.days);
    change.invalid = wasInvalid;
    return false;
}

bool PostDay(stockdb::RecordFile& hdr, stockdb::RecordFile& dat, int headerRecNo,
             const PostedDay& day, std::string& error) {
    stockdb::StockChange change;
    change.hdr = &hdr;
    change.dat = &dat;
    std::string stockName = "STOCK";   // for the message of a failed commit
    // Nothing reaches the files before the commit, so a day that fails here
    // leaves the stock untouched.
    if (!StageDay(change, headerRecNo, day, error, &stockName)) return false;
    std::string commitError;
    if (!stockdb::CommitChange(change, commitError)) {
        std::string date = stockdb::ListedName(DateField(day.date));
        error = stockName + (date.empty() ? "" : " " + date) + " NOT POSTED: " + commitError;
        return false;
    }
    return true;
}

}  // namespace posting
