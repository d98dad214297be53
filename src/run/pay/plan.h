// The whole pay run worked out before anything is written: who is paid, with
// which award, into which slot, and the journal's entry of each player whose
// bytes the plan could read.
#ifndef KORVALIN_RUN_PAY_PLAN_H_
#define KORVALIN_RUN_PAY_PLAN_H_

#include <cstdint>
#include <exception>
#include <vector>

#include "base/clock.h"
#include "run/config/pay_config.h"
#include "run/game/game_files.h"
#include "run/journal/journal_format.h"
#include "run/records/messages.h"
#include "run/records/player.h"

namespace korvalin {

// A payable player as the plan found it: the assessment and the free slot
// its message goes into.
struct PlannedPlayer {
  std::int16_t number = 0;
  PlayerAssessment assessment;
  double slot = 0;
};

// The whole run, worked out before anything is written, so that its journal
// reaches the medium in one forced write before the game's files change.
struct RunPlan {
  std::vector<PlannedPlayer> players;
  // The journal's entries, for the players whose bytes the plan could read
  // in its few reads; any later player gets its entry as it is paid.
  std::vector<PlayerEntry> entries;
  // A failure met while planning, at player `failedAt`: the run pays the
  // players before it and stops there, as it would have without a plan.
  std::exception_ptr failure;
  std::int16_t failedAt = 0;
};

// Assesses the players from `first` to the last, in the order and with the
// reads the run makes, finds each payable one's slot (`messages` goes on
// from there), and reads the balances in one read more. A failure met on
// the way is kept in the plan, not thrown.
RunPlan planRun(GameFiles& files, const PayConfig& config, MessagePoster& messages,
                std::int16_t first, const ClockReading& now);

}  // namespace korvalin

#endif  // KORVALIN_RUN_PAY_PLAN_H_
