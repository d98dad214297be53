// The characters of code page 437, the character set of the DOS screen on
// which the game's texts were written. Every byte has a glyph there,
// including the control bytes: 01h is a smiling face, 1Bh a left arrow.
#ifndef KORVALIN_IO_CODE_PAGE_437_H_
#define KORVALIN_IO_CODE_PAGE_437_H_

#include <cstdint>
#include <string>
#include <string_view>

namespace korvalin {

// The Unicode character that shows the glyph of `byte`: 20h to 7Eh are
// themselves, 00h is a blank, every other byte is a printable character
// outside ASCII. No byte gives a control character.
char16_t codePage437Glyph(std::uint8_t byte);

// Appends `character` (below 110000h, not a surrogate) in UTF-8.
void appendUtf8(char32_t character, std::string& out);

// The game's bytes as the UTF-8 text of their glyphs.
std::string codePage437ToUtf8(std::string_view bytes);

}  // namespace korvalin

#endif  // KORVALIN_IO_CODE_PAGE_437_H_
