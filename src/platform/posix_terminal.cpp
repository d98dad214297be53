// The terminal on POSIX systems: whether standard output is one, the
// character set the locale names for the display, and the key wait.
#include <sys/select.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "base/ascii.h"
#include "platform/platform.h"
#include "platform/posix_signals.h"

namespace korvalin::platform {

Streams detectStreams() { return {::isatty(STDOUT_FILENO) == 1}; }

bool slashQuestionAsksForHelp() { return false; }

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
    folded += asciiLower(c);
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
  for (const int signal : posix::interruptSignals()) sigaddset(&interrupts, signal);
  sigset_t outside;
  ::sigprocmask(SIG_BLOCK, &interrupts, &outside);
  sigset_t during = outside;
  for (const int signal : posix::interruptSignals()) sigdelset(&during, signal);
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

}  // namespace korvalin::platform
