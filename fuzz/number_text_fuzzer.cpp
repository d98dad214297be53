// The text form of doubles: for the double made of the input's first eight
// bytes, numberText has the documented form, shows the value's first 16
// significant digits rounded as documented, and reads back as a number item
// to a value with the same text.
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "base/failure.h"
#include "expect.h"
#include "io/number_text.h"

namespace korvalin::fuzzing {
namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

bool allDigits(std::string_view text) {
  for (const char c : text) {
    if (!isDigit(c)) return false;
  }
  return true;
}

// A number as a text shows it: its significant digits, without leading or
// trailing zeros, and E, the number of digits before the point (so that the
// value is 0.digits * 10^E).
struct Shown {
  std::string digits;
  int pointPlace = 0;
};

// Checks the text of a nonzero finite value, without its sign position,
// against the two notations, and gives what it shows.
Shown checkForm(std::string_view body, const std::string& text) {
  Shown shown;
  const std::size_t marker = body.find('D');
  if (marker != std::string_view::npos) {
    // d[.ddd]D+XX: one digit before the point, the exponent of at least two
    // digits, three from 100 on.
    const std::string_view mantissa = body.substr(0, marker);
    const std::string_view power = body.substr(marker + 1);
    expect(!mantissa.empty() && mantissa[0] >= '1' && mantissa[0] <= '9', "exponent form lead",
           text);
    if (mantissa.size() > 1) {
      expect(mantissa[1] == '.' && mantissa.size() > 2 && allDigits(mantissa.substr(2)) &&
                 mantissa.back() != '0',
             "exponent form mantissa", text);
    }
    expect(power.size() >= 3 && (power[0] == '+' || power[0] == '-') && allDigits(power.substr(1)),
           "exponent form exponent", text);
    const int magnitude = std::stoi(std::string(power.substr(1)));
    expect(power.size() == (magnitude >= 100 ? 4U : 3U), "exponent digits", text);
    shown.digits = std::string(1, mantissa[0]);
    if (mantissa.size() > 2) shown.digits += mantissa.substr(2);
    shown.pointPlace = (power[0] == '-' ? -magnitude : magnitude) + 1;
    const int count = static_cast<int>(shown.digits.size());
    expect(shown.pointPlace > 16 || count - shown.pointPlace > 16,
           "exponent form only where the plain form needs more than 16 digits", text);
    expect(count <= 16, "at most 16 significant digits", text);
    return shown;
  }

  const std::size_t point = body.find('.');
  const std::string_view whole = body.substr(0, point);
  expect(allDigits(whole) && (whole.empty() || whole[0] != '0'),
         "plain digits before the point, no leading zero", text);
  if (point == std::string_view::npos) {
    expect(!whole.empty() && whole.size() <= 16, "at most 16 digits before the point", text);
    shown.digits = std::string(whole.substr(0, whole.find_last_not_of('0') + 1));
    shown.pointPlace = static_cast<int>(whole.size());
  } else {
    const std::string_view fraction = body.substr(point + 1);
    expect(
        !fraction.empty() && allDigits(fraction) && fraction.back() != '0' && fraction.size() <= 16,
        "1 to 16 digits after the point, no trailing zero", text);
    if (whole.empty()) {
      const std::size_t lead = fraction.find_first_not_of('0');
      shown.digits = std::string(fraction.substr(lead));
      shown.pointPlace = -static_cast<int>(lead);
    } else {
      shown.digits = std::string(whole) + std::string(fraction);
      shown.pointPlace = static_cast<int>(whole.size());
    }
  }
  expect(shown.digits.size() <= 16, "at most 16 significant digits", text);
  return shown;
}

// The first 16 significant digits of |value| from the C library's exact
// expansion, rounded half up, unless the digits beyond the 16th lie so close
// to one half that the documented rounding addend (0.49981...) decides.
bool expectedDigits(double value, Shown& expected) {
  static char expansion[820];
  std::snprintf(expansion, sizeof expansion, "%.780e", std::fabs(value));
  const std::string_view exact(expansion);
  const std::size_t marker = exact.find('e');
  std::string digits(1, exact[0]);
  digits += exact.substr(2, marker - 2);
  const std::string_view tail = std::string_view(digits).substr(16);
  for (const std::string_view close : {"4998", "4999", "5000", "5001"}) {
    if (tail.starts_with(close)) return false;
  }
  int pointPlace = std::stoi(std::string(exact.substr(marker + 1))) + 1;
  std::string kept = digits.substr(0, 16);
  if (tail[0] >= '5') {
    std::size_t place = kept.size();
    while (place > 0 && kept[place - 1] == '9') kept[--place] = '0';
    if (place > 0) {
      ++kept[place - 1];
    } else {
      kept.front() = '1';
      ++pointPlace;
    }
  }
  expected.digits = kept.substr(0, kept.find_last_not_of('0') + 1);
  expected.pointPlace = pointPlace;
  return true;
}

void checkNumberText(double value) {
  const std::string text = numberText(value);
  if (std::isnan(value)) {
    expect(text == " NAN", "not-a-number text", text);
    return;
  }
  expect(text.size() >= 2 && text.size() <= 23, "2 to 23 characters", text);
  expect(text[0] == (value < 0 ? '-' : ' '), "sign position", text);
  if (std::isinf(value)) {
    expect(text.substr(1) == "INF", "infinity text", text);
    return;
  }
  if (value == 0) {
    expect(text == " 0", "zero text", text);
    return;
  }
  const Shown shown = checkForm(std::string_view(text).substr(1), text);
  Shown expected;
  if (expectedDigits(value, expected)) {
    expect(shown.digits == expected.digits && shown.pointPlace == expected.pointPlace,
           "the first 16 significant digits", text);
  }

  // The largest magnitudes show as 1.797693134862316D+308, which lies beyond
  // the largest double: reading that text back is an overflow.
  const bool beyondRange = text.substr(1) == "1.797693134862316D+308";
  try {
    const double back = convertNumberText(text);
    expect(!beyondRange, "a text beyond the double range reads as an overflow", text);
    expect(numberText(back) == text, "read back, the value shows the same text",
           text + " read back as" + numberText(back));
  } catch (const RunFailure& failure) {
    expect(beyondRange && failure.code() == FailureCode::kOverflow,
           "reading a number text back fails only beyond the double range", text);
  }
}

}  // namespace
}  // namespace korvalin::fuzzing

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size >= 2) {
    // A 16-bit integer has the same text as the double of its value.
    const auto word = static_cast<std::int16_t>(data[0] | data[1] << 8);
    korvalin::fuzzing::expect(
        korvalin::numberText(word) == korvalin::numberText(static_cast<double>(word)),
        "16-bit and double texts agree", korvalin::numberText(word));
  }
  if (size < 8) return 0;
  std::uint64_t bits = 0;
  for (std::size_t i = 0; i < 8; ++i) bits |= std::uint64_t{data[i]} << (8 * i);
  korvalin::fuzzing::checkNumberText(std::bit_cast<double>(bits));
  return 0;
}
