// How the program ends: its name, every exit status, and every line it puts
// on standard error, in one place. The README's and the manual page's
// tables of exit statuses are checked against exitStatusTable().
#ifndef KORVALIN_RUN_ENDINGS_H_
#define KORVALIN_RUN_ENDINGS_H_

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/failure.h"

namespace korvalin {

inline constexpr std::string_view kProgramName = "korvalin";

// A run that ended normally, a check without warnings, a help or version.
inline constexpr int kSuccessStatus = 0;
// A run that ended normally but whose report, in part or in whole, could
// not be written; also a help, version or check listing that could not be.
inline constexpr int kOutputLostStatus = 1;
// A check that warned about the configuration.
inline constexpr int kWarningsStatus = 1;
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

// The line of a run stopped by an interrupt request before player
// `nextPlayer`.
std::string interruptedLine(std::int16_t nextPlayer, std::int16_t lastPlayer);

// A player the run wrote for, and how far it got.
struct PlayerProgress {
  std::int16_t number = 0;
  std::string name;
  bool deposited = false;
  bool posted = false;
};

// After a failure, the line that says what the run wrote for whom: a
// second run would pay each of them again. Nothing when no player's
// writes were begun.
std::optional<std::string> progressLine(std::span<const PlayerProgress> paid,
                                        const std::optional<PlayerProgress>& inHand);

// A fault of the program itself that nothing else catches (main's last
// resort): the status, and its line, which says what was thrown.
inline constexpr int kInternalErrorStatus = 3;
std::string internalErrorLine(std::string_view what);

}  // namespace korvalin

#endif  // KORVALIN_RUN_ENDINGS_H_
