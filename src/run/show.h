// korvalin --show: the game's players, balances and waiting messages, read
// from its files and changed in nothing.
#ifndef KORVALIN_RUN_SHOW_H_
#define KORVALIN_RUN_SHOW_H_

#include <cstdint>
#include <optional>
#include <string>

#include "run/console/run_environment.h"
#include "run/game/game_state.h"

namespace korvalin {

struct ShowOptions {
  // One player's row and messages; every player with a name when not set.
  std::optional<std::int16_t> player{};
  // One JSON document in place of the table.
  bool json = false;
};

// The table (or the JSON document) of `state` as `--show` writes it. Names
// and texts: in the table, every byte outside printable ASCII is "?"; in
// JSON, the characters of code page 437 in UTF-8.
std::string showText(const GameState& state, const ShowOptions& options);
std::string showJson(const GameState& state, const ShowOptions& options);

// Opens the bank, the player and the message file for reading only, a
// missing one read as empty and none created, and holds the run's lock on
// the bank shared while it reads them, so that no run changes them
// meanwhile; then writes what they hold to standard output.
// Gives 0; kNoPlayerFileStatus, with a line on standard error, when there
// is no player file (what the other files hold is shown all the same);
// kOutputLostStatus when standard output did not take it all; the
// failure's code, with its line on standard error, when a file could not be
// read or a run holds the game.
int showGame(const RunEnvironment& environment, const ShowOptions& options);

}  // namespace korvalin

#endif  // KORVALIN_RUN_SHOW_H_
