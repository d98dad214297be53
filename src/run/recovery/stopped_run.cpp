#include "run/recovery/stopped_run.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "base/bytes.h"
#include "base/clock_text.h"
#include "encodings/short_string.h"
#include "io/binary_file.h"
#include "run/records/messages.h"
#include "run/records/player.h"
#include "run/recovery/entry_state.h"

namespace korvalin {

bool planNeverWritten(GameFiles& files, const DecodedJournal& journal) {
  if (journal.state != JournalState::kDamaged || !journal.damageWithinPlan) return false;
  // A player's deposit comes first and its message before its line: a
  // player with neither has nothing written.
  for (const PlayerEntry& entry : journal.entries) {
    SixByteReal balance{};
    readAt(files.bank, entry.bank.position, balance);
    if (balance == entry.bank.after && balance != entry.bank.before) return false;
    if (entry.message.slot > 0) {
      SlotBytes slot{};
      readAt(files.messages, static_cast<std::int32_t>(MessageSlot::kSize * entry.message.slot + 1),
             slot);
      if (sameBarStamps(slot, entry.message.after)) return false;
    }
  }
  return true;
}

void refuseUntrusted(GameFiles& files, const DecodedJournal& journal, std::string_view hint) {
  if (planNeverWritten(files, journal)) return;
  const std::string& name = files.journal.name();
  if (journal.state != JournalState::kReadable && journal.state != JournalState::kNone) {
    refuseRun(kUntrustedJournalStatus, {untrustedJournalText(name, journal.problem, hint)});
  }
  if (journal.entries.empty()) return;
  const platform::FileIdentity bank = identityOf(files.bank);
  if (const BankIdentity& recorded = journal.header.bank;
      recorded != BankIdentity{bank.volume, bank.file}) {
    refuseRun(kUntrustedJournalStatus,
              {untrustedJournalText(name,
                                    "it was written for another " + files.bank.name() +
                                        " (device " + std::to_string(recorded.volume) + ", file " +
                                        std::to_string(recorded.file) +
                                        "; the one here is device " + std::to_string(bank.volume) +
                                        ", file " + std::to_string(bank.file) + ")",
                                    hint)});
  }
  // A player renamed since the run is that player's matter, left to
  // --resume and --undo (playerNameNow), not the whole journal's.
  for (const PlayerEntry& entry : journal.entries) {
    if (entry.player < kFirstPlayer || entry.player > kLastPlayer) {
      refuseRun(
          kUntrustedJournalStatus,
          {untrustedJournalText(name, "it names player " + std::to_string(entry.player), hint)});
    }
  }
}

namespace {

// The name player `player` has in the player file, as a run reads it.
std::string nameInPlayerFile(GameFiles& files, std::int16_t player) {
  std::string field(static_cast<std::size_t>(PlayerRecord::kNameWidth), '\0');
  readAt(files.players, PlayerRecord::kSize * player + PlayerRecord::kNameOffset + 1,
         asWritableBytes(field));
  return shortStringText(field);
}

// Where a stopped run stopped: the first player it planned that is not
// done; else the player its end record names (a failure before the plan
// reached that player, so that the journal holds no entry for it); else,
// every player it planned done, after the last of them.
std::string stoppedWhere(GameFiles& files, const std::vector<EntryState>& states) {
  if (const PlayerEntry* stopped = stoppedEntry(files, states)) {
    return "at player " + playerLabel(stopped->player, stopped->name);
  }
  const DecodedJournal& recorded = files.journal.recorded();
  if (recorded.end && recorded.end->stoppedAt >= kFirstPlayer &&
      recorded.end->stoppedAt <= kLastPlayer) {
    const std::int16_t player = recorded.end->stoppedAt;
    return "at player " + playerLabel(player, nameInPlayerFile(files, player)) +
           ", before any write for it,";
  }
  return "after its last player";
}

}  // namespace

bool completedWithoutEnd(const DecodedJournal& journal, const std::vector<EntryState>& states) {
  if (journal.end || journal.undoBegun || journal.header.payable == kPlanStopped ||
      journal.entries.size() != journal.header.payable) {
    return false;
  }
  return std::all_of(states.begin(), states.end(),
                     [](const EntryState& state) { return state.done(); });
}

bool standsStopped(GameFiles& files, const DecodedJournal& journal) {
  return isStoppedRun(journal) && !completedWithoutEnd(journal, compareAll(files));
}

bool isStoppedRun(const DecodedJournal& journal) {
  if (journal.state != JournalState::kReadable || isStoppedUndo(journal)) return false;
  if (!journal.end) return !journal.entries.empty();
  return journal.end->outcome == RunOutcome::kStopped && journal.end->wroteAnything;
}

bool isStoppedUndo(const DecodedJournal& journal) {
  return journal.state == JournalState::kReadable && journal.undoBegun && !journal.end;
}

void checkLastRun(GameFiles& files, const RunEnvironment& environment, bool dryRun) {
  const DecodedJournal& recorded = files.journal.recorded();
  // A plan whose own write did not finish holds no run: written over.
  if (planNeverWritten(files, recorded)) return;
  // A journal that cannot be read is set aside by the operator, never
  // overwritten: it may hold a stopped run.
  DecodedJournal unread;
  unread.state = recorded.state;
  unread.problem = recorded.problem;
  refuseUntrusted(files, unread, kSetAsideHint);
  if (isStoppedUndo(recorded)) {
    refuseUntrusted(files, recorded, kSetAsideHint);
    refuseRun(kStoppedRunStatus,
              {stoppedUndoText(files.journal.name(), minuteText(recorded.header.started),
                               minuteText(*recorded.undoBegun))});
  }
  bool ended = recorded.end && (recorded.end->outcome == RunOutcome::kCompleted ||
                                recorded.end->outcome == RunOutcome::kStopped);
  if (isStoppedRun(recorded)) {
    refuseUntrusted(files, recorded, kSetAsideHint);
    const std::vector<EntryState> states = compareAll(files);
    if (!completedWithoutEnd(recorded, states)) {
      refuseRun(kStoppedRunStatus,
                {stoppedRunText(files.journal.name(), minuteText(recorded.header.started),
                                stoppedWhere(files, states))});
    }
    ended = true;
  }
  const bool heldEntries = !recorded.entries.empty() || recorded.entriesLeftOut;
  if (recorded.state == JournalState::kReadable && heldEntries && ended) {
    const ClockReading now = environment.clock();
    const ClockReading& then = recorded.header.started;
    if (then.year == now.year && then.month == now.month && then.day == now.day) {
      environment.errorOutput(
          errorLine(lastPaidTodayText(files.journal.name(), hourMinuteText(then), dryRun)));
    }
  }
}

void sayWhatRestartReplaces(GameFiles& files, const RunEnvironment& environment, bool dryRun) {
  const DecodedJournal& recorded = files.journal.recorded();
  const std::string& name = files.journal.name();
  if (recorded.state != JournalState::kReadable && recorded.state != JournalState::kNone) {
    environment.errorOutput(errorLine(restartOverUntrustedText(name, recorded.problem, dryRun)));
  } else if (standsStopped(files, recorded)) {
    environment.errorOutput(
        errorLine(restartOverStoppedText(name, minuteText(recorded.header.started), dryRun)));
  }
}

}  // namespace korvalin
