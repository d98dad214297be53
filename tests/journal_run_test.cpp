// The run journal under the real run, on a file system in memory: a run
// killed at each of its writes is finished by --resume into the files of
// one run without a stop, and taken back by --undo into the files before
// it; a plain run after the kill refuses and writes nothing. Then the undo
// of a run that other programs have changed since, and the refusals.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "base/bytes.h"
#include "encodings/six_byte_real.h"
#include "game_fixture.h"
#include "journal_game.h"
#include "memory_file_system.h"
#include "run/journal/journal_format.h"
#include "run/payday.h"
#include "run/recovery/last_run.h"
#include "run/recovery/stopped_run.h"
#include "test_support.h"

namespace korvalin::testing {
namespace {

// The game's files after one run without a stop, and the number of writes
// that run makes, the journal's among them.
struct CleanRun {
  Game after;
  std::size_t writes = 0;
  // The file of each write, in order.
  std::vector<std::string> written;

  // The number of writes up to and including the `nth` write on `name`.
  std::size_t upTo(const std::string& name, int nth) const {
    for (std::size_t i = 0; i < written.size(); ++i) {
      if (written[i] == name && --nth == 0) return i + 1;
    }
    ADD_FAILURE() << "no such write on " << name;
    return 0;
  }
};

const CleanRun& cleanRun() {
  static const CleanRun run = [] {
    MemoryFileSystem files;
    load(files, benchmarkLikeGame());
    const Outcome outcome = runOn(files);
    EXPECT_EQ(outcome.status, 0) << outcome.errors;
    std::vector<std::string> written;
    for (const MemoryFileSystem::WriteCall& call : files.writeCalls()) written.push_back(call.name);
    return CleanRun{gameFilesOf(files), files.writesAsked(), written};
  }();
  return run;
}

// The files as a run killed after `writes` of its writes leaves them.
Game killedAfter(std::size_t writes) {
  MemoryFileSystem files;
  load(files, benchmarkLikeGame());
  files.killAfterWrites(writes);
  runOn(files);
  return allFilesOf(files);
}

// The game's writes themselves are those of a run without a journal: the
// clean run of the fault injection tests checks each of them.
TEST(JournalRun, ThePlanIsForcedBeforeTheFirstGameWriteAndTheEndAfterTheLast) {
  MemoryFileSystem files;
  load(files, benchmarkLikeGame());
  std::optional<std::vector<std::string>> forcedAtFirstGameWrite;
  std::vector<std::string> forcedAtEnd;
  files.onCall([&](const MemoryFileSystem::Call& call) {
    using Operation = MemoryFileSystem::Operation;
    if (call.when != MemoryFileSystem::When::kBefore) return;
    if (call.operation != Operation::kWrite && call.operation != Operation::kAppend) return;
    if (call.name != kJournalFile && !forcedAtFirstGameWrite) {
      forcedAtFirstGameWrite = files.syncs();
    } else if (call.name == kJournalFile && forcedAtFirstGameWrite) {
      forcedAtEnd = files.syncs();
    }
  });
  const Outcome run = runOn(files);
  ASSERT_EQ(run.status, 0) << run.errors;
  ASSERT_TRUE(forcedAtFirstGameWrite.has_value());
  EXPECT_EQ(*forcedAtFirstGameWrite, std::vector<std::string>{kJournalFile});
  // The end record is written once every game file written is forced, and
  // not forced itself: lost, the files tell the run completed.
  EXPECT_EQ(forcedAtEnd,
            (std::vector<std::string>{kJournalFile, kBankFile, kMessageFile, kLogFile}));
  EXPECT_EQ(files.syncs(),
            (std::vector<std::string>{kJournalFile, kBankFile, kMessageFile, kLogFile}));
}

// A plan that could not read a payable player's bytes (another program
// held the bank locked) holds no entry for every payable player: the files
// could not tell that run completed, and its end record is forced.
TEST(JournalRun, TheEndIsForcedWhereThePlanMissesAPlayer) {
  MemoryFileSystem files;
  load(files, benchmarkLikeGame());
  bool released = false;
  files.lockRangeElsewhere(kBankFile, 0, 200, platform::LockKind::kExclusive);
  files.onCall([&](const MemoryFileSystem::Call& call) {
    // Let go once the plan has met the lock, before the first deposit.
    if (!released && call.when == MemoryFileSystem::When::kAfter && call.name == kJournalFile &&
        call.operation == MemoryFileSystem::Operation::kSync) {
      files.unlockElsewhere(kBankFile);
      released = true;
    }
  });
  const Outcome run = runOn(files);
  ASSERT_EQ(run.status, 0) << run.errors;
  ASSERT_TRUE(released);
  EXPECT_EQ(files.syncs().back(), kJournalFile);
}

// The same plan, the run killed once its first player is paid in full:
// the journal holds every write made, but not every payable player, so it
// reads as a stopped run, not a completed one.
TEST(JournalRun, ARunKilledAfterTheEntriesItHeldIsNotToldCompleted) {
  const auto lockedPlan = [](MemoryFileSystem& files) {
    files.lockRangeElsewhere(kBankFile, 0, 200, platform::LockKind::kExclusive);
    files.onCall([&files](const MemoryFileSystem::Call& call) {
      if (call.when == MemoryFileSystem::When::kAfter && call.name == kJournalFile &&
          call.operation == MemoryFileSystem::Operation::kSync) {
        files.unlockElsewhere(kBankFile);
      }
    });
  };
  std::size_t firstLine = 0;
  {
    MemoryFileSystem files;
    load(files, benchmarkLikeGame());
    lockedPlan(files);
    ASSERT_EQ(runOn(files).status, 0);
    for (const MemoryFileSystem::WriteCall& write : files.writeCalls()) {
      if (write.name == kLogFile) {
        firstLine = write.number;
        break;
      }
    }
  }
  ASSERT_GT(firstLine, 0U);
  MemoryFileSystem files;
  load(files, benchmarkLikeGame());
  lockedPlan(files);
  files.killAfterWrites(firstLine);
  runOn(files);
  files.onCall({});
  MemoryFileSystem after;
  load(after, allFilesOf(files));
  const Outcome plain = runOn(after);
  EXPECT_EQ(plain.status, kStoppedRunStatus) << plain.errors;
}

// The end record of a completed run lost to a power cut: the next night
// goes ahead, --resume finds nothing to finish, --undo takes the run back.
TEST(JournalRun, ARunWhoseEndWasLostIsToldCompletedByTheFiles) {
  MemoryFileSystem night;
  load(night, benchmarkLikeGame());
  ASSERT_EQ(runOn(night).status, 0);
  const Game paid = gameFilesOf(night);
  const Game disk = night.powerCut({MemoryFileSystem::PowerCut::Model::kDropUnforced});
  for (const std::string& name : gameFileNames()) EXPECT_EQ(disk.at(name), paid.at(name)) << name;
  const DecodedJournal lost = decodeJournal(asBytes(disk.at(kJournalFile)));
  ASSERT_FALSE(lost.end.has_value());
  {
    MemoryFileSystem files;
    load(files, disk);
    std::string shown;
    RunEnvironment environment{.files = files, .streams = {}};
    environment.output = [&](std::string_view output) { shown += output; };
    environment.errorOutput = [](std::string_view) {};
    EXPECT_EQ(showLastRun(environment, false), 0);
    EXPECT_NE(shown.find("  completed: every player of the plan is done; its end record did not "
                         "reach the disk\r\n"),
              std::string::npos)
        << shown;
  }
  for (const RunAction action : {RunAction::kPay, RunAction::kResume, RunAction::kUndo}) {
    MemoryFileSystem files;
    load(files, disk);
    const Outcome outcome = runOn(files, action);
    EXPECT_EQ(outcome.status, action == RunAction::kResume ? kNothingToFinishStatus : 0)
        << outcome.errors;
    if (action == RunAction::kUndo) {
      EXPECT_EQ(differences(gameFilesOf(files), benchmarkLikeGame()), "");
    }
  }
}

// The first night creates the journal and forces its name with the
// directory before the first game write. A later night writes its plan
// over the old journal in place, with nothing cut first, forces the
// journal once in all (its plan), and leaves no byte of the older, longer
// journal past its end.
TEST(JournalRun, ThePlanGoesOverTheOldJournalInPlaceInOneForcedWrite) {
  MemoryFileSystem files;
  load(files, benchmarkLikeGame());
  std::vector<std::string> calls;
  files.onCall([&](const MemoryFileSystem::Call& call) {
    using Operation = MemoryFileSystem::Operation;
    if (call.when != MemoryFileSystem::When::kBefore) return;
    if (call.operation == Operation::kSyncDirectory) calls.emplace_back("sync directory");
    if (call.name == kJournalFile && call.operation == Operation::kTruncate) {
      calls.emplace_back("cut journal");
    }
    if (call.operation == Operation::kWrite || call.operation == Operation::kAppend) {
      calls.push_back(call.name == kJournalFile ? "write journal at " + std::to_string(call.offset)
                                                : "game write");
    }
  });
  ASSERT_EQ(runOn(files).status, 0);
  ASSERT_GE(calls.size(), 3U);
  EXPECT_EQ(calls[0], "write journal at 0");
  EXPECT_EQ(calls[1], "sync directory");
  EXPECT_EQ(calls[2], "game write");

  // The next night, beside a journal longer than its own.
  std::string longer = files.contents(kJournalFile);
  longer += std::string(5000, '\x55');
  files.setFile(kJournalFile, longer);
  calls.clear();
  const std::size_t syncsBefore = files.syncs().size();
  ASSERT_EQ(runOn(files).status, 0);
  ASSERT_FALSE(calls.empty());
  EXPECT_EQ(calls[0], "write journal at 0");
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "sync directory"), 0);
  const std::vector<std::string> syncs(
      files.syncs().begin() + static_cast<std::ptrdiff_t>(syncsBefore), files.syncs().end());
  EXPECT_EQ(std::count(syncs.begin(), syncs.end(), kJournalFile), 1);
  const std::string journal = files.contents(kJournalFile);
  const DecodedJournal decoded = decodeJournal(asBytes(journal));
  ASSERT_EQ(decoded.state, JournalState::kReadable) << decoded.problem;
  EXPECT_FALSE(decoded.tornTail);
  EXPECT_EQ(decoded.wholeBytes, journal.size());
  ASSERT_TRUE(decoded.end.has_value());
  EXPECT_EQ(decoded.end->outcome, RunOutcome::kCompleted);
}

// For every point a kill can stop the run at, the run's writes and the
// journal's alike.
TEST(JournalRun, EveryKillPointIsResumedIntoTheCleanRunAndUndoneIntoTheGameBefore) {
  const Game before = benchmarkLikeGame();
  const CleanRun& clean = cleanRun();
  ASSERT_GT(clean.writes, 20U);
  for (std::size_t kill = 0; kill <= clean.writes; ++kill) {
    SCOPED_TRACE("killed after write " + std::to_string(kill));
    const Game killed = killedAfter(kill);
    Game killedGame = killed;
    killedGame.erase(kJournalFile);
    const bool gameChanged = killedGame != before;

    {  // A plain run refuses once anything was written, and then writes nothing.
      MemoryFileSystem files;
      load(files, killed);
      const Outcome plain = runOn(files);
      if (gameChanged && killedGame != clean.after) {
        EXPECT_EQ(plain.status, kStoppedRunStatus) << plain.errors;
        EXPECT_NE(plain.errors.find("korvalin --resume finishes it"), std::string::npos)
            << plain.errors;
        EXPECT_EQ(differences(allFilesOf(files), killed), "");
      }
    }
    {  // --resume finishes it; with nothing to finish it refuses and writes nothing.
      MemoryFileSystem files;
      load(files, killed);
      const Outcome resumed = runOn(files, RunAction::kResume);
      if (resumed.status == kNothingToFinishStatus) {
        EXPECT_EQ(differences(allFilesOf(files), killed), "");
        EXPECT_TRUE(killedGame == before || killedGame == clean.after)
            << differences(killedGame, before) << resumed.errors;
      } else {
        EXPECT_EQ(resumed.status, 0) << resumed.errors;
        EXPECT_EQ(differences(gameFilesOf(files), clean.after), "");
        // Finished, it is a run like any other: a plain run goes ahead.
        EXPECT_NE(runOn(files, RunAction::kPay, true).status, kStoppedRunStatus);
      }
    }
    {  // --undo puts back the game as it was before the run.
      MemoryFileSystem files;
      load(files, killed);
      const Outcome undone = runOn(files, RunAction::kUndo);
      if (undone.status == kNothingToFinishStatus) {
        EXPECT_EQ(differences(killedGame, before), "") << undone.errors;
      } else {
        EXPECT_EQ(undone.status, 0) << undone.errors;
        EXPECT_EQ(differences(gameFilesOf(files), before), "");
        EXPECT_EQ(runOn(files, RunAction::kUndo).status, kNothingToFinishStatus);
        EXPECT_EQ(runOn(files, RunAction::kResume).status, kNothingToFinishStatus);
      }
    }
  }
}

// --last after a kill at each write: the players before it done, at most
// one in progress with its first writes made, the rest not started; and
// --last changes no file.
TEST(JournalRun, LastSaysOfEachPlayerOfAKilledRunHowFarItGot) {
  std::size_t inProgress = 0;
  std::size_t notStarted = 0;
  for (std::size_t kill = 0; kill <= cleanRun().writes; ++kill) {
    SCOPED_TRACE("killed after write " + std::to_string(kill));
    const Game killed = killedAfter(kill);
    MemoryFileSystem files;
    load(files, killed);
    std::string text;
    std::string json;
    RunEnvironment environment{.files = files, .streams = {}};
    std::string errors;
    environment.errorOutput = [&](std::string_view output) { errors += output; };
    environment.output = [&](std::string_view output) { text += output; };
    if (const int status = showLastRun(environment, false); status != 0) {
      // No journal before the plan's write, or one that holds no run yet.
      EXPECT_EQ(status, kNothingToFinishStatus) << errors;

      continue;
    }
    environment.output = [&](std::string_view output) { json += output; };
    ASSERT_EQ(showLastRun(environment, true), 0);
    EXPECT_EQ(differences(allFilesOf(files), killed), "");

    std::string states;  // one letter a player: d(one), p(rogress), n(ot started)
    const nlohmann::json last = nlohmann::json::parse(json);
    for (const auto& player : last["players"]) {
      const std::string state = player["state"];
      const auto& writes = player["writes"];
      if (state == "done") {
        states += 'd';
      } else if (state == "inProgress") {
        states += 'p';
        EXPECT_EQ(writes["deposit"], "made");
        EXPECT_EQ(writes["logLine"], "notMade");
      } else {
        EXPECT_EQ(state, "notStarted");
        states += 'n';
      }
    }
    EXPECT_TRUE(std::regex_match(states, std::regex("d*p?n*"))) << states;
    inProgress += static_cast<std::size_t>(std::count(states.begin(), states.end(), 'p'));
    notStarted += static_cast<std::size_t>(std::count(states.begin(), states.end(), 'n'));
    if (states.find('p') != std::string::npos) {
      EXPECT_NE(text.find(": in progress: deposit made, "), std::string::npos) << text;
    }
  }
  EXPECT_GT(inProgress, 0U);
  EXPECT_GT(notStarted, 0U);
}

TEST(JournalRun, UndoAfterOthersChangedTheFilesKeepsTheirChangesAndSaysItIsPartial) {
  const Game before = benchmarkLikeGame();
  MemoryFileSystem files;
  load(files, before);
  ASSERT_EQ(runOn(files).status, 0);
  const Game paid = gameFilesOf(files);

  // Another program appends two lines, Dee's balance (player 8) changes and
  // Bob (player 4, slot 12) reads and deletes his message.
  const std::string others = "game line 1\r\ngame line 2\r\n";
  files.setFile(kLogFile, paid.at(kLogFile) + others);
  std::string bank = paid.at(kBankFile);
  std::string deeNow = BankFile::slotOf(bank, 8);
  deeNow[0] = static_cast<char>(deeNow[0] - 1);  // halves it; any other value would do
  bank.replace(42, 6, deeNow);
  files.setFile(kBankFile, bank);
  std::string messages = paid.at(kMessageFile);
  messages.replace(12 * 186 + 161, 2, bytes({0xFF, 0xFF}));
  files.setFile(kMessageFile, messages);

  const Outcome undone = runOn(files, RunAction::kUndo);
  EXPECT_EQ(undone.status, kPartlyUndoneStatus);
  EXPECT_NE(undone.errors.find("MIRVAULT.DAT: player 8 (Dee)'s balance is "), std::string::npos)
      << undone.errors;
  // What to set by hand: the balance it should hold without the award.
  EXPECT_NE(undone.errors.find("MIRVAULT.DAT: player 8 (Dee)'s balance is 375, not 750 as the "
                               "run left it, so it was left as it is: without the award of 750 "
                               "it should be -375. korvalin sets no balance by hand: set it with "
                               "the game's own editor if it has one that edits balances, and see "
                               "it with korvalin --show 8\n"),
            std::string::npos)
      << undone.errors;
  EXPECT_NE(undone.errors.find("is undone in part: 1 range was changed"), std::string::npos)
      << undone.errors;
  EXPECT_EQ(undone.errors.find("QZSMF.DAT"), std::string::npos) << undone.errors;

  // Everything else is as before the run; the others' changes stay.
  const Game now = gameFilesOf(files);
  std::string expectedBank = before.at(kBankFile);
  expectedBank.replace(42, 6, deeNow);
  EXPECT_EQ(now.at(kBankFile), expectedBank);
  std::string expectedMessages = before.at(kMessageFile);
  expectedMessages.replace(12 * 186, 186, messages.substr(12 * 186, 186));
  EXPECT_EQ(differences({{kMessageFile, now.at(kMessageFile)}}, {{kMessageFile, expectedMessages}}),
            "");
  EXPECT_EQ(now.at(kLogFile), before.at(kLogFile) + others);
  EXPECT_EQ(runOn(files, RunAction::kUndo).status, kNothingToFinishStatus);
}

// Another program appends a line to the log at one moment of the undo,
// before any one of its calls on the log: the undo takes out the run's
// lines and keeps that one, whether the program locks the log's end first
// (it then waits for the undo's lock) or not. The one moment it can lose
// its line is an append without a lock right before the cut, which no
// system call can close (see TextAppender::takeOutLine).
TEST(JournalRun, UndoKeepsTheLinesAnotherProgramAppendsMeanwhile) {
  const Game before = benchmarkLikeGame();
  MemoryFileSystem paid;
  load(paid, before);
  ASSERT_EQ(runOn(paid).status, 0);
  const Game afterRun = allFilesOf(paid);
  const std::string theirs = "their line\r\n";
  for (const bool locking : {true, false}) {
    for (int moment = 1;; ++moment) {
      SCOPED_TRACE(std::string(locking ? "locking" : "not locking") + ", before log call " +
                   std::to_string(moment));
      MemoryFileSystem files;
      load(files, afterRun);
      int calls = 0;
      bool appended = false;
      std::optional<MemoryFileSystem::Operation> appendedBefore;
      const auto append = [&](std::optional<MemoryFileSystem::Operation> call) {
        const std::uint64_t end = files.contents(kLogFile).size();
        if (appended || (locking && files.lockedByOwnFiles(kLogFile, end, platform::kToAnyEnd))) {
          return;
        }
        appended = true;
        appendedBefore = call;
        files.appendElsewhere(kLogFile, theirs);
      };
      files.onCall([&](const MemoryFileSystem::Call& call) {
        if (call.name == kLogFile && call.when == MemoryFileSystem::When::kBefore &&
            ++calls >= moment) {
          append(call.operation);
        }
      });
      const Outcome undone = runOn(files, RunAction::kUndo);
      files.onCall({});
      append(std::nullopt);
      EXPECT_EQ(undone.status, 0) << undone.errors;
      const bool inTheWindow = !locking && appendedBefore == MemoryFileSystem::Operation::kTruncate;
      EXPECT_EQ(files.contents(kLogFile), before.at(kLogFile) + (inTheWindow ? "" : theirs));
      if (moment > calls) break;
    }
  }
}

// A range is judged by all its bytes: one that holds neither what it held
// before nor the run's bytes, though it may look like one of them in part,
// makes --resume refuse (84, nothing written) and --undo leave it and name
// it (85). Each case stops the run at one of its writes (the players in
// order are Bob, Dee, Eve, Gus, Hal and Jo; Dee's slot 30 was deleted
// before, Gus's line goes past the log's end) and then changes one range.
TEST(JournalRun, ARangeThatHoldsNeitherIsRefusedByResumeAndLeftByUndo) {
  const CleanRun& clean = cleanRun();
  const Game before = benchmarkLikeGame();
  constexpr std::size_t kSlot30 = 30 * 186;
  const std::string cleanLog = clean.after.at(kLogFile);
  const std::size_t eveLine = cleanLog.find("Paid Eve");
  const struct {
    const char* what;
    std::size_t kill;
    std::function<void(MemoryFileSystem&)> change;
    std::string file;
    std::string line;
    std::size_t changedFrom = 0;  // in the log: where the bytes left begin
  } cases[] = {
      // Slot 30 lies at bytes 5580 to 5765, across the sector boundary at
      // 5632: its bytes 52 to 99 lie in the sector after it, with its
      // recipient word, which keeps its value from before.
      {"a slot mixed within a sector: its first 100 bytes the run's, the rest as before",
       clean.upTo(kBankFile, 2),
       [&](MemoryFileSystem& files) {
         std::string messages = files.contents(kMessageFile);
         const std::string run = clean.after.at(kMessageFile).substr(kSlot30, 100);
         EXPECT_NE(messages.substr(kSlot30 + 52, 48), run.substr(52));
         messages.replace(kSlot30, 100, run);
         files.setFile(kMessageFile, messages);
       },
       kMessageFile, "QZSMF.DAT: slot 30 for player 8 (Dee)"},
      {"zeros where a line past the end should be", clean.upTo(kMessageFile, 8),
       [](MemoryFileSystem& files) {
         files.setFile(kLogFile, files.contents(kLogFile) + std::string(10, '\0'));
       },
       kLogFile, "QZOPENG.DAT: the bytes from 45 for player 14 (Gus)", 44},
      {"an edited line", clean.upTo(kLogFile, 3),
       [&](MemoryFileSystem& files) {
         std::string log = files.contents(kLogFile);
         log[eveLine + 7] = 'a';
         files.setFile(kLogFile, log);
       },
       kLogFile, "QZOPENG.DAT: the bytes from 35 for player 10 (Eve)", 34},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    MemoryFileSystem changedFiles;
    load(changedFiles, killedAfter(c.kill));
    c.change(changedFiles);
    const Game changed = allFilesOf(changedFiles);
    {
      MemoryFileSystem files;
      load(files, changed);
      const Outcome resumed = runOn(files, RunAction::kResume);
      EXPECT_EQ(resumed.status, kRangeChangedStatus) << resumed.errors;
      EXPECT_NE(resumed.errors.find(c.line), std::string::npos) << resumed.errors;
      EXPECT_EQ(differences(allFilesOf(files), changed), "");
    }
    {
      MemoryFileSystem files;
      load(files, changed);
      const Outcome undone = runOn(files, RunAction::kUndo);
      EXPECT_EQ(undone.status, kPartlyUndoneStatus) << undone.errors;
      EXPECT_NE(undone.errors.find(c.file), std::string::npos) << undone.errors;
      // The range is left as it is; everything else is as before the run.
      Game expected = before;
      if (c.file == kMessageFile) {
        expected[c.file].replace(kSlot30, 186, changed.at(kMessageFile).substr(kSlot30, 186));
      } else {
        // The lines before it taken out, what is there moves up to the
        // log's end before the run.
        expected[c.file] += changed.at(kLogFile).substr(c.changedFrom);
      }
      EXPECT_EQ(differences(gameFilesOf(files), expected), "");
    }
  }
}

// A power loss tears the run's first write of slot 30 at the sector
// boundary at byte 5632 inside it: the sector before holds the run's bytes,
// the one after those from before, with the free recipient word. That is
// the run's own write, not another program's: --resume writes the slot
// again in full, --undo puts its bytes from before back.
TEST(JournalRun, ResumeWritesAgainASlotTornAtASectorBoundary) {
  const CleanRun& clean = cleanRun();
  constexpr std::size_t kSlot30 = 30 * 186;
  constexpr std::size_t kInFirstSector = 5632 - kSlot30;
  MemoryFileSystem files;
  load(files, killedAfter(clean.upTo(kBankFile, 2)));
  std::string messages = files.contents(kMessageFile);
  messages.replace(kSlot30, kInFirstSector,
                   clean.after.at(kMessageFile).substr(kSlot30, kInFirstSector));
  ASSERT_NE(messages.substr(kSlot30, 186), clean.after.at(kMessageFile).substr(kSlot30, 186));
  files.setFile(kMessageFile, messages);
  const Game torn = allFilesOf(files);

  std::string json;
  RunEnvironment environment{.files = files, .streams = {}};
  environment.output = [&](std::string_view output) { json += output; };
  environment.errorOutput = [](std::string_view) {};
  ASSERT_EQ(showLastRun(environment, true), 0);
  std::string deesMessage;
  const nlohmann::json last = nlohmann::json::parse(json);
  for (const auto& player : last["players"]) {
    if (player["player"] == 8) deesMessage = player["writes"]["message"];
  }
  EXPECT_EQ(deesMessage, "firstPart") << json;
  EXPECT_EQ(differences(allFilesOf(files), torn), "");
  const Outcome resumed = runOn(files, RunAction::kResume);
  EXPECT_EQ(resumed.status, 0) << resumed.errors;
  EXPECT_EQ(differences(gameFilesOf(files), clean.after), "");

  // --undo reads the slot again under its lock, the torn first write
  // among what it puts back, and gives the game from before the run.
  MemoryFileSystem undoing;
  load(undoing, torn);
  const Outcome undone = runOn(undoing, RunAction::kUndo);
  EXPECT_EQ(undone.status, 0) << undone.errors;
  EXPECT_EQ(differences(gameFilesOf(undoing), benchmarkLikeGame()), "");
}

// The journal `journal` encoded anew with the project's encoder, its
// entries changed by `forge` and its end left out (a stopped run).
std::string forgedJournal(const std::string& journal,
                          const std::function<void(std::vector<PlayerEntry>&)>& forge) {
  const DecodedJournal decoded = decodeJournal(asBytes(journal));
  EXPECT_EQ(decoded.state, JournalState::kReadable);
  std::vector<PlayerEntry> entries = decoded.entries;
  forge(entries);
  JournalChain chain;
  return encodeJournalStart(decoded.header, entries, chain);
}

// A journal is trusted only as far as the game's files and the
// configuration agree with it: --resume works each player's award, message
// and line out again and refuses an entry that disagrees (84), --undo
// refuses bytes before that no run saves and positions past the files'
// ends (81); neither writes anything. The journals are a run's, stopped
// after Bob's deposit (players in order: Bob, Dee, Eve, Gus, Hal, Jo; Cy,
// player 6, is not payable), with one entry changed or added.
TEST(JournalRun, ForgedEntriesArePaidOrPutBackByNeitherResumeNorUndo) {
  const Game afterBobsDeposit = killedAfter(cleanRun().upTo(kBankFile, 1));
  const struct {
    const char* what;
    std::function<void(std::vector<PlayerEntry>&)> forge;
    int resumeStatus;
    int undoStatus;
    std::string line;
    std::size_t kill = 0;  // where the run stopped, when not after Bob's deposit
  } cases[] = {
      {"a stopped entry for a player who is not payable, with an award of 1E30",
       [](std::vector<PlayerEntry>& entries) {
         PlayerEntry cy;
         cy.player = 6;
         cy.name = "Cy";
         cy.award = 1e30;
         cy.messageText = "Wages of 1E+30";
         cy.bank = {31, {}, encodeSixByteReal(1e30)};
         entries.insert(entries.begin(), cy);
       },
       kRangeChangedStatus, 0, "the entry of player 6 (Cy) is not what a run of this game writes"},
      // Stopped after Bob's message: Bob's balance holds neither the
      // forged award's nor the one before, and the undo leaves it.
      {"an award other than the configuration's, the balance after agreeing with it",
       [](std::vector<PlayerEntry>& entries) {
         entries[0].award = 1e6;
         entries[0].bank.after = encodeSixByteReal(decodeSixByteReal(entries[0].bank.before) + 1e6);
       },
       kRangeChangedStatus, kPartlyUndoneStatus, "its award is 1000000, where the configuration",
       cleanRun().upTo(kMessageFile, 1)},
      {"a balance after that is not the balance before plus the award",
       [](std::vector<PlayerEntry>& entries) { entries[0].award = 1; }, kRangeChangedStatus,
       kUntrustedJournalStatus, "its balance after is not its balance before plus the award"},
      // Numbers no run writes are refused as the journal is read.
      {"a balance at a position that is not the player's",
       [](std::vector<PlayerEntry>& entries) { entries[1].bank.position = 2147483641; },
       kUntrustedJournalStatus, kUntrustedJournalStatus,
       "player 8's balance is at byte 2147483641"},
      {"a slot far past the message file's end",
       [](std::vector<PlayerEntry>& entries) { entries[1].message.slot = std::int64_t{1} << 40; },
       kUntrustedJournalStatus, kUntrustedJournalStatus,
       "player 8's message slot 1099511627776 lies beyond the message file's positions"},
      {"bytes before a log line that the line never overwrote",
       [](std::vector<PlayerEntry>& entries) {
         entries[0].log.before = "evil::0:0::/root:/bin/sh";
       },
       kUntrustedJournalStatus, kUntrustedJournalStatus,
       "player 4's log line at byte 14 is not one a run writes"},
      {"a log line the configuration does not make",
       [](std::vector<PlayerEntry>& entries) { entries[1].log.line = "root::0:0::/:/bin/sh\r\n"; },
       kRangeChangedStatus, kUntrustedJournalStatus,
       "its log line is not the one the configuration makes"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const Game killed = c.kill == 0 ? afterBobsDeposit : killedAfter(c.kill);
    Game forged = killed;
    forged[kJournalFile] = forgedJournal(killed.at(kJournalFile), c.forge);
    {
      MemoryFileSystem files;
      load(files, forged);
      const Outcome resumed = runOn(files, RunAction::kResume);
      EXPECT_EQ(resumed.status, c.resumeStatus) << resumed.errors;
      EXPECT_NE(resumed.errors.find(c.line), std::string::npos) << resumed.errors;
      EXPECT_EQ(differences(allFilesOf(files), forged), "");
    }
    MemoryFileSystem files;
    load(files, forged);
    const Outcome undone = runOn(files, RunAction::kUndo);
    EXPECT_EQ(undone.status, c.undoStatus) << undone.errors;
    if (c.undoStatus == kUntrustedJournalStatus) {
      EXPECT_NE(undone.errors.find(c.line), std::string::npos) << undone.errors;
      EXPECT_EQ(differences(allFilesOf(files), forged), "");
    } else if (c.undoStatus == kPartlyUndoneStatus) {
      EXPECT_NE(undone.errors.find("player 4 (Bob)'s balance is 800, not 1000500"),
                std::string::npos)
          << undone.errors;
      EXPECT_EQ(files.contents(kBankFile), forged.at(kBankFile));
    } else {
      // What holds the run's bytes is put back; nothing holds the forged
      // award, so nothing of it is paid or taken.
      EXPECT_EQ(differences(gameFilesOf(files), benchmarkLikeGame()), "") << undone.errors;
    }
  }
}

// The run posts into slots 41 to 44, past the message file's end; the undo
// cuts the file back only while all past the old end is the run's slots,
// put back: a slot another program added after them stays, free or not.
TEST(JournalRun, UndoNeverCutsWhatAnotherProgramWrotePastTheOldEnd) {
  const Game before = benchmarkLikeGame();
  for (const std::int16_t recipient : {std::int16_t{0}, std::int16_t{9}}) {
    SCOPED_TRACE("their slot's recipient " + std::to_string(recipient));
    MemoryFileSystem files;
    load(files, before);
    ASSERT_EQ(runOn(files).status, 0);
    const std::string paid = files.contents(kMessageFile);
    ASSERT_EQ(paid.size(), 45U * 186);
    const std::string theirs = MessageFile(1, '\0').setRecipient(0, recipient).bytes();
    files.setFile(kMessageFile, paid + theirs);
    const Outcome undone = runOn(files, RunAction::kUndo);
    EXPECT_EQ(undone.status, 0) << undone.errors;
    EXPECT_EQ(files.contents(kMessageFile),
              before.at(kMessageFile) + std::string(4 * 186, '\0') + theirs);
  }
  MemoryFileSystem files;  // without them, the file is cut back
  load(files, before);
  ASSERT_EQ(runOn(files).status, 0);
  ASSERT_EQ(runOn(files, RunAction::kUndo).status, 0);
  EXPECT_EQ(files.contents(kMessageFile), before.at(kMessageFile));
}

void renameBob(MemoryFileSystem& files) {
  std::string players = files.contents(kPlayerFile);
  players[4 * 126 + 1] = 'R';  // Bob, player 4, is now Rob
  files.setFile(kPlayerFile, players);
}

// A player renamed since the run is that player's matter: --undo and
// --resume handle the others and name the renamed one with what to do (85
// and 84, as for a changed range); one paid in full needs nothing.
TEST(JournalRun, ARenamedPlayerIsLeftAndTheOthersHandled) {
  const CleanRun& clean = cleanRun();
  const Game before = benchmarkLikeGame();
  {  // --undo of the whole run leaves Bob's balance, slot 12 and line.
    MemoryFileSystem files;
    load(files, before);
    ASSERT_EQ(runOn(files).status, 0);
    renameBob(files);
    const Outcome undone = runOn(files, RunAction::kUndo);
    EXPECT_EQ(undone.status, kPartlyUndoneStatus) << undone.errors;
    EXPECT_NE(undone.errors.find("QZDATA.DAT: player 4 (Bob) is named Rob now, not as the run "
                                 "paid it; what the run wrote for it is left as it is"),
              std::string::npos)
        << undone.errors;
    EXPECT_EQ(undone.output.find("Taken back for player 4"), std::string::npos);
    EXPECT_NE(undone.output.find("Taken back for player 20 (Jo)"), std::string::npos);
    Game expected = before;
    expected[kBankFile].replace(18, 6, clean.after.at(kBankFile).substr(18, 6));
    expected[kMessageFile].replace(12 * 186, 186,
                                   files.contents(kMessageFile).substr(12 * 186, 186));
    EXPECT_NE(expected[kMessageFile], before.at(kMessageFile));
    expected[kLogFile].replace(14, 10, "Paid Bob\r\n");
    std::string players = before.at(kPlayerFile);
    players[4 * 126 + 1] = 'R';
    expected[kPlayerFile] = players;
    EXPECT_EQ(differences(gameFilesOf(files), expected), "");
  }
  {  // --resume of a run stopped at Bob finishes the others and names him.
    MemoryFileSystem files;
    load(files, killedAfter(clean.upTo(kBankFile, 1)));
    renameBob(files);
    const Outcome resumed = runOn(files, RunAction::kResume);
    EXPECT_EQ(resumed.status, kRangeChangedStatus) << resumed.errors;
    EXPECT_NE(resumed.errors.find("QZDATA.DAT: player 4 (Bob) is named Rob now, not as the run "
                                  "paid it; the run's writes for it are left unfinished"),
              std::string::npos)
        << resumed.errors;
    const Game now = gameFilesOf(files);
    EXPECT_EQ(now.at(kBankFile), clean.after.at(kBankFile));
    EXPECT_EQ(now.at(kLogFile).find("Paid Bob"), std::string::npos);
    EXPECT_NE(now.at(kLogFile).find("Paid Jo\r\n"), std::string::npos);
    // The run is finished as far as it can be: a plain run goes ahead.
    EXPECT_NE(runOn(files, RunAction::kPay, true).status, kStoppedRunStatus);
  }
  {  // Stopped at Dee, Bob paid in full: nothing to leave.
    MemoryFileSystem files;
    load(files, killedAfter(clean.upTo(kBankFile, 2)));
    renameBob(files);
    const Outcome resumed = runOn(files, RunAction::kResume);
    EXPECT_EQ(resumed.status, 0) << resumed.errors;
    Game expected = clean.after;
    expected[kPlayerFile] = files.contents(kPlayerFile);
    EXPECT_EQ(differences(gameFilesOf(files), expected), "");
  }
}

TEST(JournalRun, RefusalsWriteNothing) {
  const std::size_t midRun = cleanRun().writes / 2;
  struct Case {
    const char* what;
    RunAction action;
    std::function<void(MemoryFileSystem&)> change;
    int status;
    std::string line;
  };
  const Case cases[] = {
      {"a resume after a changed configuration", RunAction::kResume,
       [](MemoryFileSystem& files) {
         files.setFile(kConfigFile,
                       configFile({"0", "100", "XP", "3", "300", "Wages of @", "Paid @"}));
       },
       kConfigChangedStatus, "KORVALIN.CFG: changed since the run of"},
      {"a resume after another program changed a balance the run wrote", RunAction::kResume,
       [](MemoryFileSystem& files) {
         std::string bank = files.contents(kBankFile);
         bank[18] = 0x77;  // Bob's balance (player 4), paid before the kill
         files.setFile(kBankFile, bank);
       },
       kRangeChangedStatus, "MIRVAULT.DAT: player 4 (Bob)'s balance is"},
      {"a resume of a damaged journal", RunAction::kResume,
       [](MemoryFileSystem& files) {
         std::string journal = files.contents(kJournalFile);
         journal[40] = static_cast<char>(journal[40] ^ 0x20);
         files.setFile(kJournalFile, journal);
       },
       kUntrustedJournalStatus, "KORVALIN.JNL: the journal cannot be trusted"},
      {"a resume after the bank was saved anew and renamed into place", RunAction::kResume,
       [](MemoryFileSystem& files) {
         files.replaceElsewhere(kBankFile, files.contents(kBankFile));
       },
       kUntrustedJournalStatus, "it was written for another MIRVAULT.DAT (device 1, file "},
      {"a plain run beside a journal of another version", RunAction::kPay,
       [](MemoryFileSystem& files) {
         std::string journal = files.contents(kJournalFile);
         journal[8] = 9;
         files.setFile(kJournalFile, journal);
       },
       kUntrustedJournalStatus, "rename or remove it to set it aside"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MemoryFileSystem files;
    load(files, killedAfter(midRun));
    c.change(files);
    const Game changed = allFilesOf(files);
    const Outcome run = runOn(files, c.action);
    EXPECT_EQ(run.status, c.status) << run.errors;
    EXPECT_NE(run.errors.find(c.line), std::string::npos) << run.errors;
    EXPECT_EQ(differences(allFilesOf(files), changed), "");
  }
}

// Another program saves MIRVAULT.DAT anew by rename during a run (an
// editor that read it meanwhile): the run holds the old file. Its name is
// asked again before the run's first deposit and after its last, so a
// rename in the long stretch before the first (the journal's read, the plan
// and its forcing) stops the run with nothing paid, and one during the pay
// stops it before the files are forced and the run ends as a success: 75,
// a journal that reads as stopped and, being the old bank's, is refused by
// --resume, --undo and a plain run (81), which write nothing.
void expectRefusedAsAnotherBanks(MemoryFileSystem& files) {
  std::string json;
  RunEnvironment environment{.files = files, .streams = {}};
  environment.output = [&](std::string_view output) { json += output; };
  environment.errorOutput = [](std::string_view) {};
  ASSERT_EQ(showLastRun(environment, true), 0);
  const nlohmann::json last = nlohmann::json::parse(json);
  EXPECT_EQ(last["outcome"], "stopped") << json;
  EXPECT_EQ(last["status"], 75) << json;

  const Game stopped = allFilesOf(files);
  for (const RunAction action : {RunAction::kResume, RunAction::kUndo, RunAction::kPay}) {
    const Outcome refused = runOn(files, action);
    EXPECT_EQ(refused.status, kUntrustedJournalStatus) << refused.errors;
    EXPECT_NE(refused.errors.find("it was written for another MIRVAULT.DAT"), std::string::npos)
        << refused.errors;
    EXPECT_EQ(differences(allFilesOf(files), stopped), "");
  }
}

TEST(JournalRun, ABankRenamedIntoPlaceBeforeTheFirstDepositStopsTheRunUnpaid) {
  MemoryFileSystem files;
  load(files, benchmarkLikeGame());
  const Game before = allFilesOf(files);
  bool saved = false;
  files.onCall([&](const MemoryFileSystem::Call& call) {
    // Once the plan is written: between it and the first deposit.
    if (call.when != MemoryFileSystem::When::kAfter || call.name != kJournalFile ||
        call.operation != MemoryFileSystem::Operation::kWrite || saved) {
      return;
    }
    saved = true;
    files.replaceElsewhere(kBankFile, files.contents(kBankFile));
  });
  const Outcome run = runOn(files);
  files.onCall({});
  ASSERT_TRUE(saved);
  EXPECT_EQ(run.status, 75) << run.errors;
  EXPECT_NE(run.errors.find("korvalin: MIRVAULT.DAT: checking before the run's first deposit that "
                            "its name still leads to the file the run holds: another file has its "
                            "name now (device 1, file "),
            std::string::npos)
      << run.errors;
  EXPECT_NE(run.errors.find("and a deposit would go to the old file, which the game no longer "
                            "reads; the run stopped at player 4 (Bob)\n"),
            std::string::npos)
      << run.errors;
  EXPECT_EQ(run.errors.find("paid in full"), std::string::npos) << run.errors;
  for (const std::string& name : {kBankFile, kMessageFile, kLogFile}) {
    EXPECT_EQ(files.contents(name), before.at(name)) << name;
  }
  // Nothing was paid: the next night pays everyone.
  const Outcome next = runOn(files);
  EXPECT_EQ(next.status, 0) << next.errors;
  EXPECT_NE(files.contents(kLogFile).find("Paid Dee"), std::string::npos);
}

TEST(JournalRun, ABankRenamedIntoPlaceDuringThePayStopsTheRunAfterTheLastDeposit) {
  MemoryFileSystem files;
  load(files, benchmarkLikeGame());
  std::string savedBank;
  std::size_t depositsAfter = 0;
  files.onCall([&](const MemoryFileSystem::Call& call) {
    using Operation = MemoryFileSystem::Operation;
    if (call.when != MemoryFileSystem::When::kAfter) return;
    const bool logLine =
        call.operation == Operation::kAppend || call.operation == Operation::kWrite;
    if (call.name == kLogFile && logLine && savedBank.empty()) {
      savedBank = files.contents(kBankFile);  // Bob (player 4) paid
      files.replaceElsewhere(kBankFile, savedBank);
    } else if (call.name == kBankFile && call.operation == Operation::kWrite &&
               !savedBank.empty()) {
      ++depositsAfter;
    }
  });
  const Outcome run = runOn(files);
  files.onCall({});
  EXPECT_EQ(run.status, 75) << run.errors;
  EXPECT_NE(run.errors.find("korvalin: MIRVAULT.DAT: checking after the run's last deposit that "
                            "its name still leads to the file the run holds: another file has its "
                            "name now (device 1, file "),
            std::string::npos)
      << run.errors;
  EXPECT_NE(run.errors.find("renamed into place during the run, and the deposits made since went "
                            "to the old file, which the game no longer reads"),
            std::string::npos)
      << run.errors;
  EXPECT_NE(run.errors.find("paid in full (deposit, message and log line): player 4 (Bob), "
                            "player 8 (Dee)"),
            std::string::npos)
      << run.errors;
  EXPECT_NE(run.errors.find("Their deposits went to the old bank file"), std::string::npos)
      << run.errors;
  // The later deposits went to the old file; the bank the game reads is
  // the one the other program saved.
  EXPECT_GT(depositsAfter, 0U);
  EXPECT_EQ(files.contents(kBankFile), savedBank);
  EXPECT_NE(files.contents(kLogFile).find("Paid Dee"), std::string::npos);
  expectRefusedAsAnotherBanks(files);
}

// An undo killed after it began taking the run back: a plain run would pay
// again the players it took back, so it refuses and names --undo, as a
// resume does; the next --undo finishes it.
TEST(JournalRun, AStoppedUndoIsFinishedByUndoAlone) {
  MemoryFileSystem files;
  load(files, cleanRun().after);
  {
    MemoryFileSystem paid;
    load(paid, benchmarkLikeGame());
    ASSERT_EQ(runOn(paid).status, 0);
    files.setFile(kJournalFile, paid.contents(kJournalFile));
  }
  // The undo's record that it began, that of the log's move, then its
  // first write to the game.
  files.killAfterWrites(files.writesAsked() + 3);
  runOn(files, RunAction::kUndo);
  files.killAfterWrites(static_cast<std::size_t>(-1));
  const Game killed = allFilesOf(files);
  ASSERT_NE(differences(gameFilesOf(files), cleanRun().after), "") << "the undo wrote nothing";

  const Outcome plain = runOn(files);
  EXPECT_EQ(plain.status, kStoppedRunStatus) << plain.errors;
  EXPECT_NE(plain.errors.find(", stopped and a new run would pay again the players it took back: "
                              "korvalin --undo finishes it"),
            std::string::npos)
      << plain.errors;
  const Outcome resumed = runOn(files, RunAction::kResume);
  EXPECT_EQ(resumed.status, kNothingToFinishStatus) << resumed.errors;
  EXPECT_NE(resumed.errors.find("korvalin --undo finishes"), std::string::npos) << resumed.errors;
  EXPECT_EQ(differences(allFilesOf(files), killed), "");

  const Outcome undone = runOn(files, RunAction::kUndo);
  EXPECT_EQ(undone.status, 0) << undone.errors;
  EXPECT_EQ(differences(gameFilesOf(files), benchmarkLikeGame()), "");
}

TEST(JournalRun, ResumeAndUndoWithoutAJournalCreateNone) {
  for (const RunAction action : {RunAction::kResume, RunAction::kUndo}) {
    MemoryFileSystem files;
    load(files, benchmarkLikeGame());
    const Outcome run = runOn(files, action);
    EXPECT_EQ(run.status, kNothingToFinishStatus) << run.errors;
    EXPECT_NE(run.errors.find("no run of this game is recorded here"), std::string::npos)
        << run.errors;
    EXPECT_FALSE(files.exists(kJournalFile));
    EXPECT_EQ(differences(allFilesOf(files), benchmarkLikeGame()), "");
  }
}

TEST(JournalRun, RestartPaysEveryoneAgainAndDryRunsWriteNothing) {
  MemoryFileSystem files;
  load(files, killedAfter(cleanRun().writes / 2));
  const Game killed = allFilesOf(files);
  for (const RunAction action : {RunAction::kResume, RunAction::kUndo, RunAction::kPay}) {
    const Outcome dry = runOn(files, action, true);
    EXPECT_NE(dry.output.find("Dry run: no file was changed."), std::string::npos);
    EXPECT_EQ(differences(allFilesOf(files), killed), "");
  }
  const Outcome dryUndo = runOn(files, RunAction::kUndo, true);
  EXPECT_NE(dryUndo.output.find("Would take back for player"), std::string::npos);
  EXPECT_EQ(dryUndo.output.find("Taken back"), std::string::npos) << dryUndo.output;
  // --restart says what it replaces, which a dry run leaves in place.
  const std::string replaced =
      "korvalin: KORVALIN.JNL: --restart: the run of 1994-03-07 14:03 stopped unfinished; ";
  const Outcome dryRestart = runOn(files, RunAction::kRestart, true);
  EXPECT_NE(
      dryRestart.errors.find(replaced + "a run would pay its players again, and the journal that "
                                        "holds it would be replaced, so that run can no longer be "
                                        "undone\n"),
      std::string::npos)
      << dryRestart.errors;
  EXPECT_EQ(differences(allFilesOf(files), killed), "");
  const Outcome restarted = runOn(files, RunAction::kRestart);
  EXPECT_EQ(restarted.status, 0) << restarted.errors;
  EXPECT_NE(restarted.output.find("Awarding Bob"), std::string::npos);
  EXPECT_NE(restarted.errors.find(replaced +
                                  "this run pays its players again, and the journal that holds "
                                  "it is replaced, so that run can no longer be undone\n"),
            std::string::npos)
      << restarted.errors;
  // Over a completed run it has nothing to say.
  EXPECT_EQ(runOn(files, RunAction::kRestart).errors.find("--restart"), std::string::npos);
}

}  // namespace
}  // namespace korvalin::testing
