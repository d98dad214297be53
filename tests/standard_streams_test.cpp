// Runs started with standard descriptors closed, as some schedulers and
// daemons start jobs: no game file may take the place of one, so the report
// must not reach a game file and the run pays as any other does.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "child_run.h"
#include "game_fixture.h"
#include "scratch.h"
#include "test_support.h"

namespace korvalin::testing {
namespace {

#ifndef _WIN32
struct ClosedStreams {
  const char* name;
  ChildOptions options;
};

void PrintTo(const ClosedStreams& streams, std::ostream* out) { *out << streams.name; }

class ClosedStandardStreams : public ::testing::TestWithParam<ClosedStreams> {};

void putGame(const ScratchDirectory& game) {
  PlayerFile players(90);
  players.set(3, {"Ann", 1, 0, 0}).set(85, {"Bob", 1, 0, 0});
  game.write("QZDATA.DAT", players.bytes());
  game.write("MIRVAULT.DAT", BankFile(90).bytes());
  game.write("QZSMF.DAT", MessageFile(2).setRecipient(1, 9).bytes());
  game.write("KORVALIN.CFG",
             configFile({"0", "0", "SET", "2", "250", "Wages of @ credits", "Wages paid to @."}));
  game.write("QZOPENG.DAT", "earlier line\r\n");
}

TEST_P(ClosedStandardStreams, LeaveTheGameFilesAsAnyRunDoes) {
  ScratchDirectory expected;
  putGame(expected);
  const RunResult reference = runChild(expected, {}, {});
  ASSERT_EQ(reference.exitStatus, 0) << reference.output;

  ScratchDirectory game;
  putGame(game);
  const RunResult run = runChild(game, {}, GetParam().options);

  EXPECT_EQ(run.exitStatus, 0) << run.output;
  EXPECT_EQ(game.entries(), expected.entries());
  for (const char* name : {"QZDATA.DAT", "MIRVAULT.DAT", "KORVALIN.CFG", "QZOPENG.DAT"}) {
    EXPECT_EQ(game.read(name), expected.read(name)) << name;
  }
  const std::string messages = game.read("QZSMF.DAT").value();
  EXPECT_EQ(messages.size(), 4U * 186);
  EXPECT_EQ(withoutStamps(messages), withoutStamps(expected.read("QZSMF.DAT").value()));
  EXPECT_EQ(messageAt(messages, 3).recipient, 85);
  // The report went nowhere, or where it belongs.
  if (GetParam().options.closeOutput) {
    EXPECT_EQ(run.output, "");
  } else {
    EXPECT_EQ(run.output, reference.output);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Closed, ClosedStandardStreams,
    ::testing::Values(ClosedStreams{"Output", {.closeOutput = true}},
                      ClosedStreams{"InputAndOutput", {.closeInput = true, .closeOutput = true}},
                      ClosedStreams{"All",
                                    {.closeInput = true, .closeOutput = true, .closeErrors = true}},
                      ClosedStreams{"Errors", {.closeErrors = true}}),
    [](const auto& test) { return std::string(test.param.name); });

// A failure report with standard input and output closed reaches no game
// file either: the configuration, opened first, would take descriptor 0
// and the player file descriptor 1.
TEST(ClosedStandardDescriptors, FailureReportReachesNoGameFile) {
  ScratchDirectory game;
  const std::string sixLines = configFile({"0", "0", "SET", "2", "250", "m"});
  game.write("KORVALIN.CFG", sixLines);
  game.write("QZDATA.DAT", "players");
  const RunResult run = runChild(game, {}, {.closeInput = true, .closeOutput = true});

  EXPECT_EQ(run.exitStatus, 62);
  EXPECT_EQ(game.read("KORVALIN.CFG"), sixLines);
  EXPECT_EQ(game.read("QZDATA.DAT"), "players");
  EXPECT_EQ(game.read("MIRVAULT.DAT"), "");
  EXPECT_EQ(game.read("QZSMF.DAT"), "");
  EXPECT_EQ(game.read("QZOPENG.DAT"), "");
}
#endif

}  // namespace
}  // namespace korvalin::testing
