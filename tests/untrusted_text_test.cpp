// Texts from the game's files that a run cannot trust: a configuration item
// or line beyond the longest text the system holds, a configuration that
// takes long to read through, a player's name holding the byte that ends a
// text file's readable text, and control bytes in a name or the mode word
// of a redirected report.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "game_fixture.h"
#include "memory_file_system.h"
#include "run/payday.h"
#include "scratch.h"
#include "test_support.h"

namespace korvalin::testing {
namespace {

const std::vector<std::string> kConfigLines = {
    "0", "0", "SET", "2", "250", "Wages of @ credits", "Wages paid to @."};

struct OversizedCase {
  const char* what;
  std::size_t line;  // 0-based line of the configuration made too long
};

void PrintTo(const OversizedCase& tested, std::ostream* out) { *out << tested.what; }

class OversizedConfiguration : public ::testing::TestWithParam<OversizedCase> {};

// Stopped while the item or line is read: before the header, before any
// player, and no file changed.
TEST_P(OversizedConfiguration, StopsWithOutOfStringSpaceBeforeAnyWrite) {
  std::vector<std::string> lines = kConfigLines;
  lines[GetParam().line] += std::string(std::size_t{1} << 20, 'x');
  const std::string config = configFile(lines);
  const std::string players = PlayerFile(4).set(3, {"Ann", 1, 0, 0}).bytes();
  const std::string bank = BankFile(4).bytes();
  const std::string messages = MessageFile(2).bytes();
  ScratchDirectory game;
  game.write("QZDATA.DAT", players);
  game.write("MIRVAULT.DAT", bank);
  game.write("QZSMF.DAT", messages);
  game.write("KORVALIN.CFG", config);
  game.write("QZOPENG.DAT", "earlier line\r\n");
  const RunResult run = runProgram(game);

  EXPECT_EQ(run.exitStatus, 14);
  EXPECT_TRUE(run.output.starts_with("\r\nOut of string space in module FUNC     at address "))
      << run.output.substr(0, 200);
  EXPECT_EQ(game.read("QZDATA.DAT"), players);
  EXPECT_EQ(game.read("MIRVAULT.DAT"), bank);
  EXPECT_EQ(game.read("QZSMF.DAT"), messages);
  EXPECT_EQ(game.read("KORVALIN.CFG"), config);
  EXPECT_EQ(game.read("QZOPENG.DAT"), "earlier line\r\n");
}

INSTANTIATE_TEST_SUITE_P(EachKindOfRead, OversizedConfiguration,
                         ::testing::Values(OversizedCase{"NumberItem", 1},
                                           OversizedCase{"WordItem", 2},
                                           OversizedCase{"MessageLine", 5},
                                           OversizedCase{"LogLine", 6}),
                         [](const auto& test) { return std::string(test.param.what); });

// Stands for the run's interrupt probe: SIGTERM is pending from the second
// question on, while the configuration's long line of 00h bytes is read.
int questions = 0;
int termFromTheSecondQuestion() { return ++questions >= 2 ? 15 : 0; }

TEST(InterruptWhileConfiguring, EndsTheRunBeforeTheFirstPlayer) {
  MemoryFileSystem files;
  std::vector<std::string> lines = kConfigLines;
  lines[5] = std::string(100'000, '\0') + lines[5];
  files.setFile("KORVALIN.CFG", configFile(lines));
  files.setFile("QZDATA.DAT", PlayerFile(4).set(3, {"Ann", 1, 0, 0}).bytes());
  std::string output;
  RunEnvironment environment{.files = files, .streams = {}};
  environment.output = [&output](std::string_view text) { output += text; };
  questions = 0;
  environment.interrupted = &termFromTheSecondQuestion;

  EXPECT_EQ(runPayday(environment), 128 + 15);
  EXPECT_EQ(output,
            "Interrupted before player 2: the files are closed; players 2 to 150 were not "
            "handled: nothing was written, and a new run pays them.\r\n");
  EXPECT_EQ(questions, 2);
  EXPECT_TRUE(files.writeCalls().empty());
  EXPECT_EQ(files.openFiles(), 0);
}

// The name's 1Ah, CR and LF go to the log as "?": an 1Ah would be taken by
// the next run for the log's end, which would write its lines over those
// after it; a line end would start a line of the player's making.
TEST(LineBytesInAName, AreWrittenToTheLogAsQuestionMarks) {
  const struct {
    const char* name;
    const char* logged;
  } cases[] = {
      {"A\x1A"
       "b",
       "A?b"},
      {"A\r\nroot::0:0", "A??root::0:0"},
      {"\rA\n", "?A?"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.logged);
    ScratchDirectory game;
    game.write("QZDATA.DAT", PlayerFile(4).set(3, {c.name, 1, 0, 0}).bytes());
    game.write("KORVALIN.CFG", configFile(kConfigLines));
    game.write("QZOPENG.DAT", "earlier line\r\n");
    const RunResult first = runProgram(game);
    const RunResult second = runProgram(game);

    EXPECT_EQ(first.exitStatus, 0);
    EXPECT_EQ(second.exitStatus, 0);
    const std::string line = "Wages paid to " + std::string(c.logged) + ".\r\n";
    EXPECT_EQ(game.read("QZOPENG.DAT"), "earlier line\r\n" + line + line);
    // The redirected report shows them as "?" too, as it does every control
    // byte.
    EXPECT_NE(first.output.find("Awarding " + std::string(c.logged) + " 250 "), std::string::npos)
        << first.output;
  }
}

// A log line that cannot be made stops the run before the player's deposit:
// the players before are paid in full, this one not at all.
TEST(LogLineBeyondTheLongestText, StopsTheRunBeforeThePlayerIsPaid) {
  MemoryFileSystem files;
  std::vector<std::string> lines = kConfigLines;
  // 32,761 bytes: a name of up to 7 bytes fits, "Alice!!!" does not.
  lines[6] = std::string(32760, 'x') + "@";
  files.setFile(kConfigFile, configFile(lines));
  files.setFile(kPlayerFile,
                PlayerFile(5).set(3, {"Ann", 1, 0, 0}).set(4, {"Alice!!!", 1, 0, 0}).bytes());
  const std::string bank = BankFile(5).bytes();
  files.setFile(kBankFile, bank);
  std::string output;
  std::string errors;
  RunEnvironment environment{.files = files, .streams = {}};
  environment.output = [&output](std::string_view text) { output += text; };
  environment.errorOutput = [&errors](std::string_view text) { errors += text; };
  environment.clock = fixedClock;

  EXPECT_EQ(runPayday(environment), 5);
  EXPECT_EQ(output.find("Alice"), std::string::npos) << output;
  const std::string banked = files.contents(kBankFile);
  EXPECT_NE(BankFile::slotOf(banked, 3), BankFile::slotOf(bank, 3));
  EXPECT_EQ(BankFile::slotOf(banked, 4), BankFile::slotOf(bank, 4));
  const std::string messages = files.contents(kMessageFile);
  ASSERT_EQ(messages.size(), 2U * 186);
  EXPECT_EQ(messageAt(messages, 1).recipient, 3);
  EXPECT_EQ(files.contents(kLogFile), std::string(32760, 'x') + "Ann\r\n");
  EXPECT_NE(errors.find("paid in full (deposit, message and log line): player 3 (Ann)."),
            std::string::npos)
      << errors;
  EXPECT_NE(errors.find("korvalin: KORVALIN.CFG: making the log line: with its \"@\" "
                        "filled in it would be 32768 bytes"),
            std::string::npos)
      << errors;
}

// The redirected report is read later on a terminal (cat, tail -f of a
// cron log): a name's ESC sequence or CR LF, or a mode word's tab, shows
// there as "?", one for each byte.
TEST(ControlBytesInTheRedirectedReport, AreWrittenAsQuestionMarks) {
  const std::string name = "Eve\x1b[2J\r\nX";
  ScratchDirectory game;
  game.write("QZDATA.DAT", PlayerFile(4).set(3, {name, 1, 0, 0}).bytes());
  game.write("KORVALIN.CFG",
             configFile({"0", "0", "S\tE\x1bT", "2", "250", "Wages of @ credits", "Paid @."}));
  const RunResult run = runProgram(game);

  EXPECT_EQ(run.exitStatus, 0);
  EXPECT_NE(run.output.find("\r\nS?E?T mode is on. \r\n"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("\r\nAwarding Eve?[2J??X 250 credits for his/her work in the "
                            "Federation!\r\n"),
            std::string::npos)
      << run.output;
  // The log keeps the name's bytes but for its line ends.
  EXPECT_EQ(game.read("QZOPENG.DAT"), "Paid Eve\x1b[2J??X.\r\n");
}

}  // namespace
}  // namespace korvalin::testing
