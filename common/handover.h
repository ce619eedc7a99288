// The hand-over block that travels between the programs of the family, the
// start-up sequence every program runs first, the colour maps, and the ways a
// program hands control back to the menu.
#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/money.h"
#include "common/stockdb.h"
#include "platform/kit.h"

constexpr int kListSize = 45;   // entries 0..44; entry 0 unused

// Members in their fixed order; every program declares them identically.
struct HandoverBlock {
    std::array<std::int16_t, 16> ForegroundMap{};              // 1
    std::array<std::int16_t, 16> BackgroundMap{};              // 2
    std::array<std::string, kListSize> StockNames{};           // 3
    std::array<std::int16_t, kListSize> StockRecNo{};          // 4
    std::array<std::int16_t, kListSize> StockRecNoCopy{};      // 5
    std::array<Money, kListSize> LastPrices{};                 // 6
    std::array<std::int16_t, kListSize> LongPeriods{};         // 7
    std::array<std::int16_t, kListSize> ShortPeriods{};        // 8
    std::array<std::int16_t, kListSize> Lookbacks{};           // 9
    std::array<std::int16_t, kListSize> Reserved10{};          // 10: held for its place only
    std::array<std::int16_t, kListSize> Reserved11{};          // 11: held for its place only
    std::int16_t CommandBarEnabled = 0;                        // 12
    std::int16_t StartedFromMenu = 0;                          // 13
    std::array<std::int16_t, kListSize> BaseRecords{};         // 14
    std::string PostingDate;                                   // 15
    std::int16_t StockCount = 0;                               // 16
    kit::SaveBuffer MainWindowBuffer;                          // 17
    std::int16_t MainWindow = 0;                               // 18
    std::int16_t CommandBarEnabledCopy = 0;                    // 19
};

// Where control goes when a program ends: the next program by name, with the
// block or plain. An empty name leaves the family (the menu's way out).
struct Handoff {
    std::string program;
    bool withBlock = false;
};

enum class Program { Infeed, Amender, Folio, Lister, Charter };

// Start-up state of AMENDER and LISTER (not part of the block).
struct FrameState {
    int displayType = 1;
};

// Binary form for the hand-over: magic, version, length and checksum around
// the members; anything damaged decodes as nullopt (a fresh block).
std::vector<std::uint8_t> EncodeBlock(const HandoverBlock& b);
std::optional<HandoverBlock> DecodeBlock(const std::vector<std::uint8_t>& bytes);

// Text form (one Member=value line per member, arrays comma-separated, Money
// as its number text without the leading blank) for the test driver.
std::string BlockToText(const HandoverBlock& b);
HandoverBlock BlockFromText(const std::string& text);

int Attr(const HandoverBlock& b, int fg, int bg);
void SetColourMaps(HandoverBlock& b, FrameState& fs);

// Runs the program's start-up steps in its own order. Returns a hand-off when
// the program must end at once (not started from the menu, or the stock list
// could not be loaded and the user was told so); nullopt to go on.
std::optional<Handoff> StartUp(Program p, HandoverBlock& b, FrameState& fs);

// The stock list as the last StartUp (or LoadStockIndex through it) read it,
// headers included: INFEED keeps lastSignal and entryMode from here.
const stockdb::StockList& LoadedStockList();

// The hand-back variants. Each forgets the windows, clears the screen where
// that variant does, and names the menu as it does. Closing the program's
// files is the caller's: each program owns its files and closes them before
// it calls one of these.
Handoff ReturnToMenuEsc(HandoverBlock& b);      // picker Esc: no clear, "VXMAIN"
Handoff ReturnToMenuCancel(HandoverBlock& b);   // confirmation Cancel: clear, "VXMAIN"
Handoff ReturnToMenuFolio(HandoverBlock& b);    // FOLIO: no clear, "vxmain"
// INFEED: clear, "vxmain" ("VXMAIN" when upperName). After a finished import
// the default screen colours go back to 7 on 1 before the screen is cleared.
Handoff ReturnToMenuInfeed(HandoverBlock& b, bool finished, bool upperName);
