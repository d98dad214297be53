#include "run/records/messages.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <optional>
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

}  // namespace

std::int32_t messageSlotPosition(const BinaryFile& messages, double slot) {
  return fieldPosition(messages, slot, MessageSlot::kTextOffset);
}

namespace {

constexpr auto kTextWidth = static_cast<std::size_t>(MessageSlot::kTextWidth);
constexpr auto kRecipientAt = static_cast<std::size_t>(MessageSlot::kRecipientOffset);
constexpr auto kStatusAt = static_cast<std::size_t>(MessageSlot::kStatusOffset);

// The message field at `field`: the length byte, the text, then blanks.
void putMessageText(std::uint8_t* field, std::string_view messageText) {
  // Trailing blanks are not stored as text but come back as the padding,
  // which the length byte still covers.
  std::string_view kept = messageText;
  kept.remove_suffix(kept.size() - (kept.find_last_not_of(' ') + 1));
  kept = kept.substr(0, MessageSlot::kLongestStoredText);
  field[0] =
      static_cast<std::uint8_t>(std::min(messageText.size(), MessageSlot::kLongestStoredText));
  if (!kept.empty()) std::memcpy(field + 1, kept.data(), kept.size());
  std::memset(field + 1 + kept.size(), ' ', kTextWidth - 1 - kept.size());
}

// The recipient word `freeWord` and the status of a new message at `words`.
void putWords(std::uint8_t* words, std::int16_t freeWord) {
  const auto recipient = wordBytes(freeWord);
  const auto status = wordBytes(MessageSlot::kNewMessage);
  std::copy(recipient.begin(), recipient.end(), words);
  std::copy(status.begin(), status.end(), words + (kStatusAt - kRecipientAt));
}

}  // namespace

std::string messageSlotBytes(std::string_view messageText, std::int16_t freeWord,
                             const std::string& timeStamp, const std::string& dateStamp) {
  std::string slot(kStatusAt + 2, ' ');
  putMessageText(reinterpret_cast<std::uint8_t*>(slot.data()), messageText);
  putWords(reinterpret_cast<std::uint8_t*>(slot.data()) + kRecipientAt, freeWord);
  slot += timeStamp;
  slot += dateStamp;
  return slot;
}

void putMessageSlot(std::span<std::uint8_t, MessageSlot::kSize> slot, std::string_view messageText,
                    std::int16_t freeWord, const ClockReading& time, const ClockReading& date) {
  putMessageText(slot.data(), messageText);
  putWords(slot.data() + kRecipientAt, freeWord);
  putTimeStamp(
      slot.subspan<static_cast<std::size_t>(MessageSlot::kTimeStampOffset), kTimeStampFieldWidth>(),
      time);
  putDateStamp(
      slot.subspan<static_cast<std::size_t>(MessageSlot::kDateStampOffset), kDateStampFieldWidth>(),
      date);
}

// The scan's block, in static storage: a block this large from the heap
// would be a mapping of its own, two more system calls per run. A run has
// one poster; posters that live at the same time take turns, each reading
// the block again once another has used it. Left as it is until read into:
// only the bytes read are looked at.
std::array<std::uint8_t, MessagePoster::kBlockBytes> MessagePoster::sharedBlock;

const MessagePoster*& MessagePoster::blockOwner() {
  static const MessagePoster* owner = nullptr;
  return owner;
}

MessagePoster::~MessagePoster() {
  if (blockOwner() == this) blockOwner() = nullptr;
}

double MessagePoster::findFreeSlot(BinaryFile& messages) {
  for (;;) {
    const double slot = slotCursor_ + 1;
    if (blockOwner() != this || slot < blockStart_ ||
        slot >= blockStart_ + static_cast<double>(blockSlots_)) {
      if (!readBlock(messages, slot)) {
        slotCursor_ = slot;
        if (MessageSlot::isFreeRecipient(recipientAlone(messages, slot))) return slot;
        continue;
      }
    }
    const auto first = static_cast<std::size_t>(slot - blockStart_);
    const std::size_t found = freeSlotInBlock(first);
    slotCursor_ = blockStart_ + static_cast<double>(std::min(found, blockSlots_ - 1));
    if (found < blockSlots_) return slotCursor_;
  }
}

std::size_t MessagePoster::freeSlotInBlock(std::size_t first) const {
  // The recipient words in memory: first those read whole, then the rest,
  // where a word the file ends within has zeros for its missing bytes.
  const std::uint8_t* const bytes = sharedBlock.data();
  const std::size_t whole =
      blockBytes_ < MessageSlot::kRecipientOffset + 2
          ? 0
          : (blockBytes_ - MessageSlot::kRecipientOffset - 2) / MessageSlot::kSize + 1;
  std::size_t index = first;
  for (; index < std::min(whole, blockSlots_); ++index) {
    const std::uint8_t* const word =
        bytes + index * MessageSlot::kSize + MessageSlot::kRecipientOffset;
    // Free: 0 or -1, both bytes alike.
    if (word[0] == word[1] && (word[0] == 0 || word[0] == 0xFF)) return index;
  }
  for (; index < blockSlots_; ++index) {
    const std::size_t at = index * MessageSlot::kSize + MessageSlot::kRecipientOffset;
    if (at >= blockBytes_ || bytes[at] == 0) return index;
  }
  return blockSlots_;
}

bool MessagePoster::readBlock(BinaryFile& messages, double slot) {
  // The first slot whose recipient word lies beyond the file positions is
  // "Overflow"; a block never reaches past the last slot that fits whole.
  const std::int32_t start =
      fieldPosition(messages, slot, MessageSlot::kRecipientOffset) - MessageSlot::kRecipientOffset;
  constexpr std::int32_t kLastWholeSlot =
      (std::numeric_limits<std::int32_t>::max() - MessageSlot::kSize) / MessageSlot::kSize;
  const auto slots = static_cast<std::size_t>(
      std::min(static_cast<double>(kBlockSlots), static_cast<double>(kLastWholeSlot) - slot + 1));
  blockOwner() = this;
  blockStart_ = slot;
  const std::optional<std::size_t> read = readUnlessLocked(
      messages, start, std::span<std::uint8_t>(sharedBlock).first(slots * MessageSlot::kSize));
  blockBytes_ = read.value_or(0);
  blockSlots_ = read ? slots : 0;
  return read.has_value();
}

std::int16_t MessagePoster::recipientAlone(BinaryFile& messages, double slot) {
  std::array<std::uint8_t, 2> word{};
  readAskingFirst(messages, fieldPosition(messages, slot, MessageSlot::kRecipientOffset), word);
  return wordFrom(word);
}

double MessagePoster::postMessage(BinaryFile& messages, double slot, std::int16_t player,
                                  std::string_view messageText) {
  return postMessage(messages, slot, player, messageText, BeforePost{});
}

bool MessagePoster::slotFromBlock(double slot, std::span<std::uint8_t> into) const {
  if (blockOwner() != this || slot < blockStart_ ||
      slot >= blockStart_ + static_cast<double>(blockSlots_)) {
    return false;
  }
  // Slots past the bytes read lie past the file's end, which reads as zeros.
  const auto at = static_cast<std::size_t>(slot - blockStart_) * MessageSlot::kSize;
  const std::size_t held = at < blockBytes_ ? std::min(blockBytes_ - at, into.size()) : 0;
  std::copy_n(sharedBlock.begin() + static_cast<std::ptrdiff_t>(at), held, into.begin());
  std::fill(into.begin() + static_cast<std::ptrdiff_t>(held), into.end(), std::uint8_t{0});
  return true;
}

double MessagePoster::postMessage(BinaryFile& messages, double slot, std::int16_t player,
                                  std::string_view messageText, const BeforePost& beforePost,
                                  bool slotHeld) {
  // Both clock readings come before the first write, time first.
  const ClockReading timeRead = clock_();
  const ClockReading dateRead = clock_();
  MessageSlotBytes bytes{};
  putMessageSlot(bytes, messageText, MessageSlot::kNoRecipient, timeRead, dateRead);
  for (bool lockHeld = slotHeld;; lockHeld = false) {
    {
      std::optional<RangeLock> held;
      if (!lockHeld) {
        held.emplace(messages, fieldPosition(messages, slot, MessageSlot::kTextOffset),
                     MessageSlot::kSize);
      }
      const std::int16_t recipient =
          readWordAt(messages, fieldPosition(messages, slot, MessageSlot::kRecipientOffset));
      if (MessageSlot::isFreeRecipient(recipient)) {
        // The recipient word goes out as free as it was read.
        const auto word = wordBytes(recipient);
        std::copy(word.begin(), word.end(), bytes.begin() + kRecipientAt);
        if (beforePost) beforePost(slot, bytes);
        writeAt(messages, fieldPosition(messages, slot, MessageSlot::kTextOffset), bytes);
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
