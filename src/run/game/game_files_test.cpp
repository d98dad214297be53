// The closing of the run's five files: the order that keeps the run's lock
// until all that was written is on the medium, and every file closed when
// closes fail.
#include "run/game/game_files.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/failure.h"
#include "io/binary_file.h"
#include "io/text_appender.h"
#include "io/text_file.h"
#include "memory_file_system.h"
#include "test_support.h"

namespace korvalin {
namespace {

using platform::FileError;
using testing::MemoryFileSystem;

// The five files open, each one the run writes written to.
GameFiles openWrittenFiles(MemoryFileSystem& disk) {
  disk.setFile(kConfigFileName, "0\r\n");
  GameFiles files;
  files.config = openForReading(disk, kConfigFileName);
  files.players = openBinaryFile(disk, kPlayerFileName, BinaryAccess::kBestGranted);
  files.bank = openBinaryFile(disk, kBankFileName, BinaryAccess::kReadWrite);
  files.messages = openBinaryFile(disk, kMessageFileName, BinaryAccess::kReadWrite);
  files.log = openForAppending(disk, kLogFileName);
  writeWordAt(files.bank, 1, 5);
  writeWordAt(files.messages, 1, 5);
  appendLine(files.log, "paid");
  return files;
}

// The player file has nothing to force.
// The bank holds the run's lock: it is forced out and closed last, after
// every other file is on the medium.
const std::vector<std::string> kClosingOrder = {
    "close QZDATA.DAT",  "sync QZSMF.DAT",     "close QZSMF.DAT",   "sync QZOPENG.DAT",
    "close QZOPENG.DAT", "close KORVALIN.CFG", "sync MIRVAULT.DAT", "close MIRVAULT.DAT",
};

TEST(GameFiles, CloseAllForcesEachFileOutAndReleasesTheRunsLockLast) {
  MemoryFileSystem disk;
  GameFiles files = openWrittenFiles(disk);
  files.closeAll();
  EXPECT_EQ(disk.syncsAndCloses(), kClosingOrder);
  EXPECT_EQ(disk.openFiles(), 0);
}

// A failing close is handed on, and the files after it are closed in the
// same order all the same.
TEST(GameFiles, CloseEachGoesOnPastFailingCloses) {
  MemoryFileSystem disk;
  GameFiles files = openWrittenFiles(disk);
  disk.failClose(kPlayerFileName, FileError::kDeviceError);
  disk.failClose(kLogFileName, FileError::kDeviceError);
  std::vector<FailureCode> failures;
  files.closeEach([&](const RunFailure& failure) { failures.push_back(failure.code()); });
  EXPECT_EQ(failures, (std::vector{FailureCode::kDeviceIoError, FailureCode::kDeviceIoError}));
  EXPECT_EQ(disk.syncsAndCloses(), kClosingOrder);
  EXPECT_EQ(disk.openFiles(), 0);
}

}  // namespace
}  // namespace korvalin
