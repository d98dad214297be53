/*
 * Builds a fixed game as a map from file name to bytes, runs the real payday code on it in memory,
 * and compares the files afterwards. Tests load a map into a memory file system, call the run,
 * then take the files back out as a map. A snapshot can be loaded into a new file system to carry
 * a stopped run on.
 */
#include "journal_game.h"

#include <algorithm>
#include <cstdint>

#include "game_fixture.h"
#include "test_support.h"

namespace korvalin::testing {

using namespace std::string_literals;

Game benchmarkLikeGame() {
  PlayerFile players(20);
  const char* names[] = {"Ann", "Bob", "Cy", "Dee", "Eve", "Fay", "Gus", "Hal", "Ida", "Jo"};
  for (int i = 0; i < 10; ++i) {
    // Every third player from Cy on gets 0 and is not payable; Ann's 0 points miss the threshold
    // of 100, which Bob just meets.
    players.set(2 + 2 * i, {names[i], static_cast<std::int16_t>(i % 3 == 2 ? 0 : 1), 10,
                            static_cast<std::int16_t>(100 * i)});
  }
  BankFile bank(20);
  bank.set(4, bytes({0x89, 0, 0, 0, 0, 0x7A}));  // Bob has 500
  MessageFile messages(41);
  for (int slot = 1; slot <= 40; ++slot) messages.setRecipient(slot, 9);
  // Six messages meet two free slots, so the last four go past the file's end, into 41 to 44.
  messages.setRecipient(12, 0).setRecipient(30, -1);
  // The s suffix keeps the zeros; a plain literal would end at the first one.
  return {{kPlayerFile, players.bytes()},
          {kBankFile, bank.bytes()},
          {kMessageFile, messages.bytes()},
          {kConfigFile, configFile({"0", "100", "XP", "2.5", "300", "Wages of @", "Paid @"})},
          {kLogFile, "earlier line\r\n\x1A\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0"s}};
}

const std::vector<std::string>& gameFileNames() {
  static const std::vector<std::string> names = {kPlayerFile, kBankFile, kMessageFile, kConfigFile,
                                                 kLogFile};
  return names;
}

// Files that the map does not name stay as they are.
void load(MemoryFileSystem& files, const Game& game) {
  for (const auto& [name, bytes] : game) files.setFile(name, bytes);
}

Game gameFilesOf(const MemoryFileSystem& files) {
  Game game;
  for (const std::string& name : gameFileNames()) game[name] = files.contents(name);
  return game;
}

Game allFilesOf(const MemoryFileSystem& files) {
  Game game = gameFilesOf(files);
  // Without a journal no key is added, so a journal created or removed shows up as a difference.
  if (files.exists(kJournalFile)) game[kJournalFile] = files.contents(kJournalFile);
  return game;
}

std::string differences(const Game& actual, const Game& expected) {
  std::string found;
  for (const auto& [name, bytes] : expected) {
    const auto other = actual.find(name);
    if (other == actual.end()) {
      found += name + " missing; ";
    } else if (other->second != bytes) {
      // With both ends given, the search stops at the shorter file: "ab" against "abc" differs
      // from byte 2.
      const auto at =
          std::mismatch(bytes.begin(), bytes.end(), other->second.begin(), other->second.end());
      found += name + " differs from byte " + std::to_string(at.first - bytes.begin()) + " (" +
               std::to_string(other->second.size()) + " bytes, " + std::to_string(bytes.size()) +
               " expected); ";
    }
  }
  for (const auto& [name, bytes] : actual) {
    if (!expected.contains(name)) found += name + " not expected; ";
  }
  return found;
}

Outcome runOn(MemoryFileSystem& files, RunAction action, bool dryRun) {
  Outcome outcome;
  RunEnvironment environment{.files = files, .streams = {}};
  environment.output = [&outcome](std::string_view text) { outcome.output += text; };
  environment.errorOutput = [&outcome](std::string_view text) { outcome.errors += text; };
  environment.clock = &fixedClock;
  outcome.status = runPayday(environment, {.dryRun = dryRun, .action = action});
  return outcome;
}

}  // namespace korvalin::testing
