// The clock on POSIX systems.
#include <ctime>

#include "platform/platform.h"

namespace korvalin::platform {
namespace {

// The calendar of the last second converted. localtime_r works through the
// time zone's rules on every call, and a run reads the clock twice for each
// message it posts, nearly always within one second; the conversion of a
// second does not change while the process keeps its time zone, which
// localtime_r reads once.
struct LastConversion {
  bool held = false;
  std::time_t second = 0;
  tm local{};
};

const tm& localCalendar(std::time_t second) {
  thread_local LastConversion last;
  if (!last.held || last.second != second) {
    last.local = tm{};
    // A second that cannot be converted leaves the calendar zero, as it
    // was read before there was a cache, and is converted again next time.
    last.held = ::localtime_r(&second, &last.local) != nullptr;
    if (!last.held) last.local = tm{};
    last.second = second;
  }
  return last.local;
}

}  // namespace

ClockReading readClock() {
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  const tm& local = localCalendar(now.tv_sec);
  // A leap second shows as the second before it.
  const int second = local.tm_sec > 59 ? 59 : local.tm_sec;
  return {local.tm_year + 1900,
          local.tm_mon + 1,
          local.tm_mday,
          local.tm_hour,
          local.tm_min,
          second,
          static_cast<int>(now.tv_nsec / 10'000'000)};
}

}  // namespace korvalin::platform
