#include "encodings/stamps.h"

#include <cstddef>
#include <cstdint>

#include "encodings/short_string.h"

namespace korvalin {
namespace {

constexpr int kSecondsPerDay = 24 * 60 * 60;

// The lowest `width` decimal digits of `value`, with leading zeros.
void appendDigits(std::string& text, int value, std::size_t width) {
  const std::size_t start = text.size();
  text.resize(start + width, '0');
  auto rest = static_cast<unsigned>(value);
  for (std::size_t place = width; place-- > 0; rest /= 10) {
    text[start + place] = static_cast<char>('0' + rest % 10);
  }
}

}  // namespace

std::string clockTimeText(const ClockReading& now) {
  int seconds = (now.hour * 60 + now.minute) * 60 + now.second + (now.hundredths >= 50 ? 1 : 0);
  // Rounding up from 23:59:59.50 would show 24:00:00 on the day before.
  if (seconds >= kSecondsPerDay) seconds = kSecondsPerDay - 1;
  std::string text;
  appendDigits(text, seconds / 3600, 2);
  text += ':';
  appendDigits(text, seconds / 60 % 60, 2);
  text += ':';
  appendDigits(text, seconds % 60, 2);
  return text;
}

std::string clockDateText(const ClockReading& now) {
  std::string text;
  appendDigits(text, now.month, 2);
  text += '-';
  appendDigits(text, now.day, 2);
  text += '-';
  appendDigits(text, now.year, 4);
  return text;
}

std::string makeTimeStamp(const ClockReading& now) {
  return makeShortString(clockTimeText(now), kTimeStampFieldWidth, kStampTextLength);
}

std::string makeDateStamp(const ClockReading& now) {
  // "MM-DD-YYYY" becomes "MM/DD/" and the shifted year's last two digits.
  std::string text = clockDateText(now).substr(0, 6);
  text[2] = '/';
  text[5] = '/';
  appendDigits(text, (now.year + kStampYearShift) % 100, 2);
  return makeShortString(text, kDateStampFieldWidth, kStampTextLength);
}

}  // namespace korvalin
