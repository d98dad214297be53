/*
 * Builds and reads fixed-width fields; fitFixedWidth sets the final size for both builders.
 */
#include "encodings/short_string.h"

#include <algorithm>

namespace korvalin {

std::string fitFixedWidth(std::string_view text, std::size_t width) {
  std::string field(text.substr(0, width));
  field.resize(width, ' ');
  return field;
}

std::string prefixLengthByte(std::string_view field, std::uint8_t length) {
  std::string prefixed(1, static_cast<char>(length));
  prefixed += field;
  // The prefixed text is one byte longer than the field, so fitting it drops the last byte.
  return fitFixedWidth(prefixed, field.size());
}

std::string makeShortString(std::string_view text, std::size_t width, std::uint8_t length) {
  return prefixLengthByte(fitFixedWidth(text, width), length);
}

std::string shortStringText(std::string_view field) {
  // Without this, size() - 1 below would wrap.
  if (field.empty()) return {};
  const std::size_t length = static_cast<unsigned char>(field.front());
  return std::string(field.substr(1, std::min(length, field.size() - 1)));
}

}  // namespace korvalin
