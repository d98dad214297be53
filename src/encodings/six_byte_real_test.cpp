/*
 * Checks the six-byte real in both directions: exact values and their bytes, values that lose
 * bits, powers of two, random doubles, and the two ends of the range. Doubles are compared for
 * exact equality, since the format defines each result to the last bit.
 */
#include "encodings/six_byte_real.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>

#include "base/failure.h"
#include "base/source_location.h"

namespace korvalin {
namespace {

struct Case {
  double value;
  SixByteReal bytes;
};

TEST(SixByteRealTest, ValuesAndTheirBytes) {
  // Each value here must survive both directions unchanged. For example, 500 is 1.953125 * 2^8:
  // the exponent byte is 8 + 129 = 137 (89h), and 0.953125 * 128 = 122 (7Ah) goes into byte 5. The
  // sign adds 80h, so -500 ends in FAh.
  const Case cases[] = {
      {0.0, {0x00, 0x00, 0x00, 0x00, 0x00, 0x00}},
      {0.5, {0x80, 0x00, 0x00, 0x00, 0x00, 0x00}},
      {1.0, {0x81, 0x00, 0x00, 0x00, 0x00, 0x00}},
      {2.0, {0x82, 0x00, 0x00, 0x00, 0x00, 0x00}},
      {128.0, {0x88, 0x00, 0x00, 0x00, 0x00, 0x00}},
      {500.0, {0x89, 0x00, 0x00, 0x00, 0x00, 0x7A}},
      {1234.5, {0x8B, 0x00, 0x00, 0x00, 0x50, 0x1A}},
      {1000000.0, {0x94, 0x00, 0x00, 0x00, 0x24, 0x74}},
      {123456789.0, {0x9B, 0x00, 0xA0, 0xA2, 0x79, 0x6B}},
      {1099511627775.0, {0xA8, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F}},  // 2^40 - 1
      {-1.0, {0x81, 0x00, 0x00, 0x00, 0x00, 0x80}},
      {-1.5, {0x81, 0x00, 0x00, 0x00, 0x00, 0xC0}},
      {-500.0, {0x89, 0x00, 0x00, 0x00, 0x00, 0xFA}},
      // The largest encoding, 2^127 - 2^87.
      {0x1.fffffffffep+126, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F}},
      // Exponent byte 0 is an ordinary exponent: 1.5 * 2^-129.
      {0x1.8p-129, {0x00, 0x00, 0x00, 0x00, 0x00, 0x40}},
      {-0x1p-129, {0x00, 0x00, 0x00, 0x00, 0x00, 0x80}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(encodeSixByteReal(c.value), c.bytes) << std::hexfloat << c.value;
    EXPECT_EQ(decodeSixByteReal(c.bytes), c.value) << std::hexfloat << c.value;
  }
}

TEST(SixByteRealTest, EncodingTruncatesTowardZero) {
  // Only encoding is checked in this table, as bits may be lost. The negative values show that the
  // cut is toward zero and not downward: -0.1 has the fraction of 0.1 and differs in the sign bit
  // alone.
  const Case cases[] = {
      // 0.1 loses its low bits: the bytes decode to 0.09999999999990905.
      {0.1, {0x7D, 0xCC, 0xCC, 0xCC, 0xCC, 0x4C}},
      {-0.1, {0x7D, 0xCC, 0xCC, 0xCC, 0xCC, 0xCC}},
      // 2^40 + 1 and its negation come back as 2^40 and -2^40.
      {1099511627777.0, {0xA9, 0x00, 0x00, 0x00, 0x00, 0x00}},
      {-1099511627777.0, {0xA9, 0x00, 0x00, 0x00, 0x00, 0x80}},
      // The largest double below 2^127 still fits.
      {std::nextafter(0x1p127, 0.0), {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F}},
      // 2^-129 has exponent byte 0 and fraction 0: six zero bytes, which
      // decode to 0.
      {0x1p-129, {0x00, 0x00, 0x00, 0x00, 0x00, 0x00}},
      {-0.0, {0x00, 0x00, 0x00, 0x00, 0x00, 0x00}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(encodeSixByteReal(c.value), c.bytes) << std::hexfloat << c.value;
  }
  EXPECT_EQ(decodeSixByteReal(encodeSixByteReal(0.1)), 0.09999999999990905);
}

TEST(SixByteRealTest, EveryPowerOfTwoInRangeIsItsExponentByteAlone) {
  // The loop starts at -128 because 2^-129 would need exponent byte 0 and so become six zero
  // bytes, which decode to 0. The exponent bytes run from 1 to 255.
  for (int k = -128; k <= 126; ++k) {
    const double power = std::ldexp(1.0, k);
    const SixByteReal expected = {static_cast<std::uint8_t>(k + 129), 0, 0, 0, 0, 0};
    ASSERT_EQ(encodeSixByteReal(power), expected) << "2^" << k;
    ASSERT_EQ(decodeSixByteReal(expected), power) << "2^" << k;
  }
}

// A round trip keeps the sign, the exponent and the top 40 significand bits
// of a double and clears its 13 lowest bits.
TEST(SixByteRealTest, RoundTripClearsTheThirteenLowestSignificandBits) {
  // The seed is fixed so that a failing value turns up again on the next run.
  std::mt19937_64 random(20240307);
  std::uniform_int_distribution<int> exponents(-129, 126);
  for (int i = 0; i < 5000; ++i) {
    // 1023 is the exponent bias of a double. The sum lies between 894 and 1149, so every value is
    // a normal double and never a subnormal, an infinity or a NaN.
    const std::uint64_t biased = static_cast<std::uint64_t>(exponents(random) + 1023);
    // The mask keeps a random sign and 52 random fraction bits and clears the exponent field for
    // `biased`.
    const std::uint64_t bits = (random() & 0x800FFFFFFFFFFFFFu) | (biased << 52);
    const double value = std::bit_cast<double>(bits);
    if (std::fabs(value) == 0x1p-129) continue;  // encodes as zero
    const double expected = std::bit_cast<double>(bits & ~std::uint64_t{0x1FFF});
    ASSERT_EQ(decodeSixByteReal(encodeSixByteReal(value)), expected) << std::hexfloat << value;
  }
}

TEST(SixByteRealTest, ValuesOutsideTheRangeFailWithIllegalFunctionCall) {
  // The finite values include the nearest ones beyond each end: 2^127 would need exponent byte
  // 256, and the double just below 2^-129 would need -1.
  const double unencodable[] = {
      0x1p127,
      -0x1p127,
      std::numeric_limits<double>::max(),
      std::nextafter(0x1p-129, 0.0),
      -std::nextafter(0x1p-129, 0.0),
      std::numeric_limits<double>::denorm_min(),
      std::numeric_limits<double>::infinity(),
      -std::numeric_limits<double>::infinity(),
      std::numeric_limits<double>::quiet_NaN(),
  };
  for (const double value : unencodable) {
    // Taken once and passed on, so that the place the failure must report is known here.
    const SourceLocation here = SourceLocation::current();
    try {
      encodeSixByteReal(value, here);
      ADD_FAILURE() << "no failure for " << std::hexfloat << value;
    } catch (const RunFailure& failure) {
      EXPECT_EQ(failure.code(), FailureCode::kIllegalFunctionCall) << std::hexfloat << value;
      EXPECT_EQ(failure.location().offset, locationOf(here).offset);
      EXPECT_EQ(failure.location().segment, locationOf(here).segment);
    }
  }
}

TEST(SixByteRealTest, DecodingIsFiniteForEveryExponentByte) {
  for (int exponent = 0; exponent <= 255; ++exponent) {
    // FFh in byte 5 sets the sign as well as the top seven fraction bits, so each value is the
    // most negative one for its exponent byte.
    const SixByteReal bytes = {static_cast<std::uint8_t>(exponent), 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    const double value = decodeSixByteReal(bytes);
    ASSERT_EQ(value, -std::ldexp(2.0 - 0x1p-39, exponent - 129)) << "exponent byte " << exponent;
  }
}

}  // namespace
}  // namespace korvalin
