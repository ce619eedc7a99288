#include "platform/colourmap.h"

#include <climits>

namespace termcolour {

int PcRgb(int pc) {
    static const int kRgb[16] = {0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA,
                                 0xAA5500, 0xAAAAAA, 0x555555, 0x5555FF, 0x55FF55, 0x55FFFF,
                                 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};
    return kRgb[pc & 15];
}

int Nearest256(int rgb) {
    // Entries 16..231 are the 6x6x6 cube of levels 0, 95, 135, ..., 255;
    // 232..255 the greys 8, 18, ..., 238.
    const int want[3] = {(rgb >> 16) & 255, (rgb >> 8) & 255, rgb & 255};
    auto level = [](int i) { return i == 0 ? 0 : 55 + 40 * i; };
    auto distance = [&](const int got[3]) {
        int d = 0;
        for (int k = 0; k < 3; ++k) d += (got[k] - want[k]) * (got[k] - want[k]);
        return d;
    };
    int best = 16, bestDistance = INT_MAX;
    for (int i = 16; i < 256; ++i) {
        int got[3];
        if (i < 232) {
            const int n = i - 16;
            got[0] = level(n / 36);
            got[1] = level(n / 6 % 6);
            got[2] = level(n % 6);
        } else {
            got[0] = got[1] = got[2] = 8 + 10 * (i - 232);
        }
        const int d = distance(got);
        if (d < bestDistance) {
            best = i;
            bestDistance = d;
        }
    }
    return best;
}

int AnsiColour(int pc) {
    // PC colour numbers put blue in bit 0 and red in bit 2; ANSI the other
    // way round.
    return (pc & 8) | ((pc & 1) << 2) | (pc & 2) | ((pc & 4) >> 2);
}

int TerminalColour(int pc, Mode mode) {
    switch (mode) {
    case Mode::None: return -1;
    case Mode::Basic8: return AnsiColour(pc & 7);
    case Mode::Full16: return AnsiColour(pc);
    case Mode::Palette256: return Nearest256(PcRgb(pc));
    case Mode::Direct: return PcRgb(pc) < 8 ? 8 : PcRgb(pc);
    }
    return -1;
}

int Luma(int pc) {
    const int rgb = PcRgb(pc);
    return (299 * ((rgb >> 16) & 255) + 587 * ((rgb >> 8) & 255) + 114 * (rgb & 255)) / 1000;
}

namespace {

// Without colours: light on dark stays as it is, dark on light becomes
// reverse video, bright text is bold.
Look MapMono(int fg, int bg, Look look) {
    look.fg = 7;
    look.bg = 0;
    if (look.blank) {
        look.reverse = Luma(bg) >= Luma(7);   // a light area stays light
        return look;
    }
    look.reverse = Luma(bg) > Luma(fg);
    look.bold = (fg & 8) != 0;
    return look;
}

// Eight colours: bright text is bold, bright backgrounds lose their
// brightness. Where that puts text and background on one colour (bright
// white on grey, grey on bright white, yellow on brown), the brighter of the
// two keeps the colour and the other moves away from it: to black, or to grey
// where the colour kept is a dark one. So a list in bright white on grey and
// its bar in grey on bright white stay readable and unlike each other.
Look MapBasic8(int fg, int bg, Look look) {
    const int f = fg & 7, b = bg & 7;
    if (look.blank) {
        look.fg = look.bg = b;
        return look;
    }
    if (f != b) {
        look.fg = f;
        look.bg = b;
        look.bold = (fg & 8) != 0;
        return look;
    }
    const bool darkHue = f != 0 && Luma(f) < 90;   // blue, red, magenta
    if (fg > bg) {
        // The text is the brighter: it keeps the colour (bold), the
        // background goes black. Dark grey on black becomes grey on black.
        look.fg = f == 0 ? 7 : f;
        look.bg = 0;
        look.bold = f != 0;
    } else {
        // The background is the brighter: it keeps the colour (black turns
        // grey), the text becomes black, or grey on a dark colour.
        look.bg = b == 0 ? 7 : b;
        look.fg = darkHue ? 7 : 0;
    }
    return look;
}

}  // namespace

Look Map(std::uint8_t attr, Mode mode, bool brightBackground) {
    const int fg = attr & 15;
    const bool bit7 = (attr & 0x80) != 0;
    const int bg = ((attr >> 4) & 7) + (bit7 && brightBackground ? 8 : 0);
    Look look;
    look.blink = bit7 && !brightBackground;
    look.blank = fg == bg;
    switch (mode) {
    case Mode::None: return MapMono(fg, bg, look);
    case Mode::Basic8: return MapBasic8(fg, bg, look);
    case Mode::Full16:
        // The terminal's own 16 colours differ from one emulator to the next
        // (bright white on grey is nearly invisible in some): bold marks the
        // bright foregrounds as well.
        look.bold = (fg & 8) != 0;
        [[fallthrough]];
    case Mode::Palette256:
    case Mode::Direct:
        look.fg = fg;
        look.bg = bg;
        return look;
    }
    return look;
}

bool Alike(const Look& a, const Look& b) {
    return a.fg == b.fg && a.bg == b.bg && a.reverse == b.reverse && a.blank == b.blank;
}

Look MapFocused(std::uint8_t attr, std::uint8_t unfocused, Mode mode, bool brightBackground) {
    Look on = Map(attr, mode, brightBackground);
    if (Alike(on, Map(unfocused, mode, brightBackground))) on.reverse = !on.reverse;
    return on;
}

bool Readable(const Look& look, Mode mode) {
    return look.blank || mode == Mode::None || TerminalColour(look.fg, mode) != TerminalColour(look.bg, mode);
}

}  // namespace termcolour
