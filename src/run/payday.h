// The pay run: one pass over players 2 to 150 of the game's player file.
#ifndef KORVALIN_RUN_PAYDAY_H_
#define KORVALIN_RUN_PAYDAY_H_

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "io/display.h"
#include "platform/platform.h"
#include "run/endings.h"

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

// What a run does about the journal of the run before it.
enum class RunAction : std::uint8_t {
  kPay,      // refuses while the last run stands stopped
  kRestart,  // pays everyone again, whatever the journal holds
  kResume,   // finishes the last run, which stopped
  kUndo,     // takes the last run back
};

struct RunOptions {
  // Read the same bytes and print the same report, but change no file.
  bool dryRun = false;
  // Read the configuration before any game file is opened, and stop there,
  // with kWarningsStatus, when it gives a warning.
  bool strict = false;
  RunAction action = RunAction::kPay;
};

// The whole run, in the directory `files` stands for. Gives the exit status:
// 0 after a normal end, kWarningsStatus for a strict run that the
// configuration's warnings stopped, the failure's code when a failure stopped the run,
// kInterruptedStatus plus the signal's number when an interrupt request
// stopped it between two players. A report that could not be written in
// full is said on standard error; it makes the status kOutputLostStatus
// where it would have been 0, and leaves a failure's or an interrupt's as
// it is.
int runPayday(const RunEnvironment& environment, const RunOptions& options = {});

}  // namespace korvalin

#endif  // KORVALIN_RUN_PAYDAY_H_
