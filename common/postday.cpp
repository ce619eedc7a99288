// PostDay: one day's steps staged in a whole-or-nothing change of the stock's
// records, then committed.
#include "common/postday.h"

#include "common/stocktxn.h"

namespace posting {

namespace {

using stockdb::DayRecord;
using stockdb::StockHeader;

}  // namespace

bool PostDay(stockdb::RecordFile& hdr, stockdb::RecordFile& dat, int headerRecNo,
             const PostedDay& day, std::string& error) {
    stockdb::StockChange change;
    change.hdr = &hdr;
    change.dat = &dat;
    std::string stockName = "STOCK";   // for the message of a failed commit
    StockRecords staged;
    staged.readHeader = [&](long recNo, StockHeader& out) {
        if (!stockdb::ChangeReadHeader(change, recNo, out)) return false;
        const std::string name = stockdb::ListedName(out.name);
        if (!name.empty()) stockName = name;
        return true;
    };
    staged.writeHeader = [&](long recNo, const StockHeader& h) {
        stockdb::ChangeWriteHeader(change, recNo, h);
        return true;
    };
    staged.readSlot = [&](int baseRecord, int slot, DayRecord& out) {
        return stockdb::ChangeReadSlot(change, baseRecord, slot, out);
    };
    staged.writeSlot = [&](int baseRecord, int slot, const DayRecord& d) {
        stockdb::ChangeWriteSlot(change, baseRecord, slot, d);
        return true;
    };
    // Nothing reaches the files before the commit, so a day that fails here
    // leaves the stock untouched.
    if (!PostDaySteps(staged, headerRecNo, day, error)) return false;
    std::string commitError;
    if (!stockdb::CommitChange(change, commitError)) {
        std::string date = stockdb::ListedName(DateField(day.date));
        error = stockName + (date.empty() ? "" : " " + date) + " NOT POSTED: " + commitError;
        return false;
    }
    return true;
}

}  // namespace posting
