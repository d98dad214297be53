#include "io/number_text.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <string_view>
#include <system_error>

namespace korvalin {
namespace {

constexpr int kSignificantDigits = 16;

// Digits after the first one that std::to_chars is asked for. The exact
// decimal expansion of a double has at most 767 significant digits, so the
// expansion it gives is exact and the digits beyond the 16th are all there.
constexpr int kExactPrecision = 767;

// The addend 922 * 10^16 / 2^64 equals 922 * 5^64 / 10^48: its exact
// decimal expansion fits in 48 digits after the point, the digits of
// 922 * 5^64, computed here digit by digit.
constexpr std::size_t kAddendDigitCount = 48;

constexpr std::array<char, kAddendDigitCount> addendDigits() {
  // Least significant digit first while multiplying.
  std::array<int, kAddendDigitCount> reversed{};
  reversed[0] = 2;
  reversed[1] = 2;
  reversed[2] = 9;
  for (int power = 0; power < 64; ++power) {
    int carry = 0;
    for (int& digit : reversed) {
      const int product = digit * 5 + carry;
      digit = product % 10;
      carry = product / 10;
    }
  }
  std::array<char, kAddendDigitCount> digits{};
  for (std::size_t i = 0; i < kAddendDigitCount; ++i) {
    digits[i] = static_cast<char>('0' + reversed[kAddendDigitCount - 1 - i]);
  }
  return digits;
}

constexpr std::array<char, kAddendDigitCount> kAddendDigits = addendDigits();
static_assert(std::string_view(kAddendDigits.data(), 10) == "4998172015");

// Whether the digits beyond the 16th, read as the fraction 0.tail, reach 1
// when the addend is added: then the 16th digit goes up by one. Decimal
// addition of the two fractions; the carry out of the first place decides.
bool tailRoundsUp(std::string_view tail) {
  const std::size_t length = std::max(tail.size(), kAddendDigitCount);
  int carry = 0;
  for (std::size_t place = length; place-- > 0;) {
    const int tailDigit = place < tail.size() ? tail[place] - '0' : 0;
    const int addendDigit = place < kAddendDigitCount ? kAddendDigits[place] - '0' : 0;
    carry = (tailDigit + addendDigit + carry) / 10;
  }
  return carry != 0;
}

void appendExponent(std::string& text, int exponent) {
  text += exponent < 0 ? '-' : '+';
  const int magnitude = exponent < 0 ? -exponent : exponent;
  if (magnitude < 10) text += '0';
  std::array<char, 8> digits{};
  const auto result = std::to_chars(digits.data(), digits.data() + digits.size(), magnitude);
  text.append(digits.data(), result.ptr);
}

}  // namespace

std::string numberText(std::int16_t value) {
  const int wide = value;
  std::string text(1, wide < 0 ? '-' : ' ');
  std::array<char, 8> digits{};
  const auto result =
      std::to_chars(digits.data(), digits.data() + digits.size(), wide < 0 ? -wide : wide);
  text.append(digits.data(), result.ptr);
  return text;
}

std::string numberText(double value) {
  if (std::isnan(value)) return " NAN";
  if (value == 0) return " 0";
  std::string text(1, value < 0 ? '-' : ' ');
  if (std::isinf(value)) return text + "INF";

  // The exact expansion d.ddd...e+XX of the magnitude.
  std::array<char, kExactPrecision + 16> expansion{};
  const auto written =
      std::to_chars(expansion.data(), expansion.data() + expansion.size(), std::fabs(value),
                    std::chars_format::scientific, kExactPrecision);
  const std::string_view exact(expansion.data(),
                               static_cast<std::size_t>(written.ptr - expansion.data()));
  const std::size_t marker = exact.find('e');
  std::string digits(1, exact[0]);
  digits.append(exact.substr(2, marker - 2));
  // std::from_chars takes a "-" but no "+".
  std::string_view power = exact.substr(marker + 1);
  if (power.front() == '+') power.remove_prefix(1);
  int scientificExponent = 0;
  std::from_chars(power.data(), power.data() + power.size(), scientificExponent);
  // Digits before the point: 10^(pointPlace - 1) <= |value| < 10^pointPlace.
  int pointPlace = scientificExponent + 1;

  std::string kept = digits.substr(0, kSignificantDigits);
  if (tailRoundsUp(std::string_view(digits).substr(kSignificantDigits))) {
    std::size_t place = kept.size();
    while (place > 0 && kept[place - 1] == '9') kept[--place] = '0';
    if (place > 0) {
      ++kept[place - 1];
    } else {
      // All sixteen digits were nines: the value now has one more digit.
      kept.front() = '1';
      ++pointPlace;
    }
  }
  kept.erase(kept.find_last_not_of('0') + 1);
  const int count = static_cast<int>(kept.size());

  if (pointPlace <= kSignificantDigits && count - pointPlace <= kSignificantDigits) {
    if (pointPlace >= count) {
      text += kept;
      text.append(static_cast<std::size_t>(pointPlace - count), '0');
    } else if (pointPlace > 0) {
      const auto split = static_cast<std::size_t>(pointPlace);
      text.append(kept, 0, split);
      text += '.';
      text.append(kept, split);
    } else {
      text += '.';
      text.append(static_cast<std::size_t>(-pointPlace), '0');
      text += kept;
    }
    return text;
  }
  text += kept.front();
  if (count > 1) {
    text += '.';
    text.append(kept, 1);
  }
  text += 'D';
  appendExponent(text, pointPlace - 1);
  return text;
}

}  // namespace korvalin
