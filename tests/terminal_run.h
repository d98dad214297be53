// Support for the terminal tests: the real binary run on a pseudo-terminal
// of its own, as an operator starts it from a shell, with the test on the
// other side as the terminal: reading what the program sends and typing keys.
#ifndef KORVALIN_TESTS_TERMINAL_RUN_H_
#define KORVALIN_TESTS_TERMINAL_RUN_H_

#include <sys/types.h>
#include <termios.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "scratch.h"

namespace korvalin::testing {

constexpr std::chrono::milliseconds kPatience = std::chrono::seconds(10);

// What the program's standard input is: the terminal, or /dev/null, as in
// a shell's `korvalin </dev/null`.
enum class StandardInput { kTerminal, kNull };

// Standard output and error are the terminal, which is the program's
// controlling terminal; standard input is too unless the test says
// otherwise. The terminal is 120 columns wide, and passes output on exactly
// as sent (no line end conversion), so that a test sees the program's own
// bytes.
class TerminalRun {
 public:
  // Starts the program in `directory` with exactly the variables of
  // `environment` ("NAME=value"), besides the sanitizers' own settings.
  TerminalRun(const ScratchDirectory& directory, const std::vector<std::string>& environment,
              const std::vector<std::string>& arguments = {},
              StandardInput input = StandardInput::kTerminal);
  TerminalRun(const TerminalRun&) = delete;
  TerminalRun& operator=(const TerminalRun&) = delete;
  // Kills a program that is still running.
  ~TerminalRun();

  pid_t pid() const { return pid_; }

  // Everything the program has sent so far (and the terminal's echo).
  const std::string& output() const { return output_; }

  // The terminal's mode as the program's side sees it now.
  termios mode() const;
  // The mode the terminal had when the program was started, read before
  // it could change anything.
  const termios& startingMode() const { return startingMode_; }
  // The bytes typed but not yet read by any program.
  int pendingInput() const;

  // Types `keys` on the terminal's keyboard.
  void type(std::string_view keys);

  // Reads until the output holds `text`; false when it does not within
  // `timeout`.
  bool waitForOutput(std::string_view text, std::chrono::milliseconds timeout = kPatience);
  // Watches the terminal's mode until `holds` says yes; false when it never
  // does within `timeout`.
  bool waitForMode(const std::function<bool(const termios&)>& holds,
                   std::chrono::milliseconds timeout = kPatience);
  // Reads for `time`, then says whether the program is still running.
  bool stillRunningAfter(std::chrono::milliseconds time);
  // Waits for the program to end and reads all it sent. The exit status, -1
  // when a signal ended it, or nothing when it is still running after
  // `timeout`.
  std::optional<int> waitForExit(std::chrono::milliseconds timeout = kPatience);

 private:
  // Takes what the program has sent, waiting at most `wait` for the first
  // byte.
  void readOutput(std::chrono::milliseconds wait);
  bool reap(bool block);

  int master_ = -1;
  // Kept open here too: the mode can be read, and the output stays readable
  // after the program has ended.
  int terminal_ = -1;
  pid_t pid_ = -1;
  termios startingMode_{};
  std::optional<int> status_;
  std::string output_;
};

// Whether two terminal modes have the same flags and control characters.
bool sameMode(const termios& a, const termios& b);

}  // namespace korvalin::testing

#endif  // KORVALIN_TESTS_TERMINAL_RUN_H_
