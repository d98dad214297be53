#include "run/recovery/undo_run.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "base/bytes.h"
#include "base/clock_text.h"
#include "base/failure.h"
#include "encodings/six_byte_real.h"
#include "io/binary_file.h"
#include "io/number_text.h"
#include "run/game/game_owner.h"
#include "run/records/bank.h"
#include "run/records/messages.h"
#include "run/recovery/entry_state.h"
#include "run/recovery/stopped_run.h"

namespace korvalin {
namespace {

// The most an undo moves up behind a line it takes out of the log: the
// moved bytes go into the journal first, once for each line, and a journal
// holds at most 64 MiB. Other programs' lines appended since the run rarely
// come near it.
constexpr std::size_t kLongestLogMove = std::size_t{64} << 10;

std::int32_t slotPosition(const PlayerEntry& entry) {
  return static_cast<std::int32_t>(MessageSlot::kSize * entry.message.slot + 1);
}

// Puts the balance back, unless it changed since it was compared.
bool restoreBalance(GameFiles& files, const PlayerEntry& entry) {
  const RangeLock held(files.bank, entry.bank.position, BankSlot::kSize);
  SixByteReal now{};
  readAt(files.bank, entry.bank.position, now);
  if (now != entry.bank.after) return false;
  writeAt(files.bank, entry.bank.position, entry.bank.before);
  return true;
}

// The recipient word first, so that the game never sees the slot as the
// player's while its other bytes are put back.
bool restoreMessage(GameFiles& files, const PlayerEntry& entry) {
  const RangeLock held(files.messages, slotPosition(entry), MessageSlot::kSize);
  SlotBytes now{};
  readAt(files.messages, slotPosition(entry), now);
  if (!sameBarStamps(now, entry.message.after) && !firstWriteMadeOrTorn(now, entry.message)) {
    return false;
  }
  const auto recipient = static_cast<std::size_t>(MessageSlot::kRecipientOffset);
  writeAt(files.messages, slotPosition(entry) + MessageSlot::kRecipientOffset,
          std::span<const std::uint8_t>(entry.message.before).subspan(recipient, 2));
  writeAt(files.messages, slotPosition(entry), entry.message.before);
  return true;
}

// Cuts a file back to its size before the run where every byte past it
// lies in a range of the run (`ranges`: offset and length, a slot or a
// balance it wrote) and is zero, as the undo put those ranges back: bytes
// another program wrote past the old end are never cut. Read again under
// an exclusive lock from the old end on.
void cutBack(BinaryFile& file, std::uint64_t sizeBefore,
             std::vector<std::pair<std::uint64_t, std::uint64_t>> ranges) {
  const std::uint64_t size = sizeOf(file);
  if (size <= sizeBefore || size > static_cast<std::uint64_t>(INT32_MAX)) return;
  std::sort(ranges.begin(), ranges.end());
  std::uint64_t covered = sizeBefore;
  for (const auto& [offset, length] : ranges) {
    if (offset > covered) break;
    covered = std::max(covered, offset + length);
  }
  if (covered < size) return;
  const auto from = static_cast<std::int32_t>(sizeBefore + 1);
  const RangeLock held(file, from, static_cast<std::size_t>(size - sizeBefore));
  std::vector<std::uint8_t> beyond(static_cast<std::size_t>(size - sizeBefore));
  readAt(file, from, beyond);
  if (sizeOf(file) == size &&
      std::all_of(beyond.begin(), beyond.end(), [](std::uint8_t b) { return b == 0; })) {
    truncateAt(file, sizeBefore);
  }
}

// Opens the journal and refuses a run that cannot be taken back.
void checkUndo(platform::FileSystem& fileSystem, GameFiles& files) {
  if (!files.journal.openExisting(fileSystem)) {
    refuseRun(kNothingToFinishStatus,
              {nothingToDoText(kJournalFileName, "undo", "no run of this game is recorded here")});
  }
  const DecodedJournal& recorded = files.journal.recorded();
  refuseUntrusted(files, recorded, kNotUndoneHint);
  if (recorded.state != JournalState::kReadable || recorded.entries.empty()) {
    refuseRun(kNothingToFinishStatus,
              {nothingToDoText(files.journal.name(), "undo", "no run of this game paid anyone")});
  }
  // Nothing a run could not have saved is put back.
  for (const PlayerEntry& entry : recorded.entries) {
    const std::string problem =
        implausibleEntry(files, recorded.header.config, entry, recorded.entries.size());
    if (!problem.empty()) {
      refuseRun(kUntrustedJournalStatus,
                {untrustedJournalText(
                    files.journal.name(),
                    "the entry of player " + playerLabel(entry.player, entry.name) + ": " + problem,
                    kNotUndoneHint)});
    }
  }
  if (recorded.end && (recorded.end->outcome == RunOutcome::kUndone ||
                       recorded.end->outcome == RunOutcome::kPartlyUndone)) {
    refuseRun(kNothingToFinishStatus,
              {nothingToDoText(files.journal.name(), "undo",
                               "the run of " + minuteText(recorded.header.started) +
                                   " was taken back already")});
  }
}

// Takes back one player's ranges, the log line first, the balance last.
// Gives what was put back, for the report; adds what was left to `left`.
std::vector<std::string> undoEntry(GameFiles& files, const PlayerEntry& entry,
                                   const EntryState& state, std::vector<std::string>& left) {
  const std::string who = "player " + playerLabel(entry.player, entry.name);
  std::vector<std::string> undone;
  // The line is taken out by the appender that writes the log, under the
  // lock its lines are written under, once its bytes are read again there.
  // What it moves is in the journal, forced, before its first write, so
  // that an undo stopped half way finishes the move when it is run again.
  // A line with more after it than a journal record holds is left.
  bool tooMuchAfter = false;
  const auto recordMove = [&](std::uint64_t sizeBefore, std::string_view bytes) {
    if (bytes.size() > kLongestLogMove) {
      tooMuchAfter = true;
      return false;
    }
    files.journal.recordLogMove({entry.player, entry.log.position + entry.log.line.size(),
                                 entry.log.position, sizeBefore, entry.log.position + bytes.size(),
                                 std::string(bytes)});
    return true;
  };
  if (state.log == RangeState::kAfter &&
      files.log.takeOutLine(entry.log.position, entry.log.line, entry.log.before, recordMove)) {
    undone.emplace_back("the log line");
  } else if (tooMuchAfter) {
    left.push_back(
        lineFollowedByTooMuchText(files.log.name(), entry.log.position, who, kLongestLogMove));
  } else if (state.log == RangeState::kNeither || state.log == RangeState::kAfter) {
    left.push_back(lineLeftText(files.log.name(), entry.log.position, who));
  }
  const bool posted = state.message == RangeState::kAfter || state.message == RangeState::kPartly;
  if (posted && restoreMessage(files, entry)) {
    undone.push_back("the message in slot " + std::to_string(entry.message.slot));
  } else if (state.message == RangeState::kNeither || posted) {
    left.push_back(slotLeftText(files.messages.name(), entry.message.slot, who));
  }
  const double before = decodeSixByteReal(entry.bank.before);
  const double after = decodeSixByteReal(entry.bank.after);
  if (state.bank == RangeState::kAfter && restoreBalance(files, entry)) {
    undone.push_back("the award of " + plainNumberText(after - before) + " (balance " +
                     plainNumberText(after) + " back to " + plainNumberText(before) + ")");
  } else if (state.bank == RangeState::kNeither || state.bank == RangeState::kAfter) {
    const double now = decodeSixByteReal(state.bankNow);
    left.push_back(balanceLeftText(files.bank.name(), entry.player, who, plainNumberText(now),
                                   plainNumberText(after), plainNumberText(after - before),
                                   plainNumberText(now - (after - before))));
  }
  return undone;
}

// "Taken back for player 3 (Ann): the log line, ... and ...." with its line
// end; "Would take back" for a dry run, which changes nothing.
std::string takenBackLine(const PlayerEntry& entry, const std::vector<std::string>& undone,
                          bool preview) {
  std::string line = (preview ? "Would take back for player " : "Taken back for player ") +
                     playerLabel(entry.player, entry.name) + ": ";
  for (std::size_t k = 0; k < undone.size(); ++k) {
    if (k > 0) line += k + 1 == undone.size() ? " and " : ", ";
    line += undone[k];
  }
  return line + ".\r\n";
}

}  // namespace

namespace {

// An undo that stopped while it moved the log's lines up finishes the move
// first, from what its journal holds of it. Gives the player whose line is
// then out, whatever follows where it was; 0 when there was none.
std::int16_t finishStoppedMove(GameFiles& files, const DecodedJournal& recorded) {
  if (!recorded.undoBegun || !recorded.lastLogMove) return 0;
  const LogMove& move = *recorded.lastLogMove;
  const PlayerEntry* entry = files.journal.entryOf(move.player);
  if (entry == nullptr || entry->log.position != move.to) return 0;
  return files.log.finishMove(move.to, entry->log.line, move.sizeBefore, move.bytes)
             ? move.player
             : std::int16_t{0};
}

// The bank and message files cut back to their sizes before the run, over
// the run's own balances and slots past them.
void cutBackAll(GameFiles& files, const DecodedJournal& recorded) {
  std::vector<std::pair<std::uint64_t, std::uint64_t>> balances;
  std::vector<std::pair<std::uint64_t, std::uint64_t>> slots;
  for (const PlayerEntry& entry : recorded.entries) {
    if (entry.bank.position > 0) {
      balances.emplace_back(entry.bank.position - 1, BankSlot::kSize);
    }
    if (entry.message.slot > 0) {
      slots.emplace_back(static_cast<std::uint64_t>(entry.message.slot) * MessageSlot::kSize,
                         MessageSlot::kSize);
    }
  }
  cutBack(files.bank, recorded.header.bankSize, balances);
  cutBack(files.messages, recorded.header.messagesSize, slots);
}

}  // namespace

int undoLastRun(const RunEnvironment& environment, platform::FileSystem& fileSystem,
                GameFiles& files, ConsoleWriter& console, bool preview) {
  actAsOwnerOrRefuse(environment);
  files.openRunFiles(fileSystem);
  checkUndo(fileSystem, files);
  const DecodedJournal recorded = files.journal.recorded();
  const std::int16_t lineTakenOut = finishStoppedMove(files, recorded);
  std::vector<EntryState> states;
  states.reserve(recorded.entries.size());
  for (const PlayerEntry& entry : recorded.entries) {
    states.push_back(compareEntry(files, entry));
    if (entry.player == lineTakenOut) states.back().log = RangeState::kBefore;
  }

  // From here on a resume would pay again what is put back: the journal
  // says so before the first write.
  files.journal.beginUndo(environment.clock());
  console.flush();
  std::vector<std::string> left;
  for (std::size_t i = recorded.entries.size(); i-- > 0;) {
    const PlayerEntry& entry = recorded.entries[i];
    // A player renamed since the run is left to the operator: the name is
    // what tells this game's players from another game's.
    if (const std::string now = playerNameNow(files, entry.player); now != entry.name) {
      if (states[i].begun()) {
        left.push_back(renamedPlayerText(
            files.players.name(), "player " + playerLabel(entry.player, entry.name), now, true));
      }
      continue;
    }
    const std::vector<std::string> undone = undoEntry(files, recorded.entries[i], states[i], left);
    if (!undone.empty()) environment.output(takenBackLine(recorded.entries[i], undone, preview));
  }
  for (const std::string& line : left) environment.errorOutput(errorLine(line));
  cutBackAll(files, recorded);
  const bool partly = !left.empty();
  if (partly) {
    environment.errorOutput(errorLine(
        undoneInPartText(files.journal.name(), minuteText(recorded.header.started), left.size())));
  }
  files.closeGameFiles();
  files.journal.end({partly ? RunOutcome::kPartlyUndone : RunOutcome::kUndone,
                     partly ? kPartlyUndoneStatus : 0, 0, true, environment.clock()});
  return partly ? kPartlyUndoneStatus : 0;
}

}  // namespace korvalin
