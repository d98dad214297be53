// korvalin --show on the real binary: the lock it shares with other shows
// and that keeps it and a run apart, the command line, and a game directory
// it leaves as it found it.
#ifndef _WIN32
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <limits>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "game_fixture.h"
#include "scratch.h"
#include "test_support.h"

namespace korvalin::testing {
namespace {

void writeGame(const ScratchDirectory& game) {
  game.write("QZDATA.DAT", PlayerFile(4).set(3, {"Ann", 1, 0, 0}).bytes());
  game.write("MIRVAULT.DAT", BankFile(4).set(3, bytes({0x88, 0, 0, 0, 0, 0x7A})).bytes());
  game.write("KORVALIN.CFG", configFile({"0", "0", "SET", "2", "250", "Wages of @", "Paid @."}));
}

// A lock on `length` bytes of the bank from `start`, as another process
// holds it; -1 when it could not be taken.
int lockBank(const ScratchDirectory& game, short kind, off_t start, off_t length) {
  const int descriptor = ::open((game.path() / "MIRVAULT.DAT").c_str(),
                                (kind == F_RDLCK ? O_RDONLY : O_RDWR) | O_CLOEXEC);
  struct flock lock {};
  lock.l_type = kind;
  lock.l_whence = SEEK_SET;
  lock.l_start = start;
  lock.l_len = length;
  if (descriptor < 0 || ::fcntl(descriptor, F_OFD_SETLK, &lock) != 0) return -1;
  return descriptor;
}

TEST(ShowRun, KeepsOutOfARunAndARunOutOfItButNotAnotherShow) {
  ScratchDirectory game;
  writeGame(game);
  const std::vector<std::string> entries = game.entries();

  // The run's lock, as a run in progress holds it.
  const int run = lockBank(game, F_WRLCK, std::numeric_limits<off_t>::max(), 1);
  ASSERT_GE(run, 0);
  const RunResult kept = runProgram(game, {"--show"});
  EXPECT_EQ(kept.exitStatus, 70);
  EXPECT_EQ(kept.output, "");
  EXPECT_EQ(kept.errors,
            "korvalin: MIRVAULT.DAT: locking it for reading: a run of this game is in progress; "
            "ask again once it has ended\n");
  ::close(run);

  // The same lock shared, as a show holds it while it reads.
  const int show = lockBank(game, F_RDLCK, std::numeric_limits<off_t>::max(), 1);
  ASSERT_GE(show, 0);
  const RunResult second = runProgram(game, {"--show", "3"});
  EXPECT_EQ(second.exitStatus, 0) << second.errors;
  EXPECT_NE(second.output.find("\n  3  Ann "), std::string::npos) << second.output;
  const RunResult pay = runProgram(game);
  EXPECT_EQ(pay.exitStatus, 70);
  EXPECT_NE(pay.errors.find("another run holds this game"), std::string::npos) << pay.errors;
  ::close(show);

  EXPECT_EQ(game.entries(), entries);
  EXPECT_EQ(runProgram(game).exitStatus, 0);
  const nlohmann::json after = nlohmann::json::parse(runProgram(game, {"--show", "--json"}).output);
  EXPECT_EQ(after["players"][0]["balance"], "500");
  EXPECT_EQ(after["players"][0]["messagesWaiting"], 1);
}

// A directory without the player file (a typo in -C) is no game: the show
// says so and ends 1, its document still whole.
TEST(ShowRun, CreatesNothingAndTakesJsonOnlyWithShow) {
  ScratchDirectory game;
  game.write("KORVALIN.CFG", configFile({"0", "0", "SET", "2", "250", "m", "l"}));
  const RunResult shown = runProgram(game, {"--show", "--json"});
  EXPECT_EQ(shown.exitStatus, 1);
  EXPECT_EQ(shown.errors,
            "korvalin: QZDATA.DAT: missing: this directory holds no game to show (is -C the "
            "game's directory?)\n");
  EXPECT_EQ(nlohmann::json::parse(shown.output), nlohmann::json::parse(R"({"players": []})"));
  EXPECT_EQ(game.entries(), std::vector<std::string>{"KORVALIN.CFG"});

  const RunResult alone = runProgram(game, {"--json"});
  EXPECT_EQ(alone.exitStatus, 2);
  EXPECT_TRUE(
      alone.errors.starts_with("korvalin: option '--json' goes with '--show' or '--last'\n"))
      << alone.errors;
  EXPECT_EQ(game.entries(), std::vector<std::string>{"KORVALIN.CFG"});
}

}  // namespace
}  // namespace korvalin::testing
#endif
