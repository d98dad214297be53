// How the program ends: its name, every exit status, and every line it puts
// on standard error, in one place. The README's and the manual page's
// tables of exit statuses are checked against exitStatusTable().
#ifndef KORVALIN_RUN_CONSOLE_ENDINGS_H_
#define KORVALIN_RUN_CONSOLE_ENDINGS_H_

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/failure.h"

namespace korvalin {

inline constexpr std::string_view kProgramName = "korvalin";

// A run that ended normally, a check without warnings, a help or version.
inline constexpr int kSuccessStatus = 0;
// A run that ended normally but whose report, in part or in whole, could
// not be written; also a help, version or check listing that could not be.
inline constexpr int kOutputLostStatus = 1;
// A check that warned about the configuration, or a run with --strict that
// the warnings stopped.
inline constexpr int kWarningsStatus = 1;
// --show in a directory that holds no player file: no game, or -C names
// another directory.
inline constexpr int kNoPlayerFileStatus = 1;
// A command line the program does not accept, or a directory of -C that
// cannot be entered.
inline constexpr int kUsageStatus = 2;
// The run journal's refusals, and an undo that could not take everything
// back. None of them is a failure code or 128 + n.
inline constexpr int kStoppedRunStatus = 80;        // a plain run refused: the last run stopped
inline constexpr int kUntrustedJournalStatus = 81;  // damaged, another version, another game's
inline constexpr int kNothingToFinishStatus = 82;   // --resume, --undo, --last: no run to act on
inline constexpr int kConfigChangedStatus = 83;     // --resume: KORVALIN.CFG changed since
inline constexpr int kRangeChangedStatus = 84;      // --resume: a range holds neither its bytes
inline constexpr int kPartlyUndoneStatus = 85;      // --undo left ranges others changed
// A run stopped by an interrupt request ends with this plus the signal's
// number.
inline constexpr int kInterruptedStatus = 128;
// A failure ends with its code (5 to 76): statusOf(FailureCode).
int statusOf(FailureCode code);

// One row of the exit status table: the status as the documents write it
// ("0", "5 to 76", "128 + n") and what it means.
struct ExitStatusRow {
  std::string_view status;
  std::string_view meaning;
};
std::span<const ExitStatusRow> exitStatusTable();

// "3 (Ann)": a player as the lines name one, the name's bytes that would
// act on a terminal as "?".
std::string playerLabel(std::int16_t number, std::string_view name);

// "korvalin: " + text + LF: the form of every line on standard error.
std::string errorLine(std::string_view text);

// A command line refused: the error and the pointer to --help.
std::string usageErrorLines(std::string_view error);
std::string cannotEnterDirectoryLine(std::string_view directory, std::string_view reason);
std::string nullDeviceLine();
// What could not be written to standard output ("help", "version") and why.
std::string outputLostLine(std::string_view what, std::string_view loss);
// The listing of --check was cut short.
std::string listingLostLine(std::string_view loss);
// The report of a run was cut short; `ranNormally` says the run was not.
std::string reportLostLine(std::string_view loss, bool ranNormally);

// The line of a failure: its own explanation ("FILE: what was being done:
// the reason") or, for a failure that carries none, `subject` and the
// failure's text. A run and a check give the same line for the same
// failure.
std::string failureLine(const RunFailure& failure, std::string_view subject);

// A command that only reads the game met a run of it in progress, which
// holds the run's lock on the bank `bankName`.
std::string runInProgressText(std::string_view bankName);

// The line of a run with --strict that the warnings about the
// configuration `configName` stopped before any game file was opened.
std::string strictStopLine(std::string_view configName);

// The line of a run stopped by an interrupt request before player
// `nextPlayer`; when it had written anything, the way on (--resume,
// --undo), else that a new run pays those players.
std::string interruptedLine(std::int16_t nextPlayer, std::int16_t lastPlayer, bool wroteAnything);
// The same for the report: "Interrupted before player 7: ..." and a CR LF.
std::string interruptedReportLine(std::int16_t nextPlayer, std::int16_t lastPlayer,
                                  bool wroteAnything);

// The line of a failure that stopped a run while it paid player `player`
// (`name` as the player file holds it, empty when it could not be read):
// failureLine's, and the player.
std::string failureAtPlayerLine(const RunFailure& failure, std::int16_t player,
                                std::string_view name);

// A player the run wrote for, and how far it got.
struct PlayerProgress {
  std::int16_t number = 0;
  std::string name;
  bool deposited = false;
  bool posted = false;
};

// After a failure, the line that says what the run wrote for whom: a
// second run would pay each of them again. Nothing when no player's
// writes were begun. `bankReplaced`: the failure was the bank replaced
// during the run, whose journal --resume and --undo then refuse.
std::optional<std::string> progressLine(std::span<const PlayerProgress> paid,
                                        const std::optional<PlayerProgress>& inHand,
                                        bool bankReplaced = false);

// What the run was doing when it asked which file the bank's name leads to:
// before its first deposit, or after its last.
std::string_view bankCheckDoing(bool afterDeposits);
// The bank `bank` the run holds (device or volume `held.first`, file
// `held.second`) is no longer the file its name leads to: `now` is that
// file, or nothing when no file has the name any more; asked after the
// run's last deposit when `afterDeposits`.
std::string bankReplacedText(std::string_view bank, std::pair<std::uint64_t, std::uint64_t> held,
                             std::optional<std::pair<std::uint64_t, std::uint64_t>> now,
                             bool afterDeposits);

// The run journal's lines (run/stopped_run.h, run/undo_run.h), each the
// text after "korvalin: "; the names are the files' entries as found.
// What a run does not go on after, and what the operator can do.
inline constexpr std::string_view kSetAsideHint =
    "if no run of this game is stopped, rename or remove it to set it aside, or pay everyone "
    "again over it with korvalin --restart";
inline constexpr std::string_view kNotResumedHint = "it cannot be resumed";
inline constexpr std::string_view kNotUndoneHint = "it cannot be undone";
// A plain run after a stopped one; `where` is "at player 5 (Bob)".
std::string stoppedRunText(std::string_view journal, std::string_view started,
                           std::string_view where);
// The report's line of a plain run that the journal refused, whose
// standard error line is `refusal`: a saved report says why nobody was paid.
std::string refusedRunReportLine(std::string_view refusal);
// What --restart does to the run before it: one that stopped at `started`
// is paid again, one that cannot be trusted (`problem`) set aside; either
// way its journal is replaced, so it can no longer be undone. A dry run says
// what the run would do.
std::string restartOverStoppedText(std::string_view journal, std::string_view started, bool dryRun);
std::string restartOverUntrustedText(std::string_view journal, std::string_view problem,
                                     bool dryRun);
// A plain run after an undo that stopped; `begun` is when the undo began.
std::string stoppedUndoText(std::string_view journal, std::string_view started,
                            std::string_view begun);
std::string untrustedJournalText(std::string_view journal, std::string_view problem,
                                 std::string_view hint);
// A journal whose run paid player `paid` ("3 (Ann)") where the player file
// names `named`.
std::string otherGameText(std::string_view journal, std::string_view paid,
                          std::string_view playerFile, std::string_view named,
                          std::string_view hint);
// --resume or --undo (`task`) with nothing to act on, and why.
std::string nothingToDoText(std::string_view journal, std::string_view task, std::string_view why);
std::string configChangedText(std::string_view config, std::string_view started);
// After the lines of the ranges another program changed: the resume's end.
std::string rangesChangedText(std::string_view journal);
// An entry no run of this game and configuration could have written, or
// one the player file and the configuration do not give again (`problem`
// says what), and the resume's end after such lines.
std::string entryRefusedText(std::string_view journal, std::string_view who,
                             std::string_view problem);
std::string entriesRefusedText(std::string_view journal);
// A player the run paid that the player file names otherwise now (`now`),
// left by --undo (`undoing`) or --resume, and what the operator can do.
std::string renamedPlayerText(std::string_view playerFile, std::string_view who,
                              std::string_view now, bool undoing);
// A range that holds neither its bytes from before nor the run's; `who` is
// "player 5 (Bob)".
std::string balanceChangedText(std::string_view bank, std::string_view who, std::string_view now,
                               std::string_view before, std::string_view after);
std::string slotChangedText(std::string_view messages, std::int64_t slot, std::string_view who);
std::string lineChangedText(std::string_view log, std::uint64_t position, std::string_view who);
// What an undo leaves, and what the operator would have to do: for a
// balance, the one it holds, the one it should hold without the award, and
// how to see and set it (`player` is its number, for korvalin --show).
std::string balanceLeftText(std::string_view bank, std::int16_t player, std::string_view who,
                            std::string_view now, std::string_view after, std::string_view award,
                            std::string_view should);
std::string slotLeftText(std::string_view messages, std::int64_t slot, std::string_view who);
std::string lineLeftText(std::string_view log, std::uint64_t position, std::string_view who);
// An undo leaves a line of the run that more than `most` bytes follow: the
// move of what follows it would not fit the journal.
std::string lineFollowedByTooMuchText(std::string_view log, std::uint64_t position,
                                      std::string_view who, std::size_t most);
std::string undoneInPartText(std::string_view journal, std::string_view started, std::size_t left);
// A run of the same game earlier the same day, at `at` ("04:30"), and which
// run --undo takes back: this one once it has paid, or for a dry run, which
// replaces no journal, that one.
std::string lastPaidTodayText(std::string_view journal, std::string_view at, bool dryRun);
// --last with no run to show, and with a journal it cannot trust.
std::string noRunRecordedText(std::string_view journal);
// A journal that `owner`, another user than the one the run acts as
// (`actingAs`), owns, or that `writers` (other users, or "every user") may
// write besides: refused while `doing` ("opening for reading"). `mode` is
// its permission bits.
std::string foreignJournalText(std::string_view journal, std::string_view doing,
                               std::string_view owner, std::string_view actingAs,
                               std::uint32_t mode, std::span<const std::string> writers);

// --show in a directory without the player file `playerFile`.
std::string noPlayerFileText(std::string_view playerFile);

// A fault of the program itself that nothing else catches (main's last
// resort): the status, and its line, which says what was thrown.
inline constexpr int kInternalErrorStatus = 3;
std::string internalErrorLine(std::string_view what);

}  // namespace korvalin

#endif  // KORVALIN_RUN_CONSOLE_ENDINGS_H_
