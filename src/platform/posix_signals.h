// The signals that are interrupt requests, for the key wait, which lets them
// in only while it waits. Private to the POSIX platform layer.
#ifndef KORVALIN_PLATFORM_POSIX_SIGNALS_H_
#define KORVALIN_PLATFORM_POSIX_SIGNALS_H_

#include <vector>

namespace korvalin::platform::posix {

// Every signal that deferInterrupts() notes instead of ending the process.
const std::vector<int>& interruptSignals();

}  // namespace korvalin::platform::posix

#endif  // KORVALIN_PLATFORM_POSIX_SIGNALS_H_
