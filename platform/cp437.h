// PC code page 437 as Unicode: the box lines, shades, blocks and the glyphs of
// 1-31 and 127. 0 and 255 are shown as blanks.
#pragma once
#include <cstdint>
#include <string>

namespace kit {

char32_t Cp437ToUnicode(std::uint8_t ch);
// The character as UTF-8 (one to three bytes).
std::string Cp437ToUtf8(std::uint8_t ch);
// Back from Unicode, for texts typed into scripts; '?' when there is no such character.
std::uint8_t UnicodeToCp437(char32_t cp);
// Decodes the UTF-8 character at s[pos] and advances pos past it. False on a
// malformed sequence (bad lead byte, missing continuation, overlong form,
// surrogate, past U+10FFFF); pos is then unchanged.
bool NextCodePoint(const std::string& s, std::size_t& pos, char32_t& cp);

}  // namespace kit
