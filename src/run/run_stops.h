// How a run that stopped before its end ends: a failure's lines and report,
// an interrupt request's notice, every file closed and the journal's end
// written once the game's files are on the medium.
#ifndef KORVALIN_RUN_RUN_STOPS_H_
#define KORVALIN_RUN_RUN_STOPS_H_

#include <optional>
#include <string_view>

#include "base/failure.h"
#include "run/console/console_writer.h"
#include "run/console/run_environment.h"
#include "run/game/game_files.h"
#include "run/journal/journal_format.h"
#include "run/pay/pay_player.h"

namespace korvalin {

// The failure's line on standard error, for an operator who reads the
// run's errors apart from its report (a cron mail), with the player it
// stopped at when it stopped one.
void explainFailure(const RunFailure& failure, const RunEnvironment& environment,
                    const std::optional<PlayerProgress>& stoppedAt = std::nullopt);

// Once the game's files are on the medium: the journal's end record, which
// its close forces out. A journal that cannot take it is left without it:
// the run then reads as stopped, which is never wrong.
void endJournal(GameFiles& files, const RunProgress& progress, const JournalEnd& end);

// Ends a run that `failure` stopped: the report, then every file still open
// closed (a failure while closing one is reported in turn), the journal's
// end written once the game's files are on the medium (not for an undo,
// whose journal keeps saying that it began), then the report's closing
// line (the dry run's, or none), then, when a person is watching both
// streams, the key wait. `stoppedAt` is the player being paid, if any.
// Gives the exit status.
int stopRun(const RunFailure& failure, const RunProgress& progress,
            const std::optional<PlayerProgress>& stoppedAt, GameFiles& files,
            const RunEnvironment& environment, bool undoing, std::string_view closingLine);

// Ends a run that an interrupt request stopped between two players (or
// while the configuration was read): the files closed as at a normal end,
// the notice in the report and its line on standard error, each with the
// way on when the run (not a dry run) had written anything. Gives the exit
// status.
int endInterruptedRun(const RunInterrupted& interruption, const RunProgress& progress,
                      GameFiles& files, ConsoleWriter& console, const RunEnvironment& environment,
                      bool dryRun);

}  // namespace korvalin

#endif  // KORVALIN_RUN_RUN_STOPS_H_
