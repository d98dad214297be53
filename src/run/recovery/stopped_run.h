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
#include "run/recovery/entry_state.h"

namespace korvalin {

// Whether the journal's damage lies within its plan, nothing of the run
// follows it, and the game's files hold no deposit or message of the
// entries read whole before the damage (DecodedJournal::damageWithinPlan):
// the plan's own write did not finish (a power loss), so the run wrote
// nothing and the journal holds no run.
bool planNeverWritten(GameFiles& files, const DecodedJournal& journal);

// Refuses a journal that cannot be trusted: damaged, of another version,
// not a journal, one written for another bank file than the one open (the
// bank saved anew, or another game's), or one that names a player no run
// pays. `hint` ends the line: what the operator can do. A plan never
// written (planNeverWritten) is no refusal.
void refuseUntrusted(GameFiles& files, const DecodedJournal& journal, std::string_view hint);

// Whether the journal holds a run that stopped having written something:
// no end, or an end that says it was stopped after its first write.
bool isStoppedRun(const DecodedJournal& journal);

// Whether a journal without an end record holds a run that completed all
// the same, its end lost to a power loss (a completed run does not force
// it): the plan found no failure, the journal holds an entry for each
// player the plan found payable, and `states` (compareAll) show every one
// of them done.
bool completedWithoutEnd(const DecodedJournal& journal, const std::vector<EntryState>& states);

// isStoppedRun, unless the game's files show the run completed
// (completedWithoutEnd).
bool standsStopped(GameFiles& files, const DecodedJournal& journal);

// Whether an undo of the journal's run began and has no end: only another
// --undo goes on from there.
bool isStoppedUndo(const DecodedJournal& journal);

// Before a plain run: a stopped run, or a journal that cannot be trusted,
// refuses it (refuseRun) before anything is written, the refusal naming
// the player the run stopped at; a run of the same game earlier the same
// day is said on standard error, with which run --undo then takes back
// (`dryRun`: the dry run replaces no journal).
void checkLastRun(GameFiles& files, const RunEnvironment& environment, bool dryRun);

// Before --restart: says on standard error what it replaces, a stopped run
// or a journal that cannot be trusted, which can no longer be undone once
// the run has replaced the journal.
void sayWhatRestartReplaces(GameFiles& files, const RunEnvironment& environment, bool dryRun);

}  // namespace korvalin

#endif  // KORVALIN_RUN_RECOVERY_STOPPED_RUN_H_
