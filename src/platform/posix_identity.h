// The user a run as root acts as, for the parts of the POSIX platform layer
// that name it. Private to the platform layer.
#ifndef KORVALIN_PLATFORM_POSIX_IDENTITY_H_
#define KORVALIN_PLATFORM_POSIX_IDENTITY_H_

#include <optional>
#include <string>

namespace korvalin::platform::posix {

// The name (or number) of the user a run started as root took the
// identity of; nothing when it took none.
std::optional<std::string> actingUser();

}  // namespace korvalin::platform::posix

#endif  // KORVALIN_PLATFORM_POSIX_IDENTITY_H_
