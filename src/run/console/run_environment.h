// What a run works with: the file system, the standard streams and the
// terminal's display, the clock, interrupt requests and the key wait.
#ifndef KORVALIN_RUN_CONSOLE_RUN_ENVIRONMENT_H_
#define KORVALIN_RUN_CONSOLE_RUN_ENVIRONMENT_H_

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "base/clock.h"
#include "io/display.h"
#include "platform/platform.h"

namespace korvalin {

// What a run works with. The defaults are the host's; tests put their own
// file system, output, clock, interrupt requests and key wait under the
// same run.
struct RunEnvironment {
  platform::FileSystem& files = platform::hostFileSystem();
  platform::Streams streams;
  // How the display is written when standard output is a terminal.
  DisplaySettings display{};
  std::function<void(std::string_view)> output = platform::writeOutput;
  // Standard error: what an operator reading a cron mail needs to know
  // beyond the report's failure line.
  std::function<void(std::string_view)> errorOutput = platform::writeErrorOutput;
  std::function<ClockReading()> clock = platform::readClock;
  // The signal number of an interrupt request waiting to be honoured, or 0.
  std::function<int()> interrupted = platform::pendingInterrupt;
  // After a failure report, when standard output is a terminal: when
  // standard input is one too, the terminal quietened, the prompt written by
  // calling `prompt`, a pause, the keys already typed dropped, then one key,
  // and true; otherwise false, and nothing done (platform::waitForKey).
  std::function<bool(const std::function<void()>& prompt)> waitForKey = platform::waitForKey;
  // Why some of what `output` was given never reached standard output, once
  // the run's last line is written; nothing when all of it did.
  std::function<std::optional<std::string>()> outputLoss = platform::outputLoss;
  // Before any file is opened or created: lets the run act as the owner of
  // the game's directory when it runs as root (run/game_owner.h). Gives
  // why a run may not go on, which then stops with "Permission denied" and
  // that reason as its line on standard error. Not set: the run acts as the process is.
  std::function<std::optional<std::string>()> actAsOwner{};
  // The directory the run works in, as the system names it, for the
  // journal's header; empty when not known.
  std::string directory{};
};

}  // namespace korvalin

#endif  // KORVALIN_RUN_CONSOLE_RUN_ENVIRONMENT_H_
