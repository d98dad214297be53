// A pseudo-terminal harness: POSIX only; the Windows build skips its tests.
#ifndef _WIN32
#include "terminal_run.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

namespace korvalin::testing {
namespace {

using Clock = std::chrono::steady_clock;

// Reads errno, so call it straight after the call that failed, before anything else can change the
// value.
[[noreturn]] void fail(const std::string& what) {
  throw std::runtime_error(what + ": " + std::strerror(errno));
}

// Builds the null-terminated array that execve expects. The pointers lead into the strings of
// `texts`, which must therefore stay alive and unchanged until the exec.
std::vector<char*> pointersTo(std::vector<std::string>& texts) {
  std::vector<char*> pointers;
  for (std::string& text : texts) pointers.push_back(text.data());
  pointers.push_back(nullptr);
  return pointers;
}

}  // namespace

TerminalRun::TerminalRun(const ScratchDirectory& directory,
                         const std::vector<std::string>& environment,
                         const std::vector<std::string>& arguments, StandardInput input) {
  master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (master_ < 0) fail("posix_openpt");
  if (::grantpt(master_) != 0 || ::unlockpt(master_) != 0) fail("grantpt");
  const char* name = ::ptsname(master_);
  if (name == nullptr) fail("ptsname");
  // Copied because ptsname may return a static buffer that a later call overwrites.
  const std::string terminalName = name;
  // O_NOCTTY keeps the terminal from becoming the test process's own controlling terminal, since
  // the child has to claim it for its new session.
  terminal_ = ::open(terminalName.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (terminal_ < 0) fail("open the terminal");

  termios mode{};
  if (::tcgetattr(terminal_, &mode) != 0) fail("tcgetattr");
  // With OPOST left on, a "\n" from the program could arrive here as "\r\n".
  mode.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  if (::tcsetattr(terminal_, TCSANOW, &mode) != 0) fail("tcsetattr");
  // Read here, before the fork: once the program runs, it may change the
  // mode at any moment, before this side is scheduled again.
  startingMode_ = this->mode();
  const winsize size{30, 120, 0, 0};
  if (::ioctl(terminal_, TIOCSWINSZ, &size) != 0) fail("TIOCSWINSZ");
  // readOutput reads until nothing is left. On a blocking descriptor its last read would hang
  // instead of returning.
  const int flags = ::fcntl(master_, F_GETFL);
  ::fcntl(master_, F_SETFL, flags | O_NONBLOCK);

  std::vector<std::string> argv{KORVALIN_BINARY};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  std::vector<std::string> envp = environment;
  for (const char* sanitizer : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"}) {
    if (const char* value = std::getenv(sanitizer))
      envp.push_back(std::string(sanitizer) + "=" + value);
  }
  // The pointer arrays and the path are made before the fork because the child must not allocate:
  // another thread could have held the heap's lock when it was copied.
  std::vector<char*> argPointers = pointersTo(argv);
  std::vector<char*> envPointers = pointersTo(envp);
  const std::string place = directory.path().string();

  pid_ = ::fork();
  if (pid_ < 0) fail("fork");
  if (pid_ == 0) {
    // Only calls that are safe in the child of a fork, up to the exec.
    ::setsid();
    const int own = ::open(terminalName.c_str(), O_RDWR);
    // TIOCSCTTY needs a session leader without a controlling terminal, which setsid has just made
    // of the child. Status 126 means that the setup failed, 127 that the exec did.
    if (own < 0 || ::ioctl(own, TIOCSCTTY, 0) != 0) ::_exit(126);
    ::dup2(own, 0);
    ::dup2(own, 1);
    ::dup2(own, 2);
    // If the test itself was started with a standard descriptor closed, `own` may be 0, 1 or 2,
    // and closing it would take that stream away again.
    if (own > 2) ::close(own);
    if (input == StandardInput::kNull) {
      const int null = ::open("/dev/null", O_RDONLY);
      if (null < 0 || ::dup2(null, 0) < 0) ::_exit(126);
      ::close(null);
    }
    if (::chdir(place.c_str()) != 0) ::_exit(126);
    ::execve(KORVALIN_BINARY, argPointers.data(), envPointers.data());
    ::_exit(127);
  }
}

TerminalRun::~TerminalRun() {
  // Once a status is stored the child has been reaped and its pid may belong to another process,
  // so it must not be signalled.
  if (!status_.has_value() && pid_ > 0) {
    ::kill(pid_, SIGKILL);
    int status = 0;
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
  }
  if (master_ >= 0) ::close(master_);
  if (terminal_ >= 0) ::close(terminal_);
}

termios TerminalRun::mode() const {
  termios mode{};
  if (::tcgetattr(terminal_, &mode) != 0) fail("tcgetattr");
  return mode;
}

int TerminalRun::pendingInput() const {
  int bytes = 0;
  if (::ioctl(terminal_, FIONREAD, &bytes) != 0) fail("FIONREAD");
  return bytes;
}

void TerminalRun::type(std::string_view keys) {
  // A write may take only some of the keys: if 1 of 3 bytes goes in, the other 2 are tried again.
  // EAGAIN means the terminal's input is full for the moment.
  while (!keys.empty()) {
    const ssize_t put = ::write(master_, keys.data(), keys.size());
    if (put < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (put < 0) fail("typing");
    keys.remove_prefix(static_cast<std::size_t>(put));
  }
}

void TerminalRun::readOutput(std::chrono::milliseconds wait) {
  pollfd ready{master_, POLLIN, 0};
  if (::poll(&ready, 1, static_cast<int>(wait.count())) <= 0) return;
  char buffer[4096];
  for (;;) {
    const ssize_t got = ::read(master_, buffer, sizeof buffer);
    if (got > 0) {
      output_.append(buffer, static_cast<std::size_t>(got));
      continue;
    }
    if (got < 0 && errno == EINTR) continue;
    return;  // nothing more for now
  }
}

bool TerminalRun::reap(bool block) {
  // A child can be reaped only once, so later calls answer from the stored status.
  if (status_.has_value()) return true;
  int status = 0;
  pid_t ended = 0;
  do {
    ended = ::waitpid(pid_, &status, block ? 0 : WNOHANG);
  } while (ended < 0 && errno == EINTR);
  // With WNOHANG, waitpid returns 0 while the child still runs.
  if (ended != pid_) return false;
  status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return true;
}

bool TerminalRun::waitForOutput(std::string_view text, std::chrono::milliseconds timeout) {
  const auto end = Clock::now() + timeout;
  // Searches everything received so far, so text that came before this call counts too.
  while (output_.find(text) == std::string::npos) {
    if (Clock::now() >= end) return false;
    readOutput(std::chrono::milliseconds(10));
  }
  return true;
}

bool TerminalRun::waitForMode(const std::function<bool(const termios&)>& holds,
                              std::chrono::milliseconds timeout) {
  const auto end = Clock::now() + timeout;
  // Output is drained between looks at the mode, or a program blocked on a full terminal might
  // never reach the mode awaited.
  while (!holds(mode())) {
    if (Clock::now() >= end) return false;
    readOutput(std::chrono::milliseconds(2));
  }
  return true;
}

bool TerminalRun::stillRunningAfter(std::chrono::milliseconds time) {
  const auto end = Clock::now() + time;
  while (Clock::now() < end) readOutput(std::chrono::milliseconds(10));
  // If the program has ended, this stores its status, and a later waitForExit returns it at once.
  return !reap(false);
}

std::optional<int> TerminalRun::waitForExit(std::chrono::milliseconds timeout) {
  const auto end = Clock::now() + timeout;
  while (!reap(false)) {
    if (Clock::now() >= end) return std::nullopt;
    readOutput(std::chrono::milliseconds(10));
  }
  // The terminal stays open on this side, so what the program sent last is
  // still there to be read.
  readOutput(std::chrono::milliseconds(0));
  return status_;
}

bool sameMode(const termios& a, const termios& b) {
  // Compared field by field, because a memcmp of the whole structure would also take in padding
  // and members such as the line speeds.
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
         a.c_lflag == b.c_lflag && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

}  // namespace korvalin::testing
#endif  // _WIN32
