// The script runner: drives a program on the headless backend from a script
// of key presses, clicks and screen expectations, and prints the screens.
//
// A script has one command per line:
//   key NAME [COUNT]   a named key (Enter, Esc, Tab, Space, Backspace, Up, Down,
//                      Left, Right, PgUp, PgDn, Home, End, Ins, Del, F1..F10) or a
//                      single character, COUNT times (default 1)
//   type TEXT          each character of TEXT as a key
//   click COL ROW      a left click at a 1-based screen column and row
//   expect TEXT        hold back the following commands until TEXT stands on the screen
//   dump               print the screen now
// Blank lines and lines whose first non-blank character is '#' are skipped.
//
// The runner acts only when the program waits for input (an Idle or Block
// poll with nothing queued): it then carries out commands until one of them
// queues input. A busy program's look-ahead polls (NoWait) never see the
// script, so keys are not eaten by a program that merely checks for a key.
#pragma once
#include <bitset>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "platform/kit.h"
#include "platform/screen.h"

namespace script {

struct Command {
    enum Kind { Key, Type, Click, Expect, Dump } kind = Dump;
    std::vector<int> keys;   // Key, Type: the key codes to queue, in order
    int repeat = 1;          // Key: how many times the keys are queued (COUNT);
                             // kept as a count so a script's size bounds its memory
    int col = 0;             // Click: 1-based screen position
    int row = 0;
    std::string text;        // Expect: the UTF-8 text looked for
    int line = 0;            // line number in the script, for messages
};

// Key code of a key name or of a single character (UTF-8); false when the
// name is neither. Names are compared without regard to case; a single
// character stands for itself, so "a" and "A" are different keys.
bool KeyByName(const std::string& name, int& code);

// Parses a whole script. On a bad line returns false with error set to
// "line N: what is wrong".
bool ParseScript(const std::string& text, std::vector<Command>& commands, std::string& error);

// One row of the screen as UTF-8 (80 characters, code page 437 glyphs).
std::string RowText(const kit::Screen& screen, int row);

// "--- screen" and 25 rows of 80 characters; with attrs also "--- attrs"
// and 25 rows of 80 two-digit upper-case hex attributes. Every line ends
// with "\n".
std::string FormatScreen(const kit::Screen& screen, bool attrs);

// True when text stands within one row of the screen.
bool ScreenContains(const kit::Screen& screen, const std::string& text);

// What the run drew, one line each, for checks of how it looks on other
// terminals: "attr XX" for every attribute on a presented screen, "list BAR
// TEXT" for every list, "button BOX BOX' LABEL LABEL'" (focused, then
// unfocused; "--" without a box) for every button, in upper-case hex, each
// followed by " bright" where bit 7 meant a bright background.
std::string FormatLooks(const std::bitset<512>& attrs, const std::vector<kit::FocusLook>& focus);

struct Options {
    std::vector<Command> commands;
    bool attrs = false;          // print attribute blocks after each screen
    std::string looksFile;       // where FormatLooks goes at the end; empty = nowhere
    int videoMode = 3;           // the mode VideoInfo reports
    std::FILE* out = nullptr;    // where the report goes; null = stdout
    // Called once on every way the run ends, after the report's last line
    // and before the output is flushed (the driver writes the block file
    // here). Returning false makes the exit status 1.
    std::function<bool()> onEnd;
};

// Runs body on a fresh headless backend fed from the script. body runs the
// program and returns the tail of its exit line ("start NAME with block",
// "leave", ...).
//
// When the program ends normally, any dump and expect commands left before
// the next input command are carried out on the final screen; then the
// final screen, "exit: " + body's text and "beeps: N" are printed and the
// status is returned: 0, 3 when an expect was not met, 1 when onEnd failed
// or the report could not be written.
//
// When the program waits for input and the script is used up, or an expect
// is pending that the screen does not meet, the program cannot go on: the
// runner prints the final screen, "exit: waiting for input" or
// "exit: expect failed: TEXT" and the beeps, calls onEnd and ends the
// process with status 0 or 3 (1 when onEnd failed). RunScripted does not
// return in that case.
int RunScripted(const Options& options, const std::function<std::string()>& body);

}  // namespace script
