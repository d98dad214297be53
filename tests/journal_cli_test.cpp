// The run journal through the real binary: a run, the line of the next run
// the same day, --last in the operator's words and as JSON, and --undo.
#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/stat.h>
#endif

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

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

#ifndef _WIN32
// A game directory whose name is not UTF-8 (a Latin-1 "ä"): --last --json
// gives the name with U+FFFD for the byte, and ends with 0.
TEST(JournalCommands, LastAsJsonInADirectoryWhoseNameIsNotUtf8) {
  ScratchDirectory scratch;
  const std::string name = "k\xE4rnten";
  std::filesystem::create_directory(scratch.path() / name);
  const std::string game = name + "/";
  scratch.write(game + "QZDATA.DAT", PlayerFile(4).set(3, {"Ann", 1, 5, 10}).bytes());
  scratch.write(game + "KORVALIN.CFG",
                configFile({"0", "0", "SET", "2", "250", "Wages of @", "Wages paid to @"}));
  ASSERT_EQ(runProgram(scratch, {"-C", name}).exitStatus, 0);
  const RunResult json = runProgram(scratch, {"--last", "--json", "-C", name});
  ASSERT_EQ(json.exitStatus, 0) << json.errors;
  const nlohmann::json run = nlohmann::json::parse(json.output);
  EXPECT_TRUE(run["directory"].get<std::string>().ends_with("/k\xEF\xBF\xBDrnten"))
      << run["directory"];
  EXPECT_EQ(run["players"][0]["award"], "250");
}

// A journal that every user may write (made so under the file mode mask
// 000, say) could hold anything: the run and --undo refuse it, naming it,
// and write nothing.
TEST(JournalCommands, AJournalEveryUserMayWriteIsRefused) {
  ScratchDirectory game;
  game.write("QZDATA.DAT", PlayerFile(4).set(3, {"Ann", 1, 5, 10}).bytes());
  game.write("KORVALIN.CFG",
             configFile({"0", "0", "SET", "2", "250", "Wages of @", "Wages paid to @"}));
  ASSERT_EQ(runProgram(game).exitStatus, 0);
  const std::vector<std::string> before = game.entries();
  const std::string log = game.read("QZOPENG.DAT").value();
  ASSERT_EQ(::chmod((game.path() / "KORVALIN.JNL").c_str(), 0666), 0);
  for (const std::vector<std::string>& arguments :
       {std::vector<std::string>{}, std::vector<std::string>{"--undo"}}) {
    const RunResult run = runProgram(game, arguments);
    EXPECT_EQ(run.exitStatus, 75) << run.errors;
    EXPECT_NE(run.errors.find("korvalin: KORVALIN.JNL: opening for reading and writing: the "
                              "journal belongs to "),
              std::string::npos)
        << run.errors;
    EXPECT_NE(run.errors.find(" and may be written by every user (mode 0666)"), std::string::npos)
        << run.errors;
  }
  EXPECT_EQ(game.entries(), before);
  EXPECT_EQ(game.read("QZOPENG.DAT"), log);
}
#endif

}  // namespace
}  // namespace korvalin::testing
