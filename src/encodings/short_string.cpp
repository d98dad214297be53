#include "encodings/short_string.h"

#include <algorithm>

namespace korvalin {

std::string fitFixedWidth(std::string_view text, std::size_t width) {
  std::string field(text.substr(0, width));
  field.resize(width, ' ');
  return field;
}

std::string prefixLengthByte(std::string_view field, std::uint8_t length) {
  if (field.empty()) return {};
  std::string prefixed(field.size(), '\0');
  prefixed[0] = static_cast<char>(length);
  field.copy(prefixed.data() + 1, field.size() - 1);
  return prefixed;
}

// The same as prefixLengthByte(fitFixedWidth(text, width), length), made in
// one string: it is made for every message and stamp a run writes.
std::string makeShortString(std::string_view text, std::size_t width, std::uint8_t length) {
  if (width == 0) return {};
  std::string field(width, ' ');
  field[0] = static_cast<char>(length);
  text.substr(0, width - 1).copy(field.data() + 1, width - 1);
  return field;
}

std::string shortStringText(std::string_view field) {
  // Without this, size() - 1 below would wrap.
  if (field.empty()) return {};
  const std::size_t length = static_cast<unsigned char>(field.front());
  return std::string(field.substr(1, std::min(length, field.size() - 1)));
}

}  // namespace korvalin
