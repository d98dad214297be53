#include "run/payday.h"

#include <new>

#include "io/binary_file.h"
#include "io/display.h"
#include "io/failure.h"
#include "io/failure_report.h"
#include "io/file_table.h"
#include "io/text_file.h"
#include "run/game_files.h"

namespace korvalin {
namespace {

void payPlayers(platform::FileSystem& fileSystem, FileTable& files,
                const platform::Streams& streams) {
  if (streams.outputIsTerminal) platform::writeOutput(displayClear());

  files.put(kPlayerChannel, openBinaryFile(fileSystem, kPlayerFileName));
  files.put(kBankChannel, openBinaryFile(fileSystem, kBankFileName));
  files.put(kMessageChannel, openBinaryFile(fileSystem, kMessageFileName));
  files.put(kConfigChannel, openForReading(fileSystem, kConfigFileName));
  files.put(kLogChannel, openForAppending(fileSystem, kLogFileName));

  for (int player = kFirstPlayer; player <= kLastPlayer; ++player) {
  }

  files.closeAll();
}

}  // namespace

int runPayday(platform::FileSystem& fileSystem, const platform::Streams& streams) {
  FileTable files;
  try {
    try {
      payPlayers(fileSystem, files, streams);
    } catch (const std::bad_alloc&) {
      failRun(FailureCode::kOutOfStringSpace);
    }
  } catch (const RunFailure& failure) {
    return stopRun(failure, files, streams);
  }
  return 0;
}

}  // namespace korvalin
