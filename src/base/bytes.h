// Texts are byte strings; these views let their bytes go to and come from
// the files as they are.
#ifndef KORVALIN_BASE_BYTES_H_
#define KORVALIN_BASE_BYTES_H_

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace korvalin {

inline std::span<const std::uint8_t> asBytes(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

inline std::span<std::uint8_t> asWritableBytes(std::string& text) {
  return {reinterpret_cast<std::uint8_t*>(text.data()), text.size()};
}

}  // namespace korvalin

#endif  // KORVALIN_BASE_BYTES_H_
