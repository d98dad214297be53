// The run as a whole on directories that hold no configuration, or no game
// file that can be told apart.
#include <gtest/gtest.h>

#include <regex>

#include "game_fixture.h"
#include "scratch.h"
#include "test_support.h"

namespace korvalin::testing {
namespace {

// The configuration is opened first: a directory without one is not a game,
// and nothing is created in it.
TEST(RunWithoutConfiguration, StopsWithFileNotFoundAndCreatesNothing) {
  ScratchDirectory game;
  const RunResult run = runProgram(game);

  EXPECT_EQ(run.exitStatus, 53);
  EXPECT_TRUE(std::regex_match(run.output, std::regex(reportPattern("File not found"))))
      << run.output;
  EXPECT_TRUE(game.entries().empty());
}

TEST(RunWithoutConfiguration, ReportsTheSameLocationEveryRun) {
  ScratchDirectory first;
  ScratchDirectory second;
  EXPECT_EQ(runProgram(first).output, runProgram(second).output);
}

TEST(RunWithoutConfiguration, KeepsExistingGameFilesAsTheyAre) {
  ScratchDirectory game;
  game.write("QZDATA.DAT", std::string("players\x1A\0", 9));
  game.write("qzsmf.dat", "lower-case messages");
  const RunResult run = runProgram(game);

  EXPECT_EQ(run.exitStatus, 53);
  EXPECT_EQ(game.read("QZDATA.DAT"), std::string("players\x1A\0", 9));
  EXPECT_EQ(game.entries(), (std::vector<std::string>{"QZDATA.DAT", "qzsmf.dat"}));
  EXPECT_EQ(game.read("qzsmf.dat"), "lower-case messages");
}

TEST(RunWithoutConfiguration, RefusesToGuessBetweenNamesDifferingOnlyInCase) {
#ifdef _WIN32
  GTEST_SKIP() << "the file system ignores case: the two names are one file";
#else
  ScratchDirectory game;
  game.write("KORVALIN.CFG", configFile({"0", "0", "SET", "1", "250", "Paid @", "Paid @"}));
  game.write("qzdata.dat", "one");
  game.write("QzData.Dat", "two");
  const RunResult run = runProgram(game);

  EXPECT_EQ(run.exitStatus, 75);
  EXPECT_TRUE(run.output.starts_with("\r\nPath/File access error in module FUNC")) << run.output;
  // The bank, which holds the run's lock, is made before the player file is
  // looked for.
  EXPECT_EQ(game.entries(),
            (std::vector<std::string>{"KORVALIN.CFG", "MIRVAULT.DAT", "QzData.Dat", "qzdata.dat"}));
#endif
}

}  // namespace
}  // namespace korvalin::testing
