// A game file that another Windows program holds: opened without sharing, or
// with a range of it locked. The run opens its files in the default sharing
// mode, so the system refuses the open, and it takes range locks itself
// before the transfers they guard; either way it stops with "Permission
// denied". Sharing modes exist only on Windows, and these tests only in the
// Windows build.
#ifdef _WIN32
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdint>
#include <regex>
#include <string>
#include <vector>

#include "game_fixture.h"
#include "scratch.h"
#include "test_support.h"

namespace korvalin::testing {
namespace {

// Holds a file open in this process the way another program would, for as
// long as it lives.
class HeldFile {
 public:
  HeldFile(const ScratchDirectory& game, const char* name, DWORD shareMode) {
    handle_ = ::CreateFileW((game.path() / name).c_str(), GENERIC_READ | GENERIC_WRITE, shareMode,
                            nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  }
  HeldFile(const HeldFile&) = delete;
  HeldFile& operator=(const HeldFile&) = delete;
  ~HeldFile() {
    if (isOpen()) ::CloseHandle(handle_);
  }

  bool isOpen() const { return handle_ != INVALID_HANDLE_VALUE; }
  // Locks `length` bytes from `offset` on for this process alone.
  bool lock(std::uint64_t offset, DWORD length) {
    OVERLAPPED place{};
    place.Offset = static_cast<DWORD>(offset & 0xFFFFFFFFU);
    place.OffsetHigh = static_cast<DWORD>(offset >> 32);
    return ::LockFileEx(handle_, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, length, 0,
                        &place) != 0;
  }

 private:
  HANDLE handle_ = INVALID_HANDLE_VALUE;
};

const std::regex kPermissionDenied(reportPattern("Permission denied") + "$");

// Player 5 is paid 250 when nothing stands in the way; the message goes to
// slot 1.
void writeGame(const ScratchDirectory& game) {
  game.write("QZDATA.DAT", PlayerFile(6).set(5, {"Ann", 1, 10, 0}).bytes());
  game.write("MIRVAULT.DAT", BankFile(6).bytes());
  game.write("QZSMF.DAT", MessageFile(2).setRecipient(1, 0).bytes());
  game.write("KORVALIN.CFG",
             configFile({"0", "0", "SET", "1", "250", "Wages of @ credits", "Paid @"}));
}

TEST(SharingViolation, FileHeldWithoutSharingStopsTheRunAtItsOpening) {
  const struct {
    const char* held;
    std::vector<std::string> entriesAfter;  // the log is opened last
  } cases[] = {
      {"QZDATA.DAT", {"KORVALIN.CFG", "MIRVAULT.DAT", "QZDATA.DAT", "QZSMF.DAT"}},
      {"QZSMF.DAT", {"KORVALIN.CFG", "MIRVAULT.DAT", "QZDATA.DAT", "QZSMF.DAT"}},
      {"KORVALIN.CFG", {"KORVALIN.CFG", "MIRVAULT.DAT", "QZDATA.DAT", "QZSMF.DAT"}},
      {"QZOPENG.DAT", {"KORVALIN.CFG", "MIRVAULT.DAT", "QZDATA.DAT", "QZOPENG.DAT", "QZSMF.DAT"}},
  };
  for (const auto& c : cases) {
    ScratchDirectory game;
    writeGame(game);
    const std::string bank = game.read("MIRVAULT.DAT").value();
    const std::string messages = game.read("QZSMF.DAT").value();
    RunResult run;
    {
      const HeldFile held(game, c.held, 0);
      ASSERT_TRUE(held.isOpen()) << c.held;
      run = runProgram(game);
    }
    EXPECT_EQ(run.exitStatus, 70) << c.held;
    EXPECT_TRUE(std::regex_match(run.output, kPermissionDenied)) << c.held << ": " << run.output;
    EXPECT_EQ(game.entries(), c.entriesAfter) << c.held;
    EXPECT_EQ(game.read("MIRVAULT.DAT"), bank) << c.held;
    EXPECT_EQ(game.read("QZSMF.DAT"), messages) << c.held;
  }
}

TEST(SharingViolation, FileSharedWithTheRunIsPaidAsUsual) {
  // Another program that lets others read and write is no obstacle.
  ScratchDirectory game;
  writeGame(game);
  RunResult run;
  {
    const HeldFile held(game, "QZSMF.DAT", FILE_SHARE_READ | FILE_SHARE_WRITE);
    ASSERT_TRUE(held.isOpen());
    run = runProgram(game);
  }
  EXPECT_EQ(run.exitStatus, 0) << run.output;
  EXPECT_NE(run.output.find("Awarding Ann 250 "), std::string::npos) << run.output;
  EXPECT_EQ(messageAt(game.read("QZSMF.DAT").value(), 1).recipient, 5);
  EXPECT_EQ(game.read("QZOPENG.DAT"), "Paid Ann\r\n");
}

// Another program has locked a range the run would read or write for player
// 5: the run meets the lock itself, as on every system, and does not count
// on the system refusing the transfer (Wine refuses none). It stops with
// "Permission denied" where the POSIX build stops: before the player's
// deposit, whichever of the record, the balance, the message slot or the
// log it meets, since every lock a player needs is taken before its first
// write.
TEST(LockViolation, LockedRangeStopsTheRunBeforeItsTransfer) {
  const struct {
    const char* file;
    DWORD offset;
    DWORD length;
  } cases[] = {
      {"QZDATA.DAT", 126 * 5, 126},
      {"MIRVAULT.DAT", 6 * 4, 6},
      {"QZSMF.DAT", 186, 186},
      {"QZOPENG.DAT", 0, 1000},
  };
  for (const auto& c : cases) {
    ScratchDirectory game;
    writeGame(game);
    game.write("QZOPENG.DAT", "");
    const std::string bank = game.read("MIRVAULT.DAT").value();
    const std::string messages = game.read("QZSMF.DAT").value();
    RunResult run;
    {
      HeldFile held(game, c.file, FILE_SHARE_READ | FILE_SHARE_WRITE);
      ASSERT_TRUE(held.isOpen()) << c.file;
      ASSERT_TRUE(held.lock(c.offset, c.length)) << c.file;
      run = runProgram(game);
    }
    EXPECT_EQ(run.exitStatus, 70) << c.file << ": " << run.output;
    EXPECT_TRUE(std::regex_search(run.output, kPermissionDenied)) << c.file << ": " << run.output;
    EXPECT_EQ(run.output.find("Awarding"), std::string::npos) << c.file;
    EXPECT_EQ(game.read("MIRVAULT.DAT"), bank) << c.file;
    EXPECT_EQ(game.read("QZSMF.DAT"), messages) << c.file;
    EXPECT_EQ(game.read("QZOPENG.DAT"), "") << c.file;
  }
}

// Another run holds the game: its lock on the byte of the bank far beyond
// any end. The run stops with "Permission denied" having changed nothing.
TEST(LockViolation, AnotherRunsLockOnTheBankKeepsTheRunOut) {
  ScratchDirectory game;
  writeGame(game);
  const std::vector<std::string> before = game.entries();
  const std::string bank = game.read("MIRVAULT.DAT").value();
  const std::string messages = game.read("QZSMF.DAT").value();
  RunResult run;
  {
    HeldFile held(game, "MIRVAULT.DAT", FILE_SHARE_READ | FILE_SHARE_WRITE);
    ASSERT_TRUE(held.isOpen());
    ASSERT_TRUE(held.lock(std::uint64_t{1} << 62, 1));
    run = runProgram(game);
  }
  EXPECT_EQ(run.exitStatus, 70) << run.output;
  EXPECT_NE(run.errors.find("MIRVAULT.DAT: locking it for the run: another run holds this game"),
            std::string::npos)
      << run.errors;
  EXPECT_EQ(game.entries(), before);
  EXPECT_EQ(game.read("MIRVAULT.DAT"), bank);
  EXPECT_EQ(game.read("QZSMF.DAT"), messages);
}

}  // namespace
}  // namespace korvalin::testing
#endif  // _WIN32
