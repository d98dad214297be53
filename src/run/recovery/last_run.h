// korvalin --last: the last run of the game, as its journal holds it, in the
// operator's words or as one JSON object.
#ifndef KORVALIN_RUN_RECOVERY_LAST_RUN_H_
#define KORVALIN_RUN_RECOVERY_LAST_RUN_H_

#include <string>
#include <vector>

#include "run/console/run_environment.h"
#include "run/journal/journal_format.h"
#include "run/recovery/entry_state.h"

namespace korvalin {

// What --last shows beside the journal: what the game's files hold of each
// entry, and the damage of a journal of which only a part can be read.
struct LastRunView {
  // One state for each entry, in its order; none when the files could not
  // be compared with the journal, because `missing` is.
  std::vector<EntryState> states;
  std::string missing;
  // What is wrong with the journal from where its damage starts, when only
  // the part before it is shown; empty for a journal read whole.
  std::string damage;
};

// The journal as the operator reads it: when the run started and where, how
// it ended, and for each player whether it is done, in progress (which of
// its writes were made) or not started, then the award, the balance before
// and after, the slot and the log line. CR LF line ends.
std::string lastRunText(const DecodedJournal& journal, const LastRunView& view);

// The same as one JSON object (the README's schema), texts converted from
// code page 437 to UTF-8, the award and balances as strings of their exact
// decimal values; a line end after it.
std::string lastRunJson(const DecodedJournal& journal, const LastRunView& view);

// Reads the journal of the game in the directory `environment.files` stands
// for and sets it against the game's files, writing and creating nothing,
// holding the run's lock shared meanwhile (a run in progress stops it with
// "Permission denied"), and shows it. Gives 0; kNothingToFinishStatus when
// there is no journal or it holds no run (with --json, a document that says
// so: {"run": null, ...}); kUntrustedJournalStatus when it cannot be
// trusted, after showing the part before the damage of a damaged one; or a
// failure's code.
int showLastRun(const RunEnvironment& environment, bool json);

}  // namespace korvalin

#endif  // KORVALIN_RUN_RECOVERY_LAST_RUN_H_
