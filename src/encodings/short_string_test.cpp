#include "encodings/short_string.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace korvalin {
namespace {

using std::string_literals::operator""s;

std::string letters(std::size_t count) {
  std::string text;
  for (std::size_t i = 0; i < count; ++i) text += static_cast<char>('A' + i % 26);
  return text;
}

TEST(ShortStringTest, FitFixedWidthPadsWithBlanksOrCuts) {
  EXPECT_EQ(fitFixedWidth("", 5), "     ");
  EXPECT_EQ(fitFixedWidth("AB", 5), "AB   ");
  EXPECT_EQ(fitFixedWidth("AB  ", 3), "AB ");  // blanks of the text count
  EXPECT_EQ(fitFixedWidth("ABCDE", 5), "ABCDE");
  EXPECT_EQ(fitFixedWidth(letters(200), kMessageFieldWidth), letters(kMessageFieldWidth));
  EXPECT_EQ(fitFixedWidth("A\0\xFF"s, 4), "A\0\xFF "s);
}

TEST(ShortStringTest, PrefixLengthByteShiftsTheFieldAndDropsItsLastByte) {
  EXPECT_EQ(prefixLengthByte("ABCD", 2),
            "\x02"
            "ABC");
  // The length byte is the caller's, whatever the field holds.
  EXPECT_EQ(prefixLengthByte("    ", 255), "\xFF   ");
  EXPECT_EQ(prefixLengthByte("A", 0), "\0"s);
}

struct MakeCase {
  std::string text;
  std::size_t width;
  std::uint8_t length;
  std::string field;
};

TEST(ShortStringTest, MakeShortStringPutsTheLengthByteBeforeTheFittedText) {
  const MakeCase cases[] = {
      // A time text: three blanks follow it.
      {"14:03:27", kTimeStampFieldWidth, 8,
       "\x08"
       "14:03:27   "},
      // A date text fills its field exactly.
      {"03/07/06", kDateStampFieldWidth, 8,
       "\x08"
       "03/07/06"},
      {letters(160), kMessageFieldWidth, 160, "\xA0"s + letters(160)},
      {"", kMessageFieldWidth, 0, "\0"s + std::string(160, ' ')},
      // A text as wide as the field loses its last byte.
      {letters(12), 12, 12, "\x0C"s + letters(11)},
      {letters(200), kMessageFieldWidth, 160, "\xA0"s + letters(160)},
  };
  for (const MakeCase& c : cases) {
    const std::string field = makeShortString(c.text, c.width, c.length);
    EXPECT_EQ(field.size(), c.width);
    EXPECT_EQ(field, c.field) << "text " << c.text;
  }
}

TEST(ShortStringTest, ShortStringTextTakesAsManyBytesAsTheLengthByteGives) {
  const std::string padded = "\x05"s + "ALICE" + std::string(36, ' ');
  ASSERT_EQ(padded.size(), kNameFieldWidth);
  EXPECT_EQ(shortStringText(padded), "ALICE");

  std::string empty = padded;
  empty[0] = '\0';
  EXPECT_EQ(shortStringText(empty), "");

  // A length beyond the text area gives the whole area, padding included.
  std::string overlong = padded;
  overlong[0] = static_cast<char>(200);
  EXPECT_EQ(shortStringText(overlong), "ALICE" + std::string(36, ' '));
  overlong[0] = 41;
  EXPECT_EQ(shortStringText(overlong), "ALICE" + std::string(36, ' '));

  // Nothing is trimmed or converted.
  EXPECT_EQ(shortStringText("\x04 A\0\xFFZ"s), " A\0\xFF"s);
  // A name field past the end of the player file reads as zero bytes.
  EXPECT_EQ(shortStringText(std::string(kNameFieldWidth, '\0')), "");
}

TEST(ShortStringTest, TextsThatFitComeBackWhole) {
  for (std::size_t size = 0; size < kNameFieldWidth; ++size) {
    const std::string text = letters(size);
    const std::string field =
        makeShortString(text, kNameFieldWidth, static_cast<std::uint8_t>(size));
    EXPECT_EQ(shortStringText(field), text);
  }
}

}  // namespace
}  // namespace korvalin
