#include "run/journal/journal_format.h"

#include <gtest/gtest.h>

#include <string>

#include "base/bytes.h"
#include "encodings/crc32.h"

namespace korvalin {
namespace {

PlayerEntry entryOf(std::int16_t player, std::string name) {
  PlayerEntry entry;
  entry.player = player;
  entry.name = std::move(name);
  entry.award = 250.5;
  entry.messageText = "Wages of 250.5";
  entry.bank = {6 * player - 5, {0x88, 1, 2, 3, 4, 5}, {0x89, 6, 7, 8, 9, 10}};
  entry.message.slot = 40000 + player;
  entry.message.before.fill(0x7A);
  entry.message.after.fill(static_cast<std::uint8_t>(player));
  entry.log = {1000U + static_cast<std::uint64_t>(player), 1000, std::string("\x1A\0", 2),
               "Wages paid to " + entry.name + "\r\n"};
  return entry;
}

std::string sampleJournal() {
  JournalHeader header;
  header.started = {2026, 12, 21, 4, 30, 0, 12};
  header.config.alignmentThreshold = -100;
  header.config.experienceThreshold = 500;
  header.config.modeWord = "XP";
  header.config.creditsPerPoint = 2.5;
  header.config.minimumAmount = 100;
  header.config.messageTemplate = "You earned @";
  header.config.logTemplate = "Wages paid to @";
  header.directory = "/srv/door/game";
  std::string bytes = encodeJournalStart(header);
  bytes += encodeJournalRecord(entryOf(3, "Ann"));
  bytes += encodeJournalRecord(entryOf(5, "Bob"));
  bytes += encodeJournalRecord(entryOf(3, "Ann again"));  // takes the place of the first
  bytes += encodeJournalRecord(JournalEnd{RunOutcome::kStopped, 61, 7, true, {}});
  return bytes;
}

TEST(JournalFormat, Crc32OfTheCheckString) { EXPECT_EQ(crc32(asBytes("123456789")), 0xCBF43926U); }

TEST(JournalFormat, ReadsBackWhatWasWritten) {
  const DecodedJournal journal = decodeJournal(asBytes(sampleJournal()));
  ASSERT_EQ(journal.state, JournalState::kReadable) << journal.problem;
  EXPECT_FALSE(journal.tornTail);
  EXPECT_EQ(journal.header.config.modeWord, "XP");
  EXPECT_EQ(journal.header.config.creditsPerPoint, 2.5);
  EXPECT_EQ(journal.header.started.hundredths, 12);
  EXPECT_EQ(journal.header.directory, "/srv/door/game");
  ASSERT_EQ(journal.entries.size(), 2U);
  EXPECT_EQ(journal.entries[0].name, "Ann again");
  EXPECT_EQ(journal.entries[1].log.line, "Wages paid to Bob\r\n");
  EXPECT_EQ(journal.entries[1].log.before, std::string("\x1A\0", 2));
  EXPECT_EQ(journal.entries[1].bank.after, (SixByteReal{0x89, 6, 7, 8, 9, 10}));
  EXPECT_EQ(journal.entries[1].message.slot, 40005);
  ASSERT_TRUE(journal.end.has_value());
  EXPECT_EQ(journal.end->outcome, RunOutcome::kStopped);
  EXPECT_EQ(journal.end->stoppedAt, 7);
}

// A write that stops at any byte leaves a journal that reads as the records
// before it, never as something else.
TEST(JournalFormat, EveryCutIsReadAsTheWholeRecordsBeforeIt) {
  const std::string whole = sampleJournal();
  std::size_t lastEntries = 0;
  for (std::size_t cut = 0; cut < whole.size(); ++cut) {
    const DecodedJournal journal = decodeJournal(asBytes(whole.substr(0, cut)));
    ASSERT_NE(journal.state, JournalState::kDamaged) << "cut at " << cut << ": " << journal.problem;
    ASSERT_NE(journal.state, JournalState::kNotAJournal) << "cut at " << cut;
    ASSERT_GE(journal.entries.size(), lastEntries) << "cut at " << cut;
    lastEntries = journal.entries.size();
    EXPECT_FALSE(journal.end.has_value()) << "cut at " << cut;
    // The same cut followed by the zeros a power loss can leave.
    const DecodedJournal zeroed =
        decodeJournal(asBytes(whole.substr(0, cut) + std::string(40, '\0')));
    ASSERT_NE(zeroed.state, JournalState::kDamaged) << "cut at " << cut << ": " << zeroed.problem;
    EXPECT_EQ(zeroed.entries.size(), journal.entries.size()) << "cut at " << cut;
  }
}

TEST(JournalFormat, RefusesWhatItCannotTrust) {
  const std::string whole = sampleJournal();
  struct Case {
    const char* what;
    std::string bytes;
    JournalState state;
  };
  std::string flipped = whole;
  flipped[200] = static_cast<char>(flipped[200] ^ 0x01);  // inside the first player's record
  std::string otherVersion = whole;
  otherVersion[8] = 2;
  std::string endOnly =
      std::string(kJournalMagic) + std::string("\1\0\0\0", 4) + encodeJournalRecord(JournalEnd{});
  const Case cases[] = {
      {"a changed byte with records after it", flipped, JournalState::kDamaged},
      {"another format version", otherVersion, JournalState::kOtherVersion},
      {"another file", "QZ" + whole, JournalState::kNotAJournal},
      {"no header first", endOnly, JournalState::kDamaged},
      {"an empty file", "", JournalState::kNone},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(decodeJournal(asBytes(c.bytes)).state, c.state) << c.what;
  }
}

}  // namespace
}  // namespace korvalin
