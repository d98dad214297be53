// Numbers and their text, both ways.
//
// numberText gives the one text form of numbers, used on the console, in
// message texts and in the date stamp: a sign position ("-" or a blank), at
// most 16 significant digits, no "0" before a leading point, no trailing
// zeros after it, no point for integral values, and the "D" exponent form
// where the plain form would need more than 16 digits before or after the
// point.
//
// convertNumberText reads the text of a number item of the configuration.
#ifndef KORVALIN_IO_NUMBER_TEXT_H_
#define KORVALIN_IO_NUMBER_TEXT_H_

#include <cstdint>
#include <string>
#include <string_view>

#include "base/source_location.h"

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

// numberText without the blank in the sign position of a number that is not
// negative, as message texts and the lines on standard error show a number:
// 500 gives "500", -25 gives "-25", 0 gives "0".
std::string plainNumberText(double value);

// Whether the digits of a double's exact expansion beyond its 16th
// significant digit, read as the fraction 0.tail, raise the 16th digit by
// one: whether 0.tail + 922 * 10^16 / 2^64 reaches 1. Only the first 48
// digits of the tail can decide it, and only those are looked at.
bool tailRaisesSixteenthDigit(std::string_view tail);

// The value of a number item's raw text. Blanks, tabs, CRs and LFs anywhere
// in it are ignored and letters count in either case.
// - The decimal form: an optional sign, digits with at most one point, an
//   optional E or D exponent. It ends at the first character that does not
//   continue it; its value is rounded correctly to a double, and one without
//   any digit is 0.
// - "&H" and hexadecimal digits, "&O" or "&" and octal digits: a signed
//   16-bit value when they fit 16 bits ("&HFFFF" is -1), a signed 32-bit one
//   when they fit 32, "Overflow" beyond.
// - One type character may follow the number: "%" and "&" need a whole
//   number (digits only) within 16 and 32 bits, else "Type mismatch"; "#",
//   "!" and anything else after the number are ignored.
// A magnitude beyond the largest double is "Overflow"; one too small for a
// double gives 0 or the nearest value a double holds.
double convertNumberText(std::string_view raw, SourceLocation where = SourceLocation::current());

// What a number item's raw text holds besides its value, for the warnings
// about a configuration: whether the number has a digit of its own (an
// exponent's digits do not count: "E5" is 0), and whether anything other
// than one type character follows it ("12abc", "1.5.2").
struct NumberTextShape {
  bool anyDigit = false;
  bool textAfter = false;
};

// A number item's text, taken apart once: its value and its shape.
struct NumberItemText {
  double value = 0;
  NumberTextShape shape;
};

// The scan convertNumberText makes, with the shape it finds; it fails as
// convertNumberText does.
NumberItemText readNumberText(std::string_view raw,
                              SourceLocation where = SourceLocation::current());

}  // namespace korvalin

#endif  // KORVALIN_IO_NUMBER_TEXT_H_
