#include "base/clock_text.h"

#include <cstdio>

namespace korvalin {

// Each field is within its range in a reading of the clock, and the buffers
// hold the widest any int could give, so that nothing is ever cut.
std::string minuteText(const ClockReading& at) {
  char text[64];
  (void)std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d", at.year, at.month, at.day,
                      at.hour, at.minute);
  return text;
}

std::string hourMinuteText(const ClockReading& at) {
  char text[32];
  (void)std::snprintf(text, sizeof text, "%02d:%02d", at.hour, at.minute);
  return text;
}

std::string isoTimeText(const ClockReading& at) {
  char text[80];
  (void)std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d", at.year, at.month, at.day,
                      at.hour, at.minute, at.second);
  return text;
}

}  // namespace korvalin
