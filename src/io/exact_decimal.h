// The exact decimal text of a double: every digit of the binary value, so
// that a balance shown is the value its bytes hold, not a rounding of it.
#ifndef KORVALIN_IO_EXACT_DECIMAL_H_
#define KORVALIN_IO_EXACT_DECIMAL_H_

#include <string>

namespace korvalin {

// `value` (finite) written out in full: "-" for a negative value, the
// integer digits (at least "0"), then "." and the fraction's digits when it
// has any, without trailing zeros: 2.5, -0.0625, 1000. Zero, and minus zero,
// give "0".
std::string exactDecimal(double value);

}  // namespace korvalin

#endif  // KORVALIN_IO_EXACT_DECIMAL_H_
