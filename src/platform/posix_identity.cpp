// The identity a run as root takes on POSIX systems.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/platform.h"
#include "platform/posix_calls.h"

namespace korvalin::platform {

OwnerIdentity takeDirectoryOwnersIdentity() {
  OwnerIdentity identity;
  if (::geteuid() != 0) return identity;
  struct stat directory {};
  if (posix::systemCalls().stat(".", &directory) != 0) {
    identity.outcome = OwnerIdentity::Outcome::kNotTaken;
    identity.reason = std::strerror(errno);
    return identity;
  }
  identity.user = directory.st_uid;
  identity.group = directory.st_gid;
  identity.mode = directory.st_mode & 07777U;
  if (directory.st_uid == 0) {
    // Whoever may write here could place links that make a run as root
    // write anywhere.
    if ((directory.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
      identity.outcome = OwnerIdentity::Outcome::kSharedDirectory;
    }
    return identity;
  }
  // The groups first, while the process may still change them; then the
  // user, after which it can never become root again, which is checked.
  identity.outcome = OwnerIdentity::Outcome::kNotTaken;
  if (posix::systemCalls().setgroups(0, nullptr) != 0 ||
      posix::systemCalls().setgid(directory.st_gid) != 0 ||
      posix::systemCalls().setuid(directory.st_uid) != 0) {
    identity.reason = std::strerror(errno);
    return identity;
  }
  if (::getuid() != directory.st_uid || ::geteuid() != directory.st_uid ||
      ::getgid() != directory.st_gid || ::getegid() != directory.st_gid || ::setuid(0) == 0) {
    identity.reason = "the identity did not change as asked";
    return identity;
  }
  identity.outcome = OwnerIdentity::Outcome::kTaken;
  return identity;
}

}  // namespace korvalin::platform
