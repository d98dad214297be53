/*
 * Checks the glyph table by range, by chosen examples and by a sweep over the bytes, and the UTF-8
 * encoder by the exact bytes it gives around each change of length. The glyph examples pass
 * through both functions, so a mismatch there can come from either one; the encoder's own cases
 * help tell which.
 */
#include "io/code_page_437.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace korvalin {
namespace {

std::string utf8Of(char32_t character) {
  std::string out;
  appendUtf8(character, out);
  return out;
}

TEST(CodePage437, PrintableAsciiIsItselfAndZeroIsABlank) {
  for (int byte = 0x20; byte <= 0x7E; ++byte) {
    EXPECT_EQ(codePage437Glyph(static_cast<std::uint8_t>(byte)), static_cast<char16_t>(byte))
        << byte;
  }
  EXPECT_EQ(codePage437Glyph(0x00), u' ');
}

TEST(CodePage437, ControlBytesAndHighBytesShowTheirDosGlyphs) {
  struct Case {
    std::uint8_t byte;
    const char* glyph;  // UTF-8
  };
  // FFh is written as an escape because a no-break space looks like a plain blank in the source.
  const Case cases[] = {
      {0x01, "☺"}, {0x02, "☻"}, {0x07, "•"},      {0x08, "◘"}, {0x09, "○"}, {0x0A, "◙"},
      {0x0D, "♪"}, {0x1A, "→"}, {0x1B, "←"},      {0x1F, "▼"}, {0x7F, "⌂"}, {0x80, "Ç"},
      {0x82, "é"}, {0x9B, "¢"}, {0x9E, "₧"},      {0x9F, "ƒ"}, {0xA9, "⌐"}, {0xB0, "░"},
      {0xB3, "│"}, {0xC4, "─"}, {0xC9, "╔"},      {0xCD, "═"}, {0xDB, "█"}, {0xDF, "▀"},
      {0xE0, "α"}, {0xE1, "ß"}, {0xE6, "µ"},      {0xEE, "ε"}, {0xF9, "∙"}, {0xFA, "·"},
      {0xFC, "ⁿ"}, {0xFE, "■"}, {0xFF, "\u00A0"},
  };
  for (const Case& test : cases) {
    EXPECT_EQ(utf8Of(codePage437Glyph(test.byte)), test.glyph) << int{test.byte};
  }
}

TEST(CodePage437, EveryByteHasItsOwnPrintableGlyph) {
  std::set<char16_t> seen;
  // Starts at 1 because 00h and 20h both show a blank, which would count as a repeat.
  for (int byte = 1; byte <= 0xFF; ++byte) {
    const char16_t glyph = codePage437Glyph(static_cast<std::uint8_t>(byte));
    // Neither a C0 or C1 control character nor DEL, nor half of a surrogate
    // pair: each glyph is one character cell.
    EXPECT_GE(glyph, 0x20) << byte;
    EXPECT_NE(glyph, 0x7F) << byte;
    EXPECT_FALSE(glyph >= 0x80 && glyph <= 0x9F) << byte;
    EXPECT_FALSE(glyph >= 0xD800 && glyph <= 0xDFFF) << byte;
    EXPECT_TRUE(seen.insert(glyph).second) << "byte " << byte << " repeats a glyph";
  }
}

// The pairs 7Fh/80h and 7FFh/800h and the step to 10000h stand where the encoding grows by a byte.
// For 2554h the bits split into 0010, 010101 and 010100, giving E2 95 94.
TEST(CodePage437, Utf8FormsOfEachLength) {
  EXPECT_EQ(utf8Of(U'A'), "A");
  EXPECT_EQ(utf8Of(U'\u007F'), "\x7F");
  EXPECT_EQ(utf8Of(U'\u0080'), "\xC2\x80");
  EXPECT_EQ(utf8Of(U'\u00E9'), "\xC3\xA9");
  EXPECT_EQ(utf8Of(U'\u07FF'), "\xDF\xBF");
  EXPECT_EQ(utf8Of(U'\u0800'), "\xE0\xA0\x80");
  EXPECT_EQ(utf8Of(U'\u2554'), "\xE2\x95\x94");
  EXPECT_EQ(utf8Of(U'\uFFFD'), "\xEF\xBF\xBD");
  EXPECT_EQ(utf8Of(U'\U00010000'), "\xF0\x90\x80\x80");
  EXPECT_EQ(utf8Of(U'\U0010FFFF'), "\xF4\x8F\xBF\xBF");
}

}  // namespace
}  // namespace korvalin
