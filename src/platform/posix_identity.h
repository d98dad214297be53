// The user a run as root acts as, for the parts of the POSIX platform layer
// that name it. Private to the platform layer.
#ifndef KORVALIN_PLATFORM_POSIX_IDENTITY_H_
#define KORVALIN_PLATFORM_POSIX_IDENTITY_H_

#include <sys/types.h>

#include <optional>
#include <set>
#include <string>

namespace korvalin::platform::posix {

// The name (or number) of the user a run started as root took the
// identity of; nothing when it took none.
std::optional<std::string> actingUser();

// The user the process acts as: the effective user it was started as, read
// without a system call, until the identity switch has been tried.
uid_t effectiveUser();

// A user's name in the account database, or the number when it has none.
std::string userName(uid_t user);

// The users other than root whose primary or supplementary group is `group`.
std::set<uid_t> groupMembers(gid_t group);

}  // namespace korvalin::platform::posix

#endif  // KORVALIN_PLATFORM_POSIX_IDENTITY_H_
