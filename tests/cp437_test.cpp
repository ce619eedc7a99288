// The code page 437 table: the characters the screens are built of, the PC
// glyphs of the control range, the blanks, UTF-8 and the way back.
#include <iconv.h>

#include <cstdint>
#include <string>

#include <gtest/gtest.h>

#include "platform/cp437.h"

namespace {

struct Glyph {
    std::uint8_t byte;
    char32_t unicode;
    const char* utf8;
};

// Box lines, shades and blocks the windows, frames and shadows are drawn with,
// and a few glyphs of 1-31, 127 and the upper half.
const Glyph kGlyphs[] = {
    {0xB3, U'│', "│"}, {0xC4, U'─', "─"}, {0xDA, U'┌', "┌"}, {0xBF, U'┐', "┐"},
    {0xC0, U'└', "└"}, {0xD9, U'┘', "┘"}, {0xC3, U'├', "├"}, {0xB4, U'┤', "┤"},
    {0xC2, U'┬', "┬"}, {0xC1, U'┴', "┴"}, {0xC5, U'┼', "┼"},
    {0xBA, U'║', "║"}, {0xCD, U'═', "═"}, {0xC9, U'╔', "╔"}, {0xBB, U'╗', "╗"},
    {0xC8, U'╚', "╚"}, {0xBC, U'╝', "╝"}, {0xCC, U'╠', "╠"}, {0xB9, U'╣', "╣"},
    {0xCB, U'╦', "╦"}, {0xCA, U'╩', "╩"}, {0xCE, U'╬', "╬"},
    {0xD5, U'╒', "╒"}, {0xB7, U'╖', "╖"}, {0xD8, U'╪', "╪"}, {0xD7, U'╫', "╫"},
    {0xB0, U'░', "░"}, {0xB1, U'▒', "▒"}, {0xB2, U'▓', "▓"},
    {0xDB, U'█', "█"}, {0xDC, U'▄', "▄"}, {0xDD, U'▌', "▌"}, {0xDE, U'▐', "▐"},
    {0xDF, U'▀', "▀"}, {0xFE, U'■', "■"},
    {0x01, U'☺', "☺"}, {0x02, U'☻', "☻"}, {0x03, U'♥', "♥"}, {0x07, U'•', "•"},
    {0x0D, U'♪', "♪"}, {0x10, U'►', "►"}, {0x11, U'◄', "◄"}, {0x14, U'¶', "¶"},
    {0x18, U'↑', "↑"}, {0x19, U'↓', "↓"}, {0x1A, U'→', "→"}, {0x1B, U'←', "←"},
    {0x1E, U'▲', "▲"}, {0x1F, U'▼', "▼"}, {0x7F, U'⌂', "⌂"},
    {0x80, U'Ç', "Ç"}, {0x82, U'é', "é"}, {0x9C, U'£', "£"}, {0x9E, U'₧', "₧"},
    {0xE1, U'ß', "ß"}, {0xE3, U'π', "π"}, {0xE6, U'µ', "µ"}, {0xF1, U'±', "±"},
    {0xF8, U'°', "°"}, {0xFA, U'·', "·"}, {0xFD, U'²', "²"},
    {'A', U'A', "A"}, {'~', U'~', "~"}, {' ', U' ', " "},
};

TEST(Cp437, GlyphsMapToTheirUnicodeCharactersAndBack) {
    for (const Glyph& g : kGlyphs) {
        SCOPED_TRACE(static_cast<int>(g.byte));
        EXPECT_EQ(kit::Cp437ToUnicode(g.byte), g.unicode);
        EXPECT_EQ(kit::Cp437ToUtf8(g.byte), g.utf8);
        EXPECT_EQ(kit::UnicodeToCp437(g.unicode), g.byte);
    }
}

TEST(Cp437, ZeroAndNoBreakSpaceShowAsBlanks) {
    EXPECT_EQ(kit::Cp437ToUnicode(0x00), U' ');
    EXPECT_EQ(kit::Cp437ToUnicode(0xFF), U' ');
    EXPECT_EQ(kit::Cp437ToUtf8(0x00), " ");
    EXPECT_EQ(kit::Cp437ToUtf8(0xFF), " ");
    // A typed no-break space is the PC's 255; a plain blank stays 32.
    EXPECT_EQ(kit::UnicodeToCp437(0x00A0), 0xFF);
    EXPECT_EQ(kit::UnicodeToCp437(U' '), ' ');
}

TEST(Cp437, NoByteIsShownAsAControlCharacter) {
    for (int b = 0; b < 256; ++b) {
        const char32_t cp = kit::Cp437ToUnicode(static_cast<std::uint8_t>(b));
        EXPECT_FALSE(cp < 0x20 || (cp >= 0x7F && cp < 0xA0)) << "byte " << b;
    }
}

TEST(Cp437, EveryByteBut0And255RoundTrips) {
    for (int b = 1; b < 255; ++b) {
        const auto byte = static_cast<std::uint8_t>(b);
        EXPECT_EQ(kit::UnicodeToCp437(kit::Cp437ToUnicode(byte)), byte) << "byte " << b;
    }
}

TEST(Cp437, Utf8HasTheLengthOfItsCodePoint) {
    for (int b = 0; b < 256; ++b) {
        const auto byte = static_cast<std::uint8_t>(b);
        const char32_t cp = kit::Cp437ToUnicode(byte);
        const std::string s = kit::Cp437ToUtf8(byte);
        const std::size_t want = cp < 0x80 ? 1 : cp < 0x800 ? 2 : 3;
        ASSERT_EQ(s.size(), want) << "byte " << b;
        // Decode it again.
        char32_t back = 0;
        if (want == 1) back = static_cast<unsigned char>(s[0]);
        if (want == 2) back = ((static_cast<unsigned char>(s[0]) & 0x1Fu) << 6) |
                              (static_cast<unsigned char>(s[1]) & 0x3Fu);
        if (want == 3) back = ((static_cast<unsigned char>(s[0]) & 0x0Fu) << 12) |
                              ((static_cast<unsigned char>(s[1]) & 0x3Fu) << 6) |
                              (static_cast<unsigned char>(s[2]) & 0x3Fu);
        EXPECT_EQ(back, cp) << "byte " << b;
    }
}

TEST(Cp437, CharactersOutsideTheCodePageGiveQuestionMark) {
    const char32_t outside[] = {U'€', U'ø', U'中', U'Ł', 0x1F600};
    for (char32_t cp : outside) EXPECT_EQ(kit::UnicodeToCp437(cp), '?') << "U+" << std::hex
                                                                        << static_cast<int>(cp);
    // Look-alikes people type for PC characters find them.
    EXPECT_EQ(kit::UnicodeToCp437(0x03B2), 0xE1);   // beta -> sharp s
    EXPECT_EQ(kit::UnicodeToCp437(0x03BC), 0xE6);   // mu -> micro sign
}

// The system's own converter, where it has the code page, agrees on the
// upper half (it maps 1-31 and 127 to control characters, so only 128-254).
TEST(Cp437, UpperHalfAgreesWithTheSystemConverter) {
    iconv_t cd = iconv_open("UTF-32LE", "IBM437");
    if (cd == reinterpret_cast<iconv_t>(-1)) GTEST_SKIP() << "no IBM437 converter here";
    for (int b = 0x80; b < 0xFF; ++b) {
        char in[1] = {static_cast<char>(b)};
        unsigned char out[4] = {0, 0, 0, 0};
        char* inp = in;
        char* outp = reinterpret_cast<char*>(out);
        std::size_t inLeft = 1, outLeft = 4;
        ASSERT_NE(iconv(cd, &inp, &inLeft, &outp, &outLeft), static_cast<std::size_t>(-1));
        const char32_t want = out[0] | (out[1] << 8) | (out[2] << 16) | (static_cast<char32_t>(out[3]) << 24);
        EXPECT_EQ(kit::Cp437ToUnicode(static_cast<std::uint8_t>(b)), want) << "byte " << b;
    }
    iconv_close(cd);
}

}  // namespace
