// The game's files on POSIX systems: found by name, ignoring case when the
// name as given is missing, opened only when they are regular files, and
// created only as new files.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <optional>
#include <set>
#include <string>
#include <utility>

#include "base/ascii.h"
#include "base/digits.h"
#include "platform/platform.h"
#include "platform/posix_acl.h"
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

// A descriptor just opened with `flags`, whose status is `status`, as a
// file of the run: a regular file with data, whose transfers wait as those
// of any file do.
Opened regularFileOf(int descriptor, int flags, const struct stat& status) {
  auto file = adoptDescriptor(descriptor, status);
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

// The status of a descriptor just opened; nothing, with the descriptor
// closed and `refusal` set, when the system cannot give it.
std::optional<struct stat> statusOfOpened(int descriptor, Opened& refusal) {
  struct stat status {};
  if (systemCalls().fstat(descriptor, &status) == 0) return status;
  const int error = errno;
  ::close(descriptor);
  refusal = refused(fileErrorOf(error), error);
  return std::nullopt;
}

Opened regularFileOf(int descriptor, int flags) {
  Opened refusal;
  const std::optional<struct stat> status = statusOfOpened(descriptor, refusal);
  if (!status) return refusal;
  return regularFileOf(descriptor, flags, *status);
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

// The directory where a file really is, after its symbolic links, open
// for the files that belong beside it.
struct BesideDirectory {
  // Closed with the struct. AT_FDCWD when it is the directory the program
  // runs in, which needs no descriptor of its own for the calls *at.
  int descriptor = -1;
  // What goes before an entry's name in the names given to the operator:
  // empty for the directory the program runs in, else its path and a slash.
  std::string prefix;
  FileError error = FileError::kNone;
  std::string reason;

  BesideDirectory() = default;
  BesideDirectory(const BesideDirectory&) = delete;
  BesideDirectory& operator=(const BesideDirectory&) = delete;
  ~BesideDirectory() {
    if (descriptor >= 0) ::close(descriptor);
  }

  // A descriptor of the directory itself, for the calls that take no path
  // (fsync); -1 with errno set when the directory cannot be opened.
  int openedDescriptor() {
    if (descriptor == AT_FDCWD) descriptor = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    return descriptor;
  }
};

bool sameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// The entry of `name` in the directory the program runs in: the name as
// given, else the one entry that matches it ignoring case; nothing when
// there is none. `plain` tells whether the look found the name as given,
// and no symbolic link.
std::optional<std::string> entryOf(std::string_view name, CaseMatch& match, bool& plain) {
  const std::string given(name);
  struct stat entry {};
  plain = false;
  if (::lstat(given.c_str(), &entry) == 0) {
    plain = !S_ISLNK(entry.st_mode);
    return given;
  }
  if (errno != ENOENT) return given;
  match = findIgnoringCase(name);
  return match.name;
}

// Opens the directory where `anchor` really is. The path the links lead to
// is found first; the directory opened there must then hold, under the
// anchor's last name, the very file the anchor leads to, so that a
// directory or link swapped in between is refused instead of used. An
// anchor of the directory the program runs in that is no link is in that
// directory, which is then used as it is: no path is looked up, so none
// can be swapped.
void openBesideDirectory(std::string_view anchor, BesideDirectory& place) {
  CaseMatch match;
  bool plain = false;
  const std::optional<std::string> entry = entryOf(anchor, match, plain);
  if (match.error != FileError::kNone) {
    place.error = match.error;
    place.reason = match.systemError != 0 ? std::strerror(match.systemError) : std::string();
    return;
  }
  const auto refuse = [&place](int error) {
    place.error = error == ENOENT ? FileError::kPathNotFound : fileErrorOf(error);
    place.reason = std::strerror(error);
  };
  // No anchor yet: the file goes where the anchor would be made.
  if (!entry || (plain && entry->find('/') == std::string::npos)) {
    place.descriptor = AT_FDCWD;
    return;
  }
  std::array<char, PATH_MAX> resolved{};
  if (::realpath(entry->c_str(), resolved.data()) == nullptr) return refuse(errno);
  const std::string path(resolved.data());
  const std::size_t slash = path.rfind('/');
  const std::string directory = slash == 0 ? "/" : path.substr(0, slash);
  const std::string last = path.substr(slash + 1);
  place.descriptor = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (place.descriptor < 0) return refuse(errno);
  struct stat anchorFile {};
  struct stat found {};
  if (systemCalls().stat(entry->c_str(), &anchorFile) != 0) return refuse(errno);
  if (::fstatat(place.descriptor, last.c_str(), &found, AT_SYMLINK_NOFOLLOW) != 0 ||
      !sameFile(anchorFile, found)) {
    place.error = FileError::kAccessDenied;
    place.reason = "the directory of " + *entry + " changed while it was looked up";
    return;
  }
  struct stat here {};
  struct stat there {};
  const bool isHere =
      ::stat(".", &here) == 0 && ::fstat(place.descriptor, &there) == 0 && sameFile(here, there);
  if (!isHere) place.prefix = directory == "/" ? "/" : directory + "/";
}

// The entry of `name` in `directory`, found as openGameFile finds one: the
// name as given, else the one entry that matches it ignoring case. `looked`
// gets the entry's own status (links not followed) when the look at the
// name as given found it.
CaseMatch findBeside(int directory, std::string_view name, std::optional<struct stat>& looked) {
  const std::string given(name);
  struct stat entry {};
  if (::fstatat(directory, given.c_str(), &entry, AT_SYMLINK_NOFOLLOW) == 0) {
    looked = entry;
    return {given, FileError::kNone};
  }
  if (errno != ENOENT) return {given, FileError::kNone};
  // A description of its own, so that the scan starts at the first entry.
  const int scanned = ::openat(directory, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  DIR* entries = scanned >= 0 ? ::fdopendir(scanned) : nullptr;
  if (entries == nullptr) {
    const int error = errno;
    if (scanned >= 0) ::close(scanned);
    return {std::nullopt, fileErrorOf(error), error};
  }
  std::optional<std::string> match;
  int matches = 0;
  while (const dirent* found = ::readdir(entries)) {
    if (equalIgnoringAsciiCase(found->d_name, name)) {
      match = found->d_name;
      ++matches;
    }
  }
  ::closedir(entries);
  if (matches > 1) return {std::nullopt, FileError::kAmbiguousName};
  return {match, FileError::kNone};
}

// Who other than the user the process acts as may write the file of
// `status` (open as `descriptor`, or -1): its owner when that is another
// user, the members of its group when the group may write it, the users
// and groups its access control list lets write it, every user when others
// may. Nothing when nobody may. The account database is read for the names
// of a refusal alone.
std::optional<ForeignFile> foreignFile(const struct stat& status, int descriptor) {
  const uid_t self = posix::effectiveUser();
  // With an access control list the mode's group bits are its mask, and
  // the owning group's own entry decides.
  posix::ReadAccessList list;
  if (descriptor >= 0) list = posix::accessListOf(descriptor);
  const bool listed = list.kind == posix::ReadAccessList::Kind::kList;
  const bool unreadable = list.kind == posix::ReadAccessList::Kind::kUnreadable;
  const bool everyone = (status.st_mode & S_IWOTH) != 0;
  std::set<uid_t> writers;
  if (listed ? list.list.groupMayWrite : (status.st_mode & S_IWGRP) != 0) {
    writers = posix::groupMembers(status.st_gid);
  }
  writers.insert(list.list.users.begin(), list.list.users.end());
  for (const gid_t group : list.list.groups) writers.merge(posix::groupMembers(group));
  writers.erase(self);
  writers.erase(status.st_uid);
  if (status.st_uid == self && !everyone && writers.empty() && !unreadable) return std::nullopt;
  ForeignFile foreign{posix::userName(status.st_uid),
                      posix::userName(self),
                      static_cast<std::uint32_t>(status.st_mode & 07777U),
                      {}};
  if (everyone) {
    foreign.writers.emplace_back("every user");
  } else {
    for (const uid_t user : writers) foreign.writers.push_back(posix::userName(user));
  }
  if (unreadable) {
    foreign.writers.push_back("whoever its access control list names (" + list.reason + ")");
  }
  return foreign;
}

Opened foreignRefusal(ForeignFile foreign) {
  Opened opened{nullptr, FileError::kAccessDenied, {}, {}};
  opened.foreign = std::move(foreign);
  return opened;
}

// The descriptor just opened with `flags` of a file beside another, as
// regularFileOf takes it, refused when a user other than the one the
// process acts as owns it or may write it.
Opened regularFileBeside(int descriptor, int flags) {
  Opened refusal;
  const std::optional<struct stat> status = statusOfOpened(descriptor, refusal);
  if (!status) return refusal;
  if (S_ISREG(status->st_mode)) {
    if (std::optional<ForeignFile> foreign = foreignFile(*status, descriptor)) {
      ::close(descriptor);
      return foreignRefusal(std::move(*foreign));
    }
  }
  return regularFileOf(descriptor, flags, *status);
}

// Opens the entry `name` of `directory` with `flags`, never through a
// symbolic link: a link, or anything else but a regular file, is refused
// before it is opened. `looked` is the entry's status from a look just
// taken, if any; the open's own status is checked again.
Opened openEntryBeside(const BesideDirectory& directory, const std::string& name, int flags,
                       const std::optional<struct stat>& looked) {
  struct stat found {};
  bool seen = looked.has_value();
  if (seen) {
    found = *looked;
  } else {
    seen = ::fstatat(directory.descriptor, name.c_str(), &found, AT_SYMLINK_NOFOLLOW) == 0;
  }
  if (seen && !S_ISREG(found.st_mode)) return {nullptr, FileError::kNotRegularFile, {}, {}};
  const int descriptor = ::openat(directory.descriptor, name.c_str(),
                                  flags | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (descriptor < 0) {
    const int error = errno;
    if (error == ELOOP) return {nullptr, FileError::kNotRegularFile, {}, {}};
    // A file this user may not open is another user's, or made so that
    // only others may write it: refused for that, with its owner named.
    if ((error == EACCES || error == EPERM) && S_ISREG(found.st_mode)) {
      if (std::optional<ForeignFile> foreign = foreignFile(found, -1)) {
        return foreignRefusal(std::move(*foreign));
      }
    }
    return refused(error == ENXIO || error == ENODEV || error == EISDIR ? FileError::kNotRegularFile
                                                                        : fileErrorOf(error),
                   error);
  }
  return regularFileBeside(descriptor, flags);
}

// Opens `name` in `directory` (open), as openGameFile finds it.
Opened openBesideIn(const BesideDirectory& directory, std::string_view name, int flags) {
  std::optional<struct stat> looked;
  const CaseMatch match = findBeside(directory.descriptor, name, looked);
  if (match.error != FileError::kNone) {
    Opened failed = refused(match.error, match.systemError);
    failed.name = directory.prefix + std::string(name);
    return failed;
  }
  if (!match.name) {
    return {nullptr, FileError::kNotFound, directory.prefix + std::string(name),
            std::strerror(ENOENT)};
  }
  Opened opened = openEntryBeside(directory, *match.name, flags, looked);
  opened.name = directory.prefix + *match.name;
  return opened;
}

Opened openBesideAnchor(std::string_view anchor, std::string_view name, int flags) {
  BesideDirectory directory;
  openBesideDirectory(anchor, directory);
  if (directory.error != FileError::kNone) {
    return {nullptr, directory.error, std::string(name), directory.reason};
  }
  return openBesideIn(directory, name, flags);
}

// Makes `name` beside `anchor` as a new, empty file: O_EXCL and O_NOFOLLOW
// fail on any entry of that name, a symbolic link included.
Opened createBesideAnchor(std::string_view anchor, std::string_view name) {
  BesideDirectory directory;
  openBesideDirectory(anchor, directory);
  if (directory.error != FileError::kNone) {
    return {nullptr, directory.error, std::string(name), directory.reason};
  }
  Opened opened = openBesideIn(directory, name, O_RDWR);
  if (opened.error != FileError::kNotFound) return opened;
  const std::string entry(name);
  const int flags = O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW;
  const int descriptor = ::openat(directory.descriptor, entry.c_str(),
                                  flags | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0600);
  if (descriptor < 0) {
    const int error = errno;
    // An entry made meanwhile is opened as it is, never truncated.
    if (error == EEXIST) return openBesideIn(directory, name, O_RDWR);
    Opened failed = refused(fileErrorOf(error), error);
    failed.name = directory.prefix + entry;
    return failed;
  }
  // The mode asked for is cut by the file mode mask but widened by the
  // directory's default access control list, which may name other users:
  // the file gets its owner's rights alone, and no list, whatever both say.
  if (::fchmod(descriptor, S_IRUSR | S_IWUSR) != 0 ||
      (::fremovexattr(descriptor, "system.posix_acl_access") != 0 && errno != ENODATA &&
       errno != ENOTSUP)) {
    const int error = errno;
    ::close(descriptor);
    Opened failed = refused(fileErrorOf(error), error);
    failed.name = directory.prefix + entry;
    return failed;
  }
  opened = regularFileBeside(descriptor, flags);
  opened.name = directory.prefix + entry;
  return opened;
}

Status checkCreateBesideAnchor(std::string_view anchor) {
  BesideDirectory directory;
  openBesideDirectory(anchor, directory);
  if (directory.error != FileError::kNone) return {directory.error, directory.reason};
  if (::faccessat(directory.descriptor, ".", W_OK | X_OK, AT_EACCESS) == 0) return {};
  const int error = errno;
  return {fileErrorOf(error), std::strerror(error)};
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

  Status syncDirectory(std::string_view beside) override {
    BesideDirectory place;
    openBesideDirectory(beside, place);
    if (place.error != FileError::kNone) return {place.error, place.reason};
    const int directory = place.openedDescriptor();
    if (directory < 0) {
      const int error = errno;
      return {error == ENOENT ? FileError::kPathNotFound : fileErrorOf(error),
              std::strerror(error)};
    }
    int error = 0;
    while (systemCalls().fsync(directory) != 0) {
      if (errno == EINTR) continue;
      // A file system that cannot force a directory keeps nothing to force,
      // as File::sync takes it for a file.
      if (errno != EINVAL && errno != EROFS) error = errno;
      break;
    }
    if (error == 0) return {};
    return {fileErrorOf(error), std::strerror(error)};
  }

  FileIdentity identityOfName(std::string_view name) override {
    // One stat, through the links, as the open went: no descriptor to make
    // and close.
    struct stat status {};
    if (systemCalls().stat(std::string(name).c_str(), &status) != 0) {
      return {0, 0, fileErrorOf(errno)};
    }
    return {static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino),
            FileError::kNone};
  }

  Opened openBeside(std::string_view anchor, std::string_view name, Access access) override {
    return openBesideAnchor(anchor, name, flagsOf(access));
  }

  Opened createBeside(std::string_view anchor, std::string_view name) override {
    return createBesideAnchor(anchor, name);
  }

  Status checkCreateBeside(std::string_view anchor, std::string_view /*name*/) override {
    return checkCreateBesideAnchor(anchor);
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
