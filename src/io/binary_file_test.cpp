// Byte-positioned access to the game's binary files.
#include "io/binary_file.h"

#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "base/failure.h"
#include "memory_file_system.h"
#include "test_support.h"

namespace korvalin {
namespace {

using platform::Access;
using platform::FileError;
using testing::failureOf;
using testing::MemoryFileSystem;

// The buffer starts as 0xEE, so a zero in the result must have been put there by readAt and cannot
// be left over from the buffer.
std::string readBytes(BinaryFile& file, std::int32_t position, std::size_t count) {
  std::vector<std::uint8_t> target(count, 0xEE);
  readAt(file, position, target);
  return {target.begin(), target.end()};
}

class BinaryFileTest : public ::testing::Test {
 protected:
  // Stores the given bytes as the disk's GAME.DAT before opening it, so position 1 is the first
  // byte of `bytes`.
  void open(std::string_view bytes) {
    disk.setFile("GAME.DAT", bytes);
    file = openBinaryFile(disk, "GAME.DAT", BinaryAccess::kReadWrite);
  }

  // Declared before `file` so that it is destroyed after it: the open handle came from this disk.
  MemoryFileSystem disk;
  BinaryFile file;
};

TEST_F(BinaryFileTest, BytesPastTheEndReadAsZero) {
  // The file has 101 bytes, with 0xC8 alone at position 101.
  open(std::string(100, 'a') + std::string("\xC8", 1));
  EXPECT_EQ(readWordAt(file, 101), 200);  // high byte past the end
  EXPECT_EQ(readWordAt(file, 500), 0);
  // Positions 92 to 133 straddle the end: nine letters up to 100, the 0xC8 at 101, then 32 zeros,
  // 42 bytes in all.
  EXPECT_EQ(readBytes(file, 92, 42), std::string(9, 'a') + "\xC8" + std::string(32, '\0'));
  EXPECT_EQ(readBytes(file, 200, 6), std::string(6, '\0'));
}

TEST_F(BinaryFileTest, WordsAreLittleEndianTwosComplement) {
  // The explicit length keeps the zero bytes, at which a plain C string would end.
  open(std::string("\xFF\xFF\x01\x00\x00\x80", 6));
  EXPECT_EQ(readWordAt(file, 1), -1);
  EXPECT_EQ(readWordAt(file, 3), 1);
  EXPECT_EQ(readWordAt(file, 5), -32768);
  // Position 7 is the first byte past the six in the file, so this write also extends it. 37 is
  // 0x25, stored low byte first.
  writeWordAt(file, 7, 37);
  EXPECT_EQ(disk.contents("GAME.DAT").substr(6), std::string("\x25\x00", 2));
}

TEST_F(BinaryFileTest, WritesExtendTheFileAndAreReadBack) {
  open(std::string(100, 'a'));
  // Holds a zero, 0x1A, a carriage return with line feed and 0xFF, values that text-mode handling
  // could alter or take for an end; they must come back unchanged.
  const std::array<std::uint8_t, 9> field{0, 0, 0, 0, 0x1A, 0, 0x0D, 0x0A, 0xFF};
  writeAt(file, 1000, field);
  // Nine bytes from position 1000 end at 1008, which becomes the size although the file had only
  // 100 bytes.
  EXPECT_EQ(disk.contents("GAME.DAT").size(), 1008U);
  EXPECT_EQ(readBytes(file, 1000, 9), std::string(field.begin(), field.end()));
}

TEST_F(BinaryFileTest, AnEmptyTextWritesNothingAnywhere) {
  open("abc");
  // The position lies far past the end, yet the file must not grow: writeAt returns before it
  // calls the platform.
  writeAt(file, 1'000'000, {});
  EXPECT_EQ(disk.contents("GAME.DAT"), "abc");
  EXPECT_TRUE(disk.writeCalls().empty());
  // An empty source does not excuse a bad position, because the checks come first.
  EXPECT_EQ(failureOf([&] { writeAt(file, 0, {}); }), FailureCode::kBadRecordNumber);
}

TEST_F(BinaryFileTest, ChecksThePositionFirstThenTheFile) {
  open("abc");
  BinaryFile closed;
  std::array<std::uint8_t, 2> word{};

  struct Case {
    BinaryFile* file;
    std::int32_t position;
    FailureCode expected;
  };
  const Case cases[] = {
      {&file, 0, FailureCode::kBadRecordNumber},
      {&file, -1, FailureCode::kBadRecordNumber},
      {&closed, 0, FailureCode::kBadRecordNumber},            // the position, open or not
      {&file, 2'147'483'647, FailureCode::kBadRecordNumber},  // would end past the last position
      {&closed, 1, FailureCode::kBadFileNameOrNumber},
  };
  // Reads, writes and locks all go through checkedFile, so each case must fail alike in the three.
  // The buffer and the locked range are both two bytes long, which makes the last position too
  // high for either.
  for (const Case& c : cases) {
    EXPECT_EQ(failureOf([&] { readAt(*c.file, c.position, word); }), c.expected)
        << c.file->isOpen() << " at " << c.position;
    EXPECT_EQ(failureOf([&] { writeAt(*c.file, c.position, word); }), c.expected)
        << c.file->isOpen() << " at " << c.position;
    EXPECT_EQ(failureOf([&] { const RangeLock lock(*c.file, c.position, 2); }), c.expected)
        << c.file->isOpen() << " at " << c.position;
  }
  // Two bytes here end exactly on 2147483647, the highest position allowed, and read as zero
  // because the file is far shorter.
  EXPECT_EQ(readWordAt(file, 2'147'483'646), 0);  // the last two positions
}

// A range another process has locked: a lock of this run's that conflicts
// with it is refused, and so is a read that asks first; one beside it is
// not. A shared lock meets only an exclusive one. The run's own lock is let
// go at the end of its scope.
TEST_F(BinaryFileTest, RangesLockedElsewhereAreRefused) {
  using platform::LockKind;
  open("abcdefgh");
  disk.lockRangeElsewhere("GAME.DAT", 4, 2);                     // positions 5 and 6, exclusive
  disk.lockRangeElsewhere("GAME.DAT", 1, 1, LockKind::kShared);  // position 2
  std::array<std::uint8_t, 2> word{};
  // Positions 1 to 5 take in both foreign locks. The two cases after it meet one each: a shared
  // request against the exclusive lock, then an exclusive request against the shared one.
  EXPECT_EQ(failureOf([&] { const RangeLock lock(file, 1, 5); }), FailureCode::kPermissionDenied);
  EXPECT_EQ(failureOf([&] { const RangeLock lock(file, 6, 1, LockKind::kShared); }),
            FailureCode::kPermissionDenied);
  EXPECT_EQ(failureOf([&] { const RangeLock lock(file, 2, 1); }), FailureCode::kPermissionDenied);
  { const RangeLock lock(file, 1, 4, LockKind::kShared); }
  // An absent result means locked. The next line reads positions 4 and 5, where overlapping the
  // lock by one byte is enough to be refused.
  EXPECT_FALSE(readUnlessLocked(file, 5, word));
  EXPECT_EQ(failureOf([&] { readAskingFirst(file, 4, word); }), FailureCode::kPermissionDenied);
  EXPECT_TRUE(readUnlessLocked(file, 7, word));
  EXPECT_EQ(std::string(word.begin(), word.end()), "gh");
  {
    // Positions 3 and 4 lie between the two foreign locks, so the exclusive lock is granted and
    // the write inside this scope is recorded as made under it.
    const RangeLock lock(file, 3, 2);
    writeAt(file, 3, word);
  }
  // The lock went with its scope, so this write is recorded without one. The two writes of "gh",
  // at 3 and then at 1, turn "abcdefgh" into "ghghefgh".
  writeAt(file, 1, word);
  ASSERT_EQ(disk.writeCalls().size(), 2U);
  EXPECT_TRUE(disk.writeCalls()[0].underLock);
  EXPECT_FALSE(disk.writeCalls()[1].underLock);
  EXPECT_EQ(disk.contents("GAME.DAT"), "ghghefgh");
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
    // The first write takes no bytes and reports the error. Although it is short, it must not
    // count as a full disk, which needs no error or kNoSpace.
    faulty.failWrite(1, {0, c.error});
    BinaryFile opened = openBinaryFile(faulty, "GAME.DAT", BinaryAccess::kReadWrite);
    std::array<std::uint8_t, 2> word{};
    EXPECT_EQ(failureOf([&] { readAt(opened, 1, word); }), c.expected);
    EXPECT_EQ(failureOf([&] { writeAt(opened, 1, word); }), c.expected);
    // Neither failed transfer may change the contents.
    EXPECT_EQ(faulty.contents("GAME.DAT"), "abcdef");
  }
}

TEST_F(BinaryFileTest, AShortWriteClosesTheFileAndIsDiskFull) {
  open("abcdef");
  // The write takes three of the six bytes and reports no error, so only the count reveals the
  // full disk.
  disk.failWrite(1, {3, FileError::kNone});
  const std::array<std::uint8_t, 6> field{'1', '2', '3', '4', '5', '6'};
  EXPECT_EQ(failureOf([&] { writeAt(file, 1, field); }), FailureCode::kDiskFull);
  EXPECT_FALSE(file.isOpen());
  EXPECT_EQ(disk.openFiles(), 0);
  // The bytes that were taken stay in the file; nothing rolls them back.
  EXPECT_EQ(disk.contents("GAME.DAT"), "123def");
  // The failed write closed the file, so a valid position now fails on the file check.
  EXPECT_EQ(failureOf([&] { readWordAt(file, 1); }), FailureCode::kBadFileNameOrNumber);
}

// Closing forces what was written to the medium first; a failure of that
// or of the close is reported as a failed write is. The file is closed in
// every case.
TEST_F(BinaryFileTest, CloseForcesTheWritesOutAndIsChecked) {
  const struct {
    bool write;
    std::optional<FileError> syncFails;
    std::optional<FileError> closeFails;
    std::optional<FailureCode> expected;
  } cases[] = {
      {false, std::nullopt, std::nullopt, std::nullopt},
      {true, std::nullopt, std::nullopt, std::nullopt},
      {true, FileError::kNoSpace, std::nullopt, FailureCode::kDiskFull},
      {true, FileError::kDeviceError, std::nullopt, FailureCode::kDeviceIoError},
      {true, std::nullopt, FileError::kOther, FailureCode::kPathFileAccessError},
  };
  for (const auto& c : cases) {
    MemoryFileSystem game;
    game.setFile("GAME.DAT", "abc");
    BinaryFile opened = openBinaryFile(game, "GAME.DAT", BinaryAccess::kReadWrite);
    if (c.write) writeWordAt(opened, 1, 7);
    // Faults are set only after the opening and the write, leaving the close as the one step that
    // can fail.
    if (c.syncFails) game.failSync("GAME.DAT", *c.syncFails);
    if (c.closeFails) game.failClose("GAME.DAT", *c.closeFails);
    if (c.expected) {
      EXPECT_EQ(failureOf([&] { opened.close(); }), *c.expected);
    } else {
      opened.close();
      // A file that was not written to is closed without a sync, and one that was gets exactly
      // one.
      EXPECT_EQ(game.syncs().size(), c.write ? 1U : 0U);
    }
    EXPECT_FALSE(opened.isOpen());
    // Holds for the failing rows too: the platform file is released even when the close reports an
    // error.
    EXPECT_EQ(game.openFiles(), 0);
    opened.close();  // closing a closed file does nothing
  }
}

// The const file is never closed explicitly; its destructor releases the handle.
TEST(OpenBinaryFile, CreatesAMissingFileEmpty) {
  MemoryFileSystem disk;
  const BinaryFile file = openBinaryFile(disk, "QZDATA.DAT", BinaryAccess::kReadWrite);
  EXPECT_TRUE(file.isOpen());
  EXPECT_TRUE(disk.exists("QZDATA.DAT"));
  EXPECT_EQ(disk.contents("QZDATA.DAT"), "");
}

// A file the run only reads takes the best access granted; one it writes
// must grant reading and writing at its opening.
TEST(OpenBinaryFile, FallsBackToWritingOnlyThenReadingOnlyForAFileOnlyRead) {
  MemoryFileSystem disk;
  disk.setFile("GAME.DAT", "xy");
  // With these two accesses refused, reading only is the one left to succeed.
  disk.failOpen("GAME.DAT", FileError::kAccessDenied, Access::kReadWrite);
  disk.failOpen("GAME.DAT", FileError::kAccessDenied, Access::kWriteOnly);
  BinaryFile file = openBinaryFile(disk, "GAME.DAT", BinaryAccess::kBestGranted);
  // The low byte comes first: 'x' is 0x78 and 'y' is 0x79, which gives 0x7978.
  EXPECT_EQ(readWordAt(file, 1), 0x7978);
  // The first write into a file opened for reading only is refused.
  EXPECT_EQ(failureOf([&] { writeWordAt(file, 1, 1); }), FailureCode::kPathFileAccessError);
  EXPECT_EQ(disk.contents("GAME.DAT"), "xy");
  file.close();

  // The same refusal is final here, because kReadWrite tries no fallback even though reading only
  // would be granted.
  EXPECT_EQ(failureOf([&] { openBinaryFile(disk, "GAME.DAT", BinaryAccess::kReadWrite); }),
            FailureCode::kPathFileAccessError);
  EXPECT_EQ(disk.openFiles(), 0);
}

// Another program's lock on a file only read, met on the first attempt,
// is what stops the run when the access each fallback asks for is refused
// too: the operator can wait for the lock, not mend the permissions.
TEST(OpenBinaryFile, ALockMetFirstIsTheCauseWhenTheFallbacksAreRefused) {
  MemoryFileSystem disk;
  disk.setFile("GAME.DAT", "xy");
  // This system reason belongs to the denials. It must not show up in the diagnostic below, which
  // names the lock instead.
  disk.setReason("Permission denied");
  disk.failOpen("GAME.DAT", FileError::kLockViolation, Access::kReadWrite);
  disk.failOpen("GAME.DAT", FileError::kAccessDenied, Access::kWriteOnly);
  disk.failOpen("GAME.DAT", FileError::kAccessDenied, Access::kReadOnly);
  try {
    openBinaryFile(disk, "GAME.DAT", BinaryAccess::kBestGranted);
    ADD_FAILURE() << "opened";
  } catch (const RunFailure& failure) {
    EXPECT_EQ(failure.code(), FailureCode::kPermissionDenied);
    // The attempt named is the last one made, opening for reading, while the cause comes from the
    // first.
    EXPECT_EQ(failure.diagnostic(),
              "GAME.DAT: opening for reading: another program has locked the file or this part "
              "of it");
  }
  EXPECT_EQ(disk.openFiles(), 0);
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
    // The file exists and the access is kReadWrite, so the first error is the one reported, with
    // no fallback to change it.
    disk.failOpen("GAME.DAT", c.error);
    EXPECT_EQ(failureOf([&] { openBinaryFile(disk, "GAME.DAT", BinaryAccess::kReadWrite); }),
              c.expected);
    EXPECT_EQ(disk.openFiles(), 0);
  }
  MemoryFileSystem disk;
  // NEW.DAT is not on this disk, so opening it leads to a creation, and the refusal of that must
  // stop the run as well.
  disk.failCreate("NEW.DAT", FileError::kAccessDenied);
  EXPECT_EQ(failureOf([&] { openBinaryFile(disk, "NEW.DAT", BinaryAccess::kReadWrite); }),
            FailureCode::kPathFileAccessError);
}

}  // namespace
}  // namespace korvalin
