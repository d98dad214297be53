// The game's files on POSIX systems: found by name, ignoring case when the
// name as given is missing, opened only when they are regular files, and
// created only as new files.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <optional>
#include <string>
#include <utility>

#include "base/ascii.h"
#include "base/digits.h"
#include "platform/platform.h"
#include "platform/posix_calls.h"
#include "platform/posix_file.h"
#include "platform/posix_identity.h"

namespace korvalin::platform {
namespace {

using posix::adoptDescriptor;
using posix::fileErrorOf;
using posix::systemCalls;

// The entry to use for a game file name that does not exist as given: the
// one entry that equals it ignoring case. Game directories copied from DOS
// often hold the names in lower case. Nothing when there is none.
struct CaseMatch {
  std::optional<std::string> name;
  FileError error = FileError::kNone;
  int systemError = 0;
};

CaseMatch findIgnoringCase(std::string_view name) {
  DIR* directory = ::opendir(".");
  if (directory == nullptr) {
    const int error = errno;
    return {std::nullopt, error == ENOENT ? FileError::kPathNotFound : fileErrorOf(error), error};
  }
  std::optional<std::string> match;
  int matches = 0;
  bool exact = false;
  while (const dirent* entry = ::readdir(directory)) {
    if (equalIgnoringAsciiCase(entry->d_name, name)) {
      match = entry->d_name;
      ++matches;
      exact = exact || name == entry->d_name;
    }
  }
  ::closedir(directory);
  // An entry of the exact name that cannot be opened (a dangling link) is
  // still the one meant.
  if (exact) return {std::string(name), FileError::kNone};
  if (matches > 1) return {std::nullopt, FileError::kAmbiguousName};
  return {match, FileError::kNone};
}

// Whether the directory the program runs in has been removed. "." still
// opens then, but the system can no longer give its path.
bool workingDirectoryRemoved() {
  std::array<char, 4096> path{};
  return ::getcwd(path.data(), path.size()) == nullptr && errno == ENOENT;
}

bool isSymbolicLink(const std::string& name) {
  struct stat entry {};
  return ::lstat(name.c_str(), &entry) == 0 && S_ISLNK(entry.st_mode);
}

// The kind of error of an open of `name` that the system refused with
// `error`.
FileError openErrorOf(const std::string& name, int error) {
  if (error == ENOENT) {
    // A missing file in a directory that is itself gone (the directory the
    // program runs in removed meanwhile) is a missing path.
    if (workingDirectoryRemoved()) return FileError::kPathNotFound;
    // The name is there, but as a link to nothing.
    if (isSymbolicLink(name)) return FileError::kDanglingLink;
  }
  // A socket, or a FIFO or device that the entry became after it was looked
  // at, refuses the open itself.
  if (error == ENXIO || error == ENODEV || error == EISDIR) {
    return FileError::kNotRegularFile;
  }
  return fileErrorOf(error);
}

// A refused open of the kind `kind`, with the system's words for its error
// number `error` (none for 0).
Opened refused(FileError kind, int error) {
  return {nullptr, kind, {}, error != 0 ? std::strerror(error) : std::string()};
}

// The file systems whose files are the kernel's views and controls, not
// data: procfs, sysfs and their kind. Their entries can call themselves
// regular files, and writing one acts on the system.
constexpr std::uint32_t kPseudoFileSystems[] = {
    0x9fa0,      // proc
    0x62656572,  // sysfs
    0x64626720,  // debugfs
    0x74726163,  // tracefs
    0x73636673,  // securityfs
    0x27e0eb,    // cgroup
    0x63677270,  // cgroup2
    0xcafe4a11,  // bpf
    0x62656570,  // configfs
    0x1cd1,      // devpts
    0xf97cff8c,  // selinuxfs
    0x43415d53,  // smackfs
    0xde5e81e4,  // efivarfs
    0x6165676c,  // pstore
    0x65735543,  // fusectl
    0x6e736673,  // nsfs
    0x42494e4d,  // binfmt_misc
};

bool isPseudoFileSystem(const struct statfs& status) {
  const auto type = static_cast<std::uint32_t>(status.f_type);
  return std::find(std::begin(kPseudoFileSystems), std::end(kPseudoFileSystems), type) !=
         std::end(kPseudoFileSystems);
}

bool writes(int flags) { return (flags & O_ACCMODE) != O_RDONLY; }

// An open refused with `error`. A file of root's among the game's own,
// which a run as root of another user cannot write (one that an earlier run
// as root made, say), is named as root's with the chown that mends it.
Opened refusedOpen(const std::string& name, int error) {
  Opened opened = refused(openErrorOf(name, error), error);
  const std::optional<std::string> user = posix::actingUser();
  struct stat entry {};
  if (error == EACCES && user && ::lstat(name.c_str(), &entry) == 0 && S_ISREG(entry.st_mode) &&
      entry.st_uid == 0) {
    opened.reason += "; the file belongs to root, and the run acts as " + *user +
                     ", who owns the game: chown " + *user + " " + name + " mends it";
  }
  return opened;
}

// A descriptor just opened with `flags`, as a file of the run: a regular
// file with data, whose transfers wait as those of any file do.
Opened regularFileOf(int descriptor, int flags) {
  struct stat status {};
  if (systemCalls().fstat(descriptor, &status) != 0) {
    const int error = errno;
    ::close(descriptor);
    return refused(fileErrorOf(error), error);
  }
  auto file = adoptDescriptor(descriptor, static_cast<std::uint64_t>(status.st_size));
  if (!S_ISREG(status.st_mode)) return {nullptr, FileError::kNotRegularFile, {}, {}};
  struct statfs fileSystem {};
  if (systemCalls().fstatfs(descriptor, &fileSystem) == 0 && isPseudoFileSystem(fileSystem)) {
    return {nullptr, FileError::kNotRegularFile, {}, {}};
  }
  // Root may write a file that nobody has the right to write; the run, as
  // root too, does not.
  if (writes(flags) && (status.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) {
    return {nullptr,
            FileError::kAccessDenied,
            {},
            "nobody has the right to write it (mode " + octalText(status.st_mode & 07777U) + ")"};
  }
  // The open set O_NONBLOCK and no other status flag (O_APPEND, O_ASYNC and
  // the like): clearing them all leaves the file as an ordinary open would.
  if (::fcntl(descriptor, F_SETFL, 0) != 0) return refused(fileErrorOf(errno), errno);
  return {std::move(file), FileError::kNone, {}, {}};
}

// One open of `name`. O_NONBLOCK keeps it from waiting: a FIFO would wait
// for its other end, a terminal line for its carrier.
int openWithoutWaiting(const std::string& name, int flags) {
  return systemCalls().open(name.c_str(), flags | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0666);
}

Opened openDescriptor(const std::string& name, int flags) {
  // Anything but a regular file is refused before it is opened at all:
  // opening a device can act on it (a tape rewinds, a watchdog starts).
  // The descriptor is checked again once open, as the entry can change in
  // between.
  struct stat found {};
  if (systemCalls().stat(name.c_str(), &found) == 0 && !S_ISREG(found.st_mode)) {
    return {nullptr, FileError::kNotRegularFile, {}, {}};
  }
  struct statfs fileSystem {};
  if (systemCalls().statfs(name.c_str(), &fileSystem) == 0 && isPseudoFileSystem(fileSystem)) {
    return {nullptr, FileError::kNotRegularFile, {}, {}};
  }
  const int descriptor = openWithoutWaiting(name, flags);
  if (descriptor < 0) return refusedOpen(name, errno);
  return regularFileOf(descriptor, flags);
}

// Makes `name` as a new, empty file and opens it for reading and writing.
// O_EXCL fails on any entry of that name, a symbolic link included, so the
// file made is never one at the end of a link that someone else placed.
Opened createNew(const std::string& name) {
  const int flags = O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW;
  const int descriptor = openWithoutWaiting(name, flags);
  if (descriptor >= 0) return regularFileOf(descriptor, flags);
  const int error = errno;
  // An entry made meanwhile (by another run) is opened as it is, never
  // truncated; a link to nothing is refused by that open.
  if (error == EEXIST) return openDescriptor(name, O_RDWR);
  return refused(openErrorOf(name, error), error);
}

int flagsOf(Access access) {
  switch (access) {
    case Access::kReadWrite:
      return O_RDWR;
    case Access::kWriteOnly:
      return O_WRONLY;
    case Access::kReadOnly:
      return O_RDONLY;
  }
  return O_RDONLY;
}

// Opens the game file by its name as given, or else by the one entry that
// matches it ignoring case. `flags` never creates.
Opened openGameFile(std::string_view name, int flags) {
  const std::string given(name);
  Opened opened = openDescriptor(given, flags);
  opened.name = given;
  if (opened.error != FileError::kNotFound || given.find('/') != std::string::npos) return opened;
  const CaseMatch match = findIgnoringCase(name);
  if (match.error != FileError::kNone) {
    Opened failed = refused(match.error, match.systemError);
    failed.name = given;
    return failed;
  }
  if (!match.name || *match.name == given) return opened;
  opened = openDescriptor(*match.name, flags);
  opened.name = *match.name;
  return opened;
}

class PosixFileSystem final : public FileSystem {
 public:
  Opened open(std::string_view name, Access access) override {
    return openGameFile(name, flagsOf(access));
  }

  Opened create(std::string_view name) override {
    Opened opened = openGameFile(name, O_RDWR);
    if (opened.error != FileError::kNotFound) return opened;
    opened = createNew(std::string(name));
    opened.name = name;
    return opened;
  }

  Status checkCreate(std::string_view /*name*/) override {
    // As the creation itself would find them: a directory that is gone, one
    // this user may not add an entry to, a file system that takes no writes.
    if (workingDirectoryRemoved()) return {FileError::kPathNotFound, std::strerror(ENOENT)};
    if (::faccessat(AT_FDCWD, ".", W_OK | X_OK, AT_EACCESS) == 0) return {};
    const int error = errno;
    return {fileErrorOf(error), std::strerror(error)};
  }

  Status syncDirectory() override {
    const int directory = systemCalls().open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
    if (directory < 0) {
      const int error = errno;
      return {fileErrorOf(error), std::strerror(error)};
    }
    int error = 0;
    while (systemCalls().fsync(directory) != 0) {
      if (errno == EINTR) continue;
      // A file system that cannot force a directory keeps nothing to force,
      // as File::sync takes it for a file.
      if (errno != EINVAL && errno != EROFS) error = errno;
      break;
    }
    ::close(directory);
    if (error == 0) return {};
    return {fileErrorOf(error), std::strerror(error)};
  }
};

}  // namespace

FileSystem& hostFileSystem() {
  static PosixFileSystem fileSystem;
  return fileSystem;
}

Status changeDirectory(const std::string& directory) {
  if (::chdir(directory.c_str()) == 0) return {};
  const int error = errno;
  return {fileErrorOf(error), std::strerror(error)};
}

std::string currentDirectory() {
  // A path longer than the buffer makes getcwd fail with ERANGE: the buffer
  // grows until it holds the path.
  for (std::size_t size = 256; size <= (std::size_t{1} << 20); size *= 2) {
    std::string path(size, '\0');
    if (::getcwd(path.data(), path.size()) != nullptr) {
      path.resize(std::strlen(path.c_str()));
      return path;
    }
    if (errno != ERANGE) return {};
  }
  return {};
}

}  // namespace korvalin::platform
