#include "encodings/stamps.h"

#include <array>
#include <cstddef>
#include <cstdint>

#include "encodings/short_string.h"

namespace korvalin {
namespace {

constexpr int kSecondsPerDay = 24 * 60 * 60;

// The texts are made in fixed buffers, digit by digit: a run makes two
// stamps for each message it plans and two more for each it posts.
constexpr std::size_t kTimeTextSize = 8;   // "hh:mm:ss"
constexpr std::size_t kDateTextSize = 10;  // "MM-DD-YYYY"
constexpr std::size_t kStampDateSize = 8;  // "MM/DD/YY"
static_assert(kTimeTextSize == kStampTextLength && kStampDateSize == kStampTextLength);
static_assert(kTimeStampFieldWidth >= 1 + kTimeTextSize);
static_assert(kDateStampFieldWidth == 1 + kStampDateSize);

// The lowest `width` decimal digits of `value`, with leading zeros.
template <typename Byte>
void putDigits(Byte* at, int value, std::size_t width) {
  auto rest = static_cast<unsigned>(value);
  for (std::size_t place = width; place-- > 0; rest /= 10) {
    at[place] = static_cast<Byte>('0' + rest % 10);
  }
}

template <typename Byte>
void putTimeText(Byte* at, const ClockReading& now) {
  int seconds = (now.hour * 60 + now.minute) * 60 + now.second + (now.hundredths >= 50 ? 1 : 0);
  // Rounding up from 23:59:59.50 would show 24:00:00 on the day before.
  if (seconds >= kSecondsPerDay) seconds = kSecondsPerDay - 1;
  putDigits(at, seconds / 3600, 2);
  at[2] = ':';
  putDigits(at + 3, seconds / 60 % 60, 2);
  at[5] = ':';
  putDigits(at + 6, seconds % 60, 2);
}

// "MM", the separator, "DD", the separator: the start both dates share.
template <typename Byte>
void putMonthAndDay(Byte* at, const ClockReading& now, char separator) {
  putDigits(at, now.month, 2);
  at[2] = static_cast<Byte>(separator);
  putDigits(at + 3, now.day, 2);
  at[5] = static_cast<Byte>(separator);
}

}  // namespace

std::string clockTimeText(const ClockReading& now) {
  std::array<char, kTimeTextSize> text{};
  putTimeText(text.data(), now);
  return {text.data(), text.size()};
}

std::string clockDateText(const ClockReading& now) {
  std::array<char, kDateTextSize> text{};
  putMonthAndDay(text.data(), now, '-');
  putDigits(text.data() + 6, now.year, 4);
  return {text.data(), text.size()};
}

void putTimeStamp(std::span<std::uint8_t, kTimeStampFieldWidth> field, const ClockReading& now) {
  field[0] = kStampTextLength;
  putTimeText(field.data() + 1, now);
  for (std::size_t at = 1 + kTimeTextSize; at < field.size(); ++at) field[at] = ' ';
}

void putDateStamp(std::span<std::uint8_t, kDateStampFieldWidth> field, const ClockReading& now) {
  // "MM/DD/" and the shifted year's last two digits.
  field[0] = kStampTextLength;
  putMonthAndDay(field.data() + 1, now, '/');
  putDigits(field.data() + 7, (now.year + kStampYearShift) % 100, 2);
}

std::string makeTimeStamp(const ClockReading& now) {
  std::array<std::uint8_t, kTimeStampFieldWidth> field{};
  putTimeStamp(field, now);
  return {reinterpret_cast<const char*>(field.data()), field.size()};
}

std::string makeDateStamp(const ClockReading& now) {
  std::array<std::uint8_t, kDateStampFieldWidth> field{};
  putDateStamp(field, now);
  return {reinterpret_cast<const char*>(field.data()), field.size()};
}

}  // namespace korvalin
