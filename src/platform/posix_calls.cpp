/*
 * Fills a table with the system's own calls and hands out one shared, mutable copy, so a pointer
 * replaced through the reference redirects later calls process-wide.
 */
#include "platform/posix_calls.h"

#include <fcntl.h>
#include <grp.h>
#include <sys/statfs.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace korvalin::platform::posix {

SystemCalls hostSystemCalls() {
  // Designated initialisers must follow the order of the struct's fields; a field left out would
  // be a null pointer.
  return {
      // open takes its mode through varargs, which no function pointer can.
      .open = [](const char* path, int flags, mode_t mode) { return ::open(path, flags, mode); },
      .stat = ::stat,
      .fstat = ::fstat,
      .statfs = ::statfs,
      .fstatfs = ::fstatfs,
      .fsync = ::fsync,
      .pread = ::pread,
      .setgroups = ::setgroups,
      .initgroups = ::initgroups,
      .setresgid = ::setresgid,
      .setresuid = ::setresuid,
      .getxattr = ::getxattr,
      .fgetxattr = ::fgetxattr,
  };
}

SystemCalls& systemCalls() {
  // Filled once, on the first call, even when threads race to it; replacing an entry afterwards
  // needs other threads kept out.
  static SystemCalls calls = hostSystemCalls();
  return calls;
}

}  // namespace korvalin::platform::posix
