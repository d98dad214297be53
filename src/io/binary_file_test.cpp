// Byte-positioned access to the game's binary files.
#include "io/binary_file.h"

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "base/failure.h"
#include "io/text_file.h"
#include "memory_file_system.h"

namespace korvalin {
namespace {

using platform::Access;
using platform::FileError;
using testing::MemoryFileSystem;

constexpr Channel kGame = 1;
constexpr Channel kText = 4;
constexpr Channel kLog = 5;

FailureCode failureOf(const std::function<void()>& operation) {
  try {
    operation();
  } catch (const RunFailure& failure) {
    return failure.code();
  }
  ADD_FAILURE() << "the operation did not fail";
  return FailureCode::kIllegalFunctionCall;
}

std::string readBytes(FileTable& files, std::int32_t position, std::size_t count) {
  std::vector<std::uint8_t> target(count, 0xEE);
  readAt(files, kGame, position, target);
  return {target.begin(), target.end()};
}

class BinaryFileTest : public ::testing::Test {
 protected:
  void open(std::string_view bytes) {
    disk.setFile("GAME.DAT", bytes);
    files.put(kGame, openBinaryFile(disk, "GAME.DAT"));
  }

  MemoryFileSystem disk;
  FileTable files;
};

TEST_F(BinaryFileTest, BytesPastTheEndReadAsZero) {
  open(std::string(100, 'a') + std::string("\xC8", 1));
  EXPECT_EQ(readWordAt(files, kGame, 101), 200);  // high byte past the end
  EXPECT_EQ(readWordAt(files, kGame, 500), 0);
  EXPECT_EQ(readBytes(files, 92, 42), std::string(9, 'a') + "\xC8" + std::string(32, '\0'));
  EXPECT_EQ(readBytes(files, 200, 6), std::string(6, '\0'));
}

TEST_F(BinaryFileTest, WordsAreLittleEndianTwosComplement) {
  open(std::string("\xFF\xFF\x01\x00\x00\x80", 6));
  EXPECT_EQ(readWordAt(files, kGame, 1), -1);
  EXPECT_EQ(readWordAt(files, kGame, 3), 1);
  EXPECT_EQ(readWordAt(files, kGame, 5), -32768);
  writeWordAt(files, kGame, 7, 37);
  EXPECT_EQ(disk.contents("GAME.DAT").substr(6), std::string("\x25\x00", 2));
}

TEST_F(BinaryFileTest, WritesExtendTheFileAndAreReadBack) {
  open(std::string(100, 'a'));
  const std::array<std::uint8_t, 9> field{0, 0, 0, 0, 0x1A, 0, 0x0D, 0x0A, 0xFF};
  writeAt(files, kGame, 1000, field);
  EXPECT_EQ(disk.contents("GAME.DAT").size(), 1008U);
  EXPECT_EQ(readBytes(files, 1000, 9), std::string(field.begin(), field.end()));
}

TEST_F(BinaryFileTest, AnEmptyTextWritesNothingAnywhere) {
  open("abc");
  writeAt(files, kGame, 1'000'000, {});
  EXPECT_EQ(disk.contents("GAME.DAT"), "abc");
  EXPECT_TRUE(disk.writeCalls().empty());
  EXPECT_EQ(failureOf([&] { writeAt(files, kGame, 0, {}); }), FailureCode::kBadRecordNumber);
}

TEST_F(BinaryFileTest, ChecksThePositionFirstThenTheChannel) {
  disk.setFile("KORVALIN.CFG", "1\r\n");
  files.put(kText, openForReading(disk, "KORVALIN.CFG"));
  files.put(kLog, openForAppending(disk, "LOG.DAT"));
  open("abc");
  std::array<std::uint8_t, 2> word{};

  struct Case {
    Channel channel;
    std::int32_t position;
    FailureCode expected;
  };
  const Case cases[] = {
      {kGame, 0, FailureCode::kBadRecordNumber},
      {kGame, -1, FailureCode::kBadRecordNumber},
      {3, 0, FailureCode::kBadRecordNumber},                  // the position, whatever the channel
      {kGame, 2'147'483'647, FailureCode::kBadRecordNumber},  // would end past the last position
      {3, 1, FailureCode::kBadFileNameOrNumber},
      {99, 1, FailureCode::kBadFileNameOrNumber},
      {kText, 1, FailureCode::kBadFileMode},
      {kLog, 1, FailureCode::kBadFileMode},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(failureOf([&] { readAt(files, c.channel, c.position, word); }), c.expected)
        << c.channel << " at " << c.position;
    EXPECT_EQ(failureOf([&] { writeAt(files, c.channel, c.position, word); }), c.expected)
        << c.channel << " at " << c.position;
  }
  EXPECT_EQ(readWordAt(files, kGame, 2'147'483'646), 0);  // the last two positions
}

TEST_F(BinaryFileTest, SystemFailuresOfTransfers) {
  struct Case {
    FileError error;
    FailureCode expected;
  };
  const Case cases[] = {
      {FileError::kLockViolation, FailureCode::kPermissionDenied},
      {FileError::kWriteProtected, FailureCode::kPermissionDenied},
      {FileError::kAccessDenied, FailureCode::kPathFileAccessError},
      {FileError::kOther, FailureCode::kPathFileAccessError},
      {FileError::kBadPosition, FailureCode::kBadRecordNumber},
      {FileError::kDeviceError, FailureCode::kDeviceIoError},
  };
  for (const Case& c : cases) {
    MemoryFileSystem faulty;
    faulty.setFile("GAME.DAT", "abcdef");
    faulty.failReads("GAME.DAT", c.error);
    faulty.failWrite(1, {0, c.error});
    FileTable table;
    table.put(kGame, openBinaryFile(faulty, "GAME.DAT"));
    std::array<std::uint8_t, 2> word{};
    EXPECT_EQ(failureOf([&] { readAt(table, kGame, 1, word); }), c.expected);
    EXPECT_EQ(failureOf([&] { writeAt(table, kGame, 1, word); }), c.expected);
    EXPECT_EQ(faulty.contents("GAME.DAT"), "abcdef");
  }
}

TEST_F(BinaryFileTest, AShortWriteClosesTheChannelAndIsDiskFull) {
  open("abcdef");
  disk.failWrite(1, {3, FileError::kNone});
  const std::array<std::uint8_t, 6> field{'1', '2', '3', '4', '5', '6'};
  EXPECT_EQ(failureOf([&] { writeAt(files, kGame, 1, field); }), FailureCode::kDiskFull);
  EXPECT_FALSE(files.isOpen(kGame));
  EXPECT_EQ(disk.openFiles(), 0);
  EXPECT_EQ(disk.contents("GAME.DAT"), "123def");
  EXPECT_EQ(failureOf([&] { readWordAt(files, kGame, 1); }), FailureCode::kBadFileNameOrNumber);
}

TEST(OpenBinaryFile, CreatesAMissingFileEmpty) {
  MemoryFileSystem disk;
  FileTable files;
  files.put(kGame, openBinaryFile(disk, "QZDATA.DAT"));
  EXPECT_TRUE(disk.exists("QZDATA.DAT"));
  EXPECT_EQ(disk.contents("QZDATA.DAT"), "");
}

TEST(OpenBinaryFile, FallsBackToWritingOnlyThenReadingOnly) {
  MemoryFileSystem disk;
  disk.setFile("GAME.DAT", "xy");
  disk.failOpen("GAME.DAT", FileError::kAccessDenied, Access::kReadWrite);
  disk.failOpen("GAME.DAT", FileError::kAccessDenied, Access::kWriteOnly);
  FileTable files;
  files.put(kGame, openBinaryFile(disk, "GAME.DAT"));
  EXPECT_EQ(readWordAt(files, kGame, 1), 0x7978);
  // The first write into a file opened for reading only is refused.
  EXPECT_EQ(failureOf([&] { writeWordAt(files, kGame, 1, 1); }), FailureCode::kPathFileAccessError);
  EXPECT_EQ(disk.contents("GAME.DAT"), "xy");
}

TEST(OpenBinaryFile, RefusalsAndMissingPaths) {
  struct Case {
    FileError error;
    FailureCode expected;
  };
  const Case cases[] = {
      {FileError::kAccessDenied, FailureCode::kPathFileAccessError},
      {FileError::kLockViolation, FailureCode::kPermissionDenied},
      {FileError::kWriteProtected, FailureCode::kPermissionDenied},
      {FileError::kPathNotFound, FailureCode::kPathNotFound},
      {FileError::kAmbiguousName, FailureCode::kPathFileAccessError},
      {FileError::kOther, FailureCode::kPathFileAccessError},
  };
  for (const Case& c : cases) {
    MemoryFileSystem disk;
    disk.setFile("GAME.DAT", "xy");
    disk.failOpen("GAME.DAT", c.error);
    EXPECT_EQ(failureOf([&] { openBinaryFile(disk, "GAME.DAT"); }), c.expected);
    EXPECT_EQ(disk.openFiles(), 0);
  }
  MemoryFileSystem disk;
  disk.failCreate("NEW.DAT", FileError::kAccessDenied);
  EXPECT_EQ(failureOf([&] { openBinaryFile(disk, "NEW.DAT"); }), FailureCode::kPathFileAccessError);
}

}  // namespace
}  // namespace korvalin
