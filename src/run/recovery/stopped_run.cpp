#include "run/recovery/stopped_run.h"

#include <algorithm>
#include <cstdio>

#include "base/bytes.h"
#include "encodings/short_string.h"
#include "io/binary_file.h"
#include "io/number_text.h"
#include "run/records/messages.h"
#include "run/records/player.h"

namespace korvalin {
namespace {

bool isFreeWord(std::span<const std::uint8_t> slot) {
  const std::int16_t recipient =
      wordFrom(slot.subspan(static_cast<std::size_t>(MessageSlot::kRecipientOffset)).first<2>());
  return MessageSlot::isFreeRecipient(recipient);
}

RangeState logState(GameFiles& files, const LogChange& log) {
  const std::uint64_t size = sizeOf(files.logBytes);
  if (log.position + log.line.size() <= size) {
    std::string now(log.line.size(), '\0');
    readAt(files.logBytes, static_cast<std::int32_t>(log.position + 1), asWritableBytes(now));
    if (now == log.line) return RangeState::kAfter;
  }
  // Not written: the bytes it would overwrite are still there. What other
  // programs have appended beyond them does not matter.
  if (log.position > size) return log.before.empty() ? RangeState::kBefore : RangeState::kNeither;
  std::string now(log.before.size(), '\0');
  if (!now.empty()) {
    readAt(files.logBytes, static_cast<std::int32_t>(log.position + 1), asWritableBytes(now));
  }
  return now == log.before ? RangeState::kBefore : RangeState::kNeither;
}

}  // namespace

SlotBytes firstWriteOf(const MessageChange& message) {
  SlotBytes first = message.after;
  const auto at = static_cast<std::size_t>(MessageSlot::kRecipientOffset);
  std::copy_n(message.before.begin() + at, 2, first.begin() + at);
  return first;
}

EntryState compareEntry(GameFiles& files, const PlayerEntry& entry) {
  EntryState state;
  if (entry.bank.position > 0) {
    readAt(files.bank, entry.bank.position, state.bankNow);
    state.bank = state.bankNow == entry.bank.after    ? RangeState::kAfter
                 : state.bankNow == entry.bank.before ? RangeState::kBefore
                                                      : RangeState::kNeither;
  }
  // An entry made as the player was paid names its slot and line once they
  // are about to be written: before that, nothing of them was.
  if (entry.message.slot == 0) {
    state.message = RangeState::kBefore;
  } else {
    readAt(files.messages, static_cast<std::int32_t>(MessageSlot::kSize * entry.message.slot + 1),
           state.messageNow);
    if (state.messageNow == entry.message.before) {
      state.message = RangeState::kBefore;
    } else if (sameBarStamps(state.messageNow, entry.message.after)) {
      state.message = RangeState::kAfter;
    } else if (sameBarStamps(state.messageNow, firstWriteOf(entry.message))) {
      state.message = RangeState::kPartly;
    } else {
      state.message = isFreeWord(state.messageNow) ? RangeState::kFreed : RangeState::kNeither;
    }
  }
  state.log = entry.log.line.empty() ? RangeState::kBefore : logState(files, entry.log);
  return state;
}

void refuseUntrusted(GameFiles& files, const DecodedJournal& journal, std::string_view hint) {
  const std::string& name = files.journal.name();
  if (journal.state != JournalState::kReadable && journal.state != JournalState::kNone) {
    throw JournalRefusal{kUntrustedJournalStatus,
                         {untrustedJournalText(name, journal.problem, hint)}};
  }
  if (journal.entries.empty()) return;
  // The names of players 2 to 150 in one read.
  constexpr std::int32_t kRecords = kLastPlayer - kFirstPlayer + 1;
  std::vector<std::uint8_t> records(static_cast<std::size_t>(kRecords * PlayerRecord::kSize));
  readAt(files.players, PlayerRecord::kSize * kFirstPlayer + 1, records);
  for (const PlayerEntry& entry : journal.entries) {
    if (entry.player < kFirstPlayer || entry.player > kLastPlayer) {
      throw JournalRefusal{
          kUntrustedJournalStatus,
          {untrustedJournalText(name, "it names player " + std::to_string(entry.player), hint)}};
    }
    const std::size_t at = static_cast<std::size_t>(entry.player - kFirstPlayer) *
                           static_cast<std::size_t>(PlayerRecord::kSize);
    const std::string field(
        records.begin() + static_cast<std::ptrdiff_t>(at),
        records.begin() +
            static_cast<std::ptrdiff_t>(at + static_cast<std::size_t>(PlayerRecord::kNameWidth)));
    if (shortStringText(field) != entry.name) {
      throw JournalRefusal{
          kUntrustedJournalStatus,
          {otherGameText(name, playerLabel(entry.player, entry.name), files.players.name(),
                         playerLabel(entry.player, shortStringText(field)), hint)}};
    }
  }
}

bool isStoppedRun(const DecodedJournal& journal) {
  if (journal.state != JournalState::kReadable) return false;
  if (!journal.end) return !journal.entries.empty();
  return journal.end->outcome == RunOutcome::kStopped && journal.end->wroteAnything;
}

std::string timeText(const ClockReading& at) {
  char text[32];
  (void)std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d", at.year, at.month, at.day,
                      at.hour, at.minute);
  return text;
}

std::vector<std::string> changedRanges(GameFiles& files, const PlayerEntry& entry,
                                       const EntryState& state) {
  std::vector<std::string> lines;
  const std::string who = "player " + playerLabel(entry.player, entry.name);
  if (state.bank == RangeState::kNeither) {
    lines.push_back(balanceChangedText(files.bank.name(), who,
                                       plainNumberText(decodeSixByteReal(state.bankNow)),
                                       plainNumberText(decodeSixByteReal(entry.bank.before)),
                                       plainNumberText(decodeSixByteReal(entry.bank.after))));
  }
  if (state.message == RangeState::kNeither) {
    lines.push_back(slotChangedText(files.messages.name(), entry.message.slot, who));
  }
  if (state.log == RangeState::kNeither) {
    lines.push_back(lineChangedText(files.logBytes.name(), entry.log.position, who));
  }
  return lines;
}

}  // namespace korvalin
