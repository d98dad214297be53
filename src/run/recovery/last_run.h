// korvalin --last: the last run of the game, as its journal holds it, in the
// operator's words or as one JSON object.
#ifndef KORVALIN_RUN_RECOVERY_LAST_RUN_H_
#define KORVALIN_RUN_RECOVERY_LAST_RUN_H_

#include <string>

#include "run/console/run_environment.h"
#include "run/journal/journal_format.h"

namespace korvalin {

// The journal as the operator reads it: when the run started and where, how
// it ended, and for each player the award, the balance before and after,
// the slot and the log line. CR LF line ends.
std::string lastRunText(const DecodedJournal& journal);

// The same as one JSON object (the README's schema), texts converted from
// code page 437 to UTF-8, the award and balances as strings of their exact
// decimal values; a line end after it.
std::string lastRunJson(const DecodedJournal& journal);

// Reads the journal of the game in the directory `environment.files` stands
// for, writing nothing, holding the run's lock shared meanwhile (a run in
// progress stops it with "Permission denied"), and shows it. Gives 0; kNothingToFinishStatus when
// there is no journal or it holds no run, kUntrustedJournalStatus when it
// cannot be trusted, or a failure's code.
int showLastRun(const RunEnvironment& environment, bool json);

}  // namespace korvalin

#endif  // KORVALIN_RUN_RECOVERY_LAST_RUN_H_
