// The time and date stamps of a posted message, made from a clock reading
// the caller takes (platform::readClock); nothing here reads the clock.
#ifndef KORVALIN_ENCODINGS_STAMPS_H_
#define KORVALIN_ENCODINGS_STAMPS_H_

#include <cstdint>
#include <span>
#include <string>

#include "base/clock.h"
#include "encodings/short_string.h"

namespace korvalin {

// Years added to the calendar year in the date stamp.
inline constexpr int kStampYearShift = 12;
// The length byte of both stamps: their texts have eight characters.
inline constexpr std::uint8_t kStampTextLength = 8;

// "hh:mm:ss" on the 24-hour clock, rounded to the nearest second (from 50
// hundredths up). In the last half second before midnight, from 23:59:59.50
// on, the text stays 23:59:59: rounding never carries into an hour 24, so
// the time stays on the day that the reading's date shows.
std::string clockTimeText(const ClockReading& now);

// "MM-DD-YYYY", for a year of 0 to 9999.
std::string clockDateText(const ClockReading& now);

// The 12-byte time stamp: the length byte 8, the time text, three blanks.
std::string makeTimeStamp(const ClockReading& now);

// The 9-byte date stamp: the length byte 8, then "MM/DD/YY" with the month
// and day of the reading and YY the last two digits of the year plus
// kStampYearShift (1994 gives 06, 2090 gives 02). For a year of 0 to 9999.
std::string makeDateStamp(const ClockReading& now);

// The same two stamps written into a field of their width, in place: the
// message slot a run posts is made without a string for each stamp.
void putTimeStamp(std::span<std::uint8_t, kTimeStampFieldWidth> field, const ClockReading& now);
void putDateStamp(std::span<std::uint8_t, kDateStampFieldWidth> field, const ClockReading& now);

}  // namespace korvalin

#endif  // KORVALIN_ENCODINGS_STAMPS_H_
