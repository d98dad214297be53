// The platform layer on POSIX systems.
#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/select.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/platform.h"

namespace korvalin::platform {
namespace {

// The one place where the system's error numbers become the program's
// kinds of file error.
FileError fileErrorOf(int error) {
  switch (error) {
    case ENOENT:
      return FileError::kNotFound;
    case ENOTDIR:
      return FileError::kPathNotFound;
    case EAGAIN:
    case EDEADLK:
    case ETXTBSY:
    case EBUSY:
      return FileError::kLockViolation;
    case EROFS:
      return FileError::kWriteProtected;
    case EACCES:
    case EPERM:
    case EISDIR:
      return FileError::kAccessDenied;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      return FileError::kNoSpace;
    case EIO:
      return FileError::kDeviceError;
    case EINVAL:
    case EOVERFLOW:
    case ESPIPE:
    case ENXIO:
      return FileError::kBadPosition;
    default:
      return FileError::kOther;
  }
}

// A record lock of `kind` on `length` bytes from `offset`; kToAnyEnd is the
// system's length 0, every byte from `offset` on.
struct flock lockRecord(short kind, std::uint64_t offset, std::uint64_t length) {
  struct flock lock {};
  lock.l_type = kind;
  lock.l_whence = SEEK_SET;
  lock.l_start = static_cast<off_t>(offset);
  lock.l_len = length == kToAnyEnd ? 0 : static_cast<off_t>(length);
  return lock;
}

// Whether the system takes no record locks on this file at all (a file
// system mounted without them): nobody else can hold one either.
bool keepsNoLocks(int error) { return error == ENOLCK || error == EINVAL || error == ENOSYS; }

class PosixFile final : public File {
 public:
  // `sizeAtOpen` is the size the open found, from the status it took.
  PosixFile(int descriptor, std::uint64_t sizeAtOpen)
      : descriptor_(descriptor), sizeAtOpen_(sizeAtOpen) {}
  ~PosixFile() override { close(); }

  Transfer readAt(std::uint64_t offset, std::span<std::uint8_t> into) override {
    Transfer result;
    while (result.bytes < into.size()) {
      const ssize_t got =
          ::pread(descriptor_, into.data() + result.bytes, into.size() - result.bytes,
                  static_cast<off_t>(offset + result.bytes));
      if (got < 0) {
        if (errno == EINTR) continue;
        result.error = failed(errno);
        break;
      }
      if (got == 0) break;  // the end of the file
      result.bytes += static_cast<std::size_t>(got);
    }
    return result;
  }

  Transfer writeAt(std::uint64_t offset, std::span<const std::uint8_t> from) override {
    Transfer result;
    while (result.bytes < from.size()) {
      const ssize_t put =
          ::pwrite(descriptor_, from.data() + result.bytes, from.size() - result.bytes,
                   static_cast<off_t>(offset + result.bytes));
      if (!tookBytes(put, result)) break;
    }
    return result;
  }

  Transfer append(std::span<const std::uint8_t> from) override {
    Transfer result;
    while (result.bytes < from.size()) {
      // The offset -1 moves the file's own offset to the end of the bytes
      // written, which appendedEnd reads.
      iovec part{const_cast<std::uint8_t*>(from.data() + result.bytes), from.size() - result.bytes};
      ssize_t put = ::pwritev2(descriptor_, &part, 1, -1, RWF_APPEND);
      if (put < 0 && (errno == EOPNOTSUPP || errno == EINVAL || errno == ENOSYS)) {
        put = appendWithStatusFlag(part);
      }
      if (!tookBytes(put, result)) break;
    }
    return result;
  }

  FileError appendedEnd(std::uint64_t& offset) override {
    const off_t end = ::lseek(descriptor_, 0, SEEK_CUR);
    if (end < 0) return failed(errno);
    offset = static_cast<std::uint64_t>(end);
    return FileError::kNone;
  }

  FileError size(std::uint64_t& bytes) override {
    // The first question, asked as the file is opened (where the log's end
    // is looked for), is answered by the status the open took a moment ago;
    // every later one, and any after a write, asks the system.
    if (sizeAtOpen_) {
      bytes = *std::exchange(sizeAtOpen_, std::nullopt);
      return FileError::kNone;
    }
    struct stat status {};
    if (::fstat(descriptor_, &status) != 0) return failed(errno);
    bytes = static_cast<std::uint64_t>(status.st_size);
    return FileError::kNone;
  }

  FileError truncate(std::uint64_t bytes) override {
    sizeAtOpen_.reset();
    while (::ftruncate(descriptor_, static_cast<off_t>(bytes)) != 0) {
      if (errno != EINTR) return failed(errno);
    }
    written_ = true;
    return FileError::kNone;
  }

  FileError lockForRun() override {
    // The last byte a file offset can name: no file of the game ever reaches
    // it, so no program's record lock or transfer ever meets it. An open
    // file description lock, so that it stays with this open file.
    struct flock lock = lockRecord(F_WRLCK, std::numeric_limits<off_t>::max(), 1);
    while (::fcntl(descriptor_, F_OFD_SETLK, &lock) != 0) {
      if (errno == EINTR) continue;
      if (errno == EAGAIN || errno == EACCES) {
        return failedWithoutReason(FileError::kLockViolation);
      }
      return failed(errno);
    }
    return FileError::kNone;
  }

  FileError lockRange(std::uint64_t offset, std::uint64_t length, LockKind kind) override {
    struct flock lock = lockRecord(kind == LockKind::kShared ? F_RDLCK : F_WRLCK, offset, length);
    while (::fcntl(descriptor_, F_OFD_SETLK, &lock) != 0) {
      if (errno == EINTR) continue;
      if (errno == EAGAIN || errno == EACCES) {
        return failedWithoutReason(FileError::kLockViolation);
      }
      if (keepsNoLocks(errno)) return FileError::kNone;
      return failed(errno);
    }
    return FileError::kNone;
  }

  void unlockRange(std::uint64_t offset, std::uint64_t length) override {
    struct flock lock = lockRecord(F_UNLCK, offset, length);
    static_cast<void>(::fcntl(descriptor_, F_OFD_SETLK, &lock));
  }

  FileError askForLock(std::uint64_t offset, std::uint64_t length) override {
    // Both the classic record locks and open file description locks are
    // seen; this file's own locks never conflict.
    struct flock probe = lockRecord(F_RDLCK, offset, length);
    if (::fcntl(descriptor_, F_OFD_GETLK, &probe) != 0) return FileError::kNone;
    return probe.l_type != F_UNLCK ? failedWithoutReason(FileError::kLockViolation)
                                   : FileError::kNone;
  }

  FileError sync() override {
    if (!written_) return FileError::kNone;
    while (::fsync(descriptor_) != 0) {
      if (errno == EINTR) continue;
      // A file that cannot be synchronised keeps nothing to force out.
      if (errno == EINVAL || errno == EROFS) break;
      return failed(errno);
    }
    written_ = false;
    return FileError::kNone;
  }

  FileError close() override {
    if (descriptor_ < 0) return FileError::kNone;
    const int descriptor = descriptor_;
    descriptor_ = -1;
    // On Linux the descriptor is released even when close reports EINTR.
    return ::close(descriptor) == 0 || errno == EINTR ? FileError::kNone : failed(errno);
  }

  std::string errorReason() const override {
    return lastError_ != 0 ? std::strerror(lastError_) : std::string();
  }

 private:
  // Notes the system's error number of a call that failed, for errorReason.
  FileError failed(int error) {
    lastError_ = error;
    return fileErrorOf(error);
  }
  // A failure the system gave no error number for: a lock another process
  // holds, a write that took nothing.
  FileError failedWithoutReason(FileError error) {
    lastError_ = 0;
    return error;
  }

  // Counts the bytes one write call put; false when the transfer ends there,
  // with its error noted.
  bool tookBytes(ssize_t put, Transfer& result) {
    if (put < 0) {
      if (errno == EINTR) return true;
      result.error = failed(errno);
      return false;
    }
    if (put == 0) {
      result.error = failedWithoutReason(FileError::kNoSpace);
      return false;
    }
    written_ = true;
    sizeAtOpen_.reset();
    result.bytes += static_cast<std::size_t>(put);
    return true;
  }

  // A kernel without appending writes of their own (before Linux 4.16): the
  // file appends for the one write, and is back to positioned writes after.
  ssize_t appendWithStatusFlag(const iovec& part) {
    if (::fcntl(descriptor_, F_SETFL, O_APPEND) != 0) return -1;
    const ssize_t put = ::write(descriptor_, part.iov_base, part.iov_len);
    const int error = errno;
    static_cast<void>(::fcntl(descriptor_, F_SETFL, 0));
    errno = error;
    return put;
  }

  int descriptor_;
  std::optional<std::uint64_t> sizeAtOpen_;  // until the first question
  int lastError_ = 0;
  bool written_ = false;  // since the last sync
};

bool equalIgnoringAsciiCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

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

// A descriptor just opened, as a file of the run: a regular file, whose
// transfers wait as those of any file do.
Opened regularFileOf(int descriptor) {
  struct stat status {};
  if (::fstat(descriptor, &status) != 0) {
    const int error = errno;
    ::close(descriptor);
    return refused(fileErrorOf(error), error);
  }
  auto file = std::make_unique<PosixFile>(descriptor, static_cast<std::uint64_t>(status.st_size));
  if (!S_ISREG(status.st_mode)) return {nullptr, FileError::kNotRegularFile, {}, {}};
  // The open set O_NONBLOCK and no other status flag (O_APPEND, O_ASYNC and
  // the like): clearing them all leaves the file as an ordinary open would.
  if (::fcntl(descriptor, F_SETFL, 0) != 0) return refused(fileErrorOf(errno), errno);
  return {std::move(file), FileError::kNone, {}, {}};
}

// One open of `name`. O_NONBLOCK keeps it from waiting: a FIFO would wait
// for its other end, a terminal line for its carrier.
int openWithoutWaiting(const std::string& name, int flags) {
  return ::open(name.c_str(), flags | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0666);
}

Opened openDescriptor(const std::string& name, int flags) {
  // Anything but a regular file is refused before it is opened at all:
  // opening a device can act on it (a tape rewinds, a watchdog starts).
  // The descriptor is checked again once open, as the entry can change in
  // between.
  struct stat found {};
  if (::stat(name.c_str(), &found) == 0 && !S_ISREG(found.st_mode)) {
    return {nullptr, FileError::kNotRegularFile, {}, {}};
  }
  const int descriptor = openWithoutWaiting(name, flags);
  if (descriptor < 0) {
    const int error = errno;
    return refused(openErrorOf(name, error), error);
  }
  return regularFileOf(descriptor);
}

// Makes `name` as a new, empty file and opens it for reading and writing.
// O_EXCL fails on any entry of that name, a symbolic link included, so the
// file made is never one at the end of a link that someone else placed.
Opened createNew(const std::string& name) {
  const int descriptor = openWithoutWaiting(name, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW);
  if (descriptor >= 0) return regularFileOf(descriptor);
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

  FileError checkCreate(std::string_view /*name*/, std::string& reason) override {
    // As the creation itself would find them: a directory that is gone, one
    // this user may not add an entry to, a file system that takes no writes.
    if (workingDirectoryRemoved()) {
      reason = std::strerror(ENOENT);
      return FileError::kPathNotFound;
    }
    if (::faccessat(AT_FDCWD, ".", W_OK | X_OK, AT_EACCESS) == 0) return FileError::kNone;
    const int error = errno;
    reason = std::strerror(error);
    return fileErrorOf(error);
  }
};

}  // namespace

FileSystem& hostFileSystem() {
  static PosixFileSystem fileSystem;
  return fileSystem;
}

Streams detectStreams() { return {::isatty(STDOUT_FILENO) == 1}; }

namespace {

constexpr int kInterruptSignals[] = {SIGHUP,  SIGINT,  SIGQUIT,   SIGTERM, SIGUSR1,
                                     SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF, SIGXCPU};

volatile std::sig_atomic_t interruptSignal = 0;

extern "C" void noteInterrupt(int signal) {
  if (interruptSignal == 0) interruptSignal = signal;
}

// How long output may stall once an interrupt request is pending.
constexpr auto kOutputGrace = std::chrono::seconds(1);
// A write of at most this many bytes fits once poll finds a pipe or a
// terminal writable, so that it does not block.
constexpr std::size_t kWritableChunk = 256;

// A reader that goes away makes a write fail with EPIPE instead of ending
// the process half way through a player. Done before the first output.
void ignoreBrokenPipes() {
  static const bool ignored = std::signal(SIGPIPE, SIG_IGN) != SIG_ERR;
  static_cast<void>(ignored);
}

// One standard stream. Once an interrupt request is pending a write no
// longer waits for a reader without end: each chunk waits for the stream
// to become writable, until the grace period runs out, and then the stream
// is given up. The first reason output was dropped is kept.
class OutputStream {
 public:
  explicit OutputStream(int descriptor) noexcept : descriptor_(descriptor) {}

  void writeAll(std::string_view bytes) {
    ignoreBrokenPipes();
    while (!bytes.empty() && !abandoned_) {
      std::size_t chunk = bytes.size();
      if (interruptSignal != 0) {
        if (!waitUntilWritable()) {
          abandoned_ = true;
          noteLoss("nobody took it within a second of an interrupt request");
          return;
        }
        chunk = std::min(chunk, kWritableChunk);
      }
      // Without SA_RESTART an interrupt request ends a write that blocks.
      const ssize_t put = ::write(descriptor_, bytes.data(), chunk);
      if (put < 0 && errno == EINTR) continue;
      if (put < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
        // A stream left non-blocking by whoever started the program: the
        // bytes are delivered once there is room, as on a blocking one.
        pollfd stream{descriptor_, POLLOUT, 0};
        if (::poll(&stream, 1, -1) >= 0 || errno == EINTR) continue;
      }
      if (put <= 0) {
        noteLoss(put < 0 ? std::strerror(errno) : "the stream took no bytes");
        return;
      }
      bytes.remove_prefix(static_cast<std::size_t>(put));
    }
  }

  const std::optional<std::string>& loss() const { return loss_; }

 private:
  bool waitUntilWritable() {
    const auto now = std::chrono::steady_clock::now();
    if (!deadline_) deadline_ = now + kOutputGrace;
    for (;;) {
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(
          *deadline_ - std::chrono::steady_clock::now());
      if (left.count() <= 0) return false;
      pollfd stream{descriptor_, POLLOUT, 0};
      const int ready = ::poll(&stream, 1, static_cast<int>(left.count()));
      if (ready > 0) return true;
      if (ready == 0 || errno != EINTR) return false;
    }
  }

  void noteLoss(const char* reason) {
    if (!loss_) loss_ = reason;
  }

  int descriptor_;
  bool abandoned_ = false;
  std::optional<std::chrono::steady_clock::time_point> deadline_;
  std::optional<std::string> loss_;
};

OutputStream standardOutput(STDOUT_FILENO);
OutputStream standardError(STDERR_FILENO);

}  // namespace

void writeOutput(std::string_view bytes) { standardOutput.writeAll(bytes); }

std::optional<std::string> outputLoss() { return standardOutput.loss(); }

void writeErrorOutput(std::string_view bytes) { standardError.writeAll(bytes); }

bool slashQuestionAsksForHelp() { return false; }

bool changeDirectory(const std::string& directory, std::string& reason) {
  if (::chdir(directory.c_str()) == 0) return true;
  reason = std::strerror(errno);
  return false;
}

std::optional<std::string> environmentVariable(const std::string& name) {
  const char* value = std::getenv(name.c_str());
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

namespace {

// "en_US.UTF-8", "C.utf8", "de_DE.UTF-8@euro", or the character set alone,
// "UTF-8": the name of the character set stands between the dot and an "@".
bool localeIsUtf8(std::string_view locale) {
  if (const auto dot = locale.find('.'); dot != std::string_view::npos) {
    locale.remove_prefix(dot + 1);
  }
  locale = locale.substr(0, locale.find('@'));
  std::string folded;
  for (const char c : locale) {
    if (c == '-' || c == '_') continue;
    folded += c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
  }
  return folded == "utf8";
}

}  // namespace

bool terminalUsesUtf8() {
  for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    const char* value = std::getenv(name);
    if (value != nullptr && *value != '\0') return localeIsUtf8(value);
  }
  return false;
}

void deferInterrupts() {
  struct sigaction action {};
  action.sa_handler = noteInterrupt;
  sigemptyset(&action.sa_mask);
  // No SA_RESTART: a blocking read returns, so that a wait ends.
  action.sa_flags = 0;
  for (const int signal : kInterruptSignals) ::sigaction(signal, &action, nullptr);
  // A write beyond the file size limit then fails with EFBIG, a full disk.
  static_cast<void>(std::signal(SIGXFSZ, SIG_IGN));
}

int pendingInterrupt() { return interruptSignal; }

namespace {

// The key wait's terminal mode, for as long as it lives. At first nothing
// typed is echoed, and the control keys that would signal or stop the
// process (Ctrl-C, Ctrl-Z, Ctrl-\) or hold its output (Ctrl-S) are keys
// like any other; input stays line by line until the wait reads it key by
// key, so that the mode shows when the wait has begun. The mode found is put
// back by the destructor; whatever input is still waiting then, such as the
// rest of a key's escape sequence, is dropped with it.
class KeyMode {
 public:
  KeyMode() : active_(::tcgetattr(STDIN_FILENO, &saved_) == 0) {
    if (!active_) return;
    quiet_ = saved_;
    quiet_.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ISIG | IEXTEN);
    quiet_.c_iflag &= ~static_cast<tcflag_t>(IXON);
    setMode(TCSANOW, quiet_);
  }
  KeyMode(const KeyMode&) = delete;
  KeyMode& operator=(const KeyMode&) = delete;
  ~KeyMode() {
    if (active_) setMode(TCSAFLUSH, saved_);
  }

  // Bytes one at a time; a read takes what is there without waiting, and
  // pselect does the waiting.
  void readKeyByKey() {
    if (!active_) return;
    termios keys = quiet_;
    keys.c_lflag &= ~static_cast<tcflag_t>(ICANON);
    keys.c_cc[VMIN] = 0;
    keys.c_cc[VTIME] = 0;
    setMode(TCSANOW, keys);
  }

 private:
  static void setMode(int when, const termios& mode) {
    while (::tcsetattr(STDIN_FILENO, when, &mode) != 0 && errno == EINTR) {
    }
  }

  termios saved_{};
  termios quiet_{};
  bool active_;
};

// Until one key is read, an interrupt request arrives, or the input ends or
// hangs up.
void readOneKey() {
  // Interrupt requests are held back except inside pselect, so that one
  // arriving just before the wait begins still ends it.
  sigset_t interrupts;
  sigemptyset(&interrupts);
  for (const int signal : kInterruptSignals) sigaddset(&interrupts, signal);
  sigset_t outside;
  ::sigprocmask(SIG_BLOCK, &interrupts, &outside);
  sigset_t during = outside;
  for (const int signal : kInterruptSignals) sigdelset(&during, signal);
  while (pendingInterrupt() == 0) {
    fd_set readable;
    FD_ZERO(&readable);
    FD_SET(STDIN_FILENO, &readable);
    const int ready = ::pselect(STDIN_FILENO + 1, &readable, nullptr, nullptr, nullptr, &during);
    if (ready < 0 && errno == EINTR) continue;
    // A key, or the end of the input or a hang-up, which reads as nothing
    // or as an error: each ends the wait.
    char key = 0;
    if (ready > 0 && ::read(STDIN_FILENO, &key, 1) < 0 && errno == EINTR) continue;
    break;
  }
  ::sigprocmask(SIG_SETMASK, &outside, nullptr);
}

}  // namespace

bool waitForKey(const std::function<void()>& prompt) {
  // Nobody could answer from a file or a pipe.
  if (::isatty(STDIN_FILENO) != 1) return false;
  deferInterrupts();
  KeyMode mode;
  prompt();
  // Keys typed until the prompt has been there a moment are not the answer.
  const timespec pause{0, 200'000'000};
  ::nanosleep(&pause, nullptr);
  ::tcflush(STDIN_FILENO, TCIFLUSH);
  mode.readKeyByKey();
  readOneKey();
  return true;
}

ClockReading readClock() {
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  tm local{};
  ::localtime_r(&now.tv_sec, &local);
  // A leap second shows as the second before it.
  const int second = local.tm_sec > 59 ? 59 : local.tm_sec;
  return {local.tm_year + 1900,
          local.tm_mon + 1,
          local.tm_mday,
          local.tm_hour,
          local.tm_min,
          second,
          static_cast<int>(now.tv_nsec / 10'000'000)};
}

bool openClosedStandardStreams() {
  for (int descriptor = STDIN_FILENO; descriptor <= STDERR_FILENO; ++descriptor) {
    if (::fcntl(descriptor, F_GETFD) != -1 || errno != EBADF) continue;
    // The lowest free descriptor is this one: those below it are open.
    const int opened = ::open("/dev/null", descriptor == STDIN_FILENO ? O_RDONLY : O_WRONLY);
    if (opened == descriptor) continue;
    if (opened >= 0) ::close(opened);
    return false;
  }
  return true;
}

OwnerIdentity takeDirectoryOwnersIdentity() {
  OwnerIdentity identity;
  if (::geteuid() != 0) return identity;
  struct stat directory {};
  if (::stat(".", &directory) != 0) {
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
  if (::setgroups(0, nullptr) != 0 || ::setgid(directory.st_gid) != 0 ||
      ::setuid(directory.st_uid) != 0) {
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
