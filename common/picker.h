// The stock picker (the first screen of AMENDER and LISTER) and the
// Accept / Cancel / Retry confirmation bar.
#pragma once
#include <optional>
#include <span>
#include <string>

#include "common/handover.h"

// One line of a picker's help text, written at interior column 27.
struct HelpLine {
    int row;
    const char* text;
};

inline constexpr const char* kListerPickerTitle = "Stock Printing Mode";
inline constexpr const char* kAmenderPickerTitle = "Stock Editing";

inline constexpr HelpLine kListerPickerHelp[] = {
    {2, "You are in the stock printing module of"},
    {3, "this program!  Select the stock you"},
    {4, "wish to edit with either the mouse or"},
    {5, "the arrow keys.  Once selected, you"},
    {6, "will be given the option to Accept,"},
    {7, "Retry, or Cancel. "},
    {9, "The program will print all 100 days"},
    {10, "of history.                           "},
    {12, "Press Esc to return to the main menu."},
};

inline constexpr HelpLine kAmenderPickerHelp[] = {
    {2, "You are in the stock edit module of"},
    {3, "this program!  Select the stock you"},
    {4, "wish to edit with either the mouse or"},
    {5, "the arrow keys.  Once selected, you"},
    {6, "will be given the option to Accept,"},
    {7, "Retry, or Cancel. "},
    {9, "Press Esc to return to Main Menu"},
};

// What a program hands the picker.
struct PickerSetup {
    std::string title;
    std::span<const HelpLine> help;
    // LISTER's LastPick: the bar starts on this 0-based entry (the stock after
    // the one picked last) and the picker stores each pick here. Null: the bar
    // always starts on the first entry (AMENDER).
    int* lastPick = nullptr;
    // AMENDER clears the screen on Retry; LISTER leaves it.
    bool clearOnRetry = false;
    // The program's "close all files", called before Esc, Cancel and a
    // clearing Retry. Null when the program holds no file open at the picker.
    void (*closeFiles)() = nullptr;
};

struct PickResult {
    int stock = 0;                   // 1..StockCount after Accept
    std::optional<Handoff> handoff;  // set for Esc and Cancel: the program ends with it
};

// Shows the picker until a stock is accepted (stock set) or the user leaves
// for the menu (handoff set: ReturnToMenuEsc for Esc, ReturnToMenuCancel for
// Cancel). Retry shows the picker anew inside.
PickResult StockPicker(HandoverBlock& b, const PickerSetup& setup);

// Result of the confirmation bar.
enum ConfirmChoice { kConfirmAccept = 1, kConfirmCancel = 2, kConfirmRetry = 3 };

// The bar of three boxed buttons at interior position (col, row) of window
// win. Enter, Space or a click choose the focused button; Right and Left move
// the focus; every other key is ignored. Returns 1 Accept, 2 Cancel, 3 Retry
// and removes the bar.
int ConfirmBar(int col, int row, int win, int boxAttr, int labelAttr);

// The bar's Accept and Cancel alone, for a question whose answer cannot be
// undone (a deletion): the focus starts on Cancel, so that an Enter typed
// ahead changes nothing, and Esc means Cancel. Returns kConfirmAccept or
// kConfirmCancel and removes the bar (columns col..col + 15, rows
// row..row + 2).
int AcceptCancelBar(int col, int row, int win, int boxAttr, int labelAttr);

// INFEED's bar: as ConfirmBar, and also the initial of a button in either
// case (A, C, R) chooses it at once and Esc chooses Cancel. The mouse pointer
// is hidden around it.
int ConfirmBarInfeed(int col, int row, int win, int boxAttr, int labelAttr);
