// The journal's promises where another program acts during a run or a
// power cut takes what was not forced: the journal never holds less on the
// medium than a game write needs, a stop is never recorded as "nothing
// written", a shorter night leaves nothing of a longer one behind, and the
// journal follows a slot another program took between the plan and the post.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "base/bytes.h"
#include "game_fixture.h"
#include "journal_game.h"
#include "memory_file_system.h"
#include "run/console/endings.h"
#include "run/journal/journal_format.h"
#include "test_support.h"

namespace korvalin::testing {
namespace {

using Operation = MemoryFileSystem::Operation;
using When = MemoryFileSystem::When;

bool isGameWrite(const MemoryFileSystem::Call& call) {
  return call.when == When::kBefore && call.name != kJournalFile &&
         (call.operation == Operation::kWrite || call.operation == Operation::kAppend ||
          call.operation == Operation::kTruncate);
}

// Watches every game write of the code under test and counts those made
// while the journal held bytes that were not yet on the medium: a power cut
// then would keep the game write and lose what describes it.
struct UnforcedJournalWatch {
  explicit UnforcedJournalWatch(MemoryFileSystem& files) : files_(files) {}

  void onGameWrite(const MemoryFileSystem::Call& call) {
    if (!isGameWrite(call) || !files_.exists(kJournalFile)) return;
    const auto disk = files_.diskState({MemoryFileSystem::PowerCut::Model::kDropUnforced});
    const auto onDisk = disk.find(kJournalFile);
    if (onDisk == disk.end() || onDisk->second != files_.contents(kJournalFile)) {
      unforced.push_back(call.name + " at " + std::to_string(call.offset));
    }
  }

  std::vector<std::string> unforced;

 private:
  MemoryFileSystem& files_;
};

// A game changed by another program at one of the run's calls.
struct Interference {
  const char* what;
  // Acts once, when `call` is the call it waits for; gives whether it did.
  std::function<bool(MemoryFileSystem&, const MemoryFileSystem::Call&)> act;
};

// Bob (player 4), the first payable player, has 500 in the bank at bytes
// 18 to 23; the run's first lock on the message file is on his slot.
const std::vector<Interference>& interferences() {
  static const std::vector<Interference> cases = {
      {"another program deposits into Bob's balance before the run does",
       [](MemoryFileSystem& files, const MemoryFileSystem::Call& call) {
         if (call.name != kBankFile || call.operation != Operation::kLock || call.offset != 18) {
           return false;
         }
         files.writeElsewhere(kBankFile, 18, bytes({0x8A, 0, 0, 0, 0, 0x7A}));
         return true;
       }},
      {"another program posts into Bob's planned slot before the run does",
       [](MemoryFileSystem& files, const MemoryFileSystem::Call& call) {
         if (call.name != kMessageFile || call.operation != Operation::kLock) return false;
         files.writeElsewhere(kMessageFile, call.offset + 161, word(9));
         return true;
       }},
      {"another program appends a line to the log before the run's first",
       [](MemoryFileSystem& files, const MemoryFileSystem::Call& call) {
         if (call.name != kLogFile || call.operation != Operation::kLock) return false;
         files.appendElsewhere(kLogFile, "other door\r\n");
         return true;
       }},
  };
  return cases;
}

// A run whose plan another program makes wrong replaces the player's entry,
// and that entry is on the medium before the write it describes.
TEST(JournalFaults, NoGameWriteWhileTheJournalHoldsUnforcedBytes) {
  for (const Interference& interference : interferences()) {
    SCOPED_TRACE(interference.what);
    // The night before left its journal on the medium; this night's run
    // writes over it.
    MemoryFileSystem nightBefore;
    load(nightBefore, benchmarkLikeGame());
    ASSERT_EQ(runOn(nightBefore).status, 0);
    MemoryFileSystem files;
    load(files, allFilesOf(nightBefore));
    UnforcedJournalWatch watch(files);
    bool acted = false;
    files.onCall([&](const MemoryFileSystem::Call& call) {
      if (!acted && call.when == When::kBefore) acted = interference.act(files, call);
      watch.onGameWrite(call);
    });
    const Outcome run = runOn(files);
    EXPECT_TRUE(acted);
    EXPECT_EQ(run.status, 0) << run.errors;
    EXPECT_EQ(watch.unforced, std::vector<std::string>{});
  }
}

// The same for --resume and --undo of a run killed half way.
TEST(JournalFaults, ResumeAndUndoWriteNothingTheJournalDoesNotHoldOnTheMedium) {
  MemoryFileSystem clean;
  load(clean, benchmarkLikeGame());
  ASSERT_EQ(runOn(clean).status, 0);
  const std::size_t writes = clean.writesAsked();
  for (const RunAction action : {RunAction::kResume, RunAction::kUndo}) {
    SCOPED_TRACE(action == RunAction::kResume ? "--resume" : "--undo");
    MemoryFileSystem killed;
    load(killed, benchmarkLikeGame());
    killed.killAfterWrites(writes / 2);
    runOn(killed);
    MemoryFileSystem files;
    load(files, allFilesOf(killed));
    UnforcedJournalWatch watch(files);
    files.onCall([&](const MemoryFileSystem::Call& call) { watch.onGameWrite(call); });
    const Outcome run = runOn(files, action);
    EXPECT_EQ(run.status, 0) << run.errors;
    EXPECT_EQ(watch.unforced, std::vector<std::string>{});
  }
}

// A failure right after the first deposit: the journal's end must say that
// the run wrote, or the next night pays that player again.
TEST(JournalFaults, AStopAfterTheFirstDepositIsAStoppedRun) {
  MemoryFileSystem files;
  load(files, benchmarkLikeGame());
  files.leaveUncounted(kJournalFile);
  // The first game write is Bob's deposit, the second his message's.
  files.failWrite(2, {0, platform::FileError::kDeviceError});
  const Outcome run = runOn(files);
  ASSERT_EQ(run.status, 57) << run.errors;
  ASSERT_NE(gameFilesOf(files), benchmarkLikeGame());

  const Game stopped = allFilesOf(files);
  const Outcome plain = runOn(files);
  EXPECT_EQ(plain.status, kStoppedRunStatus) << plain.errors;
  EXPECT_EQ(differences(allFilesOf(files), stopped), "");
}

// A night that pays fewer players than the night before: its journal holds
// its own run alone, and the next night reads it as that run.
TEST(JournalFaults, AShorterNightLeavesNothingOfTheLongerOne) {
  MemoryFileSystem files;
  load(files, benchmarkLikeGame());
  ASSERT_EQ(runOn(files).status, 0);
  // Only the players of 700 experience points or more qualify now: Hal and Jo.
  files.setFile(kConfigFile, configFile({"0", "700", "XP", "2.5", "300", "Wages of @", "Paid @"}));
  const Outcome shorter = runOn(files);
  ASSERT_EQ(shorter.status, 0) << shorter.errors;

  const std::string journal = files.contents(kJournalFile);
  const DecodedJournal decoded = decodeJournal(asBytes(journal));
  EXPECT_EQ(decoded.state, JournalState::kReadable) << decoded.problem;
  EXPECT_LT(decoded.entries.size(), 6U);
  ASSERT_FALSE(decoded.entries.empty());
  EXPECT_EQ(decoded.entries.front().name, "Hal");
  ASSERT_TRUE(decoded.end.has_value());
  EXPECT_EQ(decoded.end->outcome, RunOutcome::kCompleted);
  EXPECT_FALSE(decoded.tornTail);

  const Outcome next = runOn(files);
  EXPECT_EQ(next.status, 0) << next.errors;
}

// Another program takes Bob's planned slot just before the run posts: the
// message goes into the next free slot, the journal says which, and an
// undo frees that slot and leaves the other program's message as it is.
TEST(JournalFaults, ASlotTakenBetweenThePlanAndThePostIsTheOneTheJournalNames) {
  const Game before = benchmarkLikeGame();
  MemoryFileSystem files;
  load(files, before);
  bool taken = false;
  files.onCall([&](const MemoryFileSystem::Call& call) {
    if (taken || call.when != When::kBefore) return;
    taken = interferences()[1].act(files, call);
  });
  ASSERT_EQ(runOn(files).status, 0);
  ASSERT_TRUE(taken);
  files.onCall({});
  const std::string othersSlot = files.contents(kMessageFile).substr(12 * 186, 186);
  EXPECT_EQ(messageAt(files.contents(kMessageFile), 12).recipient, 9);

  const Outcome undone = runOn(files, RunAction::kUndo);
  EXPECT_EQ(undone.status, 0) << undone.errors;
  std::string expected = before.at(kMessageFile);
  expected.replace(12 * 186, 186, othersSlot);
  EXPECT_EQ(differences(gameFilesOf(files),
                        [&] {
                          Game game = before;
                          game[kMessageFile] = expected;
                          return game;
                        }()),
            "");
}

// The number of the write, in the count killAfterWrites takes, that puts
// the recipient word into `slot`.
std::size_t recipientWriteOf(int slot) {
  MemoryFileSystem files;
  load(files, benchmarkLikeGame());
  runOn(files);
  for (const MemoryFileSystem::WriteCall& write : files.writeCalls()) {
    if (write.name == kMessageFile &&
        write.offset == static_cast<std::uint64_t>(slot) * 186 + 161) {
      return write.number;
    }
  }
  return 0;
}

// Bob's message is posted and the run killed before his log line; he reads
// and deletes the message. --resume writes his log line and posts nothing
// again.
TEST(JournalFaults, ResumeDoesNotPostAgainAMessageThePlayerDeleted) {
  // Bob's message goes into slot 12, the first free one.
  const std::size_t posted = recipientWriteOf(12);
  ASSERT_GT(posted, 0U);
  MemoryFileSystem killed;
  load(killed, benchmarkLikeGame());
  killed.killAfterWrites(posted);
  runOn(killed);
  MemoryFileSystem files;
  load(files, allFilesOf(killed));
  ASSERT_EQ(messageAt(files.contents(kMessageFile), 12).recipient, 4);
  std::string messages = files.contents(kMessageFile);
  messages.replace(12 * 186 + 161, 2, word(-1));
  files.setFile(kMessageFile, messages);

  const Outcome resumed = runOn(files, RunAction::kResume);
  EXPECT_EQ(resumed.status, 0) << resumed.errors;
  const std::string now = files.contents(kMessageFile);
  int forBob = 0;
  for (int slot = 0; (slot + 1) * 186 <= static_cast<int>(now.size()); ++slot) {
    if (messageAt(now, slot).recipient == 4) ++forBob;
  }
  EXPECT_EQ(forBob, 0);
  EXPECT_NE(files.contents(kLogFile).find("Paid Bob\r\n"), std::string::npos);
}

}  // namespace
}  // namespace korvalin::testing
