// A reading of the local calendar and clock, as the message stamps use it.
// The platform layer takes the readings (platform::readClock); this header
// only says what one holds.
#ifndef KORVALIN_BASE_CLOCK_H_
#define KORVALIN_BASE_CLOCK_H_

namespace korvalin {

// The local calendar date and time of day.
struct ClockReading {
  int year = 1980;  // four digits
  int month = 1;    // 1..12
  int day = 1;      // 1..31
  int hour = 0;     // 0..23
  int minute = 0;
  int second = 0;
  int hundredths = 0;
};

}  // namespace korvalin

#endif  // KORVALIN_BASE_CLOCK_H_
