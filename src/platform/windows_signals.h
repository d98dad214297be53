// The event an interrupt request sets, for the key wait. Private to the
// Windows platform layer.
#ifndef KORVALIN_PLATFORM_WINDOWS_SIGNALS_H_
#define KORVALIN_PLATFORM_WINDOWS_SIGNALS_H_

#include "platform/windows_system.h"

namespace korvalin::platform::windows {

// Set when an interrupt request is noted, so that a wait can end; null
// until deferInterrupts() has been called.
HANDLE interruptEvent();

}  // namespace korvalin::platform::windows

#endif  // KORVALIN_PLATFORM_WINDOWS_SIGNALS_H_
