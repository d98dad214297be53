// Paying one player: the deposit, the award line, the message and the log
// line, in that order, each after the journal holds it.
#ifndef KORVALIN_RUN_PAY_PAY_PLAYER_H_
#define KORVALIN_RUN_PAY_PAY_PLAYER_H_

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "run/config/pay_config.h"
#include "run/console/console_writer.h"
#include "run/console/endings.h"
#include "run/console/run_environment.h"
#include "run/game/game_files.h"
#include "run/pay/plan.h"
#include "run/records/messages.h"

namespace korvalin {

// What the run has written so far, for the operator who mends by hand after
// a failure: the players paid in full, and how far the one in hand got; and
// the player the run would handle next.
struct RunProgress {
  std::vector<PlayerProgress> paid;
  std::optional<PlayerProgress> inHand;
  std::int16_t nextPlayer = kFirstPlayer;
  // Whether the run is the resumption of one that had written before.
  bool resumed = false;
  // The lines (run/endings.h) of the players a resumed run left to the
  // operator: it then ends with kRangeChangedStatus.
  std::vector<std::string> left;
  // Whether the journal holds an entry for every player the plan found
  // payable, so that the files alone tell a completed run.
  bool endTold = false;

  bool wroteAnything() const { return resumed || !paid.empty() || (inHand && inHand->deposited); }
};

// What a run pays with.
struct PayContext {
  const RunEnvironment& environment;
  GameFiles& files;
  ConsoleWriter& console;
  const PayConfig& config;
  MessagePoster& messages;
  RunProgress& progress;
  bool preview;
};

// The writes of a player that a stopped run made already, left out when it
// is finished.
struct WritesMade {
  bool deposit = false;
  bool message = false;
  bool logLine = false;
};

// Writes the updates of one player, in their order, each after the journal
// holds it, leaving out those `made` names; stops the run (failRun) when
// one cannot be made.
void payPlayer(PayContext& run, const PlannedPlayer& planned, const WritesMade& made = {});

// Pays the planned players from `first` on, checking for an interrupt
// request before each, or stops the run (failRun, interruptRun).
void payPlanned(PayContext& run, const RunPlan& plan, std::int16_t first);

}  // namespace korvalin

#endif  // KORVALIN_RUN_PAY_PAY_PLAYER_H_
