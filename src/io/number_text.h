// The one text form of numbers, used on the console, in message texts and
// in the date stamp: a sign position ("-" or a blank), at most 16
// significant digits, no "0" before a leading point, no trailing zeros after
// it, no point for integral values, and the "D" exponent form where the
// plain form would need more than 16 digits before or after the point.
#ifndef KORVALIN_IO_NUMBER_TEXT_H_
#define KORVALIN_IO_NUMBER_TEXT_H_

#include <cstdint>
#include <string>

namespace korvalin {

// The sign position, then the decimal digits of the magnitude:
// 0 gives " 0", -32768 gives "-32768".
std::string numberText(std::int16_t value);

// The text of a double, exact for every finite value: the digits beyond the
// 16th are dropped when they make less than 1 - 922 * 10^16 / 2^64
// (0.50018...) of a unit of the 16th digit, and raise it by one otherwise.
// Zero and negative zero give " 0". 2500.5 gives " 2500.5", 0.25 gives
// " .25", 10^17 gives " 1D+17", 1.5 * 10^-17 gives " 1.5D-17".
// A run never produces a value that is not finite, but such a value still
// has a text: " INF" or "-INF" for an infinity, " NAN" for not-a-number.
std::string numberText(double value);

}  // namespace korvalin

#endif  // KORVALIN_IO_NUMBER_TEXT_H_
