// Interrupt requests and the standard streams on POSIX systems. They share
// a file because the streams change how they write once an interrupt
// request is pending.
#include "platform/posix_signals.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace korvalin::platform {
namespace {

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

void deferInterrupts() {
  struct sigaction action {};
  action.sa_handler = noteInterrupt;
  sigemptyset(&action.sa_mask);
  // No SA_RESTART: a blocking read returns, so that a wait ends.
  action.sa_flags = 0;
  for (const int signal : posix::interruptSignals()) ::sigaction(signal, &action, nullptr);
  // A write beyond the file size limit then fails with EFBIG, a full disk.
  static_cast<void>(std::signal(SIGXFSZ, SIG_IGN));
}

int pendingInterrupt() { return interruptSignal; }

namespace {

// Every signal that another process or the system sends and whose default
// action ends the process, the real-time signals included. The faults that
// the program's own error raises (SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGTRAP,
// SIGSYS, SIGABRT) keep their default: the program cannot go on after one,
// and a core dump serves better than a run that carries on. SIGPIPE is
// ignored where output is written, SIGXFSZ in deferInterrupts, and SIGKILL
// and SIGSTOP cannot be caught.
std::vector<int> asynchronousSignals() {
  std::vector<int> signals{SIGHUP,  SIGINT,    SIGQUIT, SIGTERM, SIGUSR1, SIGUSR2,
                           SIGALRM, SIGVTALRM, SIGPROF, SIGXCPU, SIGIO};
#ifdef SIGPWR
  signals.push_back(SIGPWR);
#endif
#ifdef SIGSTKFLT
  signals.push_back(SIGSTKFLT);
#endif
#ifdef SIGRTMIN
  for (int signal = SIGRTMIN; signal <= SIGRTMAX; ++signal) signals.push_back(signal);
#endif
  return signals;
}

}  // namespace

const std::vector<int>& posix::interruptSignals() {
  static const std::vector<int> signals = asynchronousSignals();
  return signals;
}

namespace {

// Whether `descriptor` is closed, asked of it alone.
bool isClosed(int descriptor) { return ::fcntl(descriptor, F_GETFD) == -1 && errno == EBADF; }

}  // namespace

Status openClosedStandardStreams() {
  // One question for the three: a descriptor that is not open comes back
  // marked invalid. Should the question itself fail, each is asked alone.
  std::array<pollfd, 3> streams{
      {{STDIN_FILENO, 0, 0}, {STDOUT_FILENO, 0, 0}, {STDERR_FILENO, 0, 0}}};
  int answered = -1;
  do {
    answered = ::poll(streams.data(), streams.size(), 0);
  } while (answered < 0 && errno == EINTR);
  for (int descriptor = STDIN_FILENO; descriptor <= STDERR_FILENO; ++descriptor) {
    const bool closed =
        answered >= 0 ? (streams.at(static_cast<std::size_t>(descriptor)).revents & POLLNVAL) != 0
                      : isClosed(descriptor);
    if (!closed) continue;
    // The lowest free descriptor is this one: those below it are open.
    const int opened = ::open("/dev/null", descriptor == STDIN_FILENO ? O_RDONLY : O_WRONLY);
    if (opened == descriptor) continue;
    if (opened >= 0) {
      ::close(opened);
      return {FileError::kOther, "the null device took another descriptor's place"};
    }
    return {FileError::kOther, std::strerror(errno)};
  }
  return {};
}

}  // namespace korvalin::platform
