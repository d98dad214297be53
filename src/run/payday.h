// The pay run: one pass over players 2 to 150 of the game's player file.
#ifndef KORVALIN_RUN_PAYDAY_H_
#define KORVALIN_RUN_PAYDAY_H_

#include <cstdint>

#include "run/console/endings.h"
#include "run/console/run_environment.h"

namespace korvalin {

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
