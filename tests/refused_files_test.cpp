// Entries that are not regular files where the game's files belong: the
// null and zero devices, a FIFO, a directory, a socket, a file of procfs;
// and symbolic links.
// Anything but a regular file is refused when it is opened, by the run and
// by the dry run alike, before anything is written, and named on standard
// error. No open waits. A missing file is never created through a link.
#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#endif

#include <filesystem>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "child_run.h"
#include "game_fixture.h"
#include "scratch.h"

namespace korvalin::testing {
namespace {

#ifndef _WIN32
namespace fs = std::filesystem;

const std::vector<std::string> kGameFiles = {"QZDATA.DAT", "MIRVAULT.DAT", "QZSMF.DAT",
                                             "KORVALIN.CFG", "QZOPENG.DAT"};

// A game in which Ann (player 3) is paid, so that a run that got past the
// opening would write to the bank, message and log files.
std::map<std::string, std::string> payableGame() {
  return {
      {"QZDATA.DAT", PlayerFile(4).set(3, {"Ann", 1, 0, 0}).bytes()},
      {"MIRVAULT.DAT", BankFile(4).bytes()},
      {"QZSMF.DAT", MessageFile(2).setRecipient(1, 9).bytes()},
      {"KORVALIN.CFG",
       configFile({"0", "0", "SET", "2", "250", "Wages of @ credits", "Wages paid to @."})},
      {"QZOPENG.DAT", "earlier line\r\n"},
  };
}

void putGame(const ScratchDirectory& game, const std::map<std::string, std::string>& files) {
  for (const auto& [name, bytes] : files) game.write(name, bytes);
}

const char kPathFileAccessError[] = "\r\nPath/File access error in module FUNC     at address ";

enum class Entry { kNullDevice, kZeroDevice, kFifo, kDirectory, kSocket, kProcFile };

std::string entryName(Entry entry) {
  switch (entry) {
    case Entry::kNullDevice:
      return "DevNull";
    case Entry::kZeroDevice:
      return "DevZero";
    case Entry::kFifo:
      return "Fifo";
    case Entry::kDirectory:
      return "Directory";
    case Entry::kSocket:
      return "Socket";
    case Entry::kProcFile:
      return "ProcFile";
  }
  return "";
}

void makeEntry(const fs::path& path, Entry entry) {
  switch (entry) {
    case Entry::kNullDevice:
      ASSERT_EQ(::symlink("/dev/null", path.c_str()), 0);
      break;
    case Entry::kZeroDevice:
      ASSERT_EQ(::symlink("/dev/zero", path.c_str()), 0);
      break;
    case Entry::kProcFile:
      // Regular and empty to look at, as procfs and sysfs files are.
      ASSERT_EQ(::symlink("/proc/version", path.c_str()), 0);
      break;
    case Entry::kFifo:
      ASSERT_EQ(::mkfifo(path.c_str(), 0666), 0);
      break;
    case Entry::kDirectory:
      fs::create_directory(path);
      break;
    case Entry::kSocket: {
      const int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
      ASSERT_GE(listener, 0);
      sockaddr_un address{};
      address.sun_family = AF_UNIX;
      ASSERT_LT(path.string().size(), sizeof(address.sun_path));
      path.string().copy(address.sun_path, sizeof(address.sun_path) - 1);
      const int bound =
          ::bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof(address));
      ::close(listener);
      ASSERT_EQ(bound, 0);
      break;
    }
  }
}

// The entry still stands as it was made: the run neither replaced nor wrote
// it.
bool entryIntact(const fs::path& path, Entry entry) {
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0) return false;
  switch (entry) {
    case Entry::kNullDevice:
    case Entry::kZeroDevice:
      return S_ISCHR(status.st_mode) && fs::is_symlink(path);
    case Entry::kFifo:
      return S_ISFIFO(status.st_mode);
    case Entry::kDirectory:
      return S_ISDIR(status.st_mode) && fs::is_empty(path);
    case Entry::kSocket:
      return S_ISSOCK(status.st_mode);
    case Entry::kProcFile:
      return S_ISREG(status.st_mode) && fs::is_symlink(path);
  }
  return false;
}

class SpecialFile : public ::testing::TestWithParam<std::tuple<std::string, Entry>> {};

TEST_P(SpecialFile, IsRefusedBeforeAnythingIsWritten) {
  const auto& [name, entry] = GetParam();
  for (const bool dryRun : {false, true}) {
    SCOPED_TRACE(dryRun ? "dry run" : "run");
    ScratchDirectory game;
    std::map<std::string, std::string> files = payableGame();
    files.erase(name);
    putGame(game, files);
    makeEntry(game.path() / name, entry);
    const RunResult run =
        runChild(game, dryRun ? std::vector<std::string>{"-n"} : std::vector<std::string>{}, {});

    EXPECT_EQ(run.exitStatus, 75) << run.output;
    EXPECT_NE(run.output.find(kPathFileAccessError), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find("Awarding"), std::string::npos) << run.output;
    const std::string opening =
        name == "KORVALIN.CFG" ? "opening for reading" : "opening for reading and writing";
    EXPECT_EQ(run.errors, "korvalin: " + name + ": " + opening +
                              ": not a regular file; a device, a FIFO, a socket or a "
                              "directory is never used\n");
    for (const auto& [other, bytes] : files) EXPECT_EQ(game.read(other), bytes) << other;
    EXPECT_TRUE(entryIntact(game.path() / name, entry));
    EXPECT_EQ(game.entries().size(), kGameFiles.size());
  }
}

INSTANTIATE_TEST_SUITE_P(
    EachFileAndEntry, SpecialFile,
    ::testing::Combine(::testing::ValuesIn(kGameFiles),
                       ::testing::Values(Entry::kNullDevice, Entry::kZeroDevice, Entry::kFifo,
                                         Entry::kDirectory, Entry::kSocket, Entry::kProcFile)),
    [](const auto& test) {
      const std::string& file = std::get<0>(test.param);
      return file.substr(0, file.find('.')) + "_" + entryName(std::get<1>(test.param));
    });

// The entry a run takes for a game file whose name differs only in case is
// the one standard error names.
TEST(SpecialFile, IsNamedAsFoundOnDisk) {
  ScratchDirectory game;
  std::map<std::string, std::string> files = payableGame();
  files.erase("QZSMF.DAT");
  putGame(game, files);
  fs::create_directory(game.path() / "qzsmf.dat");
  const RunResult run = runProgram(game);

  EXPECT_EQ(run.exitStatus, 75) << run.output;
  EXPECT_EQ(run.errors,
            "korvalin: qzsmf.dat: opening for reading and writing: not a regular file; a device, "
            "a FIFO, a socket or a directory is never used\n");
  for (const auto& [other, bytes] : files) EXPECT_EQ(game.read(other), bytes) << other;
}

// A link to a file that does not exist, in place of each file a run would
// create: the file is not made at the link's end, whoever runs the program.
TEST(DanglingLink, IsRefusedAndNothingIsCreatedThroughIt) {
  for (const std::string name : {"QZDATA.DAT", "MIRVAULT.DAT", "QZSMF.DAT", "QZOPENG.DAT"}) {
    SCOPED_TRACE(name);
    ScratchDirectory game;
    ScratchDirectory elsewhere;
    std::map<std::string, std::string> files = payableGame();
    files.erase(name);
    putGame(game, files);
    const fs::path target = elsewhere.path() / "job";
    ASSERT_EQ(::symlink(target.c_str(), (game.path() / name).c_str()), 0);
    const RunResult run = runProgram(game);

    EXPECT_EQ(run.exitStatus, 75) << run.output;
    EXPECT_NE(run.output.find(kPathFileAccessError), std::string::npos) << run.output;
    EXPECT_EQ(run.errors, "korvalin: " + name +
                              ": opening for reading and writing: a symbolic link to a file "
                              "that does not exist; no file is created through it\n");
    EXPECT_FALSE(fs::exists(target));
    EXPECT_TRUE(elsewhere.entries().empty());
    for (const auto& [other, bytes] : files) EXPECT_EQ(game.read(other), bytes) << other;
  }
}

// The configuration is only read: a link to nothing is a missing file.
TEST(DanglingLink, AsTheConfigurationIsAMissingFile) {
  ScratchDirectory game;
  std::map<std::string, std::string> files = payableGame();
  files.erase("KORVALIN.CFG");
  putGame(game, files);
  ASSERT_EQ(::symlink("nowhere.cfg", (game.path() / "KORVALIN.CFG").c_str()), 0);
  const RunResult run = runProgram(game);

  EXPECT_EQ(run.exitStatus, 53) << run.output;
  EXPECT_EQ(run.errors,
            "korvalin: KORVALIN.CFG: opening for reading: a symbolic link to a file that does not "
            "exist; no file is created through it\n");
  for (const auto& [other, bytes] : files) EXPECT_EQ(game.read(other), bytes) << other;
}

// Game files shared between directories through links to regular files
// are used where the links lead.
TEST(LinkToRegularFile, IsFollowed) {
  ScratchDirectory game;
  ScratchDirectory shared;
  std::map<std::string, std::string> files = payableGame();
  putGame(shared, files);
  for (const std::string& name : kGameFiles) {
    ASSERT_EQ(::symlink((shared.path() / name).c_str(), (game.path() / name).c_str()), 0);
  }
  const RunResult run = runProgram(game);

  EXPECT_EQ(run.exitStatus, 0) << run.output;
  EXPECT_EQ(run.errors, "");
  EXPECT_EQ(shared.read("QZOPENG.DAT"), "earlier line\r\nWages paid to Ann.\r\n");
  EXPECT_EQ(BankFile::slotOf(shared.read("MIRVAULT.DAT").value(), 3),
            std::string("\x88\0\0\0\0\x7A", 6));
  EXPECT_EQ(messageAt(shared.read("QZSMF.DAT").value(), 2).recipient, 3);
  for (const std::string& name : kGameFiles) EXPECT_TRUE(fs::is_symlink(game.path() / name));
}
#endif

}  // namespace
}  // namespace korvalin::testing
