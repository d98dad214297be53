/*
 * Turns a record's bytes into journal structures and, as a separate step, judges the numbers in
 * them. The readers take fields in stored order from one shared cursor and refuse nothing: a
 * record that runs short yields zeros and empty texts, so the cursor's good() must hold before the
 * values mean anything. The range checks stop at the first problem and describe it, with earlier
 * tests keeping later sums from wrapping.
 */
#include <cmath>
#include <string>

#include "run/journal/journal_frame.h"
#include "run/records/bank.h"
#include "run/records/messages.h"

namespace korvalin {

PayConfig readConfig(Reader& in) {
  PayConfig config;
  // Signed, so a threshold of -100 reads back as -100. Each read moves the cursor, so these lines
  // must keep the order in which the fields are stored.
  config.alignmentThreshold = in.i16();
  config.experienceThreshold = in.i16();
  config.modeWord = in.text();
  config.creditsPerPoint = in.real();
  config.minimumAmount = in.real();
  config.messageTemplate = in.text();
  config.logTemplate = in.text();
  return config;
}

bool known(RunOutcome outcome) {
  // Leans on the order of the enumerators: an outcome added outside these two ends would be
  // refused.
  return outcome >= RunOutcome::kCompleted && outcome <= RunOutcome::kPartlyUndone;
}

JournalHeader readHeader(Reader& in, PlanFrame& plan) {
  JournalHeader header;
  header.nonce = in.u64();
  header.bank.volume = in.u64();
  header.bank.file = in.u64();
  header.planned = in.u32();
  plan.length = in.u64();
  plan.check = in.u32();
  header.started = in.clock();
  header.config = readConfig(in);
  header.directory = in.text();
  header.bankSize = in.u64();
  header.messagesSize = in.u64();
  header.payable = in.u32();
  return header;
}
PlayerEntry readEntry(Reader& in) {
  PlayerEntry entry;
  entry.player = in.i16();
  entry.name = in.text();
  entry.award = in.real();
  entry.messageText = in.text();
  entry.bank.position = in.i32();
  entry.bank.before = in.raw<6>();
  entry.bank.after = in.raw<6>();
  entry.message.slot = in.i64();
  // Stored without a length, so the slot size is part of the format: another size would misplace
  // the log fields that follow.
  entry.message.before = in.raw<kJournalSlotSize>();
  entry.message.after = in.raw<kJournalSlotSize>();
  entry.log.position = in.u64();
  entry.log.sizeBefore = in.u64();
  entry.log.before = in.text();
  entry.log.line = in.text();
  return entry;
}

LogMove readLogMove(Reader& in) {
  LogMove move;
  move.player = in.i16();
  move.from = in.u64();
  move.to = in.u64();
  move.sizeBefore = in.u64();
  move.sizeAfter = in.u64();
  move.bytes = in.text();
  return move;
}

JournalEnd readEnd(Reader& in) {
  JournalEnd end;
  // Any byte is cast here, even one that names no outcome; known() tells them apart.
  end.outcome = static_cast<RunOutcome>(in.u8());
  end.status = in.i32();
  end.stoppedAt = in.i16();
  end.wroteAnything = in.u8() != 0;
  end.at = in.clock();
  return end;
}

// What is wrong with a number an entry holds, that no run writes; empty
// when nothing is. Texts are at most the longest a run makes; positions
// those of the game's 32-bit files.
std::string outOfRange(const PlayerEntry& entry) {
  // Comes first, because the balance's position is worked out from the player number.
  if (entry.player < kFirstPaid || entry.player > kLastPaid) {
    return "it names player " + std::to_string(entry.player);
  }
  // Made only for a problem: an entry in range asks for no text.
  const auto who = [&] { return "player " + std::to_string(entry.player) + "'s "; };
  // Player 3's balance, for one, is at byte 13; any other position in that player's entry is
  // refused.
  if (entry.bank.position != bankPosition(entry.player)) {
    return who() + "balance is at byte " + std::to_string(entry.bank.position);
  }
  const double award = entry.award;
  // NaN and infinities are caught first. Magnitudes below 1, zero included, pass without the
  // six-byte test; from 1 up it decides, so 250.5 passes and -1e39 fails.
  if (!std::isfinite(award) || (std::fabs(award) >= 1 && !hasSixByteReal(award))) {
    return who() + "award is beyond what a balance holds";
  }
  if (entry.name.size() > kLongestName || entry.messageText.size() > kLongestText ||
      entry.log.line.size() > kLongestLine) {
    return who() + "texts are longer than a run writes";
  }
  const std::int64_t slot = entry.message.slot;
  constexpr auto kSlotBytes = static_cast<std::uint64_t>(MessageSlot::kSize);
  // Room for one whole slot is taken off before dividing, so that the slot's end stays within
  // reach too: 11545610 passes, 11545611 does not.
  if (slot < 0 || slot > static_cast<std::int64_t>((kLastPosition - kSlotBytes) / kSlotBytes)) {
    return who() + "message slot " + std::to_string(slot) +
           " lies beyond the message file's positions";
  }
  const LogChange& log = entry.log;
  // Size and position are bounded first, so the sum cannot wrap. The bytes saved from before may
  // not outnumber the line: position 1003 in a log of 1005 bytes, with 2 bytes saved, passes.
  if (log.sizeBefore > kLastPosition || log.position > log.sizeBefore ||
      log.position + log.line.size() > kLastPosition || log.before.size() > log.line.size()) {
    return who() + "log line at byte " + std::to_string(log.position) + " is not one a run writes";
  }
  return {};
}

std::string outOfRange(const LogMove& move) {
  if (move.player < kFirstPaid || move.player > kLastPaid) {
    return "a log move names player " + std::to_string(move.player);
  }
  // Bytes may move down or stay, and the log may not grow. Moving 15 bytes from 2040 to 2000 must
  // give a size of 2015, which is within the 2054 before. Bounding `to` first keeps the sum from
  // wrapping.
  if (move.sizeBefore > kLastPosition || move.from > move.sizeBefore || move.to > move.from ||
      move.sizeAfter != move.to + move.bytes.size() || move.sizeAfter > move.sizeBefore) {
    return "a log move is not one an undo makes";
  }
  return {};
}

std::string outOfRange(const JournalHeader& header) {
  if (header.planned > kMostPlanned) {
    return "its header plans " + std::to_string(header.planned) + " players";
  }
  // kPlanStopped is a mark, not a count, so the limit does not apply to it.
  if (header.payable > kMostPlanned && header.payable != kPlanStopped) {
    return "its header finds " + std::to_string(header.payable) + " players payable";
  }
  // 2147483647 is the largest size let through; 2147483648 is refused.
  if (header.bankSize > kLastPosition || header.messagesSize > kLastPosition) {
    return "its header gives sizes beyond the game's files' positions";
  }
  const PayConfig& config = header.config;
  if (config.modeWord.size() > kLongestText || config.messageTemplate.size() > kLongestText ||
      config.logTemplate.size() > kLongestText || header.directory.size() > kLongestText) {
    return "its header holds texts longer than a run writes";
  }
  return {};
}

}  // namespace korvalin
