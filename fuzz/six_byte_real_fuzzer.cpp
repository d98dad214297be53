// Six-byte reals: the input's first six bytes decode to a finite double and
// encode back to the same six bytes; the double made of the input's first
// eight bytes, when it lies in the range, comes back from encoding and
// decoding with its significand cut to 40 bits toward zero, and outside the
// range it has no encoding.
#include <array>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>

#include "base/failure.h"
#include "encodings/six_byte_real.h"
#include "expect.h"

namespace korvalin::fuzzing {
namespace {

std::string hexOf(std::span<const std::uint8_t> bytes) {
  constexpr char kDigits[] = "0123456789ABCDEF";
  std::string text;
  for (const std::uint8_t byte : bytes) {
    text += kDigits[byte >> 4];
    text += kDigits[byte & 0xFU];
    text += ' ';
  }
  return text;
}

void checkDecoding(const SixByteReal& bytes) {
  const double value = decodeSixByteReal(bytes);
  expect(std::isfinite(value), "six bytes decode to a finite double", hexOf(bytes));
  const SixByteReal again = encodeSixByteReal(value);
  expect(again == bytes, "decoded bytes encode back", hexOf(bytes) + "-> " + hexOf(again));
}

// The double with the 13 lowest of its 52 stored significand bits cleared:
// a normal double's 53-bit significand cut to 40 bits toward zero.
double cutTo40Bits(double value) {
  return std::bit_cast<double>(std::bit_cast<std::uint64_t>(value) & ~std::uint64_t{0x1FFF});
}

void checkEncoding(double value) {
  const double magnitude = std::fabs(value);
  // Every magnitude from 2^-129 up to but not including 2^127 has an
  // encoding.
  const bool inRange =
      value == 0 || (magnitude >= std::ldexp(1.0, -129) && magnitude < std::ldexp(1.0, 127));
  try {
    const SixByteReal bytes = encodeSixByteReal(value);
    expect(inRange, "only values in the range have an encoding", std::to_string(value));
    const double back = decodeSixByteReal(bytes);
    // Cut to 2^-129, a positive value becomes six zero bytes.
    const double cut = cutTo40Bits(value);
    const double expected = cut == std::ldexp(1.0, -129) ? 0.0 : cut;
    expect(back == expected && std::signbit(back) == std::signbit(expected + 0.0),
           "decode(encode(x)) is x cut to 40 bits", hexOf(bytes));
  } catch (const RunFailure& failure) {
    expect(!inRange && failure.code() == FailureCode::kIllegalFunctionCall,
           "a value outside the range fails with Illegal function call", std::to_string(value));
  }
}

}  // namespace
}  // namespace korvalin::fuzzing

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size >= 6) {
    korvalin::SixByteReal bytes{};
    for (std::size_t i = 0; i < 6; ++i) bytes[i] = data[i];
    korvalin::fuzzing::checkDecoding(bytes);
  }
  if (size >= 8) {
    std::uint64_t bits = 0;
    for (std::size_t i = 0; i < 8; ++i) bits |= std::uint64_t{data[i]} << (8 * i);
    korvalin::fuzzing::checkEncoding(std::bit_cast<double>(bits));
  }
  return 0;
}
