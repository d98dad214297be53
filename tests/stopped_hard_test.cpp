// A run stopped hard (SIGKILL, the OOM killer, a power cut) after any of its
// writes: what the files hold then is the game before the run with the run's
// first n writes laid over it. For every n, the game must show nothing half
// done: no message slot that is occupied but not complete, no torn log line,
// and the log behind the messages, and the messages behind the deposits, by
// at most the player in progress.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "game_fixture.h"
#include "memory_file_system.h"
#include "run/payday.h"
#include "test_support.h"

namespace korvalin::testing {
namespace {

constexpr int kSlot = 186;
constexpr int kRecipientOffset = 161;

// Players 3, 5 and 6 are paid; 4 is eligible but not payable. Message slots
// 1 and 3 are taken, 2 holds a deleted message; the log ends in an end mark
// with bytes after it.
std::map<std::string, std::string> game() {
  PlayerFile players(8);
  players.set(3, {"Ann", 1, 0, 0})
      .set(4, {"Cy", 0, 0, 0})
      .set(5, {"Bob", 1, 0, 0})
      .set(6, {"Dee", 1, 0, 0});
  MessageFile messages(4);
  messages.setRecipient(1, 9).setRecipient(2, -1).setRecipient(3, 12);
  return {{kPlayerFile, players.bytes()},
          {kBankFile, BankFile(3).bytes()},
          {kMessageFile, messages.bytes()},
          {kConfigFile, configFile({"0", "0", "SET", "1", "250", "Wages of @", "Paid @."})},
          {kLogFile, std::string("old line\r\n\x1A tail", 16)}};
}

std::int16_t recipientOf(const std::string& messages, int slot) {
  const std::size_t at = static_cast<std::size_t>(slot) * kSlot + kRecipientOffset;
  if (messages.size() < at + 2) return 0;
  return static_cast<std::int16_t>(static_cast<unsigned char>(messages[at]) |
                                   (static_cast<unsigned char>(messages[at + 1]) << 8));
}

TEST(StoppedHard, EveryPointOfTheRunLeavesAGameWithNothingHalfDone) {
  MemoryFileSystem files;
  for (const auto& [name, content] : game()) files.setFile(name, content);
  RunEnvironment environment{.files = files, .streams = {}};
  environment.output = [](std::string_view) {};
  environment.clock = &fixedClock;
  ASSERT_EQ(runPayday(environment), 0);
  const std::vector<MemoryFileSystem::WriteCall>& writes = files.writeCalls();
  const std::string finalMessages = files.contents(kMessageFile);
  const std::string finalLog = files.contents(kLogFile);
  const std::vector<int> slotsUsed = {2, 4, 5};  // by Ann, Bob and Dee

  // The log as it stands after each whole line: the old text up to its end
  // mark, then the lines; the bytes after the mark stay until a line
  // reaches past them.
  const std::vector<std::string> lines = {"Paid Ann.\r\n", "Paid Bob.\r\n", "Paid Dee.\r\n"};
  std::vector<std::string> logAfter = {game()[kLogFile]};
  for (const std::string& line : lines) {
    std::string log = logAfter.back();
    putBytes(log, 10 + (logAfter.size() - 1) * line.size(), line);
    logAfter.push_back(log);
  }
  ASSERT_EQ(logAfter.back(), finalLog);

  for (std::size_t stop = 0; stop <= writes.size(); ++stop) {
    std::map<std::string, std::string> left = game();
    for (std::size_t i = 0; i < stop; ++i) {
      putBytes(left[writes[i].name], writes[i].offset, writes[i].bytes);
    }
    SCOPED_TRACE("stopped after write " + std::to_string(stop));

    int deposits = 0;
    for (const int player : {3, 5, 6}) {
      deposits +=
          BankFile::slotOf(left[kBankFile] + std::string(36, '\0'), player) != std::string(6, '\0');
    }
    int messages = 0;
    for (const int slot : slotsUsed) {
      const std::int16_t recipient = recipientOf(left[kMessageFile], slot);
      if (recipient == 0 || recipient == -1) continue;
      ++messages;
      // An occupied slot is the whole message, every field written.
      EXPECT_EQ(left[kMessageFile].substr(static_cast<std::size_t>(slot) * kSlot, kSlot),
                finalMessages.substr(static_cast<std::size_t>(slot) * kSlot, kSlot))
          << "slot " << slot;
    }
    // The slots the run did not use are as they were.
    for (const int slot : {1, 3}) {
      EXPECT_EQ(left[kMessageFile].substr(static_cast<std::size_t>(slot) * kSlot, kSlot),
                game()[kMessageFile].substr(static_cast<std::size_t>(slot) * kSlot, kSlot));
    }
    const auto logged = std::find(logAfter.begin(), logAfter.end(), left[kLogFile]);
    ASSERT_NE(logged, logAfter.end()) << "a torn log line: " << left[kLogFile];
    const int logLines = static_cast<int>(logged - logAfter.begin());

    EXPECT_TRUE(messages == logLines || messages == logLines + 1)
        << messages << " messages, " << logLines << " log lines";
    EXPECT_TRUE(deposits == messages || deposits == messages + 1)
        << deposits << " deposits, " << messages << " messages";
  }
}

}  // namespace
}  // namespace korvalin::testing
