// What the run journal says of the last run: whether it stopped, whether it
// can be trusted, and the refusals of a run that must not go on.
#ifndef KORVALIN_RUN_RECOVERY_STOPPED_RUN_H_
#define KORVALIN_RUN_RECOVERY_STOPPED_RUN_H_

#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"
#include "run/console/endings.h"
#include "run/console/run_environment.h"
#include "run/game/game_files.h"
#include "run/journal/journal_format.h"

namespace korvalin {

// Refuses a journal that cannot be trusted: damaged, of another version,
// not a journal, or one that names a player no run pays. `hint` ends the
// line: what the operator can do.
void refuseUntrusted(GameFiles& files, const DecodedJournal& journal, std::string_view hint);

// Whether the journal holds a run that stopped having written something:
// no end, or an end that says it was stopped after its first write.
bool isStoppedRun(const DecodedJournal& journal);

// Before a plain run: a stopped run, or a journal that cannot be trusted,
// refuses it (refuseRun) before anything is written; a run of the same
// game earlier the same day is said on standard error.
void checkLastRun(platform::FileSystem& fileSystem, GameFiles& files,
                  const RunEnvironment& environment);

}  // namespace korvalin

#endif  // KORVALIN_RUN_RECOVERY_STOPPED_RUN_H_
