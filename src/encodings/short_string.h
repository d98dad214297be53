// Fixed-width text fields of the game's records, and the length-prefixed
// form most of them take: one length byte, then a text area padded with
// blanks. Bytes are held in std::string; no character set is converted.
#ifndef KORVALIN_ENCODINGS_SHORT_STRING_H_
#define KORVALIN_ENCODINGS_SHORT_STRING_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace korvalin {

// Widths of the length-prefixed fields, length byte included.
inline constexpr std::size_t kNameFieldWidth = 42;
inline constexpr std::size_t kMessageFieldWidth = 161;
inline constexpr std::size_t kTimeStampFieldWidth = 12;
inline constexpr std::size_t kDateStampFieldWidth = 9;

// Exactly `width` bytes: the first bytes of `text`, then blanks. Bytes beyond
// the width are dropped without notice.
std::string fitFixedWidth(std::string_view text, std::size_t width);

// A field of the same width as `field`: the byte `length`, then the field's
// bytes with its last one dropped. `length` is not checked against the text.
std::string prefixLengthByte(std::string_view field, std::uint8_t length);

// A length-prefixed field of `width` bytes: the byte `length`, the first
// width - 1 bytes of `text`, then blanks.
std::string makeShortString(std::string_view text, std::size_t width, std::uint8_t length);

// The text of a length-prefixed field: as many bytes after the length byte
// as it gives, at most the whole text area, exactly as stored.
std::string shortStringText(std::string_view field);

}  // namespace korvalin

#endif  // KORVALIN_ENCODINGS_SHORT_STRING_H_
