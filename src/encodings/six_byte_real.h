// The bank file's six-byte real. Byte 0 is the exponent, biased by 129.
// Bytes 1 to 5 hold a 39-bit fraction, least-significant byte first, below a
// hidden leading 1; the top bit of byte 5 is the sign. The value is
// (-1)^sign * (1 + fraction) * 2^(byte0 - 129), and six zero bytes are 0.
#ifndef KORVALIN_ENCODINGS_SIX_BYTE_REAL_H_
#define KORVALIN_ENCODINGS_SIX_BYTE_REAL_H_

#include <array>
#include <cstdint>
#include <span>

#include "base/source_location.h"

namespace korvalin {

using SixByteReal = std::array<std::uint8_t, 6>;

// The exact value of the six bytes. Never fails: an exponent byte of 0 is
// not special, so only six zero bytes give 0.
double decodeSixByteReal(std::span<const std::uint8_t, 6> bytes);

// The six bytes of `value` with its significand cut to 40 bits toward zero.
// 0 and -0 give six zero bytes, and so does 2^-129 (exponent byte 0,
// fraction 0). A magnitude of 2^127 or more, a nonzero one below 2^-129, an
// infinity or a NaN has no encoding and fails the run with "Illegal function
// call" at `where`.
SixByteReal encodeSixByteReal(double value, SourceLocation where = SourceLocation::current());

// Whether encodeSixByteReal can encode `value`.
bool hasSixByteReal(double value);

}  // namespace korvalin

#endif  // KORVALIN_ENCODINGS_SIX_BYTE_REAL_H_
