// The game's state as its files hold it: each player's record and balance,
// and the messages waiting in the message file. Read only; the one decoder
// of these files for every view of them.
#ifndef KORVALIN_RUN_GAME_GAME_STATE_H_
#define KORVALIN_RUN_GAME_GAME_STATE_H_

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "base/source_location.h"
#include "encodings/six_byte_real.h"
#include "platform/platform.h"

namespace korvalin {

// The players the game has: records 1 to 150 (the run pays 2 to 150).
inline constexpr int kFirstRecord = 1;

struct PlayerState {
  std::int16_t number = 0;
  std::string name;  // the name's bytes, as the record holds them
  std::int16_t payFlag = 0;
  std::int16_t alignment = 0;
  std::int16_t experience = 0;
  SixByteReal balanceBytes{};
  double balance = 0;  // the exact value of balanceBytes
  int messagesWaiting = 0;
};

// An occupied message slot: its recipient is neither 0 nor -1.
struct MessageState {
  std::int32_t slot = 0;
  std::int16_t recipient = 0;
  std::int16_t status = 0;
  std::string text;  // the bytes the length byte gives, as stored
  std::string time;  // hh:mm:ss as stored
  std::string date;  // mm/dd/yy as stored
};

struct GameState {
  std::vector<PlayerState> players;    // records 1 to 150, in order
  std::vector<MessageState> messages;  // the occupied slots kept, in slot order
};

// Whether readGameState keeps the occupied slots addressed to `recipient`;
// each is counted in PlayerState::messagesWaiting all the same. A message
// file may hold millions of them.
using MessagesKept = std::function<bool(std::int16_t recipient)>;

// One game file open for reading, or none when the file is missing: then it
// reads as empty, as its bytes past the end would.
struct GameFileReading {
  platform::File* file = nullptr;
  std::string name;  // the entry as found on disk, for a failure's line
};

// Reads the player, bank and message files in full. Bytes past the end of
// a file read as zero, as in a run. A read the system refuses stops with the
// failure a run's read would meet, and a line naming the file.
GameState readGameState(const GameFileReading& players, const GameFileReading& bank,
                        const GameFileReading& messages, const MessagesKept& kept,
                        SourceLocation where = SourceLocation::current());

}  // namespace korvalin

#endif  // KORVALIN_RUN_GAME_GAME_STATE_H_
