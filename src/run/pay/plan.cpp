/*
 * Walks the players in order without writing, and collects the payable ones with their message
 * slots and, as far as the bytes can be read, their journal entries. The balances come from one
 * read before the loop. Each entry is computed from the balance, the slot's present bytes and a
 * forecast of the log, which the entry then moves on by its own line, so entries must be built in
 * player order without a gap. A RunFailure ends the walk and is kept in the plan beside what was
 * found before it.
 */
#include "run/pay/plan.h"

#include <algorithm>
#include <cstddef>
#include <span>
#include <string>
#include <utility>

#include "base/failure.h"
#include "encodings/six_byte_real.h"
#include "io/binary_file.h"
#include "run/records/activity_log.h"
#include "run/records/bank.h"

namespace korvalin {
namespace {

// Where the log's lines go, as the appender will place them while no other
// program writes to the log.
struct LogForecast {
  std::uint64_t start = 0;  // the write position at opening
  // Moves on by the length of each planned line; less `start`, it is the offset into `tail`.
  std::uint64_t position = 0;
  std::uint64_t size = 0;
  std::string tail;  // the bytes from `start` to the end at opening
};

LogForecast forecastOf(const TextAppender& log) {
  return {log.writePosition(), log.writePosition(), log.sizeSeen(), log.tailAtOpening()};
}

constexpr std::size_t kRecipientAt = static_cast<std::size_t>(MessageSlot::kRecipientOffset);

// Moves `log` on, so it is called once for each entry, in player order. The caller must first have
// checked that the balance with the award added has a six-byte form.
PlayerEntry entryFor(const PlannedPlayer& planned, const PayConfig& config,
                     const SixByteReal& balance, std::span<const std::uint8_t> slotBefore,
                     LogForecast& log, const ClockReading& now) {
  PlayerEntry entry;
  entry.player = planned.number;
  entry.name = planned.assessment.name;
  entry.award = planned.assessment.award;
  entry.messageText = planned.assessment.messageText;
  entry.bank = {bankPosition(planned.number), balance,
                encodeSixByteReal(decodeSixByteReal(balance) + planned.assessment.award)};
  entry.message.slot = static_cast<std::int64_t>(planned.slot);
  std::copy_n(slotBefore.begin(), std::min(slotBefore.size(), kJournalSlotSize),
              entry.message.before.begin());
  const std::int16_t freeWord = wordFrom(
      std::span<const std::uint8_t>(entry.message.before).subspan(kRecipientAt).first<2>());
  putMessageSlot(entry.message.after, planned.assessment.messageText, freeWord, now, now);
  // Copied in after the slot is filled, so that the finished image carries the player's number at
  // the recipient offset.
  const auto recipient = wordBytes(planned.number);
  std::copy(recipient.begin(), recipient.end(), entry.message.after.begin() + kRecipientAt);
  entry.log.line = buildEndedLogLine(config.logTemplate, planned.assessment.name);
  entry.log.position = log.position;
  entry.log.sizeBefore = log.size;
  // Only bytes that exist now can be overwritten. With start 100, size 150, position 120 and a
  // line of 40 bytes, `before` takes 30 bytes from offset 20 of the tail; position and size then
  // both become 160, and the next entry has nothing to keep.
  if (log.position < log.size && log.position - log.start < log.tail.size()) {
    entry.log.before = log.tail.substr(static_cast<std::size_t>(log.position - log.start),
                                       static_cast<std::size_t>(std::min<std::uint64_t>(
                                           entry.log.line.size(), log.size - log.position)));
  }
  log.position += entry.log.line.size();
  log.size = std::max(log.size, log.position);
  return entry;
}

}  // namespace

RunPlan planRun(GameFiles& files, const PayConfig& config, MessagePoster& messages,
                std::int16_t first, const ClockReading& now) {
  RunPlan plan;
  // Room for every player a run can pay, made once.
  const auto room = static_cast<std::size_t>(std::max(kLastPlayer + 1 - first, 0));
  plan.players.reserve(room);
  plan.entries.reserve(room);
  LogForecast log = forecastOf(files.log);
  std::int16_t player = first;
  try {
    std::vector<std::uint8_t> balances(static_cast<std::size_t>(BankSlot::kSize * kLastPlayer));
    // A balance another program holds locked is read as the player is paid.
    bool entriesWhole = readUnlessLocked(files.bank, 1, balances).has_value();
    for (; player <= kLastPlayer; ++player) {
      PlannedPlayer planned{
          player,
          assessPlayer(files.players, config, player,
                       player == kLastPlayer ? RecordsLeft::kNone : RecordsLeft::kMore),
          0};
      if (planned.assessment.outcome != Assessment::kPayable) continue;
      planned.slot = messages.findFreeSlot(files.messages);
      const PlannedPlayer& kept = plan.players.emplace_back(std::move(planned));
      SlotBytes slotBefore{};
      // Once false this stays false, and no later entry is built: it would lack the skipped
      // player's log line in the forecast and record too low a position. The loop still goes on,
      // to fill `players`.
      entriesWhole = entriesWhole && messages.slotFromBlock(kept.slot, slotBefore);
      if (!entriesWhole) continue;
      SixByteReal balance{};
      std::copy_n(balances.begin() + (bankPosition(player) - 1), balance.size(), balance.begin());
      // A balance the award takes out of range stops the run at that player.
      if (!hasSixByteReal(decodeSixByteReal(balance) + kept.assessment.award)) {
        entriesWhole = false;
        continue;
      }
      plan.entries.push_back(entryFor(kept, config, balance, slotBefore, log, now));
    }
  } catch (const RunFailure&) {
    plan.failure = std::current_exception();
    // `player` is declared outside the try block so that it can be read here. If the read of the
    // balances failed, it is still `first`.
    plan.failedAt = player;
  }
  return plan;
}

}  // namespace korvalin
