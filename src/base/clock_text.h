// A clock reading written for people and for JSON.
#ifndef KORVALIN_BASE_CLOCK_TEXT_H_
#define KORVALIN_BASE_CLOCK_TEXT_H_

#include <string>

#include "base/clock.h"

namespace korvalin {

// "2026-12-21 04:30".
std::string minuteText(const ClockReading& at);
// "04:30".
std::string hourMinuteText(const ClockReading& at);
// "2026-12-21T04:30:05", as ISO 8601 writes a local time.
std::string isoTimeText(const ClockReading& at);

}  // namespace korvalin

#endif  // KORVALIN_BASE_CLOCK_TEXT_H_
