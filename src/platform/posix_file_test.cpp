// The checks that keep anything but a regular file out of the run, and the
// bookkeeping that decides when a file is forced to the medium, each tried
// by putting a function of the test's own under the system call it rests on.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <span>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "platform/posix_calls.h"
#include "scratch.h"

namespace korvalin::platform {
namespace {

namespace fs = std::filesystem;

// What the replaced calls saw. Function pointers carry no state of their
// own, so it lives here; each test starts it afresh.
struct Seen {
  std::vector<std::string> opened;  // the paths open was called with
  int syncs = 0;
  int failingSyncs = 0;  // how many of the next syncs fail, and with what
  int syncError = 0;
};
Seen seen;

// Puts the host's calls back after each test.
class SystemCallsTest : public ::testing::Test {
 protected:
  SystemCallsTest() { seen = {}; }
  ~SystemCallsTest() override { posix::systemCalls() = posix::hostSystemCalls(); }

  static void countOpens() {
    posix::systemCalls().open = [](const char* path, int flags, mode_t mode) {
      seen.opened.emplace_back(path);
      return posix::hostSystemCalls().open(path, flags, mode);
    };
  }

  testing::ScratchDirectory directory_;
};

std::string pathIn(const testing::ScratchDirectory& directory, const char* name) {
  return (directory.path() / name).string();
}

// Kinds of entry that are not regular files, each made in `at`.
struct Entry {
  const char* kind;
  void (*make)(const std::string& at);
};

void PrintTo(const Entry& entry, std::ostream* out) { *out << entry.kind; }

const Entry kEntries[] = {
    {"Fifo", [](const std::string& at) { ASSERT_EQ(::mkfifo(at.c_str(), 0600), 0); }},
    {"Directory", [](const std::string& at) { fs::create_directory(at); }},
    {"Device", [](const std::string& at) { fs::create_symlink("/dev/null", at); }},
    {"ProcFile", [](const std::string& at) { fs::create_symlink("/proc/version", at); }},
    {"Socket",
     [](const std::string& at) {
       const int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
       ASSERT_GE(listener, 0);
       sockaddr_un address{};
       address.sun_family = AF_UNIX;
       ASSERT_LT(at.size(), sizeof(address.sun_path));
       std::memcpy(address.sun_path, at.c_str(), at.size());
       ASSERT_EQ(::bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof(address)), 0);
       ::close(listener);
     }},
};

class NotARegularFile : public SystemCallsTest, public ::testing::WithParamInterface<Entry> {};

// Opening a device can act on it and opening a FIFO can release a writer
// that waits for a reader: such an entry is never opened at all.
TEST_P(NotARegularFile, IsRefusedWithoutBeingOpened) {
  const std::string path = pathIn(directory_, "ENTRY.DAT");
  GetParam().make(path);
  countOpens();
  for (const Access access : {Access::kReadOnly, Access::kReadWrite, Access::kWriteOnly}) {
    EXPECT_EQ(hostFileSystem().open(path, access).error, FileError::kNotRegularFile);
  }
  EXPECT_EQ(hostFileSystem().create(path).error, FileError::kNotRegularFile);
  EXPECT_EQ(seen.opened, std::vector<std::string>{});
}

// The entry looked at before the open was a regular file on a disk, and
// what the open met is not (replaced in between): the open's own status
// refuses it.
TEST_P(NotARegularFile, IsRefusedWhenItTookARegularFilesPlaceAfterTheLook) {
  const std::string path = pathIn(directory_, "ENTRY.DAT");
  GetParam().make(path);
  posix::systemCalls().stat = [](const char* name, struct stat* status) {
    const int result = posix::hostSystemCalls().stat(name, status);
    status->st_mode = (status->st_mode & ~static_cast<mode_t>(S_IFMT)) | S_IFREG;
    return result;
  };
  posix::systemCalls().statfs = [](const char* name, struct statfs* status) {
    const int result = posix::hostSystemCalls().statfs(name, status);
    status->f_type = 0xef53;  // ext4
    return result;
  };
  for (const Access access : {Access::kReadOnly, Access::kReadWrite, Access::kWriteOnly}) {
    const Opened opened = hostFileSystem().open(path, access);
    EXPECT_EQ(opened.error, FileError::kNotRegularFile) << static_cast<int>(access);
    EXPECT_EQ(opened.file, nullptr);
  }
}

INSTANTIATE_TEST_SUITE_P(Entries, NotARegularFile, ::testing::ValuesIn(kEntries),
                         [](const auto& entry) { return std::string(entry.param.kind); });

// Each step on a file, and whether the sync after it forces it to the
// medium.
struct SyncStep {
  const char* what;
  void (*act)(File& file);
  int syncs;  // fsync calls made by the sync after the step, in all so far
  FileError result = FileError::kNone;
};

void writeByte(File& file) {
  const std::uint8_t byte = 'x';
  ASSERT_EQ(file.writeAt(0, std::span(&byte, 1)).bytes, 1U);
}

TEST_F(SystemCallsTest, ASyncForcesOutWhatWasWrittenSinceTheLastOneAndNothingElse) {
  posix::systemCalls().fsync = [](int descriptor) {
    ++seen.syncs;
    if (seen.failingSyncs > 0) {
      --seen.failingSyncs;
      errno = seen.syncError;
      return -1;
    }
    return posix::hostSystemCalls().fsync(descriptor);
  };
  const std::string path = pathIn(directory_, "FILE.DAT");
  directory_.write("FILE.DAT", "abc");
  const Opened opened = hostFileSystem().open(path, Access::kReadWrite);
  ASSERT_EQ(opened.error, FileError::kNone);
  File& file = *opened.file;

  const SyncStep steps[] = {
      {"nothing written", [](File&) {}, 0},
      {"a read",
       [](File& f) {
         std::uint8_t b = 0;
         f.readAt(0, std::span(&b, 1));
       },
       0},
      {"an empty write", [](File& f) { f.writeAt(0, {}); }, 0},
      {"a range lock",
       [](File& f) {
         f.lockRange(0, 1, LockKind::kExclusive);
         f.unlockRange(0, 1);
       },
       0},
      {"a write", writeByte, 1},
      {"nothing since the last sync", [](File&) {}, 1},
      {"a truncation", [](File& f) { f.truncate(2); }, 2},
      {"an append",
       [](File& f) {
         const std::uint8_t byte = 'y';
         ASSERT_EQ(f.append(std::span(&byte, 1)).bytes, 1U);
       },
       3},
      {"a write whose sync fails",
       [](File& f) {
         writeByte(f);
         seen.failingSyncs = 1;
         seen.syncError = EIO;
       },
       4, FileError::kDeviceError},
      {"nothing since the failed sync", [](File&) {}, 5},
      {"a write to a file that cannot be synchronised",
       [](File& f) {
         writeByte(f);
         seen.failingSyncs = 1;
         seen.syncError = EINVAL;
       },
       6},
      {"nothing since then", [](File&) {}, 6},
      // A forced write with nothing else to force is its own forcing (a
      // synchronous write, no fsync); after an unforced one, the whole file
      // is forced with it.
      {"a forced write",
       [](File& f) {
         const std::uint8_t byte = 'z';
         ASSERT_EQ(f.writeAtForced(0, std::span(&byte, 1)).bytes, 1U);
       },
       6},
      {"a write, then a forced write",
       [](File& f) {
         writeByte(f);
         const std::uint8_t byte = 'w';
         const Transfer forced = f.writeAtForced(1, std::span(&byte, 1));
         ASSERT_EQ(forced.bytes, 1U);
         ASSERT_EQ(forced.error, FileError::kNone);
       },
       7},
  };
  for (const SyncStep& step : steps) {
    SCOPED_TRACE(step.what);
    step.act(file);
    EXPECT_EQ(file.sync(), step.result);
    EXPECT_EQ(seen.syncs, step.syncs);
  }
  EXPECT_EQ(file.close(), FileError::kNone);
  EXPECT_EQ(seen.syncs, 7);
  EXPECT_EQ(directory_.read("FILE.DAT"), "xwy");
}

// A file created new holds nothing to force out until it is written.
TEST_F(SystemCallsTest, ANewFileIsForcedOutOnlyOnceWritten) {
  posix::systemCalls().fsync = [](int descriptor) {
    ++seen.syncs;
    return posix::hostSystemCalls().fsync(descriptor);
  };
  const Opened created = hostFileSystem().create(pathIn(directory_, "NEW.DAT"));
  ASSERT_EQ(created.error, FileError::kNone);
  EXPECT_EQ(created.file->sync(), FileError::kNone);
  EXPECT_EQ(seen.syncs, 0);
  writeByte(*created.file);
  EXPECT_EQ(created.file->sync(), FileError::kNone);
  EXPECT_EQ(seen.syncs, 1);
}

// The directory's entries are forced through a descriptor of the directory
// itself, closed again afterwards; a file system that cannot force one is
// no failure, a device error is. The directory is the one the file named
// really is in: that of a link's target.
TEST_F(SystemCallsTest, ADirectorySyncForcesTheDirectoryTheFileIsIn) {
  struct Directory {
    int descriptor = -1;
    bool isTheDirectory = false;
  };
  static std::vector<Directory> synced;
  static int syncError = 0;
  static const char* expected = ".";
  synced.clear();
  posix::systemCalls().fsync = [](int descriptor) {
    struct stat status {};
    struct stat directory {};
    synced.push_back(
        {descriptor, ::fstat(descriptor, &status) == 0 && ::stat(expected, &directory) == 0 &&
                         S_ISDIR(status.st_mode) && status.st_ino == directory.st_ino &&
                         status.st_dev == directory.st_dev});
    if (syncError == 0) return posix::hostSystemCalls().fsync(descriptor);
    errno = syncError;
    return -1;
  };
  const fs::path before = fs::current_path();
  ASSERT_EQ(changeDirectory(directory_.path().string()).error, FileError::kNone);
  const struct {
    int error;
    FileError result;
  } cases[] = {{0, FileError::kNone}, {EINVAL, FileError::kNone}, {EIO, FileError::kDeviceError}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.error);
    syncError = c.error;
    synced.clear();
    EXPECT_EQ(hostFileSystem().syncDirectory("MIRVAULT.DAT").error, c.result);
    ASSERT_EQ(synced.size(), 1U);
    EXPECT_TRUE(synced[0].isTheDirectory);
    EXPECT_EQ(::fcntl(synced[0].descriptor, F_GETFD), -1) << "the descriptor is left open";
  }
  fs::create_directory("shared");
  { std::ofstream("shared/MIRVAULT.DAT") << "bank"; }
  fs::create_symlink("shared/MIRVAULT.DAT", "LINKED.DAT");
  expected = "shared";
  syncError = 0;
  synced.clear();
  EXPECT_EQ(hostFileSystem().syncDirectory("LINKED.DAT").error, FileError::kNone);
  ASSERT_EQ(synced.size(), 1U);
  EXPECT_TRUE(synced[0].isTheDirectory);
  expected = ".";
  fs::current_path(before);
}

// Two opens of one file, as two programs hold it: the locks of one meet
// those of the other as shared and exclusive locks do, the run's lock far
// past the end meets only the run's lock, whatever path the file was opened
// by, and an append lands after what the other appended since.
TEST(PosixFileLocks, LocksMeetAnotherOpenOfTheFileAndAppendsLandAtTheEnd) {
  testing::ScratchDirectory directory;
  directory.write("FILE.DAT", "abcdef");
  fs::create_directory_symlink(directory.path(), directory.path() / "again");
  const Opened mine = hostFileSystem().open(pathIn(directory, "FILE.DAT"), Access::kReadWrite);
  const Opened theirs =
      hostFileSystem().open(pathIn(directory, "again/FILE.DAT"), Access::kReadWrite);
  ASSERT_EQ(mine.error, FileError::kNone);
  ASSERT_EQ(theirs.error, FileError::kNone);

  ASSERT_EQ(theirs.file->lockRange(2, 2, LockKind::kShared), FileError::kNone);
  EXPECT_EQ(mine.file->lockRange(3, 1, LockKind::kShared), FileError::kNone);
  EXPECT_EQ(mine.file->lockRange(0, 3, LockKind::kExclusive), FileError::kLockViolation);
  EXPECT_EQ(mine.file->askForLock(0, 6), FileError::kNone);
  theirs.file->unlockRange(0, kToAnyEnd);
  ASSERT_EQ(theirs.file->lockRange(1'000'000, kToAnyEnd, LockKind::kExclusive), FileError::kNone);
  EXPECT_EQ(mine.file->askForLock(4'000'000'000, 1), FileError::kLockViolation);
  EXPECT_EQ(mine.file->askForLock(0, 1'000'000), FileError::kNone);
  EXPECT_EQ(mine.file->lockRange(0, 3, LockKind::kExclusive), FileError::kNone);

  EXPECT_EQ(theirs.file->lockForRun(LockKind::kExclusive), FileError::kNone);
  EXPECT_EQ(mine.file->lockForRun(LockKind::kExclusive), FileError::kLockViolation);
  // A reader between two runs is kept out by a run as well.
  EXPECT_EQ(mine.file->lockForRun(LockKind::kShared), FileError::kLockViolation);
  EXPECT_EQ(mine.file->lockRange(0, 6, LockKind::kExclusive), FileError::kNone);

  EXPECT_EQ(mine.file->size().bytes, 6U);
  const std::string line = "line\r\n";
  const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(line.data()),
                                            line.size());
  ASSERT_EQ(theirs.file->append(bytes).bytes, line.size());
  ASSERT_EQ(mine.file->append(bytes).bytes, line.size());
  EXPECT_EQ(mine.file->appendedEnd().bytes, 6 + 2 * line.size());
  EXPECT_EQ(directory.read("FILE.DAT"), "abcdef" + line + line);
  // Appending leaves positioned writes as they were.
  ASSERT_EQ(mine.file->writeAt(0, bytes.first(1)).bytes, 1U);
  EXPECT_EQ(directory.read("FILE.DAT"), "lbcdef" + line + line);
}

// The identity of a name is that of the file an open of it gives, through
// a symbolic link too, until another file is renamed over the name; a
// name without a file has none. One stat, no open.
TEST_F(SystemCallsTest, TheIdentityOfANameFollowsARenameOverIt) {
  directory_.write("BANK.DAT", "old");
  fs::create_symlink(directory_.path() / "BANK.DAT", directory_.path() / "LINK.DAT");
  const Opened held = hostFileSystem().open(pathIn(directory_, "BANK.DAT"), Access::kReadWrite);
  ASSERT_EQ(held.error, FileError::kNone);
  const FileIdentity open = held.file->identity();
  countOpens();
  for (const char* name : {"BANK.DAT", "LINK.DAT"}) {
    const FileIdentity named = hostFileSystem().identityOfName(pathIn(directory_, name));
    EXPECT_EQ(named.error, FileError::kNone) << name;
    EXPECT_EQ(named.volume, open.volume) << name;
    EXPECT_EQ(named.file, open.file) << name;
  }
  directory_.write("NEW.DAT", "new");
  fs::rename(directory_.path() / "NEW.DAT", directory_.path() / "BANK.DAT");
  const FileIdentity replaced = hostFileSystem().identityOfName(pathIn(directory_, "BANK.DAT"));
  EXPECT_EQ(replaced.error, FileError::kNone);
  EXPECT_NE(replaced.file, open.file);
  EXPECT_EQ(hostFileSystem().identityOfName(pathIn(directory_, "NONE.DAT")).error,
            FileError::kNotFound);
  EXPECT_TRUE(seen.opened.empty());
}

// A read that the system gives in pieces, as it gives one of more than
// 2 GiB less 4 KiB, or a network file system may: the read goes on to the
// end of the file, which only a read that gives nothing marks.
TEST_F(SystemCallsTest, AShortReadIsNotTheEnd) {
  posix::systemCalls().pread = [](int descriptor, void* into, std::size_t size, off_t offset) {
    return posix::hostSystemCalls().pread(descriptor, into, std::min<std::size_t>(size, 7), offset);
  };
  const std::string bytes = "twenty-six bytes in a file";
  directory_.write("FILE.DAT", bytes);
  const Opened file = hostFileSystem().open(pathIn(directory_, "FILE.DAT"), Access::kReadOnly);
  ASSERT_EQ(file.error, FileError::kNone);
  for (const std::size_t asked : {std::size_t{20}, std::size_t{26}, std::size_t{40}}) {
    std::vector<std::uint8_t> into(asked, 0xEE);
    const Transfer read = file.file->readAt(0, into);
    EXPECT_EQ(read.error, FileError::kNone);
    EXPECT_EQ(read.bytes, std::min(asked, bytes.size())) << asked;
    EXPECT_EQ(std::string(into.begin(), into.begin() + static_cast<std::ptrdiff_t>(read.bytes)),
              bytes.substr(0, read.bytes));
  }
}

}  // namespace
}  // namespace korvalin::platform
