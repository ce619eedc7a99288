// What a PC text attribute (background * 16 + foreground, bit 7 blink or
// bright background) becomes on each kind of terminal: the colours it is
// given, and bold, reverse and blink. The terminal backend draws with it;
// anything else that must know how a cell will look (tests, other backends)
// asks it too.
//
// The rules, for every kind of terminal:
// - text whose colour differs from its background on the PC never ends up in
//   the colour of its background;
// - an attribute and its brightened form (a focused button), and an
//   attribute and its swapped form (a list's bar), never look the same.
#pragma once
#include <cstdint>

namespace termcolour {

enum class Mode {
    None,         // no colours (or the monochrome mapping): reverse, bold, blink
    Basic8,       // the terminal's own 8 colours, bold for bright text
    Full16,       // the terminal's own 16 colours
    Palette256,   // the nearest entries of the fixed part of the 256-colour palette
    Direct,       // 24-bit colour: the PC's exact colours
};

struct Look {
    // PC colour numbers (0-15; 0-7 in Basic8) of the text and the background
    // as the terminal gets them, before reverse is applied. Unused in None.
    int fg = 7;
    int bg = 0;
    bool bold = false;
    bool reverse = false;
    bool blink = false;
    // The text is in its own background colour on the PC too: nothing of it
    // shows, and a blank is drawn instead.
    bool blank = false;

    bool operator==(const Look&) const = default;
};

// The look of one attribute. brightBackground: bit 7 selects the bright
// backgrounds 8-15 instead of blinking.
Look Map(std::uint8_t attr, Mode mode, bool brightBackground);

// The look of a cell of the focused item whose attribute is attr, and
// unfocused when not focused. Where the two would differ by bold alone (or
// not at all), which many terminals hardly show, the focused one is turned
// round (reverse video).
Look MapFocused(std::uint8_t attr, std::uint8_t unfocused, Mode mode, bool brightBackground);

// Whether two looks can hardly be told apart: the same colours, reverse and
// blank, whatever their bold and blink.
bool Alike(const Look& a, const Look& b);

// Whether the text of a look can be told from its background: a terminal
// colour of its own, or (without colours) any look at all. Blank looks count
// as read.
bool Readable(const Look& look, Mode mode);

// The red, green and blue (0xRRGGBB) of PC colour 0..15.
int PcRgb(int pc);
// The entry of the xterm 256-colour palette (16..255, whose values every
// emulator shares) nearest to an 0xRRGGBB colour.
int Nearest256(int rgb);
// The ANSI colour number (curses order: red in bit 0, blue in bit 2) of a PC
// colour; bright colours stay 8-15.
int AnsiColour(int pc);
// The colour number a terminal of the mode is given for PC colour 0..15:
// ANSI numbers (Basic8, Full16), palette entries (Palette256), 0xRRGGBB
// (Direct; black is 0x000008 there, as colour numbers below 8 select the
// terminal's own palette in direct-colour descriptions). -1 for None.
int TerminalColour(int pc, Mode mode);
// Brightness of a PC colour, 0 (black) to 255 (bright white).
int Luma(int pc);

}  // namespace termcolour
