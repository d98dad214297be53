// The platform layer on POSIX systems.
#include <dirent.h>
#include <fcntl.h>
#include <sys/select.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <optional>
#include <string>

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
    case ENOLCK:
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

class PosixFile final : public File {
 public:
  explicit PosixFile(int descriptor) : descriptor_(descriptor) {}
  ~PosixFile() override { close(); }

  Transfer readAt(std::uint64_t offset, std::span<std::uint8_t> into) override {
    Transfer result;
    while (result.bytes < into.size()) {
      const ssize_t got =
          ::pread(descriptor_, into.data() + result.bytes, into.size() - result.bytes,
                  static_cast<off_t>(offset + result.bytes));
      if (got < 0) {
        if (errno == EINTR) continue;
        result.error = fileErrorOf(errno);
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
      if (put < 0) {
        if (errno == EINTR) continue;
        result.error = fileErrorOf(errno);
        break;
      }
      if (put == 0) {
        result.error = FileError::kNoSpace;
        break;
      }
      result.bytes += static_cast<std::size_t>(put);
    }
    return result;
  }

  FileError size(std::uint64_t& bytes) override {
    struct stat status {};
    if (::fstat(descriptor_, &status) != 0) return fileErrorOf(errno);
    bytes = static_cast<std::uint64_t>(status.st_size);
    return FileError::kNone;
  }

  FileError close() override {
    if (descriptor_ < 0) return FileError::kNone;
    const int descriptor = descriptor_;
    descriptor_ = -1;
    // On Linux the descriptor is released even when close reports EINTR.
    return ::close(descriptor) == 0 || errno == EINTR ? FileError::kNone : fileErrorOf(errno);
  }

 private:
  int descriptor_;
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
};

CaseMatch findIgnoringCase(std::string_view name) {
  DIR* directory = ::opendir(".");
  if (directory == nullptr) {
    return {std::nullopt, errno == ENOENT ? FileError::kPathNotFound : fileErrorOf(errno)};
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

Opened openDescriptor(const std::string& name, int flags) {
  const int descriptor = ::open(name.c_str(), flags | O_CLOEXEC | O_NOCTTY, 0666);
  if (descriptor < 0) {
    const int error = errno;
    // A missing file in a directory that is itself gone (the directory the
    // program runs in removed meanwhile) is a missing path.
    if (error == ENOENT && workingDirectoryRemoved()) return {nullptr, FileError::kPathNotFound};
    return {nullptr, fileErrorOf(error)};
  }
  auto file = std::make_unique<PosixFile>(descriptor);
  // A directory opens for reading on POSIX; as a game file it is refused.
  struct stat status {};
  if (::fstat(descriptor, &status) == 0 && S_ISDIR(status.st_mode)) {
    return {nullptr, FileError::kAccessDenied};
  }
  return {std::move(file), FileError::kNone};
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
  if (opened.error != FileError::kNotFound || given.find('/') != std::string::npos) return opened;
  const CaseMatch match = findIgnoringCase(name);
  if (match.error != FileError::kNone) return {nullptr, match.error};
  if (!match.name || *match.name == given) return opened;
  return openDescriptor(*match.name, flags);
}

class PosixFileSystem final : public FileSystem {
 public:
  Opened open(std::string_view name, Access access) override {
    return openGameFile(name, flagsOf(access));
  }

  Opened create(std::string_view name) override {
    Opened opened = openGameFile(name, O_RDWR);
    if (opened.error != FileError::kNotFound) return opened;
    // Never truncates: an entry made meanwhile by someone else is kept.
    return openDescriptor(std::string(name), O_RDWR | O_CREAT);
  }
};

}  // namespace

FileSystem& hostFileSystem() {
  static PosixFileSystem fileSystem;
  return fileSystem;
}

Streams detectStreams() {
  // A report piped into a reader that goes away must not end the run half
  // way through a player: the write fails instead and is ignored.
  static_cast<void>(std::signal(SIGPIPE, SIG_IGN));
  return {::isatty(STDIN_FILENO) == 1, ::isatty(STDOUT_FILENO) == 1};
}

namespace {

void writeAll(int descriptor, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t put = ::write(descriptor, bytes.data(), bytes.size());
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return;
    bytes.remove_prefix(static_cast<std::size_t>(put));
  }
}

}  // namespace

void writeOutput(std::string_view bytes) { writeAll(STDOUT_FILENO, bytes); }

void writeErrorOutput(std::string_view bytes) { writeAll(STDERR_FILENO, bytes); }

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

namespace {

constexpr int kInterruptSignals[] = {SIGINT, SIGTERM, SIGHUP};

volatile std::sig_atomic_t interruptSignal = 0;

extern "C" void noteInterrupt(int signal) {
  if (interruptSignal == 0) interruptSignal = signal;
}

}  // namespace

void deferInterrupts() {
  struct sigaction action {};
  action.sa_handler = noteInterrupt;
  sigemptyset(&action.sa_mask);
  // No SA_RESTART: a blocking read returns, so that a wait ends.
  action.sa_flags = 0;
  for (const int signal : kInterruptSignals) ::sigaction(signal, &action, nullptr);
}

int pendingInterrupt() { return interruptSignal; }

void pauseBriefly() {
  const timespec delay{0, 200'000'000};
  ::nanosleep(&delay, nullptr);
}

void discardPendingKeys() { ::tcflush(STDIN_FILENO, TCIFLUSH); }

namespace {

// The key wait's terminal mode, for as long as it lives: bytes one at a time,
// not echoed, and the control keys that would signal or stop the process
// (Ctrl-C, Ctrl-Z, Ctrl-\) or hold its output (Ctrl-S) are keys like any
// other. The mode found is put back by the destructor; whatever input is
// still waiting then, such as the rest of a key's escape sequence, is
// dropped with it.
class KeyMode {
 public:
  KeyMode() : active_(::tcgetattr(STDIN_FILENO, &saved_) == 0) {
    if (!active_) return;
    termios keys = saved_;
    keys.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ISIG | IEXTEN);
    keys.c_iflag &= ~static_cast<tcflag_t>(IXON);
    // A read takes what is there without waiting; pselect does the waiting.
    keys.c_cc[VMIN] = 0;
    keys.c_cc[VTIME] = 0;
    setMode(TCSANOW, keys);
  }
  KeyMode(const KeyMode&) = delete;
  KeyMode& operator=(const KeyMode&) = delete;
  ~KeyMode() {
    if (active_) setMode(TCSAFLUSH, saved_);
  }

 private:
  static void setMode(int when, const termios& mode) {
    while (::tcsetattr(STDIN_FILENO, when, &mode) != 0 && errno == EINTR) {
    }
  }

  termios saved_{};
  bool active_;
};

}  // namespace

void waitForKey() {
  deferInterrupts();
  // Interrupt requests are held back except inside pselect, so that one
  // arriving just before the wait begins still ends it.
  sigset_t interrupts;
  sigemptyset(&interrupts);
  for (const int signal : kInterruptSignals) sigaddset(&interrupts, signal);
  sigset_t outside;
  ::sigprocmask(SIG_BLOCK, &interrupts, &outside);
  sigset_t during = outside;
  for (const int signal : kInterruptSignals) sigdelset(&during, signal);
  {
    const KeyMode mode;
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
  }
  ::sigprocmask(SIG_SETMASK, &outside, nullptr);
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

}  // namespace korvalin::platform
