// Case folding of the letters A to Z alone.
#include "base/ascii.h"

#include <gtest/gtest.h>

namespace korvalin {
namespace {

TEST(Ascii, FoldsTheLettersAToZAndNoOtherByte) {
  for (int code = 0; code < 256; ++code) {
    const auto c = static_cast<char>(code);
    const bool lower = c >= 'a' && c <= 'z';
    const bool upper = c >= 'A' && c <= 'Z';
    EXPECT_EQ(asciiUpper(c), lower ? static_cast<char>(code - 32) : c) << code;
    EXPECT_EQ(asciiLower(c), upper ? static_cast<char>(code + 32) : c) << code;
  }
}

TEST(Ascii, TextsEqualButForTheCaseOfTheirLetters) {
  EXPECT_TRUE(equalIgnoringAsciiCase("Set mode", "SET MODE"));
  EXPECT_TRUE(equalIgnoringAsciiCase("", ""));
  EXPECT_FALSE(equalIgnoringAsciiCase("SET", "SETS"));
  // 82h (e acute) and 90h (E acute) are a pair in the game's code page, but
  // not ASCII letters; "@" and "`" lie beside the letters.
  EXPECT_FALSE(equalIgnoringAsciiCase("\x82", "\x90"));
  EXPECT_FALSE(equalIgnoringAsciiCase("@", "`"));
}

}  // namespace
}  // namespace korvalin
