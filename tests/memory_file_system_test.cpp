/*
 * Checks that in-memory files hold and return bytes as files in a directory would, and that
 * injected faults hit the calls they were set for. Each test builds its own file system, then acts
 * through the handles it returns. The stored bytes are compared as well, since a returned count
 * alone would not show what reached the file.
 */
#include "memory_file_system.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>

namespace korvalin::testing {
namespace {

using platform::Access;
using platform::FileError;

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

}  // namespace
}  // namespace korvalin::testing
