// Whole pay runs of the real binary on game directories built here, with
// standard output redirected; every file and the report compared byte for
// byte.
#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <ctime>
#include <regex>
#include <string>

#include "child_run.h"
#include "game_fixture.h"
#include "scratch.h"
#include "test_support.h"

namespace korvalin::testing {
namespace {

using namespace std::string_literals;

const std::string kAwardText = "credits for his/her work in the Federation!\r\n";

// The local time as seconds of the day and the date stamp's text.
struct Moment {
  int seconds = 0;
  std::string stampDate;
};

Moment now() {
  // One clock reading serves both time and date, so the two cannot fall on different sides of
  // midnight.
  const std::time_t clock = std::time(nullptr);
  std::tm local{};
#ifdef _WIN32
  localtime_s(&local, &clock);
#else
  localtime_r(&clock, &local);
#endif
  const auto twoDigits = [](int value) {
    return std::string{static_cast<char>('0' + value / 10 % 10),
                       static_cast<char>('0' + value % 10)};
  };
  // The stamp's year runs twelve ahead of the calendar: 2024 has tm_year 124, and (124 + 1900 +
  // 12) % 100 gives 36.
  return {local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec,
          twoDigits(local.tm_mon + 1) + "/" + twoDigits(local.tm_mday) + "/" +
              twoDigits((local.tm_year + 1900 + 12) % 100)};
}

// The stamps of a posted message: their layout, and a time and date taken
// between `before` and `after` (the time rounded to the second).
void expectStamps(const PostedMessage& message, const Moment& before, const Moment& after) {
  // The first character is the control byte 8, so the digits start at 1, 4 and 7 below. A mismatch
  // returns from this function before std::stoi could throw on text that holds no digits.
  ASSERT_TRUE(
      std::regex_match(message.timeStamp, std::regex("\x08[0-2][0-9]:[0-5][0-9]:[0-5][0-9]   ")))
      << message.timeStamp;
  ASSERT_TRUE(std::regex_match(message.dateStamp, std::regex("\x08[01][0-9]/[0-3][0-9]/[0-9]{2}")))
      << message.dateStamp;
  const int seconds = std::stoi(message.timeStamp.substr(1, 2)) * 3600 +
                      std::stoi(message.timeStamp.substr(4, 2)) * 60 +
                      std::stoi(message.timeStamp.substr(7, 2));
  // Across midnight the seconds start again from 0, say 86399 before and 2 after, so the bounds
  // would mean nothing; the date check below still holds.
  if (before.seconds <= after.seconds) {  // the run did not pass midnight
    EXPECT_GE(seconds, before.seconds);
    // One second of slack, as a time late in its second may be rounded up into the next.
    EXPECT_LE(seconds, after.seconds + 1);
  }
  const std::string date = message.dateStamp.substr(1);
  EXPECT_TRUE(date == before.stampDate || date == after.stampDate) << date;
}

// The text must not exceed 160 characters: the difference is unsigned and would wrap to a huge
// count.
std::string padded(const std::string& text) { return text + std::string(160 - text.size(), ' '); }

TEST(PayRun, PaysOnePlayerInPerPointMode) {
  ScratchDirectory game;
  // 1000 points of experience at 2.5 credits each give 2500, well over the minimum of 100, so the
  // rate and not the minimum is tested.
  game.write("QZDATA.DAT", PlayerFile(8).set(7, {"Alice", 1, 300, 1000}).bytes());
  game.write("KORVALIN.CFG",
             configFile({"0", "500", "XP", "2.5", "100", "Your pay of @ credits is in the bank.",
                         "Wages paid to @"}));
  const Moment before = now();
  const RunResult run = runProgram(game);
  const Moment after = now();

  EXPECT_EQ(run.exitStatus, 0);
  EXPECT_EQ(
      run.output,
      reportHeader(" 0", " 500",
                   "XP mode is on. \r\n"
                   "Players will receive 2.5 credits per point of xp, 100 credits minimum.\r\n") +
          "Awarding Alice 2500 " + kAwardText);

  // Only player 7's slot is written; 2500 is 8C 00 00 00 40 1C.
  EXPECT_EQ(game.read("MIRVAULT.DAT"), std::string(36, '\0') + bytes({0x8C, 0, 0, 0, 0x40, 0x1C}));

  const std::string messages = game.read("QZSMF.DAT").value();
  // Two slots of 186 bytes: the first message goes to slot 1, and slot 0 is left as zeros.
  ASSERT_EQ(messages.size(), 372U);
  EXPECT_EQ(messages.substr(0, 186), std::string(186, '\0'));
  const PostedMessage message = messageAt(messages, 1);
  EXPECT_EQ(message.length, 40);
  EXPECT_EQ(message.text, padded("Your pay of 2500 credits is in the bank."));
  EXPECT_EQ(message.recipient, 7);
  EXPECT_EQ(message.status, 1);
  expectStamps(message, before, after);

  // In the log line @ stands for the player's name, in the message for the amount.
  EXPECT_EQ(game.read("QZOPENG.DAT"), "Wages paid to Alice\r\n");
}

// Players 5, 9 and 120 are paid; 6 is eligible but its flag is 0, 8 has the
// flag 2, 10 falls short of the alignment threshold.
PlayerFile threePayablePlayers() {
  // Slots count from 0, so 121 of them are needed to reach player 120.
  PlayerFile players(121);
  // The values are name, pay flag, alignment and experience. Bob's alignment of 0 just meets the
  // threshold of 0 used with these players, and Fay's -1 just misses it.
  players.set(5, {"Ann", 1, 10, 0})
      .set(6, {"Dora", 0, 10, 50})
      .set(8, {"Eve", 2, 10, 50})
      .set(9, {"Bob", 1, 0, 3})
      .set(10, {"Fay", 1, -1, 900})
      .set(120, {"Cy", 1, 32000, 32000});
  return players;
}

// The fifth value, 250, is the amount paid in this mode; the 2 before it, a rate in XP mode, has
// no effect on it.
const std::vector<std::string> kFixedAwardConfig = {
    "0", "0", "SET", "2", "250", "Wages of @ credits", "Wages paid to @."};

TEST(PayRun, PaysPlayersInOrderIntoTheNextFreeSlots) {
  ScratchDirectory game;
  game.write("QZDATA.DAT", threePayablePlayers().bytes());
  game.write("MIRVAULT.DAT", BankFile(10).set(5, bytes({0x89, 0, 0, 0, 0, 0x7A})).bytes());
  MessageFile messages(5);
  // Recipients 0 and -1 mark free slots, here 2 and 4. Ann and Bob take those, and Cy's message is
  // added as slot 5, so the file grows from five slots to six.
  messages.setRecipient(1, 7).setRecipient(2, 0).setRecipient(3, 12).setRecipient(4, -1);
  game.write("QZSMF.DAT", messages.bytes());
  game.write("QZOPENG.DAT", "earlier line\r\n");
  game.write("KORVALIN.CFG", configFile(kFixedAwardConfig));

  const Moment before = now();
  const RunResult run = runProgram(game);
  const Moment after = now();

  EXPECT_EQ(run.exitStatus, 0);
  EXPECT_EQ(run.output, reportHeader(" 0", " 0",
                                     "SET mode is on. \r\n"
                                     "Players will receive 250 credits for their work.\r\n") +
                            "Awarding Ann 250 " + kAwardText + "Awarding Bob 250 " + kAwardText +
                            "Awarding Cy 250 " + kAwardText);

  std::string expectedBank = BankFile(10)
                                 .set(5, bytes({0x8A, 0, 0, 0, 0x80, 0x3B}))  // 500 + 250
                                 .set(9, bytes({0x88, 0, 0, 0, 0, 0x7A}))     // 0 + 250
                                 .bytes();
  // Player 120's six bytes start at (120 - 1) * 6 = 714; the slots skipped on the way read as
  // zeros.
  expectedBank.resize(119 * 6, '\0');
  expectedBank += bytes({0x88, 0, 0, 0, 0, 0x7A});
  EXPECT_EQ(game.read("MIRVAULT.DAT"), expectedBank);

  const std::string posted = game.read("QZSMF.DAT").value();
  ASSERT_EQ(posted.size(), 6U * 186);
  // Slots 0, 1 and 3 are untouched.
  for (const std::size_t slot : {0U, 1U, 3U}) {
    EXPECT_EQ(posted.substr(slot * 186, 186), messages.bytes().substr(slot * 186, 186)) << slot;
  }
  const std::pair<int, std::int16_t> delivered[] = {{2, 5}, {4, 9}, {5, 120}};
  for (const auto& [slot, player] : delivered) {
    const PostedMessage message = messageAt(posted, slot);
    EXPECT_EQ(message.length, 20) << slot;
    EXPECT_EQ(message.text, padded("Wages of 250 credits")) << slot;
    EXPECT_EQ(message.recipient, player) << slot;
    EXPECT_EQ(message.status, 1) << slot;
    expectStamps(message, before, after);
  }

  EXPECT_EQ(game.read("QZOPENG.DAT"),
            "earlier line\r\nWages paid to Ann.\r\nWages paid to Bob.\r\nWages paid to Cy.\r\n");
}

TEST(PayRun, CreatesMissingGameFilesAndPaysNobody) {
  ScratchDirectory game;
  game.write("KORVALIN.CFG", configFile(kFixedAwardConfig));
  const RunResult run = runProgram(game);

  EXPECT_EQ(run.exitStatus, 0);
  EXPECT_EQ(run.output, reportHeader(" 0", " 0",
                                     "SET mode is on. \r\n"
                                     "Players will receive 250 credits for their work.\r\n"));
  for (const char* name : {"QZDATA.DAT", "MIRVAULT.DAT", "QZSMF.DAT", "QZOPENG.DAT"}) {
    EXPECT_EQ(game.read(name), "") << name;
  }
  EXPECT_EQ(run.errors,
            "korvalin: MIRVAULT.DAT: created empty: it was missing\n"
            "korvalin: QZDATA.DAT: created empty: it was missing\n"
            "korvalin: QZSMF.DAT: created empty: it was missing\n"
            "korvalin: QZOPENG.DAT: created empty: it was missing\n");
}

TEST(PayRun, PaysAPlayerWhoseRecordTheFileCutsShort) {
  // The file ends two bytes after player 3's pay flag: alignment and
  // experience read as 0.
  ScratchDirectory game;
  std::string players = PlayerFile(4).set(3, {"Short", 1, 0, 0}).bytes();
  // Player 3's record starts at 3 * 126 = 378; keeping 112 of its 126 bytes leaves the name and
  // pay flag whole.
  players.resize(3 * 126 + 112);
  game.write("QZDATA.DAT", players);
  game.write("KORVALIN.CFG", configFile(kFixedAwardConfig));
  const RunResult run = runProgram(game);

  EXPECT_EQ(run.exitStatus, 0);
  EXPECT_NE(run.output.find("Awarding Short 250 "), std::string::npos) << run.output;
  EXPECT_EQ(game.read("QZOPENG.DAT"), "Wages paid to Short.\r\n");
}

const std::regex kReportLine(reportPattern("([A-Za-z/ ]+)") + "$");

// Without a match the whole output comes back in a text no expected message equals, so the failing
// comparison shows what was printed.
std::string reportedFailure(const std::string& output) {
  std::smatch match;
  if (!std::regex_search(output, match, kReportLine)) return "no report in: " + output;
  return match[1];
}

TEST(PayRunFailure, ConfigurationTooShortStopsBeforeTheHeader) {
  ScratchDirectory game;
  // Six values where a full configuration has seven: the log line's text is missing.
  game.write("KORVALIN.CFG", configFile({"0", "0", "SET", "2", "250", "Wages of @ credits"}));
  const RunResult run = runProgram(game);

  EXPECT_EQ(run.exitStatus, 62);
  EXPECT_EQ(reportedFailure(run.output), "Input past end of file");
  EXPECT_EQ(run.output.find("KORVALIN"), std::string::npos);
  EXPECT_EQ(game.read("QZOPENG.DAT"), "");
}

TEST(PayRunFailure, NumberBeyondTheDoubleRangeIsAnOverflow) {
  ScratchDirectory game;
  game.write("KORVALIN.CFG", configFile({"0", "0", "SET", "2", "1E400", "m", "l"}));
  const RunResult run = runProgram(game);

  EXPECT_EQ(run.exitStatus, 6);
  // regex_match needs the whole output to be the report, so this also shows that nothing was
  // printed before it.
  EXPECT_TRUE(std::regex_match(run.output, kReportLine)) << run.output;
  EXPECT_EQ(reportedFailure(run.output), "Overflow");
}

TEST(PayRunFailure, BalanceBeyondTheBankRangeStopsAfterTheEarlierPlayers) {
  ScratchDirectory game;
  game.write("QZDATA.DAT", threePayablePlayers().bytes());
  // Bob's balance is the largest the bank file can hold.
  const std::string bank = BankFile(10).set(9, bytes({0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F})).bytes();
  game.write("MIRVAULT.DAT", bank);
  game.write("QZOPENG.DAT", "");
  std::vector<std::string> config = kFixedAwardConfig;
  // 1E38 fits an empty bank slot, so Ann is paid, but not on top of the balance Bob already has.
  config[4] = "1E38";
  game.write("KORVALIN.CFG", configFile(config));
  const RunResult run = runProgram(game);

  EXPECT_EQ(run.exitStatus, 5);
  EXPECT_EQ(reportedFailure(run.output), "Illegal function call");
  EXPECT_NE(run.output.find("Awarding Ann 1D+38 " + kAwardText + "\r\nIllegal"), std::string::npos)
      << run.output;
  // Bob's award line is missing, so his new balance must be found too large before the line is
  // printed.
  EXPECT_EQ(run.output.find("Bob"), std::string::npos);

  const std::string after = game.read("MIRVAULT.DAT").value();
  EXPECT_EQ(BankFile::slotOf(after, 9), BankFile::slotOf(bank, 9));
  EXPECT_NE(BankFile::slotOf(after, 5), BankFile::slotOf(bank, 5));
  EXPECT_EQ(after.size(), bank.size());  // player 120 was never reached

  const std::string posted = game.read("QZSMF.DAT").value();
  ASSERT_EQ(posted.size(), 2U * 186);
  EXPECT_EQ(messageAt(posted, 1).recipient, 5);
  EXPECT_EQ(game.read("QZOPENG.DAT"), "Wages paid to Ann.\r\n");
}

TEST(PayRunFailure, FullDiskWhilePostingKeepsTheDepositButWritesNoLogLine) {
#ifdef _WIN32
  GTEST_SKIP() << "needs a limit on the size of the files written";
#else
  ScratchDirectory game;
  game.write("QZDATA.DAT", threePayablePlayers().bytes());
  game.write("KORVALIN.CFG", configFile(kFixedAwardConfig));
  // The journal and the bank file may grow as far as they need; the first
  // free message slot, 11, lies beyond the limit.
  const std::string occupied = MessageFile(11).bytes();
  // Eleven slots of 186 bytes are 2046 bytes, so slot 11 starts past the limit of 2000, while
  // player 5's bank slot ends at byte 30.
  game.write("QZSMF.DAT", occupied);
  const RunResult run = runChild(game, {}, {.fileSizeLimit = 2000});

  EXPECT_EQ(run.exitStatus, 61);
  EXPECT_EQ(reportedFailure(run.output), "Disk full");
  EXPECT_NE(run.output.find("Awarding Ann 250 " + kAwardText + "\r\nDisk full"), std::string::npos)
      << run.output;
  // The deposit comes before the message and the message before the log line, so a failure in
  // posting leaves the first and prevents the last. Four empty slots of six bytes come before
  // player 5's.
  EXPECT_EQ(game.read("MIRVAULT.DAT"), std::string(24, '\0') + bytes({0x88, 0, 0, 0, 0, 0x7A}));
  EXPECT_EQ(game.read("QZSMF.DAT"), occupied);
  EXPECT_EQ(game.read("QZOPENG.DAT"), "");
#endif
}

TEST(PayRunReport, PlacesItemsByTheEightyColumnRule) {
  ScratchDirectory game;
  PlayerFile players(4);
  // With the amount 1500, 22 letters make 9 + 22 + 6 = 37 columns, and the 43 of the award text
  // end at exactly 80. A 23rd letter makes 81, so the award text moves to the next line.
  players.set(2, {std::string(22, 'v'), 1, 0, 0}).set(3, {std::string(23, 'w'), 1, 0, 0});
  game.write("QZDATA.DAT", players.bytes());
  // The 70 letters and the 13 characters of " mode is on. " make 83, so that item moves too. This
  // mode is neither XP nor SET and pays the fixed amount.
  game.write("KORVALIN.CFG",
             configFile({"-32000", "0", std::string(70, 'M'), "2", "1500", "m", "l"}));
  const RunResult run = runProgram(game);

  EXPECT_EQ(run.exitStatus, 0);
  EXPECT_EQ(run.output, reportHeader("-32000", " 0",
                                     std::string(70, 'M') +
                                         "\r\n mode is on. \r\n"
                                         "Players will receive 1500 credits for their work.\r\n") +
                            "Awarding " + std::string(22, 'v') + " 1500 " + kAwardText +
                            "Awarding " + std::string(23, 'w') + " 1500 \r\n" + kAwardText);
}

TEST(PayRunReport, MovesTheMinimumTextForAThirdOfACreditPerPoint) {
  ScratchDirectory game;
  // The rate is printed without its leading zero. The line reaches column 68 after the 100 and its
  // space, and the 16 characters of the minimum text would end at 84, so they move to the next
  // line.
  game.write("KORVALIN.CFG", configFile({"0", "0", "XP", "0.3333333333333333", "100", "m", "l"}));
  const RunResult run = runProgram(game);

  EXPECT_EQ(run.exitStatus, 0);
  EXPECT_EQ(run.output,
            reportHeader(" 0", " 0",
                         "XP mode is on. \r\n"
                         "Players will receive .3333333333333333 credits per point of xp, "
                         "100 \r\ncredits minimum.\r\n"));
}

}  // namespace
}  // namespace korvalin::testing
