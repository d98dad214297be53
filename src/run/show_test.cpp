// korvalin --show: the table and the JSON document of the game's state, and
// the show itself, which reads under the run's lock and changes nothing.
#include "run/show.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <nlohmann/json.hpp>
#include <string>

#include "game_fixture.h"
#include "memory_file_system.h"
#include "test_support.h"

namespace korvalin::testing {
namespace {

// A message slot of 186 bytes: the text field at 0, the recipient at 161,
// the status at 163 and the stamps at 165 and 177, as a run writes them.
std::string slot(std::int16_t recipient, std::int16_t status, const std::string& text) {
  std::string bytes = static_cast<char>(text.size()) + text;
  bytes.resize(161, ' ');
  bytes += word(recipient) + word(status);
  bytes +=
      "\x08"
      "08:15:00   ";
  bytes +=
      "\x08"
      "03/07/06";
  return bytes;
}

// Ann (player 2) has a balance whose exact value has 43 digits after the
// point and two messages; player 3 has a balance but no name; player 4's
// name and message hold bytes a terminal would act on.
void putGame(MemoryFileSystem& files) {
  files.setFile(
      kPlayerFile,
      PlayerFile(5).set(2, {"Ann", 1, 300, 1000}).set(4, {"\x82t\x1b[2J\x01", 0, -20, 5}).bytes());
  files.setFile(kBankFile, BankFile(4)
                               .set(2, bytes({0x7D, 0x01, 0x00, 0x00, 0x00, 0x4C}))
                               .set(3, bytes({0x89, 0x00, 0x00, 0x00, 0x00, 0x7A}))
                               .set(4, bytes({0x88, 0x00, 0x00, 0x00, 0x00, 0xC8}))
                               .bytes());
  // Slot 0 is never a message; recipients 0 and -1 mark free slots.
  files.setFile(kMessageFile, slot(2, 1, "never read") + slot(2, 1, "Pay day") +
                                  slot(-1, 2, "deleted") + slot(4, 1, "Hi\x1b]0;x\x07") +
                                  slot(2, 2, "Second") + slot(0, 1, "free"));
  files.setFile(kConfigFile, configFile({"0", "0", "SET", "2", "250", "m", "l"}));
}

GameState stateOf(MemoryFileSystem& files) {
  std::vector<std::unique_ptr<platform::File>> open;
  const auto reading = [&](const std::string& name) {
    platform::Opened opened = files.open(name, platform::Access::kReadOnly);
    GameFileReading found{opened.file.get(), name};
    open.push_back(std::move(opened.file));
    return found;
  };
  return readGameState(reading(kPlayerFile), reading(kBankFile), reading(kMessageFile),
                       [](std::int16_t) { return true; });
}

// Each column is as wide as its widest cell, the heading's included.
TEST(ShowText, ListsThePlayersWithANameAndTheExactBalance) {
  MemoryFileSystem files;
  putGame(files);
  const GameState state = stateOf(files);
  EXPECT_EQ(showText(state, {}),
            " no  name    pay  align   exp  msgs  balance\n"
            "  2  Ann       1    300  1000     2  0.0996093750001136868377216160297393798828125\n"
            "  4  ?t?[2J?   0    -20     5     1  -200\n");
}

// A table of 150 players with the widest numbers keeps to 80 columns with
// the longest name a record holds and a balance of seven characters, or
// with names of 20 bytes and balances of 28.
TEST(ShowText, KeepsTo80Columns) {
  const struct {
    std::size_t name;
    double balance;
  } cases[] = {{41, -999999}, {20, -(1073741824 + 0x1p-16)}};
  for (const auto& c : cases) {
    GameState state;
    for (std::int16_t number = 1; number <= 150; ++number) {
      state.players.push_back({.number = number,
                               .name = std::string(c.name, 'N'),
                               .payFlag = 1,
                               .alignment = -32000,
                               .experience = 32000,
                               .balance = c.balance,
                               .messagesWaiting = 9999});
    }
    const std::string text = showText(state, {});
    std::size_t widest = 0;
    for (std::size_t at = 0, end = 0; at < text.size(); at = end + 1) {
      end = text.find('\n', at);
      widest = std::max(widest, end - at);
    }
    EXPECT_EQ(widest, 80U) << text;
  }
}

TEST(ShowText, OnePlayerWithTheMessagesWaitingAndTheirStamps) {
  MemoryFileSystem files;
  putGame(files);
  const GameState state = stateOf(files);
  EXPECT_EQ(showText(state, {.player = 4}),
            " no  name    pay  align  exp  msgs  balance\n"
            "  4  ?t?[2J?   0    -20    5     1  -200\n"
            "\nMessages waiting for player 4: 1\n"
            "  slot 3  status 1  08:15:00 03/07/06  Hi?]0;x?\n");
  // A player without a name is shown when asked for, and one without
  // messages says so.
  EXPECT_EQ(showText(state, {.player = 3}),
            " no  name pay  align  exp  msgs  balance\n"
            "  3         0      0    0     0  500\n"
            "\nMessages waiting for player 3: none\n");
}

TEST(ShowJson, GivesTheSameInUtf8FromCodePage437) {
  MemoryFileSystem files;
  putGame(files);
  const GameState state = stateOf(files);
  const nlohmann::json all = nlohmann::json::parse(showJson(state, {}));
  ASSERT_EQ(all["players"].size(), 2U);
  EXPECT_EQ(all["players"][0],
            nlohmann::json::parse(R"({"number": 2, "name": "Ann", "payFlag": 1, "alignment": 300,
                "experience": 1000, "balance": "0.0996093750001136868377216160297393798828125",
                "balanceBytes": "7D 01 00 00 00 4C", "messagesWaiting": 2})"));
  // 82h is e acute, 1Bh a left arrow, 01h a smiling face.
  EXPECT_EQ(all["players"][1]["name"], "\u00e9t\u2190[2J\u263a");
  EXPECT_EQ(all["players"][1]["balance"], "-200");

  const nlohmann::json one = nlohmann::json::parse(showJson(state, {.player = 2}));
  EXPECT_EQ(one["player"]["number"], 2);
  EXPECT_EQ(one["messages"], nlohmann::json::parse(R"([
      {"slot": 1, "status": 1, "time": "08:15:00", "date": "03/07/06", "text": "Pay day"},
      {"slot": 4, "status": 2, "time": "08:15:00", "date": "03/07/06", "text": "Second"}])"));
  EXPECT_EQ(nlohmann::json::parse(showJson(state, {.player = 4}))["messages"][0]["text"],
            "Hi\u2190]0;x\u2022");
}

// A message file read in several blocks, which ends inside a slot: every
// occupied slot is counted once, those at the blocks' edges too, and the
// cut slot's recipient reads as its bytes go, the rest as zero.
TEST(ShowGame, CountsEverySlotOfALongMessageFile) {
  MemoryFileSystem files;
  putGame(files);
  std::string messages(186, '\0');  // slot 0
  int toAnn = 0;
  int toPlayer4 = 0;
  for (int k = 1; k <= 2000; ++k) {
    // The blocks of 704 slots begin at slots 1, 705 and 1409.
    const bool ann = k % 3 == 0 || k == 704 || k == 705 || k == 1408 || k == 1409;
    const bool player4 = !ann && k % 3 == 1;
    toAnn += ann ? 1 : 0;
    toPlayer4 += player4 ? 1 : 0;
    messages += slot(ann ? 2 : (player4 ? 4 : 0), 1, "m" + std::to_string(k));
  }
  // Slot 2001 is cut after its recipient word, which names Ann.
  messages += slot(2, 1, "cut").substr(0, 163);
  files.setFile(kMessageFile, messages);
  const GameState state = stateOf(files);
  EXPECT_EQ(state.players[1].messagesWaiting, toAnn + 1);
  EXPECT_EQ(state.players[3].messagesWaiting, toPlayer4);
  EXPECT_EQ(state.messages.size(), static_cast<std::size_t>(toAnn + 1 + toPlayer4));
  const nlohmann::json one = nlohmann::json::parse(showJson(state, {.player = 2}));
  ASSERT_EQ(one["messages"].size(), static_cast<std::size_t>(toAnn + 1));
  EXPECT_EQ(one["messages"].back(), nlohmann::json::parse(R"({"slot": 2001, "status": 0,
      "time": "", "date": "", "text": "cut"})"));
}

struct Shown {
  int status = -1;
  std::string output;
  std::string errors;
};

Shown show(MemoryFileSystem& files, const ShowOptions& options = {}) {
  Shown shown;
  RunEnvironment environment{.files = files, .streams = {}};
  environment.output = [&shown](std::string_view text) { shown.output += text; };
  environment.errorOutput = [&shown](std::string_view text) { shown.errors += text; };
  shown.status = showGame(environment, options);
  return shown;
}

// Missing files read as empty and stay missing; nothing is written. Without
// the player file there is no game: a line names it and the status is 1.
TEST(ShowGame, CreatesAndWritesNothing) {
  for (const bool configured : {true, false}) {
    SCOPED_TRACE(configured);
    MemoryFileSystem files;
    if (configured) files.setFile(kConfigFile, "0\r\n");
    const Shown shown = show(files);
    EXPECT_EQ(shown.status, 1);
    EXPECT_EQ(shown.output, " no  name pay  align  exp  msgs  balance\n");
    EXPECT_EQ(shown.errors,
              "korvalin: QZDATA.DAT: missing: this directory holds no game to show (is -C the "
              "game's directory?)\n");
    for (const std::string& name : {kPlayerFile, kBankFile, kMessageFile, kLogFile}) {
      EXPECT_FALSE(files.exists(name)) << name;
    }
    EXPECT_TRUE(files.writeCalls().empty());
    EXPECT_EQ(files.openFiles(), 0);
  }
}

TEST(ShowGame, StopsWhileARunHoldsTheGameOrAFileCannotBeRead) {
  {
    MemoryFileSystem files;
    putGame(files);
    files.holdRunLockElsewhere(kBankFile);
    const Shown shown = show(files);
    EXPECT_EQ(shown.status, 70);
    EXPECT_EQ(shown.output, "");
    EXPECT_EQ(shown.errors,
              "korvalin: MIRVAULT.DAT: locking it for reading: a run of this game is in "
              "progress; ask again once it has ended\n");
  }
  {
    // Another show's shared lock there, or another program's lock on a
    // balance, keeps no show out.
    MemoryFileSystem files;
    putGame(files);
    files.lockRangeElsewhere(kBankFile, std::uint64_t{1} << 62, platform::kToAnyEnd,
                             platform::LockKind::kShared);
    files.lockRangeElsewhere(kBankFile, 6, 6);
    EXPECT_EQ(show(files).status, 0);
  }
  {
    MemoryFileSystem files;
    putGame(files);
    files.failReads(kMessageFile, platform::FileError::kDeviceError);
    const Shown shown = show(files, {.json = true});
    EXPECT_EQ(shown.status, 57);
    EXPECT_EQ(shown.output, "");
    EXPECT_TRUE(shown.errors.starts_with("korvalin: QZSMF.DAT: reading bytes 187 to "))
        << shown.errors;
    EXPECT_EQ(files.openFiles(), 0);
  }
}

}  // namespace
}  // namespace korvalin::testing
