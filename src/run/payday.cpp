#include "run/payday.h"

#include <new>
#include <string>

#include "io/binary_file.h"
#include "io/failure.h"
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

void payPlayers(const RunEnvironment& environment, FileTable& files, ConsoleWriter& console) {
  platform::FileSystem& fileSystem = environment.files;
  console.clearConsole();

  // A missing game file is created empty; only the configuration must exist.
  files.put(kPlayerChannel, openBinaryFile(fileSystem, kPlayerFileName));
  files.put(kBankChannel, openBinaryFile(fileSystem, kBankFileName));
  files.put(kMessageChannel, openBinaryFile(fileSystem, kMessageFileName));
  files.put(kConfigChannel, openForReading(fileSystem, kConfigFileName));
  files.put(kLogChannel, openForAppending(fileSystem, kLogFileName));

  const PayConfig config = readPayConfig(files.textReader(kConfigChannel));
  printRunHeader(console, config);

  MessagePoster messages(environment.clock);
  for (std::int16_t player = kFirstPlayer; player <= kLastPlayer; ++player) {
    const PlayerAssessment assessment = assessPlayer(files, config, player);
    if (assessment.outcome != Assessment::kPayable) continue;
    // Each update is written before the next is begun, in this order; a
    // failure leaves the ones already made.
    depositAward(files, player, assessment.award);
    const std::string name = readPlayerName(files, player);
    printAwardLine(console, name, assessment.award);
    messages.postMessage(files, player, assessment.messageText);
    writeLogLine(files, config.logTemplate, name);
  }

  files.closeAll();
}

}  // namespace

int runPayday(const RunEnvironment& environment) {
  FileTable files;
  ConsoleWriter console(consoleDestination(environment.streams), environment.output);
  try {
    try {
      payPlayers(environment, files, console);
    } catch (const std::bad_alloc&) {
      failRun(FailureCode::kOutOfStringSpace);
    }
  } catch (const RunFailure& failure) {
    console.flush();
    return stopRun(failure, files, environment.streams, environment.output);
  }
  console.flush();
  return 0;
}

}  // namespace korvalin
