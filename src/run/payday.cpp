#include "run/payday.h"

#include <new>
#include <optional>
#include <string>

#include "base/failure.h"
#include "io/binary_file.h"
#include "io/dry_run_file_system.h"
#include "io/failure_report.h"
#include "io/text_file.h"
#include "run/activity_log.h"
#include "run/bank.h"
#include "run/command_line.h"
#include "run/console_report.h"
#include "run/console_writer.h"
#include "run/game_files.h"
#include "run/messages.h"
#include "run/pay_config_reader.h"
#include "run/player.h"

namespace korvalin {
namespace {

struct Interruption {
  int signal = 0;
  std::int16_t nextPlayer = 0;
};

// Opens the configuration, takes the run's lock on it, then opens the game
// files. Nothing is created before the lock is held, and a second run of the
// same game, by whatever path, stops here having changed nothing.
void openGameFiles(const RunEnvironment& environment, platform::FileSystem& fileSystem,
                   GameFiles& files) {
  files.config = openForReading(fileSystem, kConfigFileName);
  if (!files.config.lockForRun()) {
    environment.errorOutput(
        "korvalin: another run holds this game (its KORVALIN.CFG is locked); nothing was "
        "changed. Run again once it has ended.\n");
    failRun(FailureCode::kPermissionDenied);
  }
  // A configuration that cannot be read (UTF-16) is refused before any
  // game file is touched.
  startPayConfig(files.config);
  // A missing game file is created empty; only the configuration must exist.
  files.players = openBinaryFile(fileSystem, kPlayerFileName);
  files.bank = openBinaryFile(fileSystem, kBankFileName);
  files.messages = openBinaryFile(fileSystem, kMessageFileName);
  files.log = openForAppending(fileSystem, kLogFileName);
}

// Gives the interrupt request that ended the scan early, if one did.
Interruption payPlayers(const RunEnvironment& environment, platform::FileSystem& fileSystem,
                        GameFiles& files, ConsoleWriter& console) {
  console.clearConsole();
  if (environment.actAsOwner) {
    if (const std::optional<std::string> refusal = environment.actAsOwner()) {
      environment.errorOutput(*refusal);
      failRun(FailureCode::kPermissionDenied);
    }
  }
  openGameFiles(environment, fileSystem, files);

  files.config.stopOnInterrupt(environment.interrupted);
  PayConfig config;
  try {
    config = readPayConfig(files.config, environment.errorOutput);
  } catch (const ReadInterrupted& interruption) {
    files.closeAll();
    return {interruption.signal(), kFirstPlayer};
  }
  printRunHeader(console, config);

  MessagePoster messages(environment.clock);
  for (std::int16_t player = kFirstPlayer; player <= kLastPlayer; ++player) {
    // An interrupt request is honoured between two players, never inside one.
    if (const int signal = environment.interrupted(); signal != 0) {
      files.closeAll();
      return {signal, player};
    }
    const PlayerAssessment assessment = assessPlayer(files.players, config, player);
    if (assessment.outcome != Assessment::kPayable) continue;
    // The slot is found before anything is written, so that a message file
    // with no free slot left stops the run before this player is paid.
    const double slot = messages.findFreeSlot(files.messages);
    // Each update is written before the next is begun, in this order; a
    // failure leaves the ones already made.
    depositAward(files.bank, player, assessment.award);
    printAwardLine(console, assessment.name, assessment.award);
    messages.postMessage(files.messages, slot, player, assessment.messageText);
    writeLogLine(files.log, config.logTemplate, assessment.name);
  }

  files.closeAll();
  return {};
}

// Puts the failure's own line on standard error, for an operator who reads
// the run's errors apart from its report (a cron mail).
void explainFailure(const RunFailure& failure, const RunEnvironment& environment) {
  if (failure.diagnostic().empty()) return;
  std::string line(kProgramName);
  line += ": ";
  line += failure.diagnostic();
  line += '\n';
  environment.errorOutput(line);
}

// Ends a run that `failure` stopped: the report, then every file still open
// closed (a failure while closing one is reported in turn), then, when a
// person is watching both streams, the key wait. Gives the exit status.
int stopRun(const RunFailure& failure, GameFiles& files, const RunEnvironment& environment) {
  explainFailure(failure, environment);
  printFailureReport(failure, environment.output);
  files.closeEach([&](const RunFailure& closing) {
    explainFailure(closing, environment);
    printFailureReport(closing, environment.output);
  });
  // The wait writes the prompt itself, when a person can answer it and once
  // no key typed can show beside it.
  if (environment.streams.outputIsTerminal &&
      environment.waitForKey([&] { environment.output("\r\nHit any key to return to system"); })) {
    environment.output("\r\n");
  }
  return static_cast<int>(failure.code());
}

std::string interruptionNotice(const Interruption& interruption) {
  const std::string next = std::to_string(interruption.nextPlayer);
  return "Interrupted before player " + next + ": the files are closed; players " + next + " to " +
         std::to_string(kLastPlayer) + " were not handled.\r\n";
}

}  // namespace

int runPayday(const RunEnvironment& environment, const RunOptions& options) {
  DryRunFileSystem dryRun(environment.files);
  platform::FileSystem& fileSystem = options.dryRun ? dryRun : environment.files;
  GameFiles files;
  ConsoleWriter console(consoleDestination(environment.streams), environment.output,
                        environment.display);

  int status = 0;
  try {
    try {
      const Interruption interruption = payPlayers(environment, fileSystem, files, console);
      if (interruption.signal != 0) {
        console.flush();
        environment.output(interruptionNotice(interruption));
        status = kInterruptedStatus + interruption.signal;
      }
    } catch (const std::bad_alloc&) {
      failRun(FailureCode::kOutOfStringSpace);
    }
  } catch (const RunFailure& failure) {
    console.flush();
    status = stopRun(failure, files, environment);
  }
  console.flush();
  if (options.dryRun) environment.output("Dry run: no file was changed.\r\n");
  // The report's last colour must not stay in force for what follows the run.
  console.restoreTerminal();
  // The payments stand whatever became of the report; a maintenance script
  // learns from the status that there is no full record of them.
  if (const std::optional<std::string> loss = environment.outputLoss()) {
    std::string line(kProgramName);
    line += ": the report could not be written in full to standard output: ";
    line += *loss;
    if (status == 0) {
      line += "; the run itself ended normally";
      status = kOutputLostStatus;
    }
    line += '\n';
    environment.errorOutput(line);
  }
  return status;
}

}  // namespace korvalin
