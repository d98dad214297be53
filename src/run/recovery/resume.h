// korvalin --resume: finishing the last run, which stopped, from its journal.
#ifndef KORVALIN_RUN_RECOVERY_RESUME_H_
#define KORVALIN_RUN_RECOVERY_RESUME_H_

#include <cstdint>
#include <utility>
#include <vector>

#include "platform/platform.h"
#include "run/pay/pay_player.h"
#include "run/recovery/entry_state.h"

namespace korvalin {

// Before a resumed run: refuses (refuseRun) a journal that cannot be
// trusted, one that holds no stopped run, a configuration changed since the
// run stopped and ranges that hold neither their bytes from before nor the
// run's. Gives the state of each entry.
std::vector<EntryState> checkResume(PayContext& run);

// Finishes the players of a stopped run up to the last one something was
// written for, each with only the writes not yet made, the log's next line
// placed where the stopped run's would have gone. Gives the player to go on
// from and the last slot the stopped run used.
std::pair<std::int16_t, double> finishStoppedRun(PayContext& run,
                                                 const std::vector<EntryState>& states);

}  // namespace korvalin

#endif  // KORVALIN_RUN_RECOVERY_RESUME_H_
