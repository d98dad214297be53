// The characters the game's texts share with ASCII: case folded for the
// letters A to Z alone, whatever the locale, since the bytes above 7Fh are
// the game's code page and no letter of it is folded; the byte that ends a
// text file's readable text; and the bytes a terminal shows as they are.
#ifndef KORVALIN_BASE_ASCII_H_
#define KORVALIN_BASE_ASCII_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace korvalin {

// The byte 1Ah: the end of a text file's readable text, as the game and the
// editors of its day read it, whatever follows.
inline constexpr std::uint8_t kEndOfText = 0x1A;

// a to z as A to Z; every other byte as it is.
constexpr char asciiUpper(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// A to Z as a to z; every other byte as it is.
constexpr char asciiLower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Whether two texts are the same but for the case of the letters A to Z.
constexpr bool equalIgnoringAsciiCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (asciiUpper(a[i]) != asciiUpper(b[i])) return false;
  }
  return true;
}

// The text for a line a terminal shows: a byte below 20h or from 7Fh, which
// a terminal would act on or show as it pleases, as "?".
inline std::string printableAscii(std::string_view bytes) {
  std::string text(bytes);
  for (char& byte : text) {
    const auto code = static_cast<unsigned char>(byte);
    if (code < 0x20 || code >= 0x7F) byte = '?';
  }
  return text;
}

}  // namespace korvalin

#endif  // KORVALIN_BASE_ASCII_H_
