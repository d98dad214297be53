#include "encodings/six_byte_real.h"

#include <cmath>
#include <cstddef>

#include "base/failure.h"

namespace korvalin {
namespace {

constexpr int kExponentBias = 129;
constexpr int kFractionBits = 39;
constexpr std::uint8_t kSignBit = 0x80;
constexpr std::uint64_t kHiddenBit = std::uint64_t{1} << kFractionBits;

}  // namespace

double decodeSixByteReal(std::span<const std::uint8_t, 6> bytes) {
  bool allZero = true;
  for (const std::uint8_t byte : bytes) allZero = allZero && byte == 0;
  if (allZero) return 0.0;

  // The 40-bit significand as an integer, the hidden 1 on top; it and the
  // scaling below are exact in a double.
  std::uint64_t significand = kHiddenBit | (std::uint64_t{bytes[5] & 0x7Fu} << 32);
  for (std::size_t i = 4; i >= 1; --i) significand |= std::uint64_t{bytes[i]} << (8 * (i - 1));
  const double magnitude =
      std::ldexp(static_cast<double>(significand), bytes[0] - kExponentBias - kFractionBits);
  return (bytes[5] & kSignBit) != 0 ? -magnitude : magnitude;
}

bool hasSixByteReal(double value) {
  if (value == 0) return true;
  if (!std::isfinite(value)) return false;
  int binaryExponent = 0;
  std::frexp(std::fabs(value), &binaryExponent);
  const int exponent = binaryExponent - 1 + kExponentBias;
  return exponent >= 0 && exponent <= 255;
}

SixByteReal encodeSixByteReal(double value, SourceLocation where) {
  if (value == 0) return SixByteReal{};
  if (!std::isfinite(value)) failRun(FailureCode::kIllegalFunctionCall, where);

  // magnitude = fraction * 2^binaryExponent with 0.5 <= fraction < 1, also
  // for subnormal doubles, so a power of two 2^k gets the exponent byte k + 129.
  int binaryExponent = 0;
  const double fraction = std::frexp(std::fabs(value), &binaryExponent);
  const int exponent = binaryExponent - 1 + kExponentBias;
  if (exponent < 0 || exponent > 255) failRun(FailureCode::kIllegalFunctionCall, where);

  // Scaling by 2^40 is exact; the floor drops the bits below the 40th,
  // truncating toward zero.
  const auto significand = static_cast<std::uint64_t>(std::floor(std::ldexp(fraction, 40)));
  SixByteReal bytes{};
  bytes[0] = static_cast<std::uint8_t>(exponent);
  for (std::size_t i = 1; i <= 4; ++i) {
    bytes[i] = static_cast<std::uint8_t>((significand >> (8 * (i - 1))) & 0xFFu);
  }
  bytes[5] = static_cast<std::uint8_t>((significand >> 32) & 0x7Fu);
  if (value < 0) bytes[5] = static_cast<std::uint8_t>(bytes[5] | kSignBit);
  return bytes;
}

}  // namespace korvalin
