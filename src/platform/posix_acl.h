// Access control lists on POSIX systems: who a file's or a directory's
// access list lets write it beyond what its permission bits say. Linux
// keeps the list in the extended attribute system.posix_acl_access, in the
// layout of <linux/posix_acl_xattr.h>, read here without a library.
// Private to the platform layer.
#ifndef KORVALIN_PLATFORM_POSIX_ACL_H_
#define KORVALIN_PLATFORM_POSIX_ACL_H_

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace korvalin::platform::posix {

// Who may write, as a list decides it: the owning group's entry and the
// named entries, each as the mask limits it.
struct AccessList {
  bool groupMayWrite = false;
  std::vector<uid_t> users;   // named users that may write
  std::vector<gid_t> groups;  // named groups that may write
};

// The list in the attribute's bytes: a 4-byte version 2, then 8-byte
// entries (tag, permissions, id; little-endian). Nothing for bytes that are
// not such a list (another version, a tag not known, a cut entry).
std::optional<AccessList> decodeAccessList(std::span<const std::uint8_t> bytes);

// The list of a file or directory as the system gives it.
struct ReadAccessList {
  enum class Kind : std::uint8_t {
    kNone,        // no list: the permission bits say it all
    kList,        // `list` holds it
    kUnreadable,  // there may be one, and it cannot be read: `reason` says why
  };
  Kind kind = Kind::kNone;
  AccessList list;
  std::string reason;
};
// Through posix::systemCalls()'s getxattr (a path, links followed) and
// fgetxattr (an open descriptor).
ReadAccessList accessListOf(const char* path);
ReadAccessList accessListOf(int descriptor);

}  // namespace korvalin::platform::posix

#endif  // KORVALIN_PLATFORM_POSIX_ACL_H_
