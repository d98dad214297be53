// The clock on Windows.
#include "platform/platform.h"
#include "platform/windows_system.h"

namespace korvalin::platform {

// Splits a single reading of local time, so all fields share one instant.
ClockReading readClock() {
  SYSTEMTIME now{};
  ::GetLocalTime(&now);
  // Milliseconds become hundredths, rounded down: 999 gives 99.
  return {
      now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute, now.wSecond, now.wMilliseconds / 10};
}

}  // namespace korvalin::platform
