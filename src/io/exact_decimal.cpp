#include "io/exact_decimal.h"

#include <cmath>
#include <cstdint>
#include <vector>

namespace korvalin {
namespace {

// A whole number in base 10^9, least-significant limb first.
class WholeNumber {
 public:
  explicit WholeNumber(std::uint64_t value) {
    do {
      limbs_.push_back(static_cast<std::uint32_t>(value % kBase));
      value /= kBase;
    } while (value != 0);
  }

  void multiplyBy(std::uint32_t factor) {
    std::uint64_t carry = 0;
    for (std::uint32_t& limb : limbs_) {
      const std::uint64_t product = std::uint64_t{limb} * factor + carry;
      limb = static_cast<std::uint32_t>(product % kBase);
      carry = product / kBase;
    }
    if (carry != 0) limbs_.push_back(static_cast<std::uint32_t>(carry));
  }

  std::string digits() const {
    std::string text = std::to_string(limbs_.back());
    for (auto limb = limbs_.rbegin() + 1; limb != limbs_.rend(); ++limb) {
      const std::string part = std::to_string(*limb);
      text.append(9 - part.size(), '0');
      text += part;
    }
    return text;
  }

 private:
  static constexpr std::uint64_t kBase = 1'000'000'000;
  std::vector<std::uint32_t> limbs_;
};

}  // namespace

std::string exactDecimal(double value) {
  if (value == 0) return "0";
  // |value| = significand * 2^exponent with an odd significand of at most
  // 53 bits.
  int exponent = 0;
  const double fraction = std::frexp(std::fabs(value), &exponent);
  auto significand = static_cast<std::uint64_t>(std::ldexp(fraction, 53));
  exponent -= 53;
  while ((significand & 1U) == 0) {
    significand >>= 1U;
    ++exponent;
  }
  // 2^-k is 5^k / 10^k: the digits of significand * 5^k with k of them
  // after the point. The last one is a 5, so there is no trailing zero.
  WholeNumber number(significand);
  for (int i = 0; i < std::abs(exponent); ++i) number.multiplyBy(exponent > 0 ? 2 : 5);
  std::string digits = number.digits();
  if (exponent < 0) {
    const auto scale = static_cast<std::size_t>(-exponent);
    if (digits.size() <= scale) digits.insert(0, scale + 1 - digits.size(), '0');
    digits.insert(digits.size() - scale, 1, '.');
  }
  return value < 0 ? "-" + digits : digits;
}

}  // namespace korvalin
