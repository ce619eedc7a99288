// AMENDER's history list and the two slot moves, delete and insert.
#include "amender/amender.h"

#include "common/numtext.h"
#include "common/stocktxn.h"

namespace amender {
namespace {

// text left-aligned in a column of `width`, cut when longer.
std::string Left(const std::string& text, std::size_t width) {
    std::string s = text.substr(0, width);
    s.resize(width, ' ');
    return s;
}

// text right-aligned in a column of `width`; a longer text keeps its start.
std::string Right(const std::string& text, std::size_t width) {
    if (text.size() >= width) return text.substr(0, width);
    return std::string(width - text.size(), ' ') + text;
}

// The chosen stock's slots, staged for one change.
stockdb::StockChange ChangeOfState() {
    AmenderState& s = State();
    stockdb::StockChange c;
    c.hdr = &s.hdr;
    c.dat = &s.dat;
    return c;
}

bool ReadFailed(std::string& error) {
    error = "STOCK.DAT IS TOO SHORT FOR THIS STOCK";
    return false;
}

// Commits the change and closes the files, whatever the outcome.
bool Finish(stockdb::StockChange& c, std::string& error) {
    bool ok = stockdb::CommitChange(c, error);
    CloseFiles();
    return ok;
}

}  // namespace

AmenderState& State() {
    static AmenderState s;
    return s;
}

void CloseFiles() {
    AmenderState& s = State();
    stockdb::CloseRecords(s.hdr);
    stockdb::CloseRecords(s.dat);
}

void ResetState() {
    CloseFiles();
    State() = AmenderState{};
}

std::string DayLine(const stockdb::DayRecord& d, int entryMode) {
    const bool full = entryMode == stockdb::kFullPrice;
    std::string line(7, ' ');
    line += Left(d.date, 8) + "    ";
    line += full ? Left(NumberText(d.high), 10) : std::string(10, ' ');
    line += full ? Left(NumberText(d.low), 10) : std::string(10, ' ');
    line += Left(NumberText(d.close), 10);
    line += entryMode == stockdb::kCloseOnly ? std::string(12, ' ')
                                             : Right(NumberText(static_cast<double>(d.volume)), 12);
    return line;
}

bool BuildHistoryList(const HandoverBlock& b, int stock, std::string& error) {
    AmenderState& s = State();
    CloseFiles();
    error.clear();
    // An interrupted change is undone before anything is read.
    switch (stockdb::RecoverStockFiles(error)) {
    case stockdb::RecoverResult::Clean:
    case stockdb::RecoverResult::RolledBack: break;
    case stockdb::RecoverResult::Failed: return false;
    case stockdb::RecoverResult::KeptAside:
        // Where the journal went says enough on the one line there is.
        error.erase(0, error.find('\n') + 1);
        return false;
    }
    if (stock < 1 || stock > b.StockCount || stock >= kListSize) {
        error = "THE STOCK IS NOT IN THE LIST";
        return false;
    }
    if (!stockdb::OpenRecords(s.hdr, stockdb::kHeaderFile, stockdb::kHeaderSize, false)) {
        error = "STOCK.HDR CANNOT BE OPENED";
        return false;
    }
    if (!stockdb::OpenRecords(s.dat, stockdb::kDayFile, stockdb::kDaySize, false)) {
        CloseFiles();
        error = "STOCK.DAT CANNOT BE OPENED";
        return false;
    }
    stockdb::StockHeader h;
    if (!stockdb::ReadHeader(s.hdr, b.StockRecNo[static_cast<std::size_t>(stock)], h)) {
        CloseFiles();
        error = "STOCK.HDR IS TOO SHORT FOR THIS STOCK";
        return false;
    }
    if (h.baseRecord < 1) {
        CloseFiles();
        error = "THE STOCK'S HEADER NAMES NO SLOTS IN STOCK.DAT";
        return false;
    }
    std::array<std::string, kHistoryEntries> lines{};
    for (int k = 0; k < stockdb::kSlots; ++k) {
        stockdb::DayRecord d;
        if (!stockdb::ReadSlot(s.dat, h.baseRecord, k, d)) {
            CloseFiles();
            return ReadFailed(error);
        }
        lines[static_cast<std::size_t>(99 - k)] = DayLine(d, h.entryMode);
    }
    s.stock = stock;
    s.headerRecNo = b.StockRecNo[static_cast<std::size_t>(stock)];
    s.header = h;
    s.HistoryLines = lines;
    return true;
}

bool DeleteDay(int k, std::string& error) {
    AmenderState& s = State();
    const int base = s.header.baseRecord;
    stockdb::StockChange c = ChangeOfState();
    stockdb::DayRecord d;
    // Each day older than the deleted one moves one slot newer.
    for (int j = k; j >= 1; --j) {
        if (!stockdb::ChangeReadSlot(c, base, j - 1, d)) {
            CloseFiles();
            return ReadFailed(error);
        }
        stockdb::ChangeWriteSlot(c, base, j, d);
    }
    // Slot 0 gets a filler: slot 1 as it now stands, date blank, volume 0.
    if (!stockdb::ChangeReadSlot(c, base, 1, d)) {
        CloseFiles();
        return ReadFailed(error);
    }
    d.date = std::string(8, ' ');
    d.volume = 0;
    stockdb::ChangeWriteSlot(c, base, 0, d);
    return Finish(c, error);
}

bool InsertDay(int k, std::string& error) {
    AmenderState& s = State();
    const int base = s.header.baseRecord;
    stockdb::StockChange c = ChangeOfState();
    stockdb::DayRecord kept, d;
    if (!stockdb::ChangeReadSlot(c, base, k, kept) || !stockdb::ChangeReadSlot(c, base, 0, d)) {
        CloseFiles();
        return ReadFailed(error);
    }
    // The oldest day leaves the slots: it goes to the archive.
    stockdb::ChangeArchiveDay(c, s.headerRecNo, d);
    // The oldest day is dropped; every day up to the selected one moves one
    // slot older.
    for (int j = 0; j <= k - 1; ++j) {
        if (!stockdb::ChangeReadSlot(c, base, j + 1, d)) {
            CloseFiles();
            return ReadFailed(error);
        }
        stockdb::ChangeWriteSlot(c, base, j, d);
    }
    kept.date = "--/--/--";
    kept.high = kept.low = kept.close = kept.volume = 0;
    stockdb::ChangeWriteSlot(c, base, k, kept);
    return Finish(c, error);
}

}  // namespace amender
