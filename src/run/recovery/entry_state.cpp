#include "run/recovery/entry_state.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "base/bytes.h"
#include "io/binary_file.h"
#include "io/number_text.h"
#include "run/console/endings.h"
#include "run/records/activity_log.h"
#include "run/records/bank.h"
#include "run/records/messages.h"
#include "run/records/player.h"

namespace korvalin {
namespace {

bool isFreeWord(std::span<const std::uint8_t> slot) {
  const std::int16_t recipient =
      wordFrom(slot.subspan(static_cast<std::size_t>(MessageSlot::kRecipientOffset)).first<2>());
  return MessageSlot::isFreeRecipient(recipient);
}

// A slot the player read and deleted: its recipient word free again, and
// every other byte but the stamps the run's. A slot whose first write a
// power loss tore keeps its old free word too, but not all the run's bytes:
// it is told by firstWriteMadeOrTorn, which is asked first.
bool freedByThePlayer(const SlotBytes& now, const SlotBytes& after) {
  constexpr auto kWord = static_cast<std::size_t>(MessageSlot::kRecipientOffset);
  constexpr auto kStamps = static_cast<std::size_t>(MessageSlot::kTimeStampOffset);
  return isFreeWord(now) && std::equal(now.begin(), now.begin() + kWord, after.begin()) &&
         std::equal(now.begin() + kWord + 2, now.begin() + kStamps, after.begin() + kWord + 2);
}

// The unit a disk writes whole or not at all.
constexpr std::uint64_t kSectorSize = 512;

// `turnCame`: the player's deposit and message are made, so the line was
// the run's next write.
RangeState logState(GameFiles& files, const LogChange& log, bool turnCame) {
  const TextAppender::Read now =
      files.log.readFrom(log.position, std::max(log.line.size(), log.before.size()));
  if (now.bytes.starts_with(log.line)) return RangeState::kAfter;
  // Not written only while the log holds the bytes the line overwrites
  // (an end mark and what followed it) and, where the line reached past
  // the log's end, still ends there, or before.
  if (!now.bytes.starts_with(log.before)) return RangeState::kNeither;
  const bool reachedPastTheEnd = log.position + log.line.size() > log.sizeBefore;
  if (!reachedPastTheEnd ||
      now.size <= std::max(log.sizeBefore, log.position + log.before.size())) {
    return RangeState::kBefore;
  }
  // The log goes on where the line would have gone on past the old end.
  // Zeros there are a size that reached the disk without its data, bytes
  // that begin as the line does are part of it, and other bytes once the
  // line's turn had come are an edit of it: none is guessed at. Other
  // bytes where the run cannot have written yet are another program's
  // lines, appended since.
  const std::string_view past = std::string_view(now.bytes).substr(log.before.size());
  const std::string_view rest = std::string_view(log.line).substr(log.before.size());
  if (past.find('\0') != std::string_view::npos || (!rest.empty() && past[0] == rest[0]) ||
      turnCame) {
    return RangeState::kNeither;
  }
  return RangeState::kBefore;
}

// The part of a slot a run's message fixes: the text, then the status.
bool samePostedText(const SlotBytes& slot, const std::string& posted) {
  constexpr auto kWord = static_cast<std::size_t>(MessageSlot::kRecipientOffset);
  constexpr auto kStamps = static_cast<std::size_t>(MessageSlot::kTimeStampOffset);
  return posted.size() >= kStamps &&
         std::equal(slot.begin(), slot.begin() + kWord, posted.begin()) &&
         std::equal(slot.begin() + kWord + 2, slot.begin() + kStamps, posted.begin() + kWord + 2);
}

std::int16_t recipientOf(const SlotBytes& slot) {
  return wordFrom(std::span<const std::uint8_t>(slot)
                      .subspan(static_cast<std::size_t>(MessageSlot::kRecipientOffset))
                      .first<2>());
}

std::string implausibleBalance(const PlayerEntry& entry) {
  if (entry.bank.position == 0) return {};
  if (entry.bank.position != bankPosition(entry.player)) {
    return "its balance at byte " + std::to_string(entry.bank.position) + " is not the player's";
  }
  const double sum = decodeSixByteReal(entry.bank.before) + entry.award;
  if (!std::isfinite(entry.award) || !hasSixByteReal(sum) ||
      encodeSixByteReal(sum) != entry.bank.after) {
    return "its balance after is not its balance before plus the award";
  }
  return {};
}

std::string implausibleSlot(GameFiles& files, const PlayerEntry& entry, std::size_t entries) {
  const std::int64_t slot = entry.message.slot;
  if (slot == 0) return {};
  // Each player a run pays takes at most one slot past the file's end.
  const std::uint64_t reach = sizeOf(files.messages) + MessageSlot::kSize * entries;
  constexpr std::int64_t kLastSlot = (INT32_MAX - MessageSlot::kSize) / MessageSlot::kSize;
  if (slot < 1 || slot > kLastSlot ||
      static_cast<std::uint64_t>(slot) * MessageSlot::kSize > reach) {
    return "its slot " + std::to_string(slot) + " lies beyond the message file's end";
  }
  if (!MessageSlot::isFreeRecipient(recipientOf(entry.message.before)) ||
      recipientOf(entry.message.after) != entry.player ||
      !samePostedText(entry.message.after, messageSlotBytes(entry.messageText, 0, {}, {}))) {
    return "its slot " + std::to_string(slot) + " was not free before or is not its message after";
  }
  return {};
}

std::string implausibleLine(const PayConfig& config, const PlayerEntry& entry) {
  const LogChange& log = entry.log;
  if (log.line.empty()) return {};
  if (log.line != buildLogLine(config.logTemplate, entry.name) + "\r\n") {
    return "its log line is not the one the configuration makes";
  }
  // The bytes the line overwrote within its own write, the end mark first.
  const std::uint64_t overwritten =
      log.position < log.sizeBefore
          ? std::min<std::uint64_t>(log.line.size(), log.sizeBefore - log.position)
          : 0;
  if (log.position > log.sizeBefore || log.before.size() != overwritten) {
    return "the bytes before its log line are not what the line overwrote";
  }
  return {};
}

}  // namespace

std::string implausibleEntry(GameFiles& files, const PayConfig& config, const PlayerEntry& entry,
                             std::size_t entries) {
  for (std::string problem : {implausibleBalance(entry), implausibleSlot(files, entry, entries),
                              implausibleLine(config, entry)}) {
    if (!problem.empty()) return problem;
  }
  return {};
}

std::string playerNameNow(GameFiles& files, std::int16_t player) {
  std::string field(static_cast<std::size_t>(PlayerRecord::kNameWidth), '\0');
  const RangeLock held(files.players, PlayerRecord::kSize * player + 1, field.size(),
                       platform::LockKind::kShared);
  readAt(files.players, PlayerRecord::kSize * player + 1, asWritableBytes(field));
  return shortStringText(field);
}

SlotBytes firstWriteOf(const MessageChange& message) {
  SlotBytes first = message.after;
  const auto at = static_cast<std::size_t>(MessageSlot::kRecipientOffset);
  std::copy_n(message.before.begin() + at, 2, first.begin() + at);
  return first;
}

// Judged by the file's sectors (counted from the file's start, not the
// slot's): a disk that does not write a sector whole writes each one whole
// or not at all. The stamps are left out of the run's bytes, since the run
// takes them from the clock as it posts and the entry's may differ.
bool firstWriteMadeOrTorn(const SlotBytes& now, const MessageChange& message) {
  if (!isFreeWord(now)) return false;
  constexpr auto kStamps = static_cast<std::size_t>(MessageSlot::kTimeStampOffset);
  const SlotBytes first = firstWriteOf(message);
  const std::uint64_t start = static_cast<std::uint64_t>(message.slot) * MessageSlot::kSize;
  for (std::size_t from = 0; from < now.size();) {
    const auto toSectorEnd = static_cast<std::size_t>(kSectorSize - (start + from) % kSectorSize);
    const std::size_t to = std::min(now.size(), from + toSectorEnd);
    const auto part = [&](const SlotBytes& bytes, std::size_t end) {
      return std::equal(now.begin() + static_cast<std::ptrdiff_t>(from),
                        now.begin() + static_cast<std::ptrdiff_t>(end),
                        bytes.begin() + static_cast<std::ptrdiff_t>(from));
    };
    if (!part(message.before, to) && !part(first, std::max(from, std::min(to, kStamps)))) {
      return false;
    }
    from = to;
  }
  return true;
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
    } else if (firstWriteMadeOrTorn(state.messageNow, entry.message)) {
      state.message = RangeState::kPartly;
    } else {
      state.message = freedByThePlayer(state.messageNow, entry.message.after)
                          ? RangeState::kFreed
                          : RangeState::kNeither;
    }
  }
  const bool turnCame = state.bank == RangeState::kAfter && (state.message == RangeState::kAfter ||
                                                             state.message == RangeState::kFreed);
  state.log = entry.log.line.empty() ? RangeState::kBefore : logState(files, entry.log, turnCame);
  return state;
}

std::vector<EntryState> compareAll(GameFiles& files) {
  std::vector<EntryState> states;
  for (const PlayerEntry& entry : files.journal.recorded().entries) {
    states.push_back(compareEntry(files, entry));
  }
  return states;
}

const PlayerEntry* stoppedEntry(GameFiles& files, const std::vector<EntryState>& states) {
  const std::vector<PlayerEntry>& entries = files.journal.recorded().entries;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (!states[i].done()) return &entries[i];
  }
  return nullptr;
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
    lines.push_back(lineChangedText(files.log.name(), entry.log.position, who));
  }
  return lines;
}

}  // namespace korvalin
