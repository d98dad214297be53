// The run journal through the real binary: a run, the line of the next run
// the same day, --last in the operator's words and as JSON, and --undo.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>

#include "game_fixture.h"
#include "scratch.h"
#include "test_support.h"

namespace korvalin::testing {
namespace {

TEST(JournalCommands, LastShowsTheRunAndUndoPutsTheGameBack) {
  ScratchDirectory game;
  PlayerFile players(10);
  // 82h is e-acute in code page 437.
  players.set(3, {"Ren\x82", 1, 5, 10}).set(7, {"Bob", 1, 5, 10});
  game.write("QZDATA.DAT", players.bytes());
  const std::string bank = BankFile(10).set(7, bytes({0x89, 0, 0, 0, 0, 0x7A})).bytes();
  game.write("MIRVAULT.DAT", bank);
  const std::string messages = MessageFile(3).setRecipient(1, 4).setRecipient(2, 0).bytes();
  game.write("QZSMF.DAT", messages);
  game.write("QZOPENG.DAT", "earlier line\r\n");
  game.write("KORVALIN.CFG",
             configFile({"0", "0", "SET", "2", "250", "Wages of @", "Wages paid to @"}));

  const RunResult paid = runProgram(game);
  ASSERT_EQ(paid.exitStatus, 0) << paid.errors;
  EXPECT_EQ(paid.errors, "");

  const RunResult last = runProgram(game, {"--last"});
  EXPECT_EQ(last.exitStatus, 0) << last.errors;
  EXPECT_NE(last.output.find("  player 7 (Bob): award 250, balance 500 -> 750, message slot 3, "
                             "log line \"Wages paid to Bob\"\r\n"),
            std::string::npos)
      << last.output;

  const RunResult json = runProgram(game, {"--last", "--json"});
  ASSERT_EQ(json.exitStatus, 0) << json.errors;
  const nlohmann::json run = nlohmann::json::parse(json.output);
  EXPECT_EQ(run["outcome"], "completed");
  EXPECT_EQ(run["status"], 0);
  EXPECT_EQ(run["settings"]["logLine"], "Wages paid to @");
  ASSERT_EQ(run["players"].size(), 2U);
  EXPECT_EQ(run["players"][0]["name"], "Ren\xC3\xA9");
  EXPECT_EQ(run["players"][0]["slot"], 2);
  EXPECT_EQ(run["players"][1]["award"], "250");
  EXPECT_EQ(run["players"][1]["balanceBefore"], "500");
  EXPECT_EQ(run["players"][1]["balanceAfter"], "750");
  EXPECT_EQ(run["players"][1]["logLine"], "Wages paid to Bob");

  // The same day again: said, and paid as asked.
  const RunResult again = runProgram(game, {"-n"});
  EXPECT_EQ(again.exitStatus, 0);
  EXPECT_NE(again.errors.find("korvalin: KORVALIN.JNL: this game was last paid today at "),
            std::string::npos)
      << again.errors;

  const RunResult undone = runProgram(game, {"--undo"});
  EXPECT_EQ(undone.exitStatus, 0) << undone.errors;
  EXPECT_NE(undone.output.find("Taken back for player 7 (Bob): the log line, the message in slot "
                               "3 and the award of 250 (balance 750 back to 500).\r\n"),
            std::string::npos)
      << undone.output;
  EXPECT_EQ(game.read("MIRVAULT.DAT"), bank);
  EXPECT_EQ(game.read("QZSMF.DAT"), messages);
  EXPECT_EQ(game.read("QZOPENG.DAT"), "earlier line\r\n");
  EXPECT_EQ(runProgram(game, {"--undo"}).exitStatus, 82);
  EXPECT_EQ(nlohmann::json::parse(runProgram(game, {"--last", "--json"}).output)["outcome"],
            "undone");
}

// A journal larger than any run makes (a sparse file of 3 GiB here) is
// refused from its size, without being read: --last and a plain run end
// at once with 81.
TEST(JournalCommands, AJournalLargerThanARunMakesIsRefusedFromItsSize) {
  ScratchDirectory game;
  game.write("KORVALIN.JNL", std::string("KORVJNL\x1A\x02\0\0\0", 12));
  std::filesystem::resize_file(game.path() / "KORVALIN.JNL", std::uintmax_t{3} << 30);
  const RunResult last = runProgram(game, {"--last"});
  EXPECT_EQ(last.exitStatus, 81);
  EXPECT_NE(last.errors.find("KORVALIN.JNL: the journal cannot be trusted: it is 3221225472 "
                             "bytes long, more than any run writes"),
            std::string::npos)
      << last.errors;
  game.write("KORVALIN.CFG", configFile({"0", "0", "SET", "2", "250", "Wages of @", "Paid @"}));
  game.writeMissingGameFiles();
  EXPECT_EQ(runProgram(game).exitStatus, 81);
}

}  // namespace
}  // namespace korvalin::testing
