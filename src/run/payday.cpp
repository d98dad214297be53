#include "run/payday.h"

#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/failure.h"
#include "io/binary_file.h"
#include "io/dry_run_file_system.h"
#include "run/config/pay_config_reader.h"
#include "run/console/console_writer.h"
#include "run/game/game_files.h"
#include "run/game/game_owner.h"
#include "run/game/missing_game_files.h"
#include "run/journal/journal.h"
#include "run/pay/console_report.h"
#include "run/pay/pay_player.h"
#include "run/pay/plan.h"
#include "run/recovery/resume.h"
#include "run/recovery/stopped_run.h"
#include "run/recovery/undo_run.h"
#include "run/run_stops.h"

namespace korvalin {
namespace {

// Pays every payable player, or stops the run (failRun, interruptRun). A dry
// run's report shows under each award line the message and the log line
// the run would write. Gives false when `options.strict` stopped the run
// before any game file was opened, because the configuration warned.
// `paying` says meanwhile whether players are being paid, so that a
// failure's line can name the player it stopped at.
bool payPlayers(const RunEnvironment& environment, platform::FileSystem& fileSystem,
                GameFiles& files, ConsoleWriter& console, const RunOptions& options,
                RunProgress& progress, bool& paying) {
  console.clearConsole();
  actAsOwnerOrRefuse(environment);
  files.openConfiguration(fileSystem);
  files.config.stopOnInterrupt(environment.interrupted);
  std::optional<PayConfig> read;
  if (options.strict) {
    // Read before the game files are opened, so that a configuration that
    // warns stops the run having opened, created and changed nothing.
    bool warned = false;
    read = readPayConfig(
        files.config,
        [&](std::string_view line) {
          warned = true;
          environment.errorOutput(line);
        },
        environment.errorOutput);
    if (warned) {
      environment.errorOutput(strictStopLine(files.config.name()));
      files.closeAll();
      return false;
    }
  }
  files.openGameFiles(fileSystem);
  if (!read) read = readPayConfig(files.config, environment.errorOutput, environment.errorOutput);
  // Read once and no longer needed: closing it lets go of its shared lock,
  // which on Windows would keep an editor from saving it during the run.
  files.config.close();
  const PayConfig& config = *read;
  // The journal is opened under the run's lock, and only once the
  // configuration has been read: a run stopped before holds no journal.
  if (options.action != RunAction::kResume) {
    // A plain run needs the last run's entries only when that run did not
    // end; a restart names what it pays again.
    files.journal.open(fileSystem, options.action == RunAction::kPay ? EntryKeeping::kUnlessEnded
                                                                     : EntryKeeping::kAll);
  } else if (!files.journal.openExisting(fileSystem)) {
    refuseRun(kNothingToFinishStatus, {nothingToDoText(kJournalFileName, "resume",
                                                       "no run of this game is recorded here")});
  }
  if (options.action == RunAction::kPay) {
    checkLastRun(files, environment, options.dryRun);
  } else if (options.action == RunAction::kRestart) {
    sayWhatRestartReplaces(files, environment, options.dryRun);
  }

  MessagePoster messages(environment.clock);
  PayContext run{environment, files, console, config, messages, progress, options.dryRun};
  std::int16_t first = kFirstPlayer;
  if (options.action == RunAction::kResume) {
    // Checked in full before the header: a refused resume prints no report.
    const std::vector<EntryState> states = checkResume(run);
    printRunHeader(console, config);
    paying = true;
    const auto [from, lastSlot] = finishStoppedRun(run, states);
    paying = false;
    first = from;
    messages.continueAfter(lastSlot);
  } else {
    printRunHeader(console, config);
  }

  // A new run's plan takes the place of the last run's entries, judged now.
  if (options.action != RunAction::kResume) files.journal.forgetLastRunsEntries();
  const ClockReading now = environment.clock();
  RunPlan plan = planRun(files, config, messages, first, now);
  if (options.action == RunAction::kResume) {
    files.journal.add(plan.entries);
  } else {
    JournalHeader header;
    header.started = now;
    header.config = config;
    header.directory = environment.directory;
    header.bankSize = sizeOf(files.bank);
    header.messagesSize = sizeOf(files.messages);
    const platform::FileIdentity bank = files.bankIdentity();
    header.bank = {bank.volume, bank.file};
    header.payable = plan.failure ? kPlanStopped : static_cast<std::uint32_t>(plan.players.size());
    // The files tell a completed run whose plan holds every payable player:
    // its end record then needs no forcing.
    progress.endTold = !plan.failure && plan.entries.size() == plan.players.size();
    files.journal.start(std::move(header), std::move(plan.entries));
  }
  paying = true;
  payPlanned(run, plan, first);
  paying = false;
  // A bank saved anew by rename during the pay holds none of the deposits
  // made since: the run stops before it forces the files and ends as a
  // success.
  if (progress.wroteAnything()) {
    files.checkBankStillNamed(GameFiles::BankCheck::kAfterLastDeposit);
  }
  return true;
}

// Ends a run that paid every player it was to pay: the game's files forced,
// then the journal's end. Gives the exit status.
int endCompletedRun(const RunProgress& progress, GameFiles& files, ConsoleWriter& console,
                    const RunEnvironment& environment) {
  // A resume that left players to the operator says which, as for a range
  // another program changed.
  const int status = progress.left.empty() ? kSuccessStatus : kRangeChangedStatus;
  files.closeGameFiles();
  endJournal(files, progress,
             {RunOutcome::kCompleted, status, 0, progress.wroteAnything(), environment.clock()});
  // Every write of the run is on the medium: were the end record lost, the
  // files would show the run complete (completedWithoutEnd).
  if (progress.endTold && status == kSuccessStatus) files.journal.leaveEndUnforced();
  files.closeAll();
  console.flush();
  for (const std::string& line : progress.left) environment.errorOutput(errorLine(line));
  return status;
}

// Ends a run the journal refused before it wrote anything. Gives the exit
// status.
int endRefusedRun(const JournalRefusal& refusal, RunAction action, GameFiles& files,
                  ConsoleWriter& console, const RunEnvironment& environment) {
  console.flush();
  for (const std::string& line : refusal.lines()) environment.errorOutput(errorLine(line));
  // A plain run's refusal is a night without pay: its report says why.
  if (action == RunAction::kPay && !refusal.lines().empty()) {
    environment.output(refusedRunReportLine(refusal.lines().front()));
  }
  files.closeEach([&](const RunFailure& closing) { explainFailure(closing, environment); });
  return refusal.status();
}

// The payments stand whatever became of the report; a maintenance script
// learns from the status that there is no full record of them.
int afterTheReport(int status, const RunEnvironment& environment) {
  if (const std::optional<std::string> loss = environment.outputLoss()) {
    const bool ranNormally = status == kSuccessStatus;
    environment.errorOutput(reportLostLine(*loss, ranNormally));
    if (ranNormally) return kOutputLostStatus;
  }
  return status;
}

}  // namespace

int runPayday(const RunEnvironment& environment, const RunOptions& options) {
  DryRunFileSystem dryRun(environment.files);
  // Each game file the run creates is named on standard error.
  CreatedFilesNamed fileSystem(
      options.dryRun ? static_cast<platform::FileSystem&>(dryRun) : environment.files,
      environment.errorOutput, options.dryRun);
  GameFiles files;
  ConsoleWriter console(consoleDestination(environment.streams), environment.output,
                        environment.display);
  RunProgress progress;
  bool paying = false;

  // The dry run's report ends with this line, a failure's report too.
  const std::string_view closingLine = options.dryRun ? "Dry run: no file was changed.\r\n" : "";
  bool stopped = false;
  int status = kSuccessStatus;
  try {
    try {
      if (options.action == RunAction::kUndo) {
        status = undoLastRun(environment, fileSystem, files, console, options.dryRun);
        files.closeAll();
      } else if (!payPlayers(environment, fileSystem, files, console, options, progress, paying)) {
        console.flush();
        environment.output(
            "The configuration warns (see standard error), and --strict stops the run there: no "
            "game file was opened.\r\n");
        status = kWarningsStatus;
      } else {
        status = endCompletedRun(progress, files, console, environment);
      }
    } catch (const RunInterrupted& interruption) {
      status =
          endInterruptedRun(interruption, progress, files, console, environment, options.dryRun);
    } catch (const std::bad_alloc&) {
      failRun(FailureCode::kOutOfStringSpace);
    }
  } catch (const JournalRefusal& refusal) {
    status = endRefusedRun(refusal, options.action, files, console, environment);
  } catch (const RunFailure& failure) {
    console.flush();
    // A dry run wrote nothing that would need mending.
    std::optional<PlayerProgress> stoppedAt;
    if (paying) {
      stoppedAt = progress.inHand ? *progress.inHand : PlayerProgress{progress.nextPlayer, {}};
    }
    status = stopRun(failure, options.dryRun ? RunProgress{} : progress, stoppedAt, files,
                     environment, options.action == RunAction::kUndo, closingLine);
    stopped = true;
  }
  console.flush();
  if (!stopped && !closingLine.empty()) environment.output(closingLine);
  // The report's last colour must not stay in force for what follows the run.
  console.restoreTerminal();
  return afterTheReport(status, environment);
}

}  // namespace korvalin
