// The system calls on which the safety of the game's files and of a run as
// root rests (who may write a directory or a file included), called through one table, as in fmt's
// FMT_SYSTEM, so that a test can make any of them fail or give a false answer. The program never
// changes the table: it holds the system's own calls. POSIX only, and
// private to the platform layer and its tests.
#ifndef KORVALIN_PLATFORM_POSIX_CALLS_H_
#define KORVALIN_PLATFORM_POSIX_CALLS_H_

#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/types.h>

#include <cstddef>

namespace korvalin::platform::posix {

struct SystemCalls {
  int (*open)(const char* path, int flags, mode_t mode);
  int (*stat)(const char* path, struct stat* status);
  int (*fstat)(int descriptor, struct stat* status);
  int (*statfs)(const char* path, struct statfs* status);
  int (*fstatfs)(int descriptor, struct statfs* status);
  int (*fsync)(int descriptor);
  ssize_t (*pread)(int descriptor, void* into, std::size_t size, off_t offset);
  int (*setgroups)(std::size_t count, const gid_t* groups);
  int (*initgroups)(const char* user, gid_t group);
  int (*setresgid)(gid_t real, gid_t effective, gid_t saved);
  int (*setresuid)(uid_t real, uid_t effective, uid_t saved);
  // The extended attributes that hold a file's access control list.
  ssize_t (*getxattr)(const char* path, const char* name, void* value, std::size_t size);
  ssize_t (*fgetxattr)(int descriptor, const char* name, void* value, std::size_t size);
};

// The system's own calls.
SystemCalls hostSystemCalls();

// The table every call above goes through.
SystemCalls& systemCalls();

}  // namespace korvalin::platform::posix

#endif  // KORVALIN_PLATFORM_POSIX_CALLS_H_
