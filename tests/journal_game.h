// A small game for the tests of the run journal, and runs of the real
// program on it in memory: six payable players among ten, every message slot
// up to 40 taken but for 12 and 30, and a log whose end mark has bytes after
// it that the first line overwrites in part.
#ifndef KORVALIN_TESTS_JOURNAL_GAME_H_
#define KORVALIN_TESTS_JOURNAL_GAME_H_

#include <map>
#include <string>
#include <vector>

#include "memory_file_system.h"
#include "run/payday.h"

namespace korvalin::testing {

inline constexpr const char* kJournalFile = "KORVALIN.JNL";
using Game = std::map<std::string, std::string>;

Game benchmarkLikeGame();

// The five game files' names.
const std::vector<std::string>& gameFileNames();

void load(MemoryFileSystem& files, const Game& game);
Game gameFilesOf(const MemoryFileSystem& files);
// The game files and the journal, when there is one.
Game allFilesOf(const MemoryFileSystem& files);

// The names of the files that differ, and where each first does: empty
// when the two are the same.
std::string differences(const Game& actual, const Game& expected);

struct Outcome {
  int status = -1;
  std::string output;
  std::string errors;
};

// The real run on `files`, with the tests' fixed clock.
Outcome runOn(MemoryFileSystem& files, RunAction action = RunAction::kPay, bool dryRun = false);

}  // namespace korvalin::testing

#endif  // KORVALIN_TESTS_JOURNAL_GAME_H_
