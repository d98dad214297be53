// Faults of the host itself under the real binary: a full disk when a game
// file grows (a limit on the size of the files written), a read-only game file opened by
// a user who may not write it, and directories where files should be. Each
// case checks the exit status, the report and what is left on disk.
#include <gtest/gtest.h>
#ifndef _WIN32
#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <filesystem>
#include <map>
#include <regex>
#include <stdexcept>
#include <string>
#include <vector>

#include "child_run.h"
#include "game_fixture.h"
#include "scratch.h"
#include "test_support.h"

namespace korvalin::testing {
namespace {

namespace fs = std::filesystem;

const std::string kFixedAwardConfig =
    configFile({"0", "0", "SET", "2", "250", "Wages of @ credits", "Wages paid to @."});

// Ann (player 3) and Bob (player 5) are paid 250 each.
std::string twoPayablePlayers() {
  PlayerFile players(6);
  players.set(3, {"Ann", 1, 0, 0}).set(5, {"Bob", 1, 0, 0});
  return players.bytes();
}

const std::string kAward250 = bytes({0x88, 0, 0, 0, 0, 0x7A});

// The failure texts reported, in order, when the reports end the output.
std::vector<std::string> reportsIn(const std::string& output) {
  static const std::regex report(reportPattern("([^\r\n]*)"));
  std::vector<std::string> texts;
  for (auto it = std::sregex_iterator(output.begin(), output.end(), report);
       it != std::sregex_iterator(); ++it) {
    texts.push_back((*it)[1]);
  }
  return texts;
}

TEST(RealFaults, FullDiskBehindTheJournalStopsTheRunBeforeAnyGameFileIsWritten) {
#ifdef _WIN32
  GTEST_SKIP() << "needs a limit on the size of the files written";
#else
  ScratchDirectory game;
  const std::string messages = MessageFile(2).setRecipient(1, 9).bytes();
  game.write("QZDATA.DAT", twoPayablePlayers());
  game.write("QZSMF.DAT", messages);
  game.write("QZOPENG.DAT", "earlier line\r\n");
  game.write("KORVALIN.CFG", kFixedAwardConfig);
  // The journal's plan, written before anything else, cannot grow past its
  // first bytes.
  const RunResult run = runChild(game, {}, {.fileSizeLimit = 12});

  EXPECT_EQ(run.exitStatus, 61);
  EXPECT_EQ(reportsIn(run.output), std::vector<std::string>{"Disk full"}) << run.output;
  EXPECT_EQ(run.output.find("Awarding"), std::string::npos) << run.output;
  EXPECT_EQ(game.read("MIRVAULT.DAT"), "");
  EXPECT_EQ(game.read("QZDATA.DAT"), twoPayablePlayers());
  EXPECT_EQ(game.read("QZSMF.DAT"), messages);
  EXPECT_EQ(game.read("QZOPENG.DAT"), "earlier line\r\n");
  EXPECT_EQ(game.read("KORVALIN.CFG"), kFixedAwardConfig);
  EXPECT_EQ(game.entries(),
            (std::vector<std::string>{"KORVALIN.CFG", "KORVALIN.JNL", "MIRVAULT.DAT", "QZDATA.DAT",
                                      "QZOPENG.DAT", "QZSMF.DAT"}));
  // What the journal kept holds no run: the next run goes ahead.
  const RunResult next = runChild(game, {}, {});
  EXPECT_EQ(next.exitStatus, 0) << next.errors;
  EXPECT_NE(next.output.find("Awarding Ann 250 "), std::string::npos) << next.output;
#endif
}

TEST(RealFaults, FullDiskBehindTheLogStopsTheRunAtTheFirstLine) {
#ifdef _WIN32
  GTEST_SKIP() << "needs a limit on the size of the files written";
#else
  ScratchDirectory game;
  game.write("QZDATA.DAT", twoPayablePlayers());
  game.write("KORVALIN.CFG", kFixedAwardConfig);
  // The log already holds as many bytes as the limit allows; the journal,
  // the bank and message files grow within it.
  std::string earlier;
  for (int line = 0; line < 300; ++line) earlier += "earlier line\r\n";
  game.write("QZOPENG.DAT", earlier);
  const RunResult run = runChild(game, {}, {.fileSizeLimit = earlier.size()});

  // Ann was paid and got her message; her log line, written as soon as she
  // was done, met the full disk, and Bob was never handled.
  EXPECT_EQ(run.exitStatus, 61);
  EXPECT_EQ(reportsIn(run.output), std::vector<std::string>{"Disk full"}) << run.output;
  EXPECT_NE(run.output.find("Awarding Ann 250 "), std::string::npos) << run.output;
  EXPECT_EQ(run.output.find("Awarding Bob"), std::string::npos) << run.output;
  EXPECT_EQ(game.read("MIRVAULT.DAT"), std::string(12, '\0') + kAward250);
  const std::string posted = game.read("QZSMF.DAT").value();
  ASSERT_EQ(posted.size(), 2U * 186);
  EXPECT_EQ(posted.substr(0, 186), std::string(186, '\0'));
  EXPECT_EQ(messageAt(posted, 1).recipient, 3);
  EXPECT_EQ(messageAt(posted, 1).status, 1);
  EXPECT_EQ(game.read("QZOPENG.DAT"), earlier);
#endif
}

#ifndef _WIN32
// What the child does before it starts the program in its directory.
struct ChildSetup {
  bool asNobody = false;         // become user and group 65534
  bool removeDirectory = false;  // remove the (empty) directory once in it
};

// Runs the program in `directory` with `arguments` in a child set up as
// `setup` says, with standard input from /dev/null and standard output and
// error captured.
RunResult runInChild(const ScratchDirectory& directory, const fs::path& binary, ChildSetup setup,
                     std::vector<std::string> arguments = {}) {
  ScratchDirectory capture;
  const std::string outputPath = (capture.path() / "stdout").string();
  const std::string errorsPath = (capture.path() / "stderr").string();
  const int output = ::open(outputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  const int errors = ::open(errorsPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (output < 0 || errors < 0) throw std::runtime_error("cannot create the output files");

  std::string path = binary.string();
  std::vector<char*> argv{path.data()};
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  const pid_t child = ::fork();
  if (child == 0) {
    // Only async-signal-safe calls from here on; 126 tells the parent that
    // the set-up failed.
    const int input = ::open("/dev/null", O_RDONLY);
    if (input < 0 || ::dup2(input, 0) < 0 || ::dup2(output, 1) < 0 || ::dup2(errors, 2) < 0) {
      ::_exit(126);
    }
    if (setup.asNobody && (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 ||
                           ::setuid(65534) != 0 || ::geteuid() != 65534)) {
      ::_exit(126);
    }
    if (::chdir(directory.path().c_str()) != 0 ||
        (setup.removeDirectory && ::rmdir(directory.path().c_str()) != 0)) {
      ::_exit(126);
    }
    ::execv(path.c_str(), argv.data());
    ::_exit(127);
  }
  ::close(output);
  ::close(errors);
  if (child < 0) throw std::runtime_error("cannot fork");
  int status = 0;
  while (::waitpid(child, &status, 0) < 0) {
  }
  RunResult result;
  result.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  result.output = capture.read("stdout").value_or("");
  result.errors = capture.read("stderr").value_or("");
  return result;
}
#endif

// A file the run writes that its user may read but not write: the run and
// the dry run both stop when the file is opened, with the same status and
// line on standard error, before anything is written. A run that found out
// only at the first write would have paid a player by then.
class UnwritableFile : public ::testing::TestWithParam<std::string> {};

TEST_P(UnwritableFile, StopsTheRunAndTheDryRunAtItsOpening) {
  const std::string& unwritable = GetParam();
  const std::map<std::string, std::string> files = {
      {"QZDATA.DAT", twoPayablePlayers()},
      {"MIRVAULT.DAT", BankFile(6).set(3, bytes({0x89, 0, 0, 0, 0, 0x7A})).bytes()},
      {"QZSMF.DAT", MessageFile(2).setRecipient(1, 9).bytes()},
      {"QZOPENG.DAT", "earlier line\r\n"},
      {"KORVALIN.CFG", kFixedAwardConfig}};
  std::vector<std::string> errors;
  for (const bool dryRun : {false, true}) {
    SCOPED_TRACE(dryRun ? "dry run" : "run");
    const std::vector<std::string> arguments =
        dryRun ? std::vector<std::string>{"-n"} : std::vector<std::string>{};
    ScratchDirectory game;
    for (const auto& [name, content] : files) game.write(name, content);
    const fs::path path = game.path() / unwritable;

    RunResult run;
#ifdef _WIN32
    if (runningUnderWine()) GTEST_SKIP() << "Wine lets a root user write a read-only file";
    // The read-only attribute refuses writing to every user.
    fs::permissions(path, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
    run = runProgram(game, arguments);
    // Writable again, so that the scratch directory can be removed.
    fs::permissions(path, fs::perms::owner_write, fs::perm_options::add);
#else
    ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
    if (::geteuid() == 0) {
      // Root may write any file: the run is made as nobody, in a directory
      // and with files that nobody owns. The binary is copied where nobody
      // can reach it.
      ScratchDirectory programs;
      const fs::path binary = programs.path() / "korvalin";
      fs::copy_file(KORVALIN_BINARY, binary);
      fs::permissions(programs.path(), fs::perms::owner_all | fs::perms::group_read |
                                           fs::perms::group_exec | fs::perms::others_read |
                                           fs::perms::others_exec);
      ASSERT_EQ(::chown(game.path().c_str(), 65534, 65534), 0);
      for (const std::string& name : game.entries()) {
        ASSERT_EQ(::chown((game.path() / name).c_str(), 65534, 65534), 0) << name;
      }
      run = runInChild(game, binary, {.asNobody = true}, arguments);
      if (run.exitStatus == 126) GTEST_SKIP() << "cannot run the program as user 65534 (nobody)";
    } else {
      // Not root: the permission bits hold for this user already.
      run = runProgram(game, arguments);
    }
#endif

    EXPECT_EQ(run.exitStatus, 75) << run.output << run.errors;
    EXPECT_EQ(reportsIn(run.output), std::vector<std::string>{"Path/File access error"})
        << run.output;
    EXPECT_EQ(run.output.find("Awarding"), std::string::npos) << run.output;
    for (const auto& [name, content] : files) EXPECT_EQ(game.read(name), content) << name;
    EXPECT_EQ(game.entries().size(), files.size());
    errors.push_back(run.errors);
  }
  EXPECT_EQ(errors[0], errors[1]);
#ifdef _WIN32
  EXPECT_TRUE(
      errors[0].starts_with("korvalin: " + unwritable + ": opening for reading and writing: "))
      << errors[0];
#else
  EXPECT_EQ(errors[0],
            "korvalin: " + unwritable + ": opening for reading and writing: Permission denied\n");
#endif
}

INSTANTIATE_TEST_SUITE_P(EachFileWritten, UnwritableFile,
                         ::testing::Values("MIRVAULT.DAT", "QZSMF.DAT", "QZOPENG.DAT"),
                         [](const ::testing::TestParamInfo<std::string>& file) {
                           return file.param.substr(0, file.param.find('.'));
                         });

// The directory the program runs in removed before it starts: the game
// files' path leads nowhere, which is "Path not found", not a refusal.
TEST(RealFaults, RemovedWorkingDirectoryIsAMissingPath) {
#ifdef _WIN32
  GTEST_SKIP() << "a directory in use cannot be removed";
#else
  ScratchDirectory game;
  const RunResult run = runInChild(game, KORVALIN_BINARY, {.removeDirectory = true});

  EXPECT_EQ(run.exitStatus, 76) << run.output;
  EXPECT_EQ(reportsIn(run.output), std::vector<std::string>{"Path not found"}) << run.output;
  EXPECT_FALSE(fs::exists(game.path()));
#endif
}

// The journal as a symbolic link, in the directory the bank is in, whether
// the bank is a file there or a link into it: never opened or created
// through the link, so the file it leads to, or the path where it leads to
// nothing, is left as it was; the run stops at the journal with nothing
// written.
TEST(RealFaults, AJournalThatIsALinkIsNeverOpenedThroughIt) {
#ifdef _WIN32
  GTEST_SKIP() << "symbolic links need privileges on Windows";
#else
  const struct {
    const char* what;
    bool bankLinked;
    bool targetExists;
  } cases[] = {{"to a file", false, true},
               {"to nothing", false, false},
               {"beside a linked bank", true, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDirectory elsewhere;
    if (c.targetExists) elsewhere.write("target", "not a journal");
    ScratchDirectory shared;
    ScratchDirectory node;
    const ScratchDirectory& bankPlace = c.bankLinked ? shared : node;
    node.write("KORVALIN.CFG", kFixedAwardConfig);
    node.write("QZDATA.DAT", twoPayablePlayers());
    bankPlace.write("MIRVAULT.DAT", "");
    if (c.bankLinked)
      fs::create_symlink(shared.path() / "MIRVAULT.DAT", node.path() / "MIRVAULT.DAT");
    fs::create_symlink(elsewhere.path() / "target", bankPlace.path() / "KORVALIN.JNL");
    const RunResult run = runProgram(node);

    EXPECT_EQ(run.exitStatus, 75) << run.output << run.errors;
    // Named by the directory it was found in when that is not the one the
    // run was started in.
    const std::string name =
        (c.bankLinked ? fs::canonical(shared.path()).string() + "/" : "") + "KORVALIN.JNL";
    EXPECT_NE(run.errors.find("korvalin: " + name +
                              ": opening for reading and writing: not a regular file"),
              std::string::npos)
        << run.errors;
    EXPECT_TRUE(fs::is_symlink(bankPlace.path() / "KORVALIN.JNL"));
    EXPECT_EQ(elsewhere.entries(),
              c.targetExists ? std::vector<std::string>{"target"} : std::vector<std::string>{});
    if (c.targetExists) {
      EXPECT_EQ(elsewhere.read("target"), "not a journal");
    }
    EXPECT_EQ(bankPlace.read("MIRVAULT.DAT"), "");
    EXPECT_EQ(node.read("QZSMF.DAT"), "");
  }
#endif
}

// A directory in place of one of the files a run opens: the open is refused
// with "Path/File access error". The game files opened before it have been
// created, empty; nothing after it is touched. The configuration is opened
// first.
class DirectoryInPlace : public ::testing::TestWithParam<std::string> {};

TEST_P(DirectoryInPlace, IsRefusedWhenOpened) {
  const std::vector<std::string> order = {"KORVALIN.CFG", "MIRVAULT.DAT", "QZDATA.DAT", "QZSMF.DAT",
                                          "QZOPENG.DAT"};
  const std::string& directory = GetParam();
  ScratchDirectory game;
  if (directory != "KORVALIN.CFG") game.write("KORVALIN.CFG", kFixedAwardConfig);
  fs::create_directory(game.path() / directory);
  const RunResult run = runProgram(game);

  EXPECT_EQ(run.exitStatus, 75);
  EXPECT_EQ(reportsIn(run.output), std::vector<std::string>{"Path/File access error"})
      << run.output;
  EXPECT_TRUE(fs::is_directory(game.path() / directory));
  EXPECT_TRUE(fs::is_empty(game.path() / directory));
  // The configuration and the directory are there, and the files before it.
  std::vector<std::string> expected = {"KORVALIN.CFG"};
  if (directory != "KORVALIN.CFG") expected.push_back(directory);
  for (const std::string& name : order) {
    if (name == directory) break;
    if (name == "KORVALIN.CFG") continue;
    EXPECT_EQ(game.read(name), "") << name;
    expected.push_back(name);
  }
  if (directory != "KORVALIN.CFG") {
    EXPECT_EQ(game.read("KORVALIN.CFG"), kFixedAwardConfig);
  }
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(game.entries(), expected);
}

INSTANTIATE_TEST_SUITE_P(EachFile, DirectoryInPlace,
                         ::testing::Values("QZDATA.DAT", "MIRVAULT.DAT", "QZSMF.DAT",
                                           "KORVALIN.CFG", "QZOPENG.DAT"),
                         [](const ::testing::TestParamInfo<std::string>& file) {
                           return file.param.substr(0, file.param.find('.'));
                         });

}  // namespace
}  // namespace korvalin::testing
