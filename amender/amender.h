// AMENDER: corrects a stock's stored history. After start-up the user picks a
// stock, sees its 100 days newest first, and deletes a day, inserts a blank
// day or re-enters a day. Every change to stock.dat lands whole or not at all
// (common/stocktxn.h); stock.hdr and stock.idx are never written.
#pragma once
#include <array>
#include <string>

#include "common/handover.h"
#include "common/postday.h"
#include "common/stockdb.h"

namespace amender {

// Runs the program on the current window-kit backend with the block it was
// started with; returns where control goes next.
Handoff Run(HandoverBlock& block);

// The screen loop after start-up: stock selection, history list, actions.
// Ends only by handing control back to the menu.
Handoff RunAmender(HandoverBlock& block);

// ---- the program's state ---------------------------------------------------------

constexpr int kHistoryEntries = 101;   // entries 0..99 hold slots 99..0; entry 100 stays empty

struct AmenderState {
    int stock = 0;                          // chosen stock, 1..StockCount
    long headerRecNo = 0;                   // its stock.hdr record
    stockdb::StockHeader header;            // its header, read by BuildHistoryList
    std::array<std::string, kHistoryEntries> HistoryLines{};
    int SelectedLine = 0;                   // 1..100; slot 100 - SelectedLine
    int ListStart = 0;                      // 0-based entry under the bar when the list is shown
    std::string EditDate;                   // kept from one edit to the next
    stockdb::RecordFile hdr, dat;           // open from BuildHistoryList until an action ends
    kit::SaveBuffer actionBuffer, errorBuffer, messageBuffer;
};

AmenderState& State();
void ResetState();   // program start: everything empty, files closed
void CloseFiles();   // "close all files"

// ---- the history list --------------------------------------------------------------

// The 61-character list line of a day: date at column 8, high and low (FullPrice
// only) at 20 and 30, close at 40, all left-aligned in 10, and the volume
// right-aligned in columns 50-61 (not for CloseOnly).
std::string DayLine(const stockdb::DayRecord& d, int entryMode);

// Opens stock.hdr and stock.dat (after undoing any unfinished change), reads
// the chosen stock's header and 100 slots and fills HistoryLines. On failure
// returns false with one line for the user in `error` and the files closed.
bool BuildHistoryList(const HandoverBlock& b, int stock, std::string& error);

// Slot k of the chosen stock removed: the older days move one slot newer and
// slot 0 gets a filler copy of slot 1 (date blank, volume 0).
bool DeleteDay(int k, std::string& error);
// A blank day ("--/--/--", prices and volume 0, averages and signal kept) put
// at slot k: slot k and the older days move one slot older, slot 0 is dropped
// into the archive (stock.arc) in the same change.
bool InsertDay(int k, std::string& error);

// ---- the day entry form -------------------------------------------------------------

enum class EditResult { Stored, Cancelled, Failed };

// Re-enters slot k of the chosen stock. Failed carries one line in `error`;
// nothing was written then.
EditResult EditDay(HandoverBlock& b, int k, std::string& error);

// The high and low a VolumeAndClose or CloseOnly day is stored with: the close
// (rounded to a ten-thousandth) plus and minus 0.25 below 10, 0.5 below 25,
// else 0.75. `closeNumber` decides the step, `close` is the stored close.
// (In common/ so that the stock tool's import derives them the same way.)
using posting::DerivedHighLow;

// The check messages: first line, two labels and two values.
struct ErrorText {
    std::string line, label1, value1, label2, value2;
};
void ErrorBox(const HandoverBlock& b, const ErrorText& e);
// Column of a centred error box text: (28 - length) / 2, halves to even.
int ErrorColumn(const std::string& text);

}  // namespace amender
