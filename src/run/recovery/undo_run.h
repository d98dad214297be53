// Taking the last run back: every range of the game's files that still holds
// what the run wrote gets its bytes from before the run again.
#ifndef KORVALIN_RUN_RECOVERY_UNDO_RUN_H_
#define KORVALIN_RUN_RECOVERY_UNDO_RUN_H_

#include "platform/platform.h"
#include "run/console/console_writer.h"
#include "run/console/run_environment.h"
#include "run/game/game_files.h"

namespace korvalin {

// Takes back the run the journal holds, stopped or complete, in `files`
// (opened here). Each player's ranges, from the last player back: a balance,
// message slot or log line that holds what the run wrote gets its bytes
// from before the run again, a log line taken out with the lines appended
// after it kept; a range that holds something else is left as it is and
// named on standard error with what the operator would have to do; a slot
// that is free again needs nothing. Writes on standard output what it puts
// back. Gives 0, or kPartlyUndoneStatus when a range was left. Refuses
// (refuseRun) a journal that cannot be trusted and a run already
// taken back.
int undoLastRun(const RunEnvironment& environment, platform::FileSystem& fileSystem,
                GameFiles& files, ConsoleWriter& console);

}  // namespace korvalin

#endif  // KORVALIN_RUN_RECOVERY_UNDO_RUN_H_
