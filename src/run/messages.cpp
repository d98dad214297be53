#include "run/messages.h"

#include <algorithm>
#include <array>
#include <limits>
#include <string>

#include "base/failure.h"
#include "encodings/short_string.h"
#include "encodings/stamps.h"
#include "io/binary_file.h"

namespace korvalin {
namespace {

// The 1-based file position of a field of slot k. Positions that do not fit
// the file positions stop the run with "Overflow": the file has no free
// slot the run can reach.
std::int32_t fieldPosition(const BinaryFile& messages, double slot, std::int32_t offset) {
  const double position = MessageSlot::kSize * slot + (offset + 1);
  if (position > std::numeric_limits<std::int32_t>::max()) {
    failRun(FailureCode::kOverflow,
            messages.name() + ": looking for a free slot: slot " +
                std::to_string(static_cast<std::int64_t>(slot)) +
                " lies beyond the positions a file can have; no slot before it is free");
  }
  return static_cast<std::int32_t>(position);
}

bool isFree(std::int16_t recipient) {
  return recipient == MessageSlot::kNoRecipient || recipient == MessageSlot::kDeletedRecipient;
}

}  // namespace

std::string messageSlotBytes(std::string_view messageText, std::int16_t freeWord,
                             const std::string& timeStamp, const std::string& dateStamp) {
  // Trailing blanks are not stored as text but come back as the padding,
  // which the length byte still covers.
  std::string_view kept = messageText;
  kept.remove_suffix(kept.size() - (kept.find_last_not_of(' ') + 1));
  kept = kept.substr(0, MessageSlot::kLongestStoredText);
  const auto length =
      static_cast<std::uint8_t>(std::min(messageText.size(), MessageSlot::kLongestStoredText));
  std::string slot = makeShortString(kept, MessageSlot::kTextWidth, length);
  for (const std::int16_t word : {freeWord, MessageSlot::kNewMessage}) {
    const auto bytes = wordBytes(word);
    slot.append(bytes.begin(), bytes.end());
  }
  slot += timeStamp;
  slot += dateStamp;
  return slot;
}

double MessagePoster::findFreeSlot(BinaryFile& messages) {
  for (;;) {
    slotCursor_ += 1;
    if (isFree(recipientOf(messages, slotCursor_))) return slotCursor_;
  }
}

std::int16_t MessagePoster::recipientOf(BinaryFile& messages, double slot) {
  const std::size_t blockSlots = block_.size() / MessageSlot::kSize;
  if (slot < blockStart_ || slot >= blockStart_ + static_cast<double>(blockSlots)) {
    // The first slot whose recipient word lies beyond the file positions is
    // "Overflow"; a block never reaches past the last slot that fits whole.
    const std::int32_t recipient = fieldPosition(messages, slot, MessageSlot::kRecipientOffset);
    constexpr std::int32_t kLastWholeSlot =
        (std::numeric_limits<std::int32_t>::max() - MessageSlot::kSize) / MessageSlot::kSize;
    const auto slots = static_cast<std::size_t>(
        std::min(static_cast<double>(kBlockSlots), static_cast<double>(kLastWholeSlot) - slot + 1));
    block_.resize(slots * MessageSlot::kSize);
    blockStart_ = slot;
    if (!readUnlessLocked(messages, recipient - MessageSlot::kRecipientOffset, block_)) {
      // Another program has locked some slot ahead, perhaps one the search
      // never reaches: slot by slot, only a lock on this slot's recipient
      // word stands in the way.
      block_.clear();
      std::array<std::uint8_t, 2> word{};
      readAskingFirst(messages, recipient, word);
      return wordFrom(word);
    }
  }
  const auto at = static_cast<std::size_t>(slot - blockStart_) * MessageSlot::kSize +
                  MessageSlot::kRecipientOffset;
  return wordFrom(std::span<const std::uint8_t, 2>(block_.data() + at, 2));
}

double MessagePoster::postMessage(BinaryFile& messages, double slot, std::int16_t player,
                                  std::string_view messageText) {
  return postMessage(messages, slot, player, messageText, BeforePost{});
}

std::optional<std::span<const std::uint8_t>> MessagePoster::slotFromBlock(double slot) const {
  const std::size_t blockSlots = block_.size() / MessageSlot::kSize;
  if (slot < blockStart_ || slot >= blockStart_ + static_cast<double>(blockSlots)) {
    return std::nullopt;
  }
  const auto at = static_cast<std::size_t>(slot - blockStart_) * MessageSlot::kSize;
  return std::span<const std::uint8_t>(block_).subspan(at, MessageSlot::kSize);
}

double MessagePoster::postMessage(BinaryFile& messages, double slot, std::int16_t player,
                                  std::string_view messageText, const BeforePost& beforePost) {
  // Both clock readings come before the first write, time first.
  const std::string timeStamp = makeTimeStamp(clock_());
  const std::string dateStamp = makeDateStamp(clock_());
  for (;;) {
    {
      const RangeLock held(messages, fieldPosition(messages, slot, MessageSlot::kTextOffset),
                           MessageSlot::kSize);
      const std::int16_t recipient =
          readWordAt(messages, fieldPosition(messages, slot, MessageSlot::kRecipientOffset));
      if (isFree(recipient)) {
        const std::string bytes = messageSlotBytes(messageText, recipient, timeStamp, dateStamp);
        if (beforePost) beforePost(slot, asBytes(bytes));
        writeAt(messages, fieldPosition(messages, slot, MessageSlot::kTextOffset), asBytes(bytes));
        writeWordAt(messages, fieldPosition(messages, slot, MessageSlot::kRecipientOffset), player);
        return slot;
      }
    }
    // Another program posted into the slot since it was found free; its lock
    // is let go before the search goes on.
    slot = findFreeSlot(messages);
  }
}

}  // namespace korvalin
