// Each entry of the run journal set against the game's files as they are
// now: which of the run's writes were made, and which ranges hold neither
// their bytes from before nor the run's.
#ifndef KORVALIN_RUN_RECOVERY_ENTRY_STATE_H_
#define KORVALIN_RUN_RECOVERY_ENTRY_STATE_H_

#include <cstdint>
#include <string>
#include <vector>

#include "run/game/game_files.h"
#include "run/journal/journal_format.h"
#include "run/pay/pay_player.h"

namespace korvalin {

// What a range of the game's files holds now.
enum class RangeState : std::uint8_t {
  kBefore,   // what it held before the run's write
  kAfter,    // what the run wrote (a message's stamps aside)
  kPartly,   // a message slot whose first write landed, in full or torn at the file's
             // sectors, its recipient word still the free one from before
  kFreed,    // a message slot free again, the message read and deleted
  kNeither,  // something else: another program changed it
};

struct EntryState {
  RangeState bank = RangeState::kBefore;
  RangeState message = RangeState::kBefore;
  RangeState log = RangeState::kBefore;
  SixByteReal bankNow{};
  SlotBytes messageNow{};

  bool done() const {
    return bank == RangeState::kAfter &&
           (message == RangeState::kAfter || message == RangeState::kFreed) &&
           log == RangeState::kAfter;
  }
  // What finishing the player leaves out: a slot whose first write landed
  // (or was torn) is written again in full.
  WritesMade writesMade() const {
    const auto made = [](RangeState range) {
      return range == RangeState::kAfter || range == RangeState::kFreed;
    };
    return {made(bank), made(message), made(log)};
  }
  bool begun() const {
    return bank == RangeState::kAfter || message != RangeState::kBefore ||
           log == RangeState::kAfter;
  }
};

// What makes `entry` one that no run of the configuration `config` could
// have written, or empty: a balance other than the player's, or one whose
// bytes after are not those before plus the award; a slot below 1 or past
// the message file's end plus one slot for each of the journal's
// `entries`, one not free before or not the player's message after; a log
// line other than the configuration makes for the player's name, or bytes
// before it that the line did not overwrite within its own write. Checked
// before any range of the entry is read or written.
std::string implausibleEntry(GameFiles& files, const PayConfig& config, const PlayerEntry& entry,
                             std::size_t entries);

// The name of `player` in the player file now. An entry whose player has
// another name now was renamed since the run, or is another game's: its
// ranges are left to the operator.
std::string playerNameNow(GameFiles& files, std::int16_t player);

// The slot as the run's first write leaves it: the message, its recipient
// word still the free one it had.
SlotBytes firstWriteOf(const MessageChange& message);

// Whether `now`, the bytes of the entry's slot, holds the run's first write
// of it, made in full or torn by a power loss: each 512-byte sector of the
// file holds its part of the slot as it was before the run or as the first
// write made it (the stamps aside), and the recipient word is the free one
// from before. Bytes of both within one sector are no tear and give false.
bool firstWriteMadeOrTorn(const SlotBytes& now, const MessageChange& message);

// Compares the ranges of `entry` with the bank and message files and the
// log, read through the appender that writes it (`files.log`).
EntryState compareEntry(GameFiles& files, const PlayerEntry& entry);

// The state of each entry the journal holds, in its order.
std::vector<EntryState> compareAll(GameFiles& files);

// The first entry of a stopped run that is not done, or null.
const PlayerEntry* stoppedEntry(GameFiles& files, const std::vector<EntryState>& states);

// The lines of the ranges of `entry` that hold neither their bytes from
// before nor the run's (run/endings.h).
std::vector<std::string> changedRanges(GameFiles& files, const PlayerEntry& entry,
                                       const EntryState& state);

}  // namespace korvalin

#endif  // KORVALIN_RUN_RECOVERY_ENTRY_STATE_H_
