#include "io/number_text.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <string_view>
#include <system_error>

#include "base/ascii.h"
#include "base/failure.h"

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

void appendExponent(std::string& text, int exponent) {
  text += exponent < 0 ? '-' : '+';
  const int magnitude = exponent < 0 ? -exponent : exponent;
  if (magnitude < 10) text += '0';
  std::array<char, 8> digits{};
  const auto result = std::to_chars(digits.data(), digits.data() + digits.size(), magnitude);
  text.append(digits.data(), result.ptr);
}

}  // namespace

bool tailRaisesSixteenthDigit(std::string_view tail) {
  // The addend has no digit past its 48th place. Below that place the sum
  // is the tail's digits alone, and a place where only one digit of at most
  // 9 is added to a carry of 0 gives a carry of 0 again: from the far end
  // of the tail up to the 48th place no carry can arise. The tail's digits
  // past the 48th place thus never change the carry out of the first, and
  // the walk stops there. (A double's tail can have some 750 digits.)
  tail = tail.substr(0, std::min(tail.size(), kAddendDigitCount));
  int carry = 0;
  for (std::size_t place = kAddendDigitCount; place-- > 0;) {
    const int tailDigit = place < tail.size() ? tail[place] - '0' : 0;
    carry = (tailDigit + (kAddendDigits[place] - '0') + carry) / 10;
  }
  return carry != 0;
}

std::string numberText(std::int16_t value) {
  const int wide = value;
  std::string text(1, wide < 0 ? '-' : ' ');
  std::array<char, 8> digits{};
  const auto result =
      std::to_chars(digits.data(), digits.data() + digits.size(), wide < 0 ? -wide : wide);
  text.append(digits.data(), result.ptr);
  return text;
}

namespace {

// The text of a number: `text` holds its sign place; `kept`, at most 16
// significant digits, the first not 0; `pointPlace`, the digits before the
// point. Trailing zeros of the digits are dropped; the number is written
// plainly when that takes no more than 16 digits on either side of the
// point, else as d.dddD+XX.
std::string placeDigits(std::string text, std::string kept, int pointPlace) {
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

// The exact decimal digits of `magnitude` (the first not 0, none dropped)
// and the place of its point, when there are at most 16 of them and the
// magnitude times 2^k is a whole number below 2^53 for some k up to 4, as
// for most awards: then the magnitude is that number times 5^k over 10^k,
// a whole number below 2^63 over 10^k, and nothing is left to round.
// Otherwise nothing, and the full expansion is needed.
std::optional<std::string> shortExpansion(double magnitude, int& pointPlace) {
  constexpr int kLargestScale = 4;
  std::uint64_t fivePower = 1;
  for (int scale = 0; scale <= kLargestScale; ++scale, fivePower *= 5) {
    const double scaled = std::ldexp(magnitude, scale);
    if (scaled >= 0x1p53) return std::nullopt;
    if (scaled != std::floor(scaled)) continue;
    std::array<char, 24> digits{};
    const auto written = std::to_chars(digits.data(), digits.data() + digits.size(),
                                       static_cast<std::uint64_t>(scaled) * fivePower);
    const auto count = static_cast<int>(written.ptr - digits.data());
    if (count > kSignificantDigits) return std::nullopt;
    pointPlace = count - scale;
    return std::string(digits.data(), written.ptr);
  }
  return std::nullopt;
}

}  // namespace

std::string numberText(double value) {
  if (std::isnan(value)) return " NAN";
  if (value == 0) return " 0";
  std::string text(1, value < 0 ? '-' : ' ');
  if (std::isinf(value)) return text + "INF";

  int pointPlace = 0;
  if (std::optional<std::string> digits = shortExpansion(std::fabs(value), pointPlace)) {
    return placeDigits(std::move(text), std::move(*digits), pointPlace);
  }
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
  pointPlace = scientificExponent + 1;

  std::string kept = digits.substr(0, kSignificantDigits);
  if (tailRaisesSixteenthDigit(std::string_view(digits).substr(kSignificantDigits))) {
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
  return placeDigits(std::move(text), std::move(kept), pointPlace);
}

std::string plainNumberText(double value) {
  std::string text = numberText(value);
  if (text.front() == ' ') text.erase(0, 1);
  return text;
}

namespace {

// The decimal value 0.digits * 10^scale, with a first digit that is not
// zero, lies in [10^(scale - 1), 10^scale). Beyond this scale it is at least
// 10^400, above the largest double (about 1.8 * 10^308), so it always
// overflows; below its negative it is under 10^-400, less than half the
// smallest subnormal (about 4.9 * 10^-324), so it always rounds to 0. The
// cap therefore decides only what std::from_chars would decide, and keeps
// the exponent written for it short.
constexpr std::int64_t kScaleCap = 400;

// A written exponent saturates here. The point moves the scale by at most
// the length of the text, so for any text shorter than kExponentCap -
// kScaleCap bytes a saturated exponent still puts the scale beyond
// kScaleCap: the outcome is the same as with the exponent in full.
constexpr std::int64_t kExponentCap = 1'000'000'000;

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// The decimal form of a number item, taken apart.
struct DecimalParts {
  bool negative = false;
  // The mantissa's digits from the first one that is not zero, without the
  // point: the mantissa is 0.digits * 10^pointAfter.
  std::string digits;
  std::int64_t pointAfter = 0;
  bool mantissaDigit = false;  // a digit before any exponent, zeros included
  bool point = false;
  bool exponentLetter = false;  // an E or D, with or without digits
  bool exponentDigit = false;
  std::int64_t exponent = 0;  // saturated at kExponentCap
  std::string_view rest;      // from the type character on

  bool anyDigit() const { return mantissaDigit || exponentDigit; }
  // Written as a whole number: digits only, no point, no exponent.
  bool whole() const { return mantissaDigit && !point && !exponentLetter; }
};

// Takes a "+" or "-" from the head of `text`; true for "-".
bool takeSign(std::string_view& text) {
  if (text.empty() || (text.front() != '+' && text.front() != '-')) return false;
  const bool negative = text.front() == '-';
  text.remove_prefix(1);
  return negative;
}

// Takes digits with at most one point from the head of `text`.
void takeMantissa(std::string_view& text, DecimalParts& parts) {
  for (; !text.empty(); text.remove_prefix(1)) {
    const char c = text.front();
    if (c == '.' && !parts.point) {
      parts.point = true;
      continue;
    }
    if (!isDigit(c)) return;
    parts.mantissaDigit = true;
    if (parts.digits.empty() && c == '0') {
      // A leading zero carries no value; after the point it moves the point
      // one place to the right of the digits to come.
      if (parts.point) --parts.pointAfter;
      continue;
    }
    parts.digits.push_back(c);
    if (!parts.point) ++parts.pointAfter;
  }
}

// Takes an E or D, its sign and its digits from the head of `text`.
void takeExponent(std::string_view& text, DecimalParts& parts) {
  if (text.empty() || (asciiUpper(text.front()) != 'E' && asciiUpper(text.front()) != 'D')) return;
  parts.exponentLetter = true;
  text.remove_prefix(1);
  const bool negative = takeSign(text);
  for (; !text.empty() && isDigit(text.front()); text.remove_prefix(1)) {
    parts.exponentDigit = true;
    parts.exponent = std::min(parts.exponent * 10 + (text.front() - '0'), kExponentCap);
  }
  if (negative) parts.exponent = -parts.exponent;
}

// Sign, digits with at most one point, exponent: as far as `text` follows
// the decimal form.
DecimalParts scanDecimal(std::string_view text) {
  DecimalParts parts;
  parts.negative = takeSign(text);
  takeMantissa(text, parts);
  takeExponent(text, parts);
  parts.rest = text;
  return parts;
}

// The double nearest the scanned decimal number; possibly negative zero.
double decimalValue(const DecimalParts& parts, SourceLocation where) {
  const std::string_view digits =
      std::string_view(parts.digits).substr(0, parts.digits.find_last_not_of('0') + 1);
  if (digits.empty()) return 0.0;
  const std::int64_t scale = parts.pointAfter + parts.exponent;
  if (scale > kScaleCap) failRun(FailureCode::kOverflow, where);
  if (scale < -kScaleCap) return 0.0;
  const std::string canonical = "0." + std::string(digits) + "e" + std::to_string(scale);
  double value = 0.0;
  const auto [end, error] =
      std::from_chars(canonical.data(), canonical.data() + canonical.size(), value);
  if (error == std::errc::result_out_of_range) {
    if (scale > 0) failRun(FailureCode::kOverflow, where);
    value = 0.0;
  }
  return parts.negative ? -value : value;
}

// Applies the type character at the head of `rest` to a converted number.
// `whole` says whether the number was written as digits only.
double applyTypeCharacter(double value, bool whole, std::string_view rest, SourceLocation where) {
  if (rest.empty()) return value;
  const auto within = [&](double low, double high) {
    if (!whole || value < low || value > high) failRun(FailureCode::kTypeMismatch, where);
  };
  if (rest.front() == '%') {
    within(std::numeric_limits<std::int16_t>::min(), std::numeric_limits<std::int16_t>::max());
  } else if (rest.front() == '&') {
    within(std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max());
  }
  // "#", "!" and any other character leave the value as it is.
  return value;
}

// The &H, &O and & forms taken apart; the text starts after the "&".
struct RadixParts {
  int base = 8;
  std::size_t digitCount = 0;
  std::uint32_t bits = 0;
  bool beyond32Bits = false;  // the digits do not fit 32 bits
  std::string_view rest;      // from the type character on
};

RadixParts scanRadix(std::string_view text) {
  RadixParts parts;
  if (!text.empty() && (asciiUpper(text.front()) == 'H' || asciiUpper(text.front()) == 'O')) {
    parts.base = asciiUpper(text.front()) == 'H' ? 16 : 8;
    text.remove_prefix(1);
  }
  // Without any digit, `end` stays at the start and the value is 0. Digits
  // beyond 32 bits are all taken: `end` passes them.
  const auto [end, error] =
      std::from_chars(text.data(), text.data() + text.size(), parts.bits, parts.base);
  parts.beyond32Bits = error == std::errc::result_out_of_range;
  parts.digitCount = static_cast<std::size_t>(end - text.data());
  parts.rest = text.substr(parts.digitCount);
  return parts;
}

double radixValue(const RadixParts& parts, SourceLocation where) {
  if (parts.beyond32Bits) failRun(FailureCode::kOverflow, where);
  const std::uint32_t bits = parts.bits;
  const double number = bits <= std::numeric_limits<std::uint16_t>::max()
                            ? static_cast<std::int16_t>(static_cast<std::uint16_t>(bits))
                            : static_cast<std::int32_t>(bits);
  return applyTypeCharacter(number, true, parts.rest, where);
}

double decimalNumber(const DecimalParts& parts, SourceLocation where) {
  if (!parts.anyDigit()) return 0.0;
  double value = decimalValue(parts, where);
  // The program's numbers have no negative zero.
  if (value == 0.0) value = 0.0;
  return applyTypeCharacter(value, parts.whole(), parts.rest, where);
}

// The raw text less the blanks, tabs, CRs and LFs a number item may hold
// anywhere.
std::string withoutBlanks(std::string_view raw) {
  std::string text;
  for (const char c : raw) {
    if (c != ' ' && c != '\t' && c != '\n' && c != '\r') text.push_back(c);
  }
  return text;
}

// Whether `rest`, what follows a number, is more than one type character.
bool moreThanTypeCharacter(std::string_view rest) {
  return rest.size() > 1 || (rest.size() == 1 &&
                             std::string_view("#!%&").find(rest.front()) == std::string_view::npos);
}

}  // namespace

NumberItemText readNumberText(std::string_view raw, SourceLocation where) {
  const std::string text = withoutBlanks(raw);
  if (text.starts_with('&')) {
    const RadixParts parts = scanRadix(std::string_view(text).substr(1));
    return {.value = radixValue(parts, where),
            .shape = {.anyDigit = parts.digitCount > 0,
                      .textAfter = moreThanTypeCharacter(parts.rest)}};
  }
  const DecimalParts parts = scanDecimal(text);
  return {
      .value = decimalNumber(parts, where),
      .shape = {.anyDigit = parts.mantissaDigit, .textAfter = moreThanTypeCharacter(parts.rest)}};
}

double convertNumberText(std::string_view raw, SourceLocation where) {
  return readNumberText(raw, where).value;
}

}  // namespace korvalin
