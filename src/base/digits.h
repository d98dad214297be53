// Digits of numbers written for people: hexadecimal and octal.
#ifndef KORVALIN_BASE_DIGITS_H_
#define KORVALIN_BASE_DIGITS_H_

#include <cstdint>
#include <string>
#include <string_view>

namespace korvalin {

inline constexpr std::string_view kHexDigits = "0123456789ABCDEF";

// A file mode as `ls` and `chmod` take it: "0" and its octal digits, "0755".
inline std::string octalText(std::uint32_t value) {
  std::string digits;
  do {
    digits.insert(digits.begin(), static_cast<char>('0' + (value & 7U)));
    value >>= 3;
  } while (value != 0);
  return "0" + digits;
}

}  // namespace korvalin

#endif  // KORVALIN_BASE_DIGITS_H_
