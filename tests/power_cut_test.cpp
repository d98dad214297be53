// The power cut after each write of a pay run, and of --resume and --undo
// of a run killed half way, on a file system in memory
// that keeps only what was forced to the medium (and, in one model, the
// last write torn at a sector): after the reboot, what the README promises
// of a power loss must hold. A plain run refuses (80, 81) and writes
// nothing, or runs and pays nobody twice; --resume gives the files of one
// complete run; --undo the files from before it.
//
// The points the program does not survive yet are listed in
// kNotYetRecovered and run under the DISABLED_ prefix:
//   korvalin_tests --gtest_also_run_disabled_tests --gtest_filter='*PowerCut*'
// runs them too and says for each what went wrong.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "game_fixture.h"
#include "journal_game.h"
#include "memory_file_system.h"
#include "run/console/endings.h"
#include "test_support.h"

namespace korvalin::testing {
namespace {

using namespace std::string_literals;
using Model = MemoryFileSystem::PowerCut::Model;

// Three payable players of five (2, 4, 8), Bob (4) with 500 already; slots
// 1 to 6 taken but 3; a log whose end mark the first line overwrites.
Game smallGame() {
  PlayerFile players(12);
  const char* names[] = {"Ann", "Bob", "Cy", "Dee", "Eve"};
  for (int i = 0; i < 5; ++i) {
    players.set(2 + 2 * i, {names[i], static_cast<std::int16_t>(i == 2 || i == 4 ? 0 : 1), 10,
                            static_cast<std::int16_t>(100 * (i + 1))});
  }
  BankFile bank(12);
  bank.set(4, bytes({0x89, 0, 0, 0, 0, 0x7A}));
  MessageFile messages(7);
  for (int slot = 1; slot <= 6; ++slot) messages.setRecipient(slot, 9);
  messages.setRecipient(3, 0);
  return {{kPlayerFile, players.bytes()},
          {kBankFile, bank.bytes()},
          {kMessageFile, messages.bytes()},
          {kConfigFile, configFile({"0", "100", "XP", "2.5", "300", "Wages of @", "Paid @"})},
          {kLogFile, "earlier line\r\n\x1A\0\0\0\0"s}};
}
const int kPaidPlayers[] = {2, 4, 8};

Game gameFilesOf(const Game& files) {
  Game game;
  for (const std::string& name : gameFileNames()) {
    const auto found = files.find(name);
    if (found != files.end()) game[name] = found->second;
  }
  return game;
}

Game filesOf(const MemoryFileSystem& files) {
  Game game;
  for (const std::string& name : gameFileNames()) {
    if (files.exists(name)) game[name] = files.contents(name);
  }
  if (files.exists(kJournalFile)) game[kJournalFile] = files.contents(kJournalFile);
  return game;
}

// The game a night starts from: the first night has no journal yet (the
// run creates it), the second the journal of the first night's run.
enum class Night : std::uint8_t { kFirst, kSecond };

// A night without a cut: the files before and after it, each write it
// made, and the game a plain run after it leaves (the next night's pay).
struct CleanNight {
  Game before;
  Game nightBefore;  // the game before the run the journal of `before` records; none first
  Game after;
  std::vector<MemoryFileSystem::WriteCall> writes;
  Game nextNight;
};

Game runToEnd(const Game& start) {
  MemoryFileSystem files;
  load(files, start);
  EXPECT_EQ(runOn(files).status, 0);
  return filesOf(files);
}

const CleanNight& cleanNight(Night night) {
  static const std::map<Night, CleanNight> nights = [] {
    std::map<Night, CleanNight> made;
    for (const Night n : {Night::kFirst, Night::kSecond}) {
      CleanNight& clean = made[n];
      clean.before = n == Night::kFirst ? smallGame() : runToEnd(smallGame());
      if (n == Night::kSecond) clean.nightBefore = smallGame();
      MemoryFileSystem files;
      load(files, clean.before);
      EXPECT_EQ(runOn(files).status, 0);
      clean.after = filesOf(files);
      clean.writes = files.writeCalls();
      clean.nextNight = gameFilesOf(runToEnd(clean.after));
    }
    return made;
  }();
  return nights.at(night);
}

struct CutPoint {
  Night night;
  Model model;
  std::size_t afterWrite;  // 0: before the first
  std::uint64_t seed = 0;  // kAnySubset: which writes are kept, in which order
};

// The seeds each cut point is tried with: one way for the models that keep
// the writes in order, three for the one that keeps any of them.
std::vector<std::uint64_t> seedsOf(Model model) {
  return model == Model::kAnySubset ? std::vector<std::uint64_t>{1, 2, 3}
                                    : std::vector<std::uint64_t>{0};
}
constexpr Model kModels[] = {Model::kDropUnforced, Model::kTornLast, Model::kAnySubset};

std::string seedName(Model model, std::uint64_t seed) {
  return model == Model::kAnySubset ? "_Seed" + std::to_string(seed) : std::string();
}

std::string nameOf(const CutPoint& point);
void PrintTo(const CutPoint& point, std::ostream* out) { *out << nameOf(point); }

std::string nameOf(const CutPoint& point) {
  const char* models[] = {"Drop", "TornLast", "AnySubset"};
  return (point.night == Night::kFirst ? "FirstNight_"s : "SecondNight_"s) +
         models[static_cast<int>(point.model)] + "_AfterWrite" + std::to_string(point.afterWrite) +
         seedName(point.model, point.seed);
}

std::string describeWrite(const CutPoint& point) {
  if (point.afterWrite == 0) return "before any write";
  const MemoryFileSystem::WriteCall& write = cleanNight(point.night).writes[point.afterWrite - 1];
  return write.name + (write.appended ? " append of " : " write of ") + std::to_string(write.size) +
         " bytes at " + std::to_string(write.offset);
}

// Each paid player's balance (as before the run, paid once, paid twice, or
// other) and the wage messages waiting for it.
std::string playersIn(const Game& game, const CleanNight& clean) {
  std::string text;
  const std::string& bank = game.at(kBankFile);
  for (const int player : kPaidPlayers) {
    const std::string balance = BankFile::slotOf(bank, player);
    const char* state =
        balance == BankFile::slotOf(clean.before.at(kBankFile), player)      ? "unpaid"
        : balance == BankFile::slotOf(clean.after.at(kBankFile), player)     ? "paid once"
        : balance == BankFile::slotOf(clean.nextNight.at(kBankFile), player) ? "paid twice"
                                                                             : "other";
    int messages = 0;
    const std::string& slots = game.at(kMessageFile);
    for (std::size_t slot = 0; (slot + 1) * 186 <= slots.size(); ++slot) {
      const PostedMessage posted = messageAt(slots, static_cast<int>(slot));
      if (posted.recipient == player && posted.text.starts_with("Wages of")) ++messages;
    }
    text += "player " + std::to_string(player) + " " + state + ", " + std::to_string(messages) +
            " message(s); ";
  }
  return text;
}

// Whether no paid player holds more than this night's award and wage
// message: a command that refused a range it cannot judge (84, 85) may
// leave the game paid in part, never twice.
bool nobodyPaidTwice(const Game& game, const CleanNight& clean) {
  const std::string& slots = game.at(kMessageFile);
  const std::string& cleanSlots = clean.after.at(kMessageFile);
  for (const int player : kPaidPlayers) {
    const std::string balance = BankFile::slotOf(game.at(kBankFile), player);
    if (balance != BankFile::slotOf(clean.before.at(kBankFile), player) &&
        balance != BankFile::slotOf(clean.after.at(kBankFile), player)) {
      return false;
    }
    const auto wages = [player](const std::string& file) {
      int count = 0;
      for (std::size_t slot = 0; (slot + 1) * 186 <= file.size(); ++slot) {
        const PostedMessage posted = messageAt(file, static_cast<int>(slot));
        if (posted.recipient == player && posted.text.starts_with("Wages of")) ++count;
      }
      return count;
    };
    if (wages(slots) > wages(cleanSlots)) return false;
  }
  return true;
}

std::string firstLine(const std::string& text) { return text.substr(0, text.find('\n')); }

// What after a power cut does not hold of the README's promises, one
// sentence each; empty when all do.
std::string problemsAfter(const CutPoint& point) {
  const CleanNight& clean = cleanNight(point.night);
  MemoryFileSystem crashed;
  load(crashed, clean.before);
  crashed.cutPowerAfterWrites(point.afterWrite);
  runOn(crashed);
  const Game disk = crashed.powerCut({point.model, point.seed});
  const Game diskGame = gameFilesOf(disk);
  const bool untouched = diskGame == gameFilesOf(clean.before);
  const bool complete = diskGame == gameFilesOf(clean.after);
  std::string problems;
  const auto problem = [&](const std::string& what, const Game& game, const Outcome& run) {
    problems += what + " [" + playersIn(game, clean) + "exit " + std::to_string(run.status) +
                (run.errors.empty() ? "" : ": " + firstLine(run.errors)) + "]\n";
  };

  {  // A plain run, on the machine after the reboot itself.
    const Outcome plain = runOn(crashed);
    const Game now = filesOf(crashed);
    if (plain.status == kStoppedRunStatus || plain.status == kUntrustedJournalStatus) {
      if (now != disk) problem("a plain run refused but wrote", now, plain);
    } else if (plain.status != 0) {
      problem("a plain run failed", now, plain);
    } else if (!untouched && !complete) {
      problem("a plain run paid over a run that had reached the disk in part", gameFilesOf(now),
              plain);
    } else if (gameFilesOf(now) != (untouched ? gameFilesOf(clean.after) : clean.nextNight)) {
      problem("a plain run did not pay one night", gameFilesOf(now), plain);
    }
  }
  {  // --resume finishes the run, or has nothing to finish.
    MemoryFileSystem files;
    load(files, disk);
    const Outcome resumed = runOn(files, RunAction::kResume);
    const Game now = filesOf(files);
    if (resumed.status == kNothingToFinishStatus) {
      if (now != disk) problem("--resume found nothing to finish but wrote", now, resumed);
      if (!untouched && !complete) {
        problem("--resume found nothing to finish over a run that had reached the disk in part",
                now, resumed);
      }
    } else if (resumed.status == kRangeChangedStatus && point.model == Model::kAnySubset) {
      // Writes kept out of their order can leave a range holding neither
      // its bytes from before nor the run's: it is named and refused,
      // never guessed at. In order, every state is one the run can finish.
      if (now != disk) problem("--resume refused a range but wrote", now, resumed);
    } else if (resumed.status != 0 || gameFilesOf(now) != gameFilesOf(clean.after)) {
      problem("--resume did not give one complete run", now, resumed);
    }
  }
  {  // --undo puts back the game from before the run.
    MemoryFileSystem files;
    load(files, disk);
    const Outcome undone = runOn(files, RunAction::kUndo);
    const Game now = filesOf(files);
    // With nothing of this run on the disk, the last run recorded is the
    // night before's, if any, which it takes back.
    const bool undoneBefore = undone.status == 0 && gameFilesOf(now) == gameFilesOf(clean.before);
    const bool undoneNightBefore = untouched && undone.status == 0 && !clean.nightBefore.empty() &&
                                   gameFilesOf(now) == gameFilesOf(clean.nightBefore);
    const bool nothing = undone.status == kNothingToFinishStatus && untouched && now == disk;
    // A range it cannot judge is named and left, the rest put back.
    const bool inPart = point.model == Model::kAnySubset && undone.status == kPartlyUndoneStatus &&
                        nobodyPaidTwice(gameFilesOf(now), clean);
    if (!undoneBefore && !undoneNightBefore && !nothing && !inPart) {
      problem("--undo did not give the game from before the run", now, undone);
    }
  }
  return problems;
}

// The points the program does not recover from yet; remove one once it
// recovers.
const std::vector<std::tuple<Night, Model, std::size_t>> kNotYetRecovered = {};

std::vector<CutPoint> cutPoints(bool recovered) {
  std::vector<CutPoint> points;
  for (const Night night : {Night::kFirst, Night::kSecond}) {
    for (const Model model : kModels) {
      for (std::size_t k = 0; k <= cleanNight(night).writes.size(); ++k) {
        const bool known = std::find(kNotYetRecovered.begin(), kNotYetRecovered.end(),
                                     std::tuple{night, model, k}) != kNotYetRecovered.end();
        if (known == recovered) continue;
        for (const std::uint64_t seed : seedsOf(model)) points.push_back({night, model, k, seed});
      }
    }
  }
  return points;
}

class PowerCut : public ::testing::TestWithParam<CutPoint> {};

TEST_P(PowerCut, AfterTheRebootTheFilesRecoverAsTheReadmeSays) {
  const CutPoint& point = GetParam();
  EXPECT_EQ(problemsAfter(point), "") << nameOf(point) << ", " << describeWrite(point);
}

INSTANTIATE_TEST_SUITE_P(Recovered, PowerCut, ::testing::ValuesIn(cutPoints(true)),
                         [](const auto& point) { return nameOf(point.param); });
INSTANTIATE_TEST_SUITE_P(DISABLED_NotYetRecovered, PowerCut, ::testing::ValuesIn(cutPoints(false)),
                         [](const auto& point) { return nameOf(point.param); });
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(PowerCut);

// The power cut during --resume and --undo of the second night's run,
// killed half way: after the reboot the same command finishes what it began
// and a plain run never pays over it. The undo meets another program's line
// after the run's, which it must keep.
enum class Recovery : std::uint8_t { kResume, kUndo };

struct RecoveryCutPoint {
  Recovery recovery;
  Model model;
  std::size_t afterWrite;
  std::uint64_t seed = 0;
};

std::string nameOf(const RecoveryCutPoint& point) {
  const char* models[] = {"Drop", "TornLast", "AnySubset"};
  return (point.recovery == Recovery::kResume ? "Resume_"s : "Undo_"s) +
         models[static_cast<int>(point.model)] + "_AfterWrite" + std::to_string(point.afterWrite) +
         seedName(point.model, point.seed);
}
void PrintTo(const RecoveryCutPoint& point, std::ostream* out) { *out << nameOf(point); }

constexpr std::string_view kOtherLine = "Other door: Zed read the news\r\n";

// The second night's run killed half way, on the disk as the kill left it
// (a kill keeps every write), with the other program's line for the undo.
Game stoppedNight(Recovery recovery) {
  const CleanNight& clean = cleanNight(Night::kSecond);
  MemoryFileSystem files;
  load(files, clean.before);
  files.killAfterWrites(clean.writes.size() / 2);
  runOn(files);
  Game stopped = filesOf(files);
  if (recovery == Recovery::kUndo) stopped[kLogFile] += kOtherLine;
  return stopped;
}

// The game files the command gives when nothing stops it.
Game recoveredGame(Recovery recovery) {
  const CleanNight& clean = cleanNight(Night::kSecond);
  if (recovery == Recovery::kResume) return gameFilesOf(clean.after);
  Game before = gameFilesOf(clean.before);
  before[kLogFile] += kOtherLine;
  return before;
}

RunAction actionOf(Recovery recovery) {
  return recovery == Recovery::kResume ? RunAction::kResume : RunAction::kUndo;
}

std::size_t recoveryWrites(Recovery recovery) {
  MemoryFileSystem files;
  load(files, stoppedNight(recovery));
  EXPECT_EQ(runOn(files, actionOf(recovery)).status, 0);
  return files.writesAsked();
}

std::string problemsAfter(const RecoveryCutPoint& point) {
  const Game stopped = stoppedNight(point.recovery);
  const Game recovered = recoveredGame(point.recovery);
  MemoryFileSystem crashed;
  load(crashed, stopped);
  crashed.cutPowerAfterWrites(point.afterWrite);
  runOn(crashed, actionOf(point.recovery));
  const Game disk = crashed.powerCut({point.model, point.seed});
  std::string problems;
  const auto problem = [&](const std::string& what, const Outcome& run) {
    problems += what + " [exit " + std::to_string(run.status) +
                (run.errors.empty() ? "" : ": " + firstLine(run.errors)) + "]\n";
  };
  {  // A plain run pays nothing over a resume or an undo begun.
    const Outcome plain = runOn(crashed);
    const Game now = filesOf(crashed);
    if (plain.status == kStoppedRunStatus || plain.status == kUntrustedJournalStatus) {
      if (now != disk) problem("a plain run refused but wrote", plain);
    } else if (gameFilesOf(disk) != recovered) {
      problem("a plain run went ahead over a " +
                  std::string(point.recovery == Recovery::kResume ? "resume" : "undo") +
                  " that had not reached the disk in full",
              plain);
    }
  }
  {  // The same command again finishes the work.
    MemoryFileSystem files;
    load(files, disk);
    const Outcome again = runOn(files, actionOf(point.recovery));
    const Game now = gameFilesOf(filesOf(files));
    const bool refusedAsItShould =
        point.model == Model::kAnySubset &&
        ((point.recovery == Recovery::kResume && again.status == kRangeChangedStatus &&
          filesOf(files) == disk) ||
         (point.recovery == Recovery::kUndo && again.status == kPartlyUndoneStatus &&
          nobodyPaidTwice(now, cleanNight(Night::kSecond))));
    if (refusedAsItShould) {
      // A range the cut left holding neither its bytes from before nor the
      // command's is named and refused, never guessed at.
    } else if (again.status != 0 && again.status != kNothingToFinishStatus) {
      problem("the command run again failed", again);
    } else if (now != recovered) {
      problem(
          "the command run again left other files than one uncut: " + differences(now, recovered),
          again);
    }
  }
  return problems;
}

// The points of --resume and --undo the program does not recover from yet;
// remove one once it recovers.
const std::vector<std::tuple<Recovery, Model, std::size_t>> kRecoveryNotYetRecovered = {};

std::vector<RecoveryCutPoint> recoveryCutPoints(bool recovered) {
  std::vector<RecoveryCutPoint> points;
  for (const Recovery recovery : {Recovery::kResume, Recovery::kUndo}) {
    const std::size_t writes = recoveryWrites(recovery);
    for (const Model model : kModels) {
      for (std::size_t k = 0; k <= writes; ++k) {
        const bool known =
            std::find(kRecoveryNotYetRecovered.begin(), kRecoveryNotYetRecovered.end(),
                      std::tuple{recovery, model, k}) != kRecoveryNotYetRecovered.end();
        if (known == recovered) continue;
        for (const std::uint64_t seed : seedsOf(model)) {
          points.push_back({recovery, model, k, seed});
        }
      }
    }
  }
  return points;
}

class RecoveryPowerCut : public ::testing::TestWithParam<RecoveryCutPoint> {};

TEST_P(RecoveryPowerCut, AfterTheRebootTheSameCommandFinishesItsWork) {
  EXPECT_EQ(problemsAfter(GetParam()), "") << nameOf(GetParam());
}

INSTANTIATE_TEST_SUITE_P(Recovered, RecoveryPowerCut, ::testing::ValuesIn(recoveryCutPoints(true)),
                         [](const auto& point) { return nameOf(point.param); });
INSTANTIATE_TEST_SUITE_P(DISABLED_NotYetRecovered, RecoveryPowerCut,
                         ::testing::ValuesIn(recoveryCutPoints(false)),
                         [](const auto& point) { return nameOf(point.param); });
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(RecoveryPowerCut);

}  // namespace
}  // namespace korvalin::testing
