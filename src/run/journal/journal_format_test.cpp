#include "run/journal/journal_format.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <utility>
#include <vector>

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
  entry.log = {1000U + static_cast<std::uint64_t>(player),
               1002U + static_cast<std::uint64_t>(player), std::string("\x1A\0", 2),
               "Wages paid to " + entry.name + "\r\n"};
  return entry;
}

JournalHeader headerOf(std::uint64_t nonce) {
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
  header.bank = {2049, 131077};
  header.nonce = nonce;
  return header;
}

// A journal and where its parts end: the plan, and each record after it.
struct Sample {
  std::string bytes;
  std::size_t planEnd = 0;
  std::vector<std::size_t> recordEnds;
  JournalChain chain;

  void add(const std::string& record) {
    bytes += record;
    recordEnds.push_back(bytes.size());
  }
};

Sample started(std::uint64_t nonce, const std::vector<PlayerEntry>& plan) {
  Sample sample;
  sample.bytes = encodeJournalStart(headerOf(nonce), plan, sample.chain);
  sample.planEnd = sample.bytes.size();
  return sample;
}

// A plan of two players, the first one's entry replaced, and an end.
Sample sampleJournal(RunOutcome outcome = RunOutcome::kStopped) {
  Sample sample = started(0x1234'5678'9ABC'DEF0, {entryOf(3, "Ann"), entryOf(5, "Bob")});
  sample.add(encodeJournalRecord(entryOf(3, "Ann again"), sample.chain));
  sample.add(encodeJournalRecord(JournalEnd{outcome, 61, 7, true, {}}, sample.chain));
  return sample;
}

DecodedJournal decoded(const std::string& bytes) { return decodeJournal(asBytes(bytes)); }

// The bytes an entry takes, whatever it is chained from.
std::size_t sizeOfEntry(const PlayerEntry& entry) {
  JournalChain chain;
  return encodeJournalRecord(entry, chain).size();
}

TEST(JournalFormat, Crc32OfTheCheckStringAndItsContinuation) {
  EXPECT_EQ(crc32(asBytes("123456789")), 0xCBF43926U);
  EXPECT_EQ(crc32(asBytes("6789"), crc32(asBytes("12345"))), 0xCBF43926U);
}

TEST(JournalFormat, ReadsBackWhatWasWritten) {
  const Sample sample = sampleJournal();
  const DecodedJournal journal = decoded(sample.bytes);
  ASSERT_EQ(journal.state, JournalState::kReadable) << journal.problem;
  EXPECT_FALSE(journal.tornTail);
  EXPECT_EQ(journal.version, 2U);
  EXPECT_EQ(journal.header.config.modeWord, "XP");
  EXPECT_EQ(journal.header.config.creditsPerPoint, 2.5);
  EXPECT_EQ(journal.header.started.hundredths, 12);
  EXPECT_EQ(journal.header.directory, "/srv/door/game");
  EXPECT_EQ(journal.header.bank, (BankIdentity{2049, 131077}));
  EXPECT_EQ(journal.header.planned, 2U);
  ASSERT_EQ(journal.entries.size(), 2U);
  EXPECT_EQ(journal.entries[0].name, "Ann again");
  EXPECT_EQ(journal.entries[1].log.line, "Wages paid to Bob\r\n");
  EXPECT_EQ(journal.entries[1].log.before, std::string("\x1A\0", 2));
  EXPECT_EQ(journal.entries[1].bank.after, (SixByteReal{0x89, 6, 7, 8, 9, 10}));
  EXPECT_EQ(journal.entries[1].message.slot, 40005);
  ASSERT_TRUE(journal.end.has_value());
  EXPECT_EQ(journal.end->outcome, RunOutcome::kStopped);
  EXPECT_EQ(journal.end->stoppedAt, 7);
  // What goes on from it: the same chain the encoder ended with.
  EXPECT_EQ(journal.nonce, sample.chain.nonce);
  EXPECT_EQ(journal.chain, sample.chain.last);
  EXPECT_EQ(journal.wholeBytes, sample.bytes.size());
}

// A new run needs the last run's entries only when that run did not end:
// a completed or undone run comes back without them (each checked all the
// same), a stopped run, one without an end and a damaged journal whole,
// every other field as a whole reading has it.
TEST(JournalFormat, EntriesOfARunThatEndedAreLeftOutOnlyWhenAskedFor) {
  const auto withoutEnd = [] {
    Sample sample = started(0x1234'5678'9ABC'DEF0, {entryOf(3, "Ann"), entryOf(5, "Bob")});
    return sample.bytes;
  };
  // An entry no run writes (player 200) in a run that completed: damage,
  // told the same whether the entries are kept or not.
  const auto forged = [] {
    Sample sample = started(0x1234'5678'9ABC'DEF0, {entryOf(3, "Ann")});
    sample.add(encodeJournalRecord(entryOf(200, "Zed"), sample.chain));
    sample.add(
        encodeJournalRecord(JournalEnd{RunOutcome::kCompleted, 0, 0, true, {}}, sample.chain));
    return sample.bytes;
  };
  const struct {
    const char* what;
    std::string bytes;
    bool leftOut;
  } cases[] = {
      {"completed", sampleJournal(RunOutcome::kCompleted).bytes, true},
      {"undone", sampleJournal(RunOutcome::kUndone).bytes, true},
      {"stopped", sampleJournal(RunOutcome::kStopped).bytes, false},
      {"without an end", withoutEnd(), false},
      {"cut within its plan", sampleJournal(RunOutcome::kCompleted).bytes.substr(0, 200), false},
      {"completed, with a forged entry", forged(), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const DecodedJournal whole = decodeJournal(asBytes(c.bytes));
    const DecodedJournal lean =
        decodeJournal(asBytes(c.bytes), nullptr, EntryKeeping::kUnlessEnded);
    EXPECT_EQ(lean.entriesLeftOut, c.leftOut);
    EXPECT_FALSE(whole.entriesLeftOut);
    EXPECT_EQ(lean.entries.size(), c.leftOut ? 0U : whole.entries.size());
    if (!c.leftOut && !whole.entries.empty()) {
      EXPECT_EQ(lean.entries.back().name, whole.entries.back().name);
    }
    EXPECT_EQ(lean.state, whole.state);
    EXPECT_EQ(lean.problem, whole.problem);
    EXPECT_EQ(lean.end.has_value(), whole.end.has_value());
    EXPECT_EQ(lean.header.planned, whole.header.planned);
    EXPECT_EQ(lean.chain, whole.chain);
    EXPECT_EQ(lean.wholeBytes, whole.wholeBytes);
    EXPECT_EQ(lean.damageWithinPlan, whole.damageWithinPlan);
  }
}

// A write that stops at any byte leaves a journal that reads as the records
// before it: within the header nothing, within the plan damage that may be
// a plan never written in full (for the recovery code to judge from the
// files), after it the whole records and a torn tail. The same with the
// zeros a power loss can leave past the cut.
TEST(JournalFormat, EveryCutIsReadAsTheWholeRecordsBeforeIt) {
  const Sample sample = sampleJournal();
  const std::size_t headerEnd = sample.planEnd - 2 * sizeOfEntry(entryOf(5, "Bob"));
  for (std::size_t cut = 0; cut < sample.bytes.size(); ++cut) {
    for (const std::size_t zeros : {std::size_t{0}, std::size_t{40}}) {
      const std::string bytes = sample.bytes.substr(0, cut) + std::string(zeros, '\0');
      const DecodedJournal journal = decoded(bytes);
      SCOPED_TRACE("cut at " + std::to_string(cut) + ", zeros " + std::to_string(zeros));
      EXPECT_FALSE(journal.end.has_value());
      if (cut < headerEnd) {
        ASSERT_EQ(journal.state, JournalState::kNone) << journal.problem;
      } else if (cut < sample.planEnd) {
        ASSERT_EQ(journal.state, JournalState::kDamaged);
        EXPECT_TRUE(journal.damageWithinPlan);
        EXPECT_TRUE(journal.planHeaderRead);
        EXPECT_LE(journal.entries.size(), 1U);
      } else {
        ASSERT_EQ(journal.state, JournalState::kReadable) << journal.problem;
        EXPECT_EQ(journal.entries.size(), 2U);
        const bool atRecordEnd = cut == sample.planEnd || cut == sample.recordEnds[0];
        EXPECT_EQ(journal.tornTail, !atRecordEnd || zeros > 0);
        EXPECT_EQ(journal.entries[0].name, cut >= sample.recordEnds[0] ? "Ann again" : "Ann");
        EXPECT_LE(journal.wholeBytes, cut);
      }
    }
  }
}

// One flipped bit anywhere never hides a record: the journal is refused,
// or, in the last record, reads as a torn tail; never as a completed run,
// nor as a stopped one with fewer entries or without the replacement.
TEST(JournalFormat, NoSingleBitFlipReadsAsAnotherRun) {
  Sample sample = sampleJournal(RunOutcome::kCompleted);
  // An added plan of one more player, then the end again.
  sample.bytes.resize(sample.recordEnds[0]);
  sample.recordEnds.resize(1);
  JournalChain chain{sample.chain.nonce, decoded(sample.bytes).chain};
  sample.add(encodeAddedPlan(std::vector<PlayerEntry>{entryOf(9, "Cy")}, chain));
  sample.add(encodeJournalRecord(JournalEnd{RunOutcome::kCompleted, 0, 0, true, {}}, chain));
  ASSERT_EQ(decoded(sample.bytes).entries.size(), 3U);
  const std::size_t lastRecord = sample.recordEnds[1];
  for (std::size_t at = 0; at < sample.bytes.size(); ++at) {
    for (int bit = 0; bit < 8; ++bit) {
      std::string bytes = sample.bytes;
      bytes[at] = static_cast<char>(bytes[at] ^ (1 << bit));
      const DecodedJournal journal = decoded(bytes);
      SCOPED_TRACE("byte " + std::to_string(at) + ", bit " + std::to_string(bit));
      ASSERT_NE(journal.state, JournalState::kNone);
      if (journal.state != JournalState::kReadable) continue;  // refused: 81
      ASSERT_GE(at, lastRecord) << "only the last record reads as torn";
      EXPECT_TRUE(journal.tornTail);
      EXPECT_FALSE(journal.end.has_value());
      ASSERT_EQ(journal.entries.size(), 3U);
      EXPECT_EQ(journal.entries[0].name, "Ann again");
    }
  }
}

// The plan of a new run written over an older journal in place: what stays
// of the older one past it, whole records of that run included, never
// reads as this run's; and this run's records written over it read whole.
TEST(JournalFormat, AnEarlierRunsRecordsPastTheEndAreNotThisRuns) {
  Sample older = started(0x1111'2222'3333'4444, {entryOf(3, "Ann"), entryOf(5, "Bob")});
  older.add(encodeJournalRecord(entryOf(7, "Cy"), older.chain));
  older.add(encodeJournalRecord(JournalEnd{RunOutcome::kCompleted, 0, 0, true, {}}, older.chain));
  // The same players in the same order: the new plan ends just where the
  // older journal's entry for player 7 starts.
  Sample newer = started(0x5555'6666'7777'8888, {entryOf(3, "Ann"), entryOf(5, "Bob")});
  ASSERT_EQ(newer.planEnd, older.planEnd);
  std::string bytes = older.bytes;
  bytes.replace(0, newer.bytes.size(), newer.bytes);
  DecodedJournal journal = decoded(bytes);
  ASSERT_EQ(journal.state, JournalState::kReadable) << journal.problem;
  EXPECT_EQ(journal.entries.size(), 2U);
  EXPECT_FALSE(journal.end.has_value());
  EXPECT_TRUE(journal.tornTail);
  EXPECT_EQ(journal.wholeBytes, newer.planEnd);

  const std::string end =
      encodeJournalRecord(JournalEnd{RunOutcome::kStopped, 61, 5, true, {}}, newer.chain);
  bytes.replace(newer.planEnd, end.size(), end);
  journal = decoded(bytes);
  ASSERT_EQ(journal.state, JournalState::kReadable) << journal.problem;
  ASSERT_TRUE(journal.end.has_value());
  EXPECT_EQ(journal.end->outcome, RunOutcome::kStopped);
  EXPECT_EQ(journal.entries.size(), 2U);
}

// The header says how many entries the plan holds, and how long it is: a
// plan cut down, with records written after it, is damage, never a run
// that planned fewer players.
TEST(JournalFormat, APlanWithFewerEntriesThanPlannedIsDamage) {
  Sample sample =
      started(0xABCD'EF01'2345'6789, {entryOf(2, "Ann"), entryOf(3, "Bob"), entryOf(4, "Cy")});
  std::string bytes = sample.bytes.substr(0, sample.planEnd - sizeOfEntry(entryOf(4, "Cy")));
  JournalChain chain{sample.chain.nonce, decoded(sample.bytes).chain};
  bytes += encodeJournalRecord(JournalEnd{RunOutcome::kCompleted, 0, 0, true, {}}, chain);
  const DecodedJournal journal = decoded(bytes);
  ASSERT_EQ(journal.state, JournalState::kDamaged);
  EXPECT_TRUE(journal.damageWithinPlan);
  EXPECT_EQ(journal.entries.size(), 2U);
}

TEST(JournalFormat, TheUndoAndResumeRecordsReadBack) {
  Sample sample = sampleJournal();
  // A resume's plan takes the place of the entries of the players it holds.
  sample.add(encodeAddedPlan(
      std::vector<PlayerEntry>{entryOf(5, "Bob resumed"), entryOf(8, "Dee"), entryOf(9, "Eve")},
      sample.chain));
  sample.add(encodeJournalRecord(entryOf(8, "Dee again"), sample.chain));
  sample.add(encodeJournalRecord(UndoBegun{{2026, 12, 21, 5, 10, 0, 0}}, sample.chain));
  // The end mark back at 2000, then the other program's line from 2040.
  const std::string moved = std::string("\x1A") + "others' line\r\n";
  LogMove move{9, 2040, 2000, 2054, 2000 + moved.size(), moved};
  sample.add(encodeJournalRecord(move, sample.chain));
  move.to = 1900;
  move.sizeAfter = 1900 + moved.size();
  sample.add(encodeJournalRecord(move, sample.chain));
  std::vector<JournalRecord> records;
  DecodedJournal journal = decodeJournal(asBytes(sample.bytes), &records);
  ASSERT_EQ(journal.state, JournalState::kReadable) << journal.problem;
  EXPECT_EQ(records.size(), 1U + 2U + 2U + 1U + 3U + 1U + 1U + 2U);
  ASSERT_EQ(journal.entries.size(), 4U);
  EXPECT_EQ(journal.entries[1].name, "Bob resumed");
  EXPECT_EQ(journal.entries[2].name, "Dee again");
  EXPECT_EQ(journal.entries[3].name, "Eve");
  ASSERT_TRUE(journal.undoBegun.has_value());
  EXPECT_EQ(journal.undoBegun->minute, 10);
  EXPECT_FALSE(journal.end.has_value()) << "an undo begun is no end";
  ASSERT_TRUE(journal.lastLogMove.has_value());
  EXPECT_EQ(journal.lastLogMove->to, 1900U);
  EXPECT_EQ(journal.lastLogMove->bytes,
            "\x1A"
            "others' line\r\n");

  // An added plan cut short is a torn tail and counts not at all.
  Sample torn = sampleJournal();
  torn.add(
      encodeAddedPlan(std::vector<PlayerEntry>{entryOf(8, "Dee"), entryOf(9, "Eve")}, torn.chain));
  journal = decoded(torn.bytes.substr(0, torn.bytes.size() - 30));
  ASSERT_EQ(journal.state, JournalState::kReadable) << journal.problem;
  EXPECT_TRUE(journal.tornTail);
  EXPECT_EQ(journal.entries.size(), 2U);
  EXPECT_EQ(journal.wholeBytes, torn.recordEnds[1]);
}

// Every number a journal holds is one a run could have written; a whole
// record (its check holds) with another is damage, never followed.
TEST(JournalFormat, NumbersNoRunWritesAreDamage) {
  struct Case {
    const char* what;
    std::function<void(PlayerEntry&)> forge;
    const char* problem;
  };
  const Case cases[] = {
      {"player 1", [](PlayerEntry& e) { e.player = 1; }, "it names player 1"},
      {"player 151", [](PlayerEntry& e) { e.player = 151; }, "it names player 151"},
      {"a balance not the player's", [](PlayerEntry& e) { e.bank.position = 1; },
       "balance is at byte 1"},
      {"an infinite award", [](PlayerEntry& e) { e.award = HUGE_VAL; }, "award is beyond"},
      {"a NaN award", [](PlayerEntry& e) { e.award = std::nan(""); }, "award is beyond"},
      {"an award no balance holds", [](PlayerEntry& e) { e.award = -1e39; }, "award is beyond"},
      {"a negative slot", [](PlayerEntry& e) { e.message.slot = -1; }, "message slot -1"},
      {"a slot past the 32-bit positions", [](PlayerEntry& e) { e.message.slot = 1LL << 40; },
       "message slot 1099511627776 lies beyond"},
      {"the last slot past them", [](PlayerEntry& e) { e.message.slot = 11545611; },
       "message slot 11545611"},
      {"a 42-byte name", [](PlayerEntry& e) { e.name.assign(42, 'A'); }, "texts are longer"},
      {"a 32,768-byte message", [](PlayerEntry& e) { e.messageText.assign(32768, 'x'); },
       "texts are longer"},
      {"a 32,770-byte log line", [](PlayerEntry& e) { e.log.line.assign(32770, 'x'); },
       "texts are longer"},
      {"a line past the log's end", [](PlayerEntry& e) { e.log.position = e.log.sizeBefore + 1; },
       "log line at byte"},
      {"more bytes before than the line", [](PlayerEntry& e) { e.log.before = e.log.line + "x"; },
       "log line at byte"},
      {"a line past 2 GiB",
       [](PlayerEntry& e) { e.log.position = e.log.sizeBefore = (1ULL << 31) - 4; },
       "log line at byte"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PlayerEntry forged = entryOf(3, "Ann");
    c.forge(forged);
    Sample sample = started(99, {entryOf(5, "Bob")});
    sample.add(encodeJournalRecord(forged, sample.chain));
    DecodedJournal journal = decoded(sample.bytes);
    EXPECT_EQ(journal.state, JournalState::kDamaged);
    EXPECT_NE(journal.problem.find(c.problem), std::string::npos) << journal.problem;
    // In the plan too, where it is no torn plan write.
    journal = decoded(started(99, {forged}).bytes);
    EXPECT_EQ(journal.state, JournalState::kDamaged);
    EXPECT_FALSE(journal.damageWithinPlan);
  }
  // The slot just within the 32-bit positions is one a run can use.
  PlayerEntry last = entryOf(3, "Ann");
  last.message.slot = 11545610;
  EXPECT_EQ(decoded(started(99, {last}).bytes).state, JournalState::kReadable);

  // The other records' numbers.
  Sample sample = started(99, {entryOf(5, "Bob")});
  const std::string whole = sample.bytes;
  JournalChain chain = sample.chain;
  JournalHeader header = headerOf(99);
  header.messagesSize = 1ULL << 31;
  JournalChain unused;
  const std::string oversized = encodeJournalStart(header, {}, unused);
  EXPECT_EQ(decoded(oversized).problem,
            "its header gives sizes beyond the game's files' positions");
  EXPECT_NE(decoded(whole + encodeJournalRecord(
                                JournalEnd{RunOutcome::kCompleted, 300, 0, true, {}}, chain))
                .problem.find("an end record is unknown"),
            std::string::npos);
  for (const LogMove& move : {LogMove{3, 10, 20, 30, 22, "ab"}, LogMove{3, 20, 10, 30, 11, "ab"},
                              LogMove{1, 20, 10, 30, 12, "ab"}}) {
    JournalChain moved = sample.chain;
    const DecodedJournal journal = decoded(whole + encodeJournalRecord(move, moved));
    EXPECT_EQ(journal.state, JournalState::kDamaged) << move.to << " " << move.sizeAfter;
  }
}

// A journal larger than any run makes is damage, told from its size.
TEST(JournalFormat, AJournalLargerThanARunMakesIsDamage) {
  Sample sample = started(99, {entryOf(5, "Bob")});
  std::string bytes = sample.bytes;
  bytes.resize(static_cast<std::size_t>(kLongestJournal) + 1, '\0');
  const DecodedJournal journal = decoded(bytes);
  EXPECT_EQ(journal.state, JournalState::kDamaged);
  EXPECT_NE(journal.problem.find("bytes long, more than any run writes"), std::string::npos);
  bytes.resize(static_cast<std::size_t>(kLongestJournal));
  EXPECT_EQ(decoded(bytes).state, JournalState::kReadable);
}

TEST(JournalFormat, RefusesWhatItCannotTrust) {
  const std::string whole = sampleJournal().bytes;
  struct Case {
    const char* what;
    std::string bytes;
    JournalState state;
  };
  std::string otherVersion = whole;
  otherVersion[8] = 3;
  JournalChain chain{7, 0};
  std::string endFirst = std::string(kJournalMagic) + std::string("\2\0\0\0", 4) +
                         encodeJournalRecord(JournalEnd{}, chain);
  const Case cases[] = {
      {"another format version", otherVersion, JournalState::kOtherVersion},
      {"another file", "QZ" + whole, JournalState::kNotAJournal},
      // No whole header and nothing of a run after it: a first write that
      // never finished, which recorded no run.
      {"no header first", endFirst, JournalState::kNone},
      {"an empty file", "", JournalState::kNone},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(decoded(c.bytes).state, c.state) << c.what;
  }
}

// Player numbers of the game and any other a forged journal could hold
// find their places alike; a place set again replaces the first.
TEST(PlayerIndex, FindsEachPlayersPlaceWhateverItsNumber) {
  PlayerIndex index;
  const std::int16_t players[] = {0, kFirstPaid, kLastPaid, -1, kLastPaid + 1, 32767, -32768};
  for (std::size_t i = 0; i < std::size(players); ++i) {
    EXPECT_FALSE(index.find(players[i]).has_value()) << players[i];
    index.set(players[i], i);
  }
  for (std::size_t i = 0; i < std::size(players); ++i) {
    EXPECT_EQ(index.find(players[i]), i) << players[i];
  }
  index.set(kLastPaid + 1, 40);
  index.set(kFirstPaid, 41);
  EXPECT_EQ(index.find(kLastPaid + 1), 40U);
  EXPECT_EQ(index.find(kFirstPaid), 41U);
  EXPECT_FALSE(index.find(3).has_value());
  index.clear();
  EXPECT_FALSE(index.find(kFirstPaid).has_value());
  EXPECT_FALSE(index.find(32767).has_value());
}

}  // namespace
}  // namespace korvalin
