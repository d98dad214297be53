#include "run/payday.h"

#include <new>
#include <string>

#include "base/failure.h"
#include "io/binary_file.h"
#include "io/dry_run_file_system.h"
#include "io/failure_report.h"
#include "io/file_table.h"
#include "io/text_file.h"
#include "run/activity_log.h"
#include "run/bank.h"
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
                   FileTable& files) {
  files.put(kConfigChannel, openForReading(fileSystem, kConfigFileName));
  if (!files.textReader(kConfigChannel).lockForRun()) {
    environment.errorOutput(
        "korvalin: another run holds this game (its KORVALIN.CFG is locked); nothing was "
        "changed. Run again once it has ended.\n");
    failRun(FailureCode::kPermissionDenied);
  }
  files.holdLockOn(kConfigChannel);
  // A missing game file is created empty; only the configuration must exist.
  files.put(kPlayerChannel, openBinaryFile(fileSystem, kPlayerFileName));
  files.put(kBankChannel, openBinaryFile(fileSystem, kBankFileName));
  files.put(kMessageChannel, openBinaryFile(fileSystem, kMessageFileName));
  files.put(kLogChannel, openForAppending(fileSystem, kLogFileName));
}

// Gives the interrupt request that ended the scan early, if one did.
Interruption payPlayers(const RunEnvironment& environment, platform::FileSystem& fileSystem,
                        FileTable& files, ConsoleWriter& console) {
  console.clearConsole();
  openGameFiles(environment, fileSystem, files);

  const PayConfig config = readPayConfig(files.textReader(kConfigChannel));
  printRunHeader(console, config);

  MessagePoster messages(environment.clock);
  for (std::int16_t player = kFirstPlayer; player <= kLastPlayer; ++player) {
    // An interrupt request is honoured between two players, never inside one.
    if (const int signal = environment.interrupted(); signal != 0) {
      files.closeAll();
      return {signal, player};
    }
    const PlayerAssessment assessment = assessPlayer(files, config, player);
    if (assessment.outcome != Assessment::kPayable) continue;
    // The slot is found before anything is written, so that a message file
    // with no free slot left stops the run before this player is paid.
    const double slot = messages.findFreeSlot(files);
    // Each update is written before the next is begun, in this order; a
    // failure leaves the ones already made.
    depositAward(files, player, assessment.award);
    const std::string name = readPlayerName(files, player);
    printAwardLine(console, name, assessment.award);
    messages.postMessage(files, slot, player, assessment.messageText);
    writeLogLine(files, config.logTemplate, name);
  }

  files.closeAll();
  return {};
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
  FileTable files;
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
    status = stopRun(failure, files, environment.streams, environment.output);
  }
  console.flush();
  if (options.dryRun) environment.output("Dry run: no file was changed.\r\n");
  // The report's last colour must not stay in force for what follows the run.
  console.restoreTerminal();
  return status;
}

}  // namespace korvalin
