#include "io/number_text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/failure.h"
#include "test_support.h"

namespace korvalin {
namespace {

using testing::failureOf;

struct DoubleCase {
  double value;
  const char* text;
};

TEST(NumberTextTest, DoublesTakeTheirFixedForm) {
  const DoubleCase cases[] = {
      {0.0, " 0"},
      {-0.0, " 0"},
      {1500.0, " 1500"},
      {-5.0, "-5"},
      {2500.5, " 2500.5"},
      {1234567.0, " 1234567"},
      {0.25, " .25"},
      {-0.5, "-.5"},
      {0.05, " .05"},
      {0.001, " .001"},
      {2.5 * 1234, " 3085"},
      {0.1 * 3, " .3"},
      {1.1 * 3, " 3.3"},
      {1.0 / 3, " .3333333333333333"},
      {2.0 / 3, " .6666666666666666"},
      {100.0 / 3, " 33.33333333333334"},
      {1.0 / 7, " .1428571428571428"},
      {99999999999999.99, " 99999999999999.98"},
      {1e15, " 1000000000000000"},
      {9007199254740992.0, " 9007199254740992"},
      {1e16, " 1D+16"},
      {1e17, " 1D+17"},
      {123456789012345678.0, " 1.234567890123457D+17"},
      {1e23, " 9.999999999999999D+22"},
      {1e100, " 1D+100"},
      {1e-16, " .0000000000000001"},
      {1.234567e-10, " .0000000001234567"},
      {1.2345678e-10, " 1.2345678D-10"},
      {1e-17, " 1D-17"},
      {1.5e-17, " 1.5D-17"},
      {-1.5e-17, "-1.5D-17"},
      {1234567890123456.5, " 1234567890123456"},
      {1234567890123456.75, " 1234567890123457"},
      {2036.0, " 2036"},
      {2002.0, " 2002"},
  };
  for (const DoubleCase& c : cases) {
    EXPECT_EQ(numberText(c.value), c.text) << "value " << c.value;
  }
}

// Values at the far ends of the double range, whose exact expansions run to
// hundreds of digits.
TEST(NumberTextTest, ExtremeDoublesAreExact) {
  const DoubleCase cases[] = {
      {std::numeric_limits<double>::max(), " 1.797693134862316D+308"},
      {-std::numeric_limits<double>::max(), "-1.797693134862316D+308"},
      {std::numeric_limits<double>::denorm_min(), " 4.940656458412465D-324"},
      // The largest subnormal: 767 significant digits.
      {0x0.fffffffffffffp-1022, " 2.225073858507201D-308"},
      {std::numeric_limits<double>::min(), " 2.225073858507201D-308"},
  };
  for (const DoubleCase& c : cases) {
    EXPECT_EQ(numberText(c.value), c.text) << "value " << c.value;
  }
}

// The 16th digit goes up exactly when the digits beyond it make at least
// 1 - 922 * 10^16 / 2^64 = 0.500182798420... of its unit. These doubles put
// that tail exactly on the boundary and one step of 2^-47 or 2^-52 to either
// side of it, where any rounding of the scaled value or of the addend shows.
TEST(NumberTextTest, SixteenthDigitRisesFromTheBoundaryOn) {
  const DoubleCase cases[] = {
      // Tail 0.5 exactly and tails just above 0.5 but below the boundary stay.
      {1234567890123456.5, " 1234567890123456"},
      {0x1.05c3c1b3e5212p-15, " 3.120478086696491D-05"},  // boundary - 2^-47
      {0x1.652ec236e3be7p-22, " 3.32652266115653D-07"},   // boundary - 2^-52
      // On the boundary or past it the digit rises, with its carries.
      {0x1.03fe5c91d14e3p-15, " 3.099365234375D-05"},     // on the boundary
      {0x1.4ccab3edd8b60p-22, " 3.099365234375D-07"},     // on the boundary
      {0x1.3466a5a4cdad9p-22, " 2.872207807593469D-07"},  // boundary + 2^-52
  };
  for (const DoubleCase& c : cases) {
    EXPECT_EQ(numberText(c.value), c.text) << std::hexfloat << c.value;
  }
}

// The whole tail against the addend, place by place from the tail's far end:
// the walk the capped one must agree with.
bool fullWalkRaises(std::string_view tail) {
  // 922 * 10^16 / 2^64 = 922 * 5^64 / 10^48, all 48 digits.
  constexpr std::string_view kAddend = "499817201515817544077435741201043128967285156250";
  int carry = 0;
  for (std::size_t place = std::max(tail.size(), kAddend.size()); place-- > 0;) {
    const int tailDigit = place < tail.size() ? tail[place] - '0' : 0;
    const int addendDigit = place < kAddend.size() ? kAddend[place] - '0' : 0;
    carry = (tailDigit + addendDigit + carry) / 10;
  }
  return carry != 0;
}

// The digits of |value|'s exact expansion beyond the 16th.
std::string tailOf(double value) {
  std::array<char, 800> expansion{};
  const auto written = std::to_chars(expansion.data(), expansion.data() + expansion.size(),
                                     std::fabs(value), std::chars_format::scientific, 767);
  std::string digits(1, expansion[0]);
  const std::string_view rest(expansion.data() + 2,
                              static_cast<std::size_t>(written.ptr - expansion.data() - 2));
  digits.append(rest.substr(0, rest.find('e')));
  return digits.substr(16);
}

// The walk that stops after 48 digits of the tail decides as the walk over
// every digit does: on doubles of every bit pattern, award-like values, and
// powers of two one step either side.
TEST(NumberTextTest, TheTailWalkStopsWhereNoCarryCanArise) {
  std::vector<double> values;
  std::uint64_t bits = 0x9E3779B97F4A7C15U;
  for (int i = 0; i < 20'000; ++i) {
    bits ^= bits << 13;
    bits ^= bits >> 7;
    bits ^= bits << 17;
    const double value = std::bit_cast<double>(bits);
    if (std::isfinite(value) && value != 0) values.push_back(value);
  }
  for (int credits = 1; credits <= 5'000; ++credits) {
    values.push_back(credits * 2.5);
    values.push_back(credits / 3.0);
    values.push_back(credits * 0.1);
  }
  for (int power = -1074; power <= 1023; ++power) {
    const double exact = std::ldexp(1.0, power);
    values.push_back(exact);
    values.push_back(std::nextafter(exact, 0.0));
    values.push_back(std::nextafter(exact, std::numeric_limits<double>::infinity()));
  }
  std::vector<std::string> tails;
  for (const double value : values) tails.push_back(tailOf(value));
  // Few doubles come near the boundary. These tails follow it for k digits
  // and then lie just above or below it, with a long run of digits after,
  // as a double's tail has: a walk stopped too early tells them apart wrongly.
  constexpr std::string_view kBoundary = "500182798484182455922564258798956871032714843750";
  for (std::size_t k = 0; k < kBoundary.size(); ++k) {
    for (const char after : {'0', '9'}) {
      std::string tail(kBoundary.substr(0, k));
      const char next = kBoundary[k];
      if (next < '9') tails.push_back(tail + static_cast<char>(next + 1) + std::string(700, after));
      if (next > '0') tails.push_back(tail + static_cast<char>(next - 1) + std::string(700, after));
    }
  }
  tails.emplace_back(kBoundary);
  tails.push_back(std::string(kBoundary) + std::string(700, '9'));

  std::size_t raised = 0;
  for (const std::string& tail : tails) {
    const bool expected = fullWalkRaises(tail);
    ASSERT_EQ(tailRaisesSixteenthDigit(tail), expected) << tail.substr(0, 60);
    raised += expected ? 1 : 0;
  }
  // Both outcomes are met, so neither answer alone would pass.
  EXPECT_GT(raised, tails.size() / 10);
  EXPECT_LT(raised, tails.size() - tails.size() / 10);
}

TEST(NumberTextTest, RoundingThatCarriesOutOfSixteenNinesAddsADigit) {
  // The doubles nearest these powers of ten lie just below them: sixteen
  // nines and a tail that rounds them up.
  const DoubleCase cases[] = {
      {1e24, " 1D+24"},
      {1e-6, " .000001"},
      {1e-14, " .00000000000001"},
  };
  for (const DoubleCase& c : cases) {
    EXPECT_EQ(numberText(c.value), c.text) << std::hexfloat << c.value;
  }
}

TEST(NumberTextTest, NonFiniteValuesKeepTheSignPosition) {
  EXPECT_EQ(numberText(std::numeric_limits<double>::infinity()), " INF");
  EXPECT_EQ(numberText(-std::numeric_limits<double>::infinity()), "-INF");
  EXPECT_EQ(numberText(std::numeric_limits<double>::quiet_NaN()), " NAN");
}

TEST(NumberTextTest, IntegersTakeTheSignPositionAndTheirDigits) {
  const struct {
    std::int16_t value;
    const char* text;
  } cases[] = {
      {0, " 0"}, {500, " 500"}, {-32000, "-32000"}, {-32768, "-32768"}, {32767, " 32767"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(numberText(c.value), c.text) << "value " << c.value;
  }
}

TEST(NumberTextTest, EveryIntegerHasTheTextOfTheEqualDouble) {
  for (int value = std::numeric_limits<std::int16_t>::min();
       value <= std::numeric_limits<std::int16_t>::max(); ++value) {
    const auto narrow = static_cast<std::int16_t>(value);
    ASSERT_EQ(numberText(narrow), numberText(static_cast<double>(value))) << "value " << value;
  }
}

struct NumberCase {
  std::string text;
  double expected;
};

// The test list and failure messages show a case by its text, not its bytes.
void PrintTo(const NumberCase& c, std::ostream* out) { *out << ::testing::PrintToString(c.text); }

class ConvertNumberTextTest : public ::testing::TestWithParam<NumberCase> {};

TEST_P(ConvertNumberTextTest, Converts) {
  const double value = convertNumberText(GetParam().text);
  EXPECT_EQ(value, GetParam().expected) << GetParam().text;
  EXPECT_FALSE(std::signbit(value) && value == 0.0) << "negative zero";
}

INSTANTIATE_TEST_SUITE_P(
    Text, ConvertNumberTextTest,
    ::testing::Values(
        NumberCase{"1E3", 1000.0}, NumberCase{"2.5D2", 250.0}, NumberCase{"2.5d-1", 0.25},
        NumberCase{"-.5", -0.5}, NumberCase{"+7.", 7.0}, NumberCase{"0.1", 0.1},
        NumberCase{"007.250", 7.25}, NumberCase{"0.000125E+3", 0.125}, NumberCase{"1E", 1.0},
        NumberCase{"E5", 0.0}, NumberCase{"", 0.0}, NumberCase{"abc", 0.0},
        NumberCase{"12abc", 12.0}, NumberCase{"1.2.3", 1.2}, NumberCase{"1E3E4", 1000.0},
        NumberCase{"- 1 2\t.5\n", -12.5}, NumberCase{"-0", 0.0}, NumberCase{"%", 0.0},
        NumberCase{"12#", 12.0}, NumberCase{"1.5!", 1.5}, NumberCase{"-32768%", -32768.0},
        NumberCase{"32767%", 32767.0}, NumberCase{"70000&", 70000.0},
        NumberCase{"-2147483648&", -2147483648.0}, NumberCase{"5%x", 5.0}, NumberCase{"&H1F", 31.0},
        NumberCase{"&h1f", 31.0}, NumberCase{"&HFFFF", -1.0}, NumberCase{"&H7FFF", 32767.0},
        NumberCase{"&H8000", -32768.0}, NumberCase{"&H10000", 65536.0},
        NumberCase{"&HFFFFFFFF", -1.0}, NumberCase{"&H80000000", -2147483648.0},
        NumberCase{"&O17", 15.0}, NumberCase{"&17", 15.0}, NumberCase{"&O177777", -1.0},
        NumberCase{"&18", 1.0}, NumberCase{"&H", 0.0}, NumberCase{"&H00000000000000FF", 255.0},
        NumberCase{"&HFFFF%", -1.0},
        // Correct rounding: halfway cases go to even, digits past the 17th count.
        NumberCase{"9007199254740993", 9007199254740992.0},
        NumberCase{"9007199254740993.0000000001", 9007199254740994.0},
        NumberCase{"123456789012345678901234567890", 1.2345678901234568e29},
        NumberCase{"1.7976931348623157E308", DBL_MAX},
        NumberCase{"0." + std::string(500, '0') + "1E800", 1e299},
        NumberCase{"4.9E-324", 4.9406564584124654e-324}, NumberCase{"2E-324", 0.0},
        NumberCase{"-1D-400", 0.0}, NumberCase{"0E999999999999999", 0.0}));

TEST(ConvertNumberTextTest, Failures) {
  for (const auto& [text, code] :
       {std::pair{"3.7%", FailureCode::kTypeMismatch},
        std::pair{"40000%", FailureCode::kTypeMismatch},
        std::pair{"-32769%", FailureCode::kTypeMismatch},
        std::pair{"1E3%", FailureCode::kTypeMismatch},
        std::pair{"1.0%", FailureCode::kTypeMismatch},
        std::pair{"2147483648&", FailureCode::kTypeMismatch},
        std::pair{"1.5&", FailureCode::kTypeMismatch},
        std::pair{"&H12345%", FailureCode::kTypeMismatch},
        std::pair{"1E400", FailureCode::kOverflow}, std::pair{"-1D400", FailureCode::kOverflow},
        std::pair{"1.8E308", FailureCode::kOverflow},
        std::pair{"1E99999999999999999", FailureCode::kOverflow},
        std::pair{"&H100000000", FailureCode::kOverflow}}) {
    // A structured binding cannot be captured by clang 14.
    const std::string_view raw = text;
    EXPECT_EQ(failureOf([&] { convertNumberText(raw); }), code) << raw;
  }
}

// Whether a number item has a digit of its own and anything beyond one type
// character after its number: what the warnings about a configuration ask.
TEST(NumberTextShapeTest, DigitsAndTextAfterTheNumber) {
  const struct {
    const char* text;
    bool anyDigit;
    bool textAfter;
  } cases[] = {
      {"12", true, false},    {"-.5", true, false},    {"1 2\n.5", true, false},
      {"1000!", true, false}, {"32767%", true, false}, {"&H1F", true, false},
      {"&17&", true, false},  {"12abc", true, true},   {"1.5.2", true, true},
      {"5%x", true, true},    {"&HFFG", true, true},   {"&18", true, true},
      {"", false, false},     {"abc", false, true},    {"E5", false, false},
      {"#", false, false},    {"&H", false, false},    {"-", false, false},
  };
  for (const auto& c : cases) {
    const NumberTextShape shape = readNumberText(c.text).shape;
    EXPECT_EQ(shape.anyDigit, c.anyDigit) << c.text;
    EXPECT_EQ(shape.textAfter, c.textAfter) << c.text;
  }
}

}  // namespace
}  // namespace korvalin
