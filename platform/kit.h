// The text window kit: numbered framed windows with save buffers, and forms of
// buttons, scrolling lists and edit fields, over the 80x25 cell model.
//
// Conventions: window corners are 1-based screen positions, frame included;
// everything inside a window is placed at 0-based interior positions. Window 0
// means the current (last opened) window. Attribute 0 means the window colour.
// Key codes are character codes or 256 * scan code for extended keys.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/backend.h"
#include "platform/screen.h"

namespace kit {

// Key codes used throughout the family.
enum KeyCode : int {
    kKeyBackspace = 8, kKeyTab = 9, kKeyEnter = 13, kKeyEsc = 27, kKeySpace = 32,
    kKeyF1 = 15104, kKeyF2 = 15360, kKeyF3 = 15616, kKeyF4 = 15872, kKeyF5 = 16128,
    kKeyF6 = 16384, kKeyF7 = 16640, kKeyF8 = 16896, kKeyF9 = 17152, kKeyF10 = 17408,
    kKeyHome = 18176, kKeyUp = 18432, kKeyPgUp = 18688, kKeyLeft = 19200,
    kKeyRight = 19712, kKeyEnd = 20224, kKeyDown = 20480, kKeyPgDn = 20736,
    kKeyIns = 20992, kKeyDel = 21248,
};

using SaveBuffer = std::vector<std::int16_t>;

// ---- set-up and options ------------------------------------------------
void KitInit(int mode);                 // forgets all windows, monochrome mapping off
void KitOption(int n, int value);       // 2: report layer errors (they are always
                                        //    recorded, see KitErrorCount);
                                        // 22: bar attribute of later lists;
                                        // 23: fill character of later lists (low byte);
                                        // 24: columns shown by later fields, whose
                                        //    text then scrolls (0: the whole text)
void BrightBackground(int on);          // 1: attribute bit 7 = bright background
void MonoMap(int mode);                 // 2: monochrome attribute mapping
void VideoInfo(int& adapter, int& display, int& cols, int& rows, int& mode);
void KeyAssign(int slot, int key);      // slot 1: next item, slot 2: previous item

// ---- mouse ---------------------------------------------------------------
void MouseReset(int& present, int& buttons);
void MouseReset();
void MouseShow();
void MouseHide();

// ---- whole screen ----------------------------------------------------------
void ScreenColor(int fg, int bg);       // default colours for ScreenClear
void ScreenClear();                     // blank screen in the default colours
void ScreenWrite(int col, int row, int attr, const std::string& text);  // direct output, 1-based
void Beep();
Screen& CurrentScreen();                // the cell model (read by tests and backends)
void Flush();                           // present the model to the backend now

// ---- windows ----------------------------------------------------------------
// style: low 4 bits border (0 none, 1 single, 2 double, 3-5 light/medium/dark
// shade, 6 full block, 9 half blocks), +16 shadow, +32 see-through shadow,
// +128 opening animation.
// WinOpen stores what lies beneath the window and its shadow strip in buffer,
// which must hold (width + 1) * (height + 1) cells and must live until the
// window is closed or forgotten (the kit keeps a pointer to it).
void WinResetAll();
void WinOpen(int x1, int y1, int x2, int y2, int style, int attr, const std::string& title,
             SaveBuffer& buffer, int win);
void WinOpenBare(int x1, int y1, int x2, int y2, int style, int attr, const std::string& title,
                 SaveBuffer& buffer, int win);
void WinClose(int win);
void WinCloseBuf(int win, SaveBuffer& buffer);
void WinForget(int win);
void WinColor(int win, int attr);
void WinClear(int win);
void WinClearArea(int win, int x1, int y1, int x2, int y2);
void WinCursorOn(int win);
void WinCursorOff(int win);
void WinLocate(int win, int col, int row);
void WinPrint(int win, int col, int row, int attr, const std::string& text);
void WinPrintRaw(int win, int col, int row, int attr, const std::string& text);
void WinPrintCentered(int win, int row, int attr, const std::string& text);
bool WinIsOpen(int win);

// ---- forms ------------------------------------------------------------------------
void FormBegin(int win, int itemCount, int firstItem);
void ButtonAdd(int item, int col, int row, int box, int boxAttr, int hotKey,
               const std::string& label, int labelAttr);
// entries points at the list's entry 0; count entries follow it.
void ListAdd(int item, int col, int row, int width, int height, int start, int count,
             const std::string* entries, int frameAttr, int scrollAttr, int textAttr, int flags);
// Edits text in place (the kit keeps a pointer to it: it must live as long as
// the form); the field is as wide as text is long.
// options: +1 keep text (else it is blanked), +256 Ins toggles insert mode,
// +2048 insert mode, +8192 typing the last position completes as Enter.
// Entering a field that shows a text selects it: the first character typed
// replaces it, Backspace and Del clear it, the arrows, Home and End keep it.
// Left, Right, Home, End, Backspace and Del always edit; a full field refuses
// more characters with a beep.
void FieldAdd(int item, int col, int row, const std::string& prompt, int promptAttr, int options,
              int exitKeys, const std::string& allowed, std::string& text, int box, int boxAttr);
void FormRun(int& item, int& chosen, int& code);
void FormFocus(int item);

// ---- keyboard and files --------------------------------------------------------------
void KeyPoll(int& key);                  // 0 = no key waiting
int KeyWait();                           // waits for a key outside the forms, returns it
// Waits for the next key, click or wheel turn outside the forms; false when
// no backend can ever deliver one.
bool EventWait(Event& ev);
void FileProbe(const std::string& name, int& result);  // 1 = an existing regular file

// ---- state queries and reset (tests, backends, tools) ----------------------------
// Everything back to the start: blank screen, no windows, no form, default
// options and key assignments, error count 0.
void KitReset();
// Misuses of the layer seen so far (window number out of range, save buffer
// too small, drawing in a window that is not open...), and the last one's text.
int KitErrorCount();
std::string KitLastError();
bool MouseShown();                       // MouseShow / MouseHide state

// How the forms set their focused item apart, as drawn since the last
// KitReset: for each list its bar against its entries, for each button its
// box and label focused against unfocused. Checks that every kind of
// terminal keeps the focus visible read these.
struct FocusLook {
    bool button = false;            // else a list
    bool brightBackground = false;  // as the screen had it when drawn
    // A button's box (-1 without one) and label; a list's bar and, unused, -1.
    int focused[2] = {-1, -1};
    int unfocused[2] = {-1, -1};
    auto operator<=>(const FocusLook&) const = default;
};
std::vector<FocusLook> FocusLooks();

}  // namespace kit
