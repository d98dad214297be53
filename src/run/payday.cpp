#include "run/payday.h"

#include <cstddef>
#include <new>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/failure.h"
#include "io/binary_file.h"
#include "io/dry_run_file_system.h"
#include "io/failure_report.h"
#include "io/text_file.h"
#include "run/activity_log.h"
#include "run/bank.h"
#include "run/console_report.h"
#include "run/console_writer.h"
#include "run/game_files.h"
#include "run/messages.h"
#include "run/missing_game_files.h"
#include "run/pay_config_reader.h"
#include "run/player.h"

namespace korvalin {
namespace {

// What the run has written so far, for the operator who mends by hand after
// a failure: the players paid in full, and how far the one in hand got; and
// the player the run would handle next.
struct RunProgress {
  std::vector<PlayerProgress> paid;
  std::optional<PlayerProgress> inHand;
  std::int16_t nextPlayer = kFirstPlayer;
};

// Opens the configuration and locks it against writers while it is read;
// then openGameFiles opens the bank, which holds the run's lock, and the
// other game files. Nothing but the bank is created before the lock is
// held, and a second run of the same game, by whatever path, stops there
// having changed nothing. The files the run writes must grant reading and
// writing here, so that a file it could not write stops the run before
// anything is written.
void openConfiguration(platform::FileSystem& fileSystem, GameFiles& files) {
  files.config = openForReading(fileSystem, kConfigFileName);
  files.config.lockForReading();
  // A configuration that cannot be read (UTF-16) is refused before any
  // game file is touched.
  startPayConfig(files.config);
}

void openGameFiles(platform::FileSystem& fileSystem, GameFiles& files) {
  files.openBankAndLockGame(fileSystem);
  // A missing game file is created empty; only the configuration must exist.
  files.players = openBinaryFile(fileSystem, kPlayerFileName, BinaryAccess::kBestGranted);
  files.messages = openBinaryFile(fileSystem, kMessageFileName, BinaryAccess::kReadWrite);
  files.log = openForAppending(fileSystem, kLogFileName);
}

// Pays every payable player, or stops the run (failRun, interruptRun). A dry
// run's report shows under each award line the message and the log line
// the run would write. Gives false when `strict` stopped the run before any
// game file was opened, because the configuration warned.
bool payPlayers(const RunEnvironment& environment, platform::FileSystem& fileSystem,
                GameFiles& files, ConsoleWriter& console, bool preview, bool strict,
                RunProgress& progress) {
  console.clearConsole();
  if (environment.actAsOwner) {
    if (std::optional<std::string> refusal = environment.actAsOwner()) {
      failRun(FailureCode::kPermissionDenied, std::move(*refusal));
    }
  }
  openConfiguration(fileSystem, files);
  files.config.stopOnInterrupt(environment.interrupted);
  std::optional<PayConfig> read;
  if (strict) {
    // Read before the game files are opened, so that a configuration that
    // warns stops the run having opened, created and changed nothing.
    bool warned = false;
    read = readPayConfig(files.config, [&](std::string_view line) {
      warned = true;
      environment.errorOutput(line);
    });
    if (warned) {
      environment.errorOutput(strictStopLine(files.config.name()));
      files.closeAll();
      return false;
    }
  }
  openGameFiles(fileSystem, files);
  if (!read) read = readPayConfig(files.config, environment.errorOutput);
  // Read once and no longer needed: closing it lets go of its shared lock,
  // which on Windows would keep an editor from saving it during the run.
  files.config.close();
  const PayConfig& config = *read;
  printRunHeader(console, config);

  MessagePoster messages(environment.clock);
  for (std::int16_t player = kFirstPlayer; player <= kLastPlayer; ++player) {
    // An interrupt request is honoured between two players, never inside one.
    progress.nextPlayer = player;
    if (const int signal = environment.interrupted(); signal != 0) interruptRun(signal);
    const PlayerAssessment assessment = assessPlayer(files.players, config, player);
    if (assessment.outcome != Assessment::kPayable) continue;
    PlayerProgress& inHand = progress.inHand.emplace(PlayerProgress{player, assessment.name});
    // Both texts are made, and the slot is found, before anything is
    // written, so that a text too long to be made or a message file with no
    // free slot left stops the run before this player is paid.
    const std::string logLine = buildLogLine(config.logTemplate, assessment.name);
    const double slot = messages.findFreeSlot(files.messages);
    // Each update is written before the next is begun, in this order; a
    // failure leaves the ones already made.
    depositAward(files.bank, player, assessment.award);
    inHand.deposited = true;
    printAwardLine(console, assessment.name, assessment.award);
    const double taken = messages.postMessage(files.messages, slot, player, assessment.messageText);
    inHand.posted = true;
    if (preview) printMessagePreview(console, taken, assessment.messageText);
    writeLogLine(files.log, logLine);
    if (preview) printLogPreview(console, logLine);
    progress.paid.push_back(std::move(inHand));
    progress.inHand.reset();
  }

  files.closeAll();
  return true;
}

// The failure's line on standard error, for an operator who reads the
// run's errors apart from its report (a cron mail).
void explainFailure(const RunFailure& failure, const RunEnvironment& environment) {
  environment.errorOutput(failureLine(failure, "the run stopped"));
}

// Ends a run that `failure` stopped: the report, then every file still open
// closed (a failure while closing one is reported in turn), then the
// report's closing line (the dry run's, or none), then, when a person is
// watching both streams, the key wait. Gives the exit status.
int stopRun(const RunFailure& failure, const RunProgress& progress, GameFiles& files,
            const RunEnvironment& environment, std::string_view closingLine) {
  explainFailure(failure, environment);
  if (const std::optional<std::string> line = progressLine(progress.paid, progress.inHand)) {
    environment.errorOutput(*line);
  }
  printFailureReport(failure, environment.output);
  files.closeEach([&](const RunFailure& closing) {
    explainFailure(closing, environment);
    printFailureReport(closing, environment.output);
  });
  // The report's last line comes before the prompt, which is the last thing
  // on the screen while the wait lasts.
  if (!closingLine.empty()) environment.output(closingLine);
  // The wait writes the prompt itself, when a person can answer it and once
  // no key typed can show beside it.
  if (environment.streams.outputIsTerminal &&
      environment.waitForKey([&] { environment.output("\r\nHit any key to return to system"); })) {
    environment.output("\r\n");
  }
  return statusOf(failure.code());
}

// Ends a run that an interrupt request stopped between two players (or
// while the configuration was read): the files closed as at a normal end,
// the notice in the report and its line on standard error. Gives the exit
// status.
int endInterruptedRun(const RunInterrupted& interruption, const RunProgress& progress,
                      GameFiles& files, ConsoleWriter& console, const RunEnvironment& environment) {
  files.closeAll();
  console.flush();
  const std::string next = std::to_string(progress.nextPlayer);
  environment.output("Interrupted before player " + next + ": the files are closed; players " +
                     next + " to " + std::to_string(kLastPlayer) + " were not handled.\r\n");
  environment.errorOutput(interruptedLine(progress.nextPlayer, kLastPlayer));
  return kInterruptedStatus + interruption.signal();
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

  // The dry run's report ends with this line, a failure's report too.
  const std::string_view closingLine = options.dryRun ? "Dry run: no file was changed.\r\n" : "";
  bool stopped = false;
  int status = kSuccessStatus;
  try {
    try {
      if (!payPlayers(environment, fileSystem, files, console, options.dryRun, options.strict,
                      progress)) {
        console.flush();
        environment.output(
            "The configuration warns (see standard error), and --strict stops the run there: no "
            "game file was opened.\r\n");
        status = kWarningsStatus;
      }
    } catch (const RunInterrupted& interruption) {
      status = endInterruptedRun(interruption, progress, files, console, environment);
    } catch (const std::bad_alloc&) {
      failRun(FailureCode::kOutOfStringSpace);
    }
  } catch (const RunFailure& failure) {
    console.flush();
    // A dry run wrote nothing that would need mending.
    status = stopRun(failure, options.dryRun ? RunProgress{} : progress, files, environment,
                     closingLine);
    stopped = true;
  }
  console.flush();
  if (!stopped && !closingLine.empty()) environment.output(closingLine);
  // The report's last colour must not stay in force for what follows the run.
  console.restoreTerminal();
  // The payments stand whatever became of the report; a maintenance script
  // learns from the status that there is no full record of them.
  if (const std::optional<std::string> loss = environment.outputLoss()) {
    const bool ranNormally = status == kSuccessStatus;
    if (ranNormally) status = kOutputLostStatus;
    environment.errorOutput(reportLostLine(*loss, ranNormally));
  }
  return status;
}

}  // namespace korvalin
