// The file system of a dry run: a run reads back what it wrote, as it would
// for real, and nothing reaches the files underneath.
#include "io/dry_run_file_system.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "memory_file_system.h"

namespace korvalin {
namespace {

using platform::FileError;

void write(platform::File& file, std::uint64_t offset, std::string_view bytes) {
  const std::vector<std::uint8_t> data(bytes.begin(), bytes.end());
  const platform::Transfer written = file.writeAt(offset, data);
  ASSERT_EQ(written.error, FileError::kNone);
  ASSERT_EQ(written.bytes, bytes.size());
}

// The whole file as reads through the dry run see it.
std::string contents(platform::File& file) {
  const platform::FileSize size = file.size();
  EXPECT_EQ(size.error, FileError::kNone);
  std::vector<std::uint8_t> data(static_cast<std::size_t>(size.bytes));
  const platform::Transfer read = file.readAt(0, data);
  EXPECT_EQ(read.error, FileError::kNone);
  EXPECT_EQ(read.bytes, data.size());
  return {data.begin(), data.end()};
}

TEST(DryRunFileSystemTest, ReadsSeeTheWritesLaidOverTheFile) {
  testing::MemoryFileSystem disk;
  disk.setFile("A.DAT", "abcdefgh");
  DryRunFileSystem dry(disk);
  platform::Opened opened = dry.open("A.DAT", platform::Access::kReadWrite);
  ASSERT_EQ(opened.error, FileError::kNone);
  platform::File& file = *opened.file;

  write(file, 2, "XY");
  write(file, 3, "q");   // over the earlier write: the later one shows
  write(file, 10, "Z");  // past the end: the gap reads as zeros
  EXPECT_EQ(contents(file), std::string("abXqefgh\0\0Z", 11));
  EXPECT_EQ(disk.contents("A.DAT"), "abcdefgh");

  EXPECT_EQ(file.close(), FileError::kNone);
  EXPECT_EQ(disk.contents("A.DAT"), "abcdefgh");
}

TEST(DryRunFileSystemTest, MissingFileIsCreatedInMemoryOnly) {
  testing::MemoryFileSystem disk;
  DryRunFileSystem dry(disk);
  platform::Opened opened = dry.create("NEW.DAT");
  ASSERT_EQ(opened.error, FileError::kNone);
  write(*opened.file, 0, "line\r\n");
  EXPECT_EQ(contents(*opened.file), "line\r\n");
  EXPECT_EQ(opened.file->close(), FileError::kNone);
  EXPECT_FALSE(disk.exists("NEW.DAT"));
}

// Forcing the directory succeeds and forces nothing underneath, even where
// the real forcing would fail.
TEST(DryRunFileSystemTest, ForcingTheDirectoryReachesNothingUnderneath) {
  testing::MemoryFileSystem disk;
  disk.failDirectorySync(FileError::kDeviceError);
  DryRunFileSystem dry(disk);
  EXPECT_EQ(dry.syncDirectory("MIRVAULT.DAT").error, FileError::kNone);
  EXPECT_EQ(disk.syncsAndCloses(), std::vector<std::string>{});
}

}  // namespace
}  // namespace korvalin
