#include "io/exact_decimal.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace korvalin {
namespace {

TEST(ExactDecimal, WritesEveryDigitOfTheBinaryValue) {
  const struct {
    double value;
    const char* text;
  } cases[] = {
      {0.0, "0"},
      {-0.0, "0"},
      {500, "500"},
      {-200, "-200"},
      {2.5, "2.5"},
      {0.0625, "0.0625"},
      {-0.75, "-0.75"},
      {1e15, "1000000000000000"},
      // The double nearest 0.1, all of its digits.
      {0.1, "0.1000000000000000055511151231257827021181583404541015625"},
      {std::ldexp(1.0, 64), "18446744073709551616"},
      // 2^-129, the smallest the bank holds: 129 digits after the point.
      {std::ldexp(1.0, -129),
       "0.00000000000000000000000000000000000000146936793852785938496092067152780709727333194596"
       "5109401885939632848021574318408966064453125"},
      // The largest balance the bank holds, (2 - 2^-39) * 2^126.
      {std::ldexp(2.0 - std::ldexp(1.0, -39), 126), "170141183460314489226776631181521715200"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(exactDecimal(c.value), c.text) << c.text;
  }
}

}  // namespace
}  // namespace korvalin
