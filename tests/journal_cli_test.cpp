// The run journal through the real binary: a run, the line of the next run
// the same day, --last in the operator's words and as JSON, and --undo; a
// run stopped before a player, and a damaged journal.
#include <gtest/gtest.h>
#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <cstdint>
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
  EXPECT_NE(last.output.find("  player 7 (Bob): done; award 250, balance 500 -> 750, message "
                             "slot 3, log line \"Wages paid to Bob\"\r\n"),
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
  EXPECT_EQ(run["players"][1]["state"], "done");
  EXPECT_EQ(run["players"][1]["writes"],
            nlohmann::json::parse(R"({"deposit": "made", "message": "made", "logLine": "made"})"));
  EXPECT_EQ(run["players"][1]["balanceNow"], "750");
  EXPECT_EQ(run["damage"], nullptr);

  // The same day again: said, and paid as asked.
  const RunResult again = runProgram(game, {"-n"});
  EXPECT_EQ(again.exitStatus, 0);
  EXPECT_NE(again.errors.find("korvalin: KORVALIN.JNL: this game was last paid today at "),
            std::string::npos)
      << again.errors;
  // A dry run replaces no journal: --undo still takes that run back.
  EXPECT_TRUE(again.errors.ends_with("; korvalin --undo takes that run back\n")) << again.errors;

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
  const nlohmann::json undoneRun =
      nlohmann::json::parse(runProgram(game, {"--last", "--json"}).output);
  EXPECT_EQ(undoneRun["outcome"], "undone");
  EXPECT_EQ(undoneRun["players"][1]["state"], "takenBack");
}

// Without a journal --last says so on standard error, and with --json
// writes a document all the same, so that a script's JSON reader never
// meets an empty input.
TEST(JournalCommands, LastWithoutAJournalStillWritesADocument) {
  ScratchDirectory game;
  const RunResult text = runProgram(game, {"--last"});
  EXPECT_EQ(text.exitStatus, 82);
  EXPECT_EQ(text.output, "");
  EXPECT_EQ(text.errors, "korvalin: KORVALIN.JNL: no run of this game is recorded here\n");
  const RunResult json = runProgram(game, {"--last", "--json"});
  EXPECT_EQ(json.exitStatus, 82);
  EXPECT_EQ(json.errors, text.errors);
  EXPECT_EQ(nlohmann::json::parse(json.output),
            nlohmann::json::parse(R"({"run": null, "problem": null})"));
  EXPECT_TRUE(game.entries().empty());
}

void writeFourPlayers(const ScratchDirectory& game) {
  PlayerFile players(10);
  players.set(3, {"Ann", 1, 5, 10})
      .set(5, {"Bob", 1, 5, 10})
      .set(7, {"Gus", 1, 5, 10})
      .set(8, {"Hal", 1, 5, 10});
  game.write("QZDATA.DAT", players.bytes());
  game.write("KORVALIN.CFG",
             configFile({"0", "0", "SET", "2", "250", "Wages of @", "Wages paid to @"}));
  game.writeMissingGameFiles();
}

#ifndef _WIN32
// Another program holds player 7's record while the run plans: players 3
// and 5 are paid, the run stops at 7 without a write for it, and every line
// after says so: the failure's, the refusal of the next run (in its report
// too) and --last. --resume then pays 7 and 8.
TEST(JournalCommands, ARunStoppedBeforeAPlayerIsNamedAtThatPlayer) {
  ScratchDirectory game;
  writeFourPlayers(game);
  const int held = ::open((game.path() / "QZDATA.DAT").c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(held, 0);
  struct flock lock {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  lock.l_start = 126 * 7;
  lock.l_len = 126;
  ASSERT_EQ(::fcntl(held, F_OFD_SETLK, &lock), 0);
  const RunResult stopped = runProgram(game);
  ::close(held);
  EXPECT_EQ(stopped.exitStatus, 70);
  EXPECT_TRUE(stopped.errors.starts_with(
      "korvalin: QZDATA.DAT: locking bytes 883 to 1008: another program has locked the file or "
      "this part of it; the run stopped at player 7\n"))
      << stopped.errors;

  const RunResult refused = runProgram(game);
  EXPECT_EQ(refused.exitStatus, 80);
  const std::string where =
      " stopped at player 7 (Gus), before any write for it, and a new run would pay its players "
      "again: korvalin --resume finishes it, korvalin --undo takes it back (korvalin --restart "
      "pays everyone again)";
  EXPECT_NE(refused.errors.find(where + "\n"), std::string::npos) << refused.errors;
  EXPECT_NE(refused.output.find("Nobody was paid: KORVALIN.JNL: the run of "), std::string::npos)
      << refused.output;
  EXPECT_TRUE(refused.output.ends_with(where + ".\r\n")) << refused.output;

  const nlohmann::json last = nlohmann::json::parse(runProgram(game, {"--last", "--json"}).output);
  EXPECT_EQ(last["outcome"], "stopped");
  EXPECT_EQ(last["stoppedAt"], 7);
  ASSERT_EQ(last["players"].size(), 2U);
  EXPECT_EQ(last["players"][0]["state"], "done");
  EXPECT_EQ(last["players"][1]["state"], "done");

  const RunResult resumed = runProgram(game, {"--resume"});
  EXPECT_EQ(resumed.exitStatus, 0) << resumed.errors;
  EXPECT_NE(resumed.output.find("Awarding Gus 250"), std::string::npos) << resumed.output;
  EXPECT_NE(resumed.output.find("Awarding Hal 250"), std::string::npos) << resumed.output;
}
#endif

// One byte of the journal overwritten in its last player's entry: --last
// shows the part before the damage, says where it starts and ends 81, as
// the plain run does, whose refusal says how to set the journal aside.
TEST(JournalCommands, LastShowsTheReadablePartOfADamagedJournal) {
  ScratchDirectory game;
  writeFourPlayers(game);
  ASSERT_EQ(runProgram(game).exitStatus, 0);
  std::string journal = game.read("KORVALIN.JNL").value_or("");
  const std::size_t at = journal.rfind("Wages paid to Hal");
  ASSERT_NE(at, std::string::npos);
  journal[at] = 'X';
  game.write("KORVALIN.JNL", journal);
  const std::vector<std::string> entries = game.entries();

  const RunResult text = runProgram(game, {"--last"});
  EXPECT_EQ(text.exitStatus, 81);
  EXPECT_NE(text.output.find("  the journal is damaged: the record at byte "), std::string::npos)
      << text.output;
  EXPECT_NE(text.output.find(" fails its check; shown up to there\r\n"
                             "  its end is not known: it lies past the damage\r\n"),
            std::string::npos)
      << text.output;
  EXPECT_NE(text.output.find("  player 7 (Gus): done; award 250"), std::string::npos)
      << text.output;
  EXPECT_EQ(text.output.find("player 8 (Hal)"), std::string::npos) << text.output;
  EXPECT_TRUE(
      text.errors.starts_with("korvalin: KORVALIN.JNL: the journal cannot be trusted: the "
                              "record at byte "))
      << text.errors;

  const RunResult json = runProgram(game, {"--last", "--json"});
  EXPECT_EQ(json.exitStatus, 81);
  const nlohmann::json run = nlohmann::json::parse(json.output);
  EXPECT_EQ(run["outcome"], "notKnown");
  EXPECT_TRUE(run["damage"].is_string());
  EXPECT_EQ(run["players"].size(), 3U);

  const RunResult plain = runProgram(game);
  EXPECT_EQ(plain.exitStatus, 81);
  EXPECT_NE(plain.errors.find("rename or remove it to set it aside"), std::string::npos)
      << plain.errors;
  EXPECT_EQ(game.entries(), entries);
  EXPECT_EQ(game.read("KORVALIN.JNL"), journal);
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
