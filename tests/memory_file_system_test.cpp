#include "memory_file_system.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace korvalin::testing {
namespace {

using platform::Access;
using platform::FileError;
using Model = MemoryFileSystem::PowerCut::Model;
using Operation = MemoryFileSystem::Operation;
using When = MemoryFileSystem::When;

// Only a view: the text must outlive the call that uses it, as the literals here do.
std::span<const std::uint8_t> bytesOf(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

TEST(MemoryFileSystemTest, FilesBehaveLikeAHostDirectory) {
  MemoryFileSystem files;
  EXPECT_EQ(files.open("A", Access::kReadOnly).error, FileError::kNotFound);
  files.setFile("A", "abc");
  // Creating an existing file leaves its bytes alone.
  platform::Opened a = files.create("A");
  ASSERT_EQ(a.error, FileError::kNone);
  EXPECT_EQ(a.file->writeAt(5, bytesOf("Z")).bytes, 1U);
  // The explicit length 6 is needed, as a plain literal would end at the first zero of the gap.
  EXPECT_EQ(files.contents("A"), std::string("abc\0\0Z", 6));
  const platform::FileSize size = a.file->size();
  EXPECT_EQ(size.error, FileError::kNone);
  EXPECT_EQ(size.bytes, 6U);

  std::array<std::uint8_t, 4> into{};
  const platform::Transfer tail = a.file->readAt(4, into);
  EXPECT_EQ(tail.bytes, 2U);
  EXPECT_EQ(tail.error, FileError::kNone);
  EXPECT_EQ(into[1], 'Z');

  platform::Opened readOnly = files.open("A", Access::kReadOnly);
  EXPECT_EQ(readOnly.file->writeAt(0, bytesOf("x")).error, FileError::kAccessDenied);
  platform::Opened writeOnly = files.open("A", Access::kWriteOnly);
  EXPECT_EQ(writeOnly.file->readAt(0, into).error, FileError::kAccessDenied);
  // The failed open at the top gave no file, so a, readOnly and writeOnly make three.
  EXPECT_EQ(files.openFiles(), 3);
  EXPECT_EQ(a.file->close(), FileError::kNone);
  writeOnly.file.reset();
  EXPECT_EQ(files.openFiles(), 1);
}

TEST(MemoryFileSystemTest, OpenFaultsMatchNameAndAccess) {
  MemoryFileSystem files;
  files.setFile("A", "");
  files.failOpen("A", FileError::kLockViolation, Access::kReadWrite);
  files.failCreate("B", FileError::kPathNotFound);
  EXPECT_EQ(files.open("A", Access::kReadWrite).error, FileError::kLockViolation);
  EXPECT_EQ(files.open("A", Access::kReadOnly).error, FileError::kNone);
  EXPECT_EQ(files.create("B").error, FileError::kPathNotFound);
  EXPECT_FALSE(files.exists("B"));
  // Read-only opens skip the first fault because its access differs, and meet this one.
  files.failOpen("A", FileError::kAccessDenied);
  EXPECT_EQ(files.open("A", Access::kReadOnly).error, FileError::kAccessDenied);
}

// Writes are counted across all files, so a fault can be placed at any
// point of a run that writes several files.
TEST(MemoryFileSystemTest, WriteFaultHitsTheNthWriteOfAnyFile) {
  MemoryFileSystem files;
  platform::Opened a = files.create("A");
  platform::Opened b = files.create("B");
  // The first write to a is number 1, so the one to b is number 2: it stores 2 of its 4 bytes, and
  // the next write to a is past the fault.
  files.failWrite(2, {2, FileError::kNoSpace});
  EXPECT_EQ(a.file->writeAt(0, bytesOf("1111")).bytes, 4U);
  const platform::Transfer hit = b.file->writeAt(0, bytesOf("2222"));
  EXPECT_EQ(hit.bytes, 2U);
  EXPECT_EQ(hit.error, FileError::kNoSpace);
  EXPECT_EQ(a.file->writeAt(4, bytesOf("33")).error, FileError::kNone);
  EXPECT_EQ(files.contents("A"), "111133");
  EXPECT_EQ(files.contents("B"), "22");
  ASSERT_EQ(files.writeCalls().size(), 3U);
  EXPECT_EQ(files.writeCalls()[1].name, "B");
  EXPECT_EQ(files.writeCalls()[1].size, 4U);
  EXPECT_EQ(files.writeCalls()[2].offset, 4U);

  // Faults are looked up at each read, so this one reaches a file already open.
  files.failReads("A", FileError::kDeviceError);
  std::array<std::uint8_t, 1> into{};
  EXPECT_EQ(a.file->readAt(0, into).error, FileError::kDeviceError);
}

void write(platform::File& file, std::uint64_t offset, std::string_view bytes) {
  ASSERT_EQ(file.writeAt(offset, bytesOf(bytes)).bytes, bytes.size());
}

std::string readAll(platform::File& file) {
  std::string bytes(4096, '\0');
  const platform::Transfer read =
      file.readAt(0, {reinterpret_cast<std::uint8_t*>(bytes.data()), bytes.size()});
  bytes.resize(read.bytes);
  return bytes;
}

// Of each file, the medium holds what its last forced write forced; later
// writes and truncations are lost, through whichever open file they came.
TEST(MemoryFileSystemPowerCut, WritesSinceTheLastForcedWriteAreLost) {
  MemoryFileSystem files;
  files.setFile("A", "0123456789");
  files.setFile("B", "bbbb");
  platform::Opened a = files.open("A", Access::kReadWrite);
  platform::Opened again = files.open("A", Access::kReadWrite);
  platform::Opened b = files.open("B", Access::kReadWrite);
  write(*a.file, 0, "xx");
  write(*again.file, 4, "yy");
  EXPECT_EQ(a.file->sync(), FileError::kNone);  // forces the other open file's write too
  write(*a.file, 8, "zzzz");
  EXPECT_EQ(a.file->truncate(6), FileError::kNone);
  ASSERT_EQ(b.file->append(bytesOf("tail")).bytes, 4U);
  EXPECT_EQ(files.contents("A"), "xx23yy");

  const std::map<std::string, std::string> disk = files.diskState({Model::kDropUnforced});
  EXPECT_EQ(disk, (std::map<std::string, std::string>{{"A", "xx23yy6789"}, {"B", "bbbb"}}));
  // Only a look: the files are as they were.
  EXPECT_EQ(files.contents("B"), "bbbbtail");
  EXPECT_EQ(files.openFiles(), 3);
}

// The writes kept in order and the last one cut at a sector boundary of
// the file, at any one of those inside it.
TEST(MemoryFileSystemPowerCut, TheLastWriteIsTornAtASectorBoundary) {
  const std::string before(1200, '.');
  const std::string written(1000, 'w');  // bytes 100 to 1099: boundaries at 512 and 1024
  struct Case {
    std::uint64_t choice;
    std::size_t keptTo;
  };
  for (const Case c : {Case{0, 512}, Case{1, 1024}, Case{2, 512}}) {
    SCOPED_TRACE(c.choice);
    MemoryFileSystem files;
    files.setFile("A", before);
    platform::Opened a = files.open("A", Access::kReadWrite);
    write(*a.file, 0, "first");
    write(*a.file, 100, written);
    std::string expected = before;
    expected.replace(0, 5, "first");
    expected.replace(100, c.keptTo - 100, written.substr(0, c.keptTo - 100));
    EXPECT_EQ(files.diskState({Model::kTornLast, c.choice}).at("A"), expected);
  }
  // A last write within one sector is lost whole; the writes before it stay.
  MemoryFileSystem files;
  files.setFile("A", before);
  platform::Opened a = files.open("A", Access::kReadWrite);
  write(*a.file, 0, "first");
  write(*a.file, 520, std::string(400, 'w'));
  EXPECT_EQ(files.diskState({Model::kTornLast}).at("A"), "first" + before.substr(5));
}

// Two overlapping writes: each kept or lost, the two kept in either order,
// every outcome reached by some seed and the same seed giving the same.
TEST(MemoryFileSystemPowerCut, AnySubsetKeepsEachWriteOrNotInAnyOrder) {
  std::set<std::string> outcomes;
  for (std::uint64_t seed = 0; seed < 64; ++seed) {
    MemoryFileSystem files;
    files.setFile("A", "....");
    platform::Opened a = files.open("A", Access::kReadWrite);
    write(*a.file, 0, "AAA");
    write(*a.file, 1, "BBB");
    const std::string disk = files.diskState({Model::kAnySubset, seed}).at("A");
    EXPECT_EQ(files.diskState({Model::kAnySubset, seed}).at("A"), disk);
    outcomes.insert(disk);
  }
  EXPECT_EQ(outcomes, (std::set<std::string>{"....", "AAA.", ".BBB", "ABBB", "AAAB"}));
}

// A new file's name is on the medium only once the directory is forced
// after the create, whatever was forced of the file itself.
TEST(MemoryFileSystemPowerCut, ANewFileVanishesUnlessTheDirectoryWasForcedAfterItsCreate) {
  MemoryFileSystem files;
  files.setFile("OLD", "old");
  platform::Opened early = files.create("EARLY");
  write(*early.file, 0, "early");
  EXPECT_EQ(early.file->sync(), FileError::kNone);
  EXPECT_EQ(files.syncDirectory("MIRVAULT.DAT").error, FileError::kNone);
  platform::Opened late = files.create("LATE");
  write(*late.file, 0, "late");
  EXPECT_EQ(late.file->sync(), FileError::kNone);
  for (const Model model : {Model::kDropUnforced, Model::kTornLast, Model::kAnySubset}) {
    EXPECT_EQ(files.diskState({model}),
              (std::map<std::string, std::string>{{"EARLY", "early"}, {"OLD", "old"}}));
  }
  EXPECT_EQ(files.syncsAndCloses(),
            (std::vector<std::string>{"sync EARLY", "sync directory", "sync LATE"}));

  files.failDirectorySync(FileError::kDeviceError);
  EXPECT_EQ(files.syncDirectory("MIRVAULT.DAT").error, FileError::kDeviceError);
  EXPECT_FALSE(files.diskState({}).contains("LATE"));
}

// Cut after write k: nothing after it reaches the medium, forcings
// included; then the machine after the reboot, with no file open and no
// lock held.
TEST(MemoryFileSystemPowerCut, CutAfterAWriteThenTheMachineAfterTheReboot) {
  MemoryFileSystem files;
  files.setFile("A", "....");
  files.lockRangeElsewhere("A", 0, 1);
  files.cutPowerAfterWrites(2);
  platform::Opened a = files.open("A", Access::kReadWrite);
  write(*a.file, 0, "1");
  EXPECT_EQ(a.file->sync(), FileError::kNone);
  write(*a.file, 1, "2");
  EXPECT_EQ(a.file->sync(), FileError::kNone);  // the power is off: reported done, forces nothing
  EXPECT_EQ(files.syncDirectory("MIRVAULT.DAT").error, FileError::kNone);
  write(*a.file, 2, "3");
  EXPECT_EQ(a.file->lockRange(2, 2, platform::LockKind::kExclusive), FileError::kNone);
  EXPECT_EQ(files.contents("A"), "12..");
  ASSERT_EQ(files.writeCalls().size(), 2U);
  EXPECT_EQ(files.writeCalls()[1].number, 2U);
  EXPECT_EQ(files.syncs(), std::vector<std::string>{"A"});

  EXPECT_EQ(files.powerCut({Model::kDropUnforced}),
            (std::map<std::string, std::string>{{"A", "1..."}}));
  EXPECT_EQ(files.contents("A"), "1...");
  EXPECT_EQ(files.openFiles(), 0);
  EXPECT_FALSE(files.lockedByOwnFiles("A", 0, platform::kToAnyEnd));
  EXPECT_EQ(a.file->writeAt(0, bytesOf("x")).error, FileError::kOther);
  EXPECT_EQ(a.file->close(), FileError::kOther);
  platform::Opened after = files.open("A", Access::kReadWrite);
  EXPECT_EQ(after.file->lockRange(0, 4, platform::LockKind::kExclusive), FileError::kNone);
  write(*after.file, 3, "4");
  EXPECT_EQ(files.contents("A"), "1..4");
  EXPECT_EQ(files.openFiles(), 1);
}

// Another program appends a line between the size the code under test
// asked for and its write at that size: the write lands on it. Each call is
// handed on before and after, with its range.
TEST(MemoryFileSystemHook, AnotherProgramActsBeforeAndAfterACall) {
  MemoryFileSystem files;
  files.setFile("LOG", "old\n");
  std::vector<std::string> seen;
  files.onCall([&](const MemoryFileSystem::Call& call) {
    seen.push_back(std::to_string(static_cast<int>(call.operation)) +
                   (call.when == When::kBefore ? " before " : " after ") + call.name + " " +
                   std::to_string(call.offset) + "+" + std::to_string(call.length));
    if (call.operation == Operation::kSize && call.when == When::kAfter) {
      files.appendElsewhere("LOG", "theirs\n");
    }
    if (call.operation == Operation::kAppend && call.when == When::kBefore) {
      files.truncateElsewhere("LOG", 6);
      files.writeElsewhere("LOG", 0, "O");
    }
  });
  platform::Opened log = files.open("LOG", Access::kReadWrite);
  const platform::FileSize size = log.file->size();
  EXPECT_EQ(size.bytes, 4U);
  write(*log.file, size.bytes, "mine\n");
  EXPECT_EQ(files.contents("LOG"), "old\nmine\ns\n");  // over their line
  ASSERT_EQ(log.file->append(bytesOf("end\n")).bytes, 4U);
  EXPECT_EQ(files.contents("LOG"), "Old\nmiend\n");
  files.onCall({});
  const auto op = [](Operation operation) { return std::to_string(static_cast<int>(operation)); };
  EXPECT_EQ(seen, (std::vector<std::string>{
                      op(Operation::kOpen) + " before LOG 0+0",
                      op(Operation::kOpen) + " after LOG 0+0",
                      op(Operation::kSize) + " before LOG 0+0",
                      op(Operation::kSize) + " after LOG 0+0",
                      op(Operation::kWrite) + " before LOG 4+5",
                      op(Operation::kWrite) + " after LOG 4+5",
                      // The end as it was asked for, then where the bytes went.
                      op(Operation::kAppend) + " before LOG 11+4",
                      op(Operation::kAppend) + " after LOG 6+4",
                  }));
}

// A new file renamed over the name of an open one: the open file keeps the
// old bytes, reading and writing them; the name, opened again, leads to the
// new, and so does its identity; the old file's writes go with it at a power
// cut.
TEST(MemoryFileSystemHook, ARenameOverAnOpenFileLeavesItTheOldOne) {
  MemoryFileSystem files;
  files.setFile("BANK", "old bytes");
  platform::Opened held = files.open("BANK", Access::kReadWrite);
  EXPECT_EQ(held.file->lockRange(0, 3, platform::LockKind::kExclusive), FileError::kNone);
  const platform::FileIdentity before = files.identityOfName("BANK");
  EXPECT_EQ(before.error, FileError::kNone);
  EXPECT_EQ(before.file, held.file->identity().file);
  EXPECT_EQ(files.identityOfName("NOBANK").error, FileError::kNotFound);
  files.replaceElsewhere("BANK", "new");
  EXPECT_NE(files.identityOfName("BANK").file, held.file->identity().file);
  EXPECT_FALSE(files.lockedByOwnFiles("BANK", 0, 3));
  write(*held.file, 0, "OLD");
  EXPECT_EQ(held.file->sync(), FileError::kNone);
  EXPECT_EQ(readAll(*held.file), "OLD bytes");
  EXPECT_EQ(files.contents("BANK"), "new");
  platform::Opened reopened = files.open("BANK", Access::kReadOnly);
  EXPECT_EQ(readAll(*reopened.file), "new");
  EXPECT_EQ(files.powerCut({}), (std::map<std::string, std::string>{{"BANK", "new"}}));
}

}  // namespace
}  // namespace korvalin::testing
