/*
 * Runs RunJournal against an in-memory file system: records go in through the journal's own calls
 * and are then decoded from the bytes the file holds. One test counts the forced writes after
 * single calls; the other shortens a finished journal, reopens it and watches the order of the
 * calls made on the file. Both close the writing journal before the result is read back.
 */
#include "run/journal/journal.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/bytes.h"
#include "memory_file_system.h"

namespace korvalin {
namespace {

using testing::MemoryFileSystem;

// Bank positions count from 1 in steps of six: player 2 gets 6 * 2 - 5 = 7, player 3 gets 13.
PlayerEntry entryOf(std::int16_t player) {
  PlayerEntry entry;
  entry.player = player;
  entry.name = "P" + std::to_string(player);
  entry.award = 100;
  entry.bank.position = 6 * player - 5;
  entry.message.slot = player;
  entry.log = {10, 10, "", "Paid\r\n"};
  return entry;
}

// Counts by file name, so that syncs of other files leave the expected numbers alone.
std::size_t journalSyncs(const MemoryFileSystem& files) {
  std::size_t count = 0;
  for (const std::string& name : files.syncs()) count += name == kJournalFileName ? 1U : 0U;
  return count;
}

// The records an undo and a resume make are each on the medium when the
// call returns, and read back from the file.
TEST(RunJournal, UndoAndResumeRecordsAreForcedAsTheyAreWritten) {
  MemoryFileSystem files;
  {
    RunJournal journal;
    journal.open(files);
    journal.start(JournalHeader{}, {entryOf(2), entryOf(3)});
    ASSERT_EQ(journalSyncs(files), 1U);
    // Player 3 was already given to start, so the four entries handed over must read back as
    // three. Two entries in one call cost one sync.
    journal.add({entryOf(3), entryOf(4)});
    EXPECT_EQ(journalSyncs(files), 2U);
    journal.beginUndo({2026, 12, 21, 5, 10, 0, 0});
    EXPECT_EQ(journalSyncs(files), 3U);
    journal.recordLogMove({4, 16, 10, 30, 24, std::string(14, 'x')});
    EXPECT_EQ(journalSyncs(files), 4U);
    journal.close();
  }
  RunJournal read;
  ASSERT_TRUE(read.openToRead(files));
  const DecodedJournal& journal = read.recorded();
  ASSERT_EQ(journal.state, JournalState::kReadable) << journal.problem;
  EXPECT_EQ(journal.entries.size(), 3U);
  EXPECT_TRUE(journal.undoBegun.has_value());
  EXPECT_FALSE(journal.end.has_value());
  ASSERT_TRUE(journal.lastLogMove.has_value());
  EXPECT_EQ(journal.lastLogMove->sizeAfter, 24U);
  EXPECT_NE(journal.header.nonce, 0U);
}

// A torn last record is cut off, and the cut forced, before anything is
// added after it: what is added then reads whole, never as damage.
TEST(RunJournal, ATornTailIsCutAndForcedBeforeAnythingIsAdded) {
  MemoryFileSystem files;
  {
    RunJournal journal;
    journal.open(files);
    journal.start(JournalHeader{}, {entryOf(2)});
    journal.end({RunOutcome::kStopped, 61, 2, true, {}});
    journal.close();
  }
  const std::string withEnd = files.contents(kJournalFileName);
  // Taking five bytes off leaves the end record, the last one written, incomplete.
  files.setFile(kJournalFileName, withEnd.substr(0, withEnd.size() - 5));
  std::vector<std::string> order;
  // Set after the file is shortened, so the list holds the reopened journal's calls alone. Keeping
  // just the kBefore reports stops an operation from being listed again at another moment.
  files.onCall([&](const MemoryFileSystem::Call& call) {
    if (call.when != MemoryFileSystem::When::kBefore || call.name != kJournalFileName) return;
    using Operation = MemoryFileSystem::Operation;
    if (call.operation == Operation::kTruncate) order.emplace_back("cut");
    if (call.operation == Operation::kSync) order.emplace_back("sync");
    if (call.operation == Operation::kWrite) order.emplace_back("write");
  });
  RunJournal journal;
  ASSERT_TRUE(journal.openExisting(files));
  EXPECT_TRUE(journal.recorded().tornTail);
  journal.beginUndo({});
  EXPECT_EQ(order, (std::vector<std::string>{"cut", "sync", "write", "sync"}));
  journal.close();
  const DecodedJournal read = decodeJournal(asBytes(files.contents(kJournalFileName)));
  ASSERT_EQ(read.state, JournalState::kReadable) << read.problem;
  EXPECT_FALSE(read.tornTail);
  EXPECT_TRUE(read.undoBegun.has_value());
}

}  // namespace
}  // namespace korvalin
