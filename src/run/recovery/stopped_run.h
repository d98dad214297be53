// What the run journal says of the last run, set against the game's files as
// they are now: whether it stopped, which of its writes were made, and the
// refusals of a run that must not go on.
#ifndef KORVALIN_RUN_RECOVERY_STOPPED_RUN_H_
#define KORVALIN_RUN_RECOVERY_STOPPED_RUN_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/clock.h"
#include "run/console/endings.h"
#include "run/game/game_files.h"
#include "run/journal/journal_format.h"

namespace korvalin {

// Thrown to end a run that must not go on, before it writes anything: the
// status and the lines for standard error, each the text after "korvalin: "
// (run/endings.h).
struct JournalRefusal {
  int status = 0;
  std::vector<std::string> lines;
};

// What a range of the game's files holds now.
enum class RangeState : std::uint8_t {
  kBefore,   // what it held before the run's write
  kAfter,    // what the run wrote (a message's stamps aside)
  kPartly,   // a message slot whose first write landed, its recipient word still free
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
  bool begun() const {
    return bank == RangeState::kAfter || message != RangeState::kBefore ||
           log == RangeState::kAfter;
  }
};

// Compares the ranges of `entry` with the bank and message files and the
// log (`files.logBytes`).
// The slot as the run's first write leaves it: the message, its recipient
// word still the free one it had.
SlotBytes firstWriteOf(const MessageChange& message);

EntryState compareEntry(GameFiles& files, const PlayerEntry& entry);

// Refuses a journal that cannot be trusted: damaged, of another version,
// not a journal, or one whose players have other names in the player file
// than the run paid (another game's). `hint` ends the line: what the
// operator can do.
void refuseUntrusted(GameFiles& files, const DecodedJournal& journal, std::string_view hint);

// Whether the journal holds a run that stopped having written something:
// no end, or an end that says it was stopped after its first write.
bool isStoppedRun(const DecodedJournal& journal);

// "2026-12-21 04:30" from a clock reading.
std::string timeText(const ClockReading& at);

// The lines of the ranges of `entry` that hold neither their bytes from
// before nor the run's (run/endings.h).
std::vector<std::string> changedRanges(GameFiles& files, const PlayerEntry& entry,
                                       const EntryState& state);

}  // namespace korvalin

#endif  // KORVALIN_RUN_RECOVERY_STOPPED_RUN_H_
