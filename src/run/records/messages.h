// The game's message file: 186-byte slots numbered from 0. The run fills the
// next free slot for each paid player; slot 0 is never used.
#ifndef KORVALIN_RUN_RECORDS_MESSAGES_H_
#define KORVALIN_RUN_RECORDS_MESSAGES_H_

#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "base/clock.h"
#include "encodings/short_string.h"
#include "io/binary_file.h"

namespace korvalin {

struct MessageSlot {
  // The length byte and 160 bytes of text.
  static constexpr auto kTextWidth = static_cast<std::int32_t>(kMessageFieldWidth);
  static constexpr std::int32_t kTextOffset = 0;
  static constexpr std::int32_t kRecipientOffset = kTextOffset + kTextWidth;
  static constexpr std::int32_t kStatusOffset = kRecipientOffset + 2;
  static constexpr std::int32_t kTimeStampOffset = kStatusOffset + 2;
  static constexpr auto kTimeStampWidth = static_cast<std::int32_t>(kTimeStampFieldWidth);
  static constexpr std::int32_t kDateStampOffset = kTimeStampOffset + kTimeStampWidth;
  static constexpr auto kDateStampWidth = static_cast<std::int32_t>(kDateStampFieldWidth);
  static constexpr std::int32_t kSize = kDateStampOffset + kDateStampWidth;
  static_assert(kSize == 186);

  // The longest message text stored; the length byte never exceeds it.
  static constexpr std::size_t kLongestStoredText = kMessageFieldWidth - 1;
  // A slot whose recipient word holds one of these is free.
  static constexpr std::int16_t kNoRecipient = 0;
  static constexpr std::int16_t kDeletedRecipient = -1;
  static constexpr std::int16_t kNewMessage = 1;

  static constexpr bool isFreeRecipient(std::int16_t recipient) {
    return recipient == kNoRecipient || recipient == kDeletedRecipient;
  }
};

// The slot as a run first writes it: the message field, the recipient word
// `freeWord` (still free), the status of a new message and the two stamps.
std::string messageSlotBytes(std::string_view messageText, std::int16_t freeWord,
                             const std::string& timeStamp, const std::string& dateStamp);

// The same bytes in a slot's 186: the stamps made from the readings `time`
// and `date`.
using MessageSlotBytes = std::array<std::uint8_t, MessageSlot::kSize>;
void putMessageSlot(std::span<std::uint8_t, MessageSlot::kSize> slot, std::string_view messageText,
                    std::int16_t freeWord, const ClockReading& time, const ClockReading& date);

// The 1-based position of `slot` in the message file; a slot beyond the
// positions a file can have stops the run with "Overflow".
std::int32_t messageSlotPosition(const BinaryFile& messages, double slot);

// Posts messages for one run. The cursor is the number of the last slot
// examined; it starts at 0 and is never reset, so a run's messages go into
// slots of rising numbers.
class MessagePoster {
 public:
  using Clock = std::function<ClockReading()>;

  explicit MessagePoster(Clock clock) : clock_(std::move(clock)) {}
  MessagePoster(const MessagePoster&) = delete;
  MessagePoster& operator=(const MessagePoster&) = delete;
  ~MessagePoster();

  // The number of the next free slot after the cursor; leaves the cursor
  // there. Writes nothing, so the run can look for the slot before it pays.
  // The slots ahead of the cursor are read a block of whole slots at a time
  // (about 256 KiB) and their recipient words looked at in memory.
  double findFreeSlot(BinaryFile& messages);

  // Writes the message for player n into `slot`, which findFreeSlot found
  // free. With the slot locked, its recipient word is read once more; when
  // another program has taken the slot meanwhile, the search goes on after
  // it. The text, the status and both stamps go first, in one write that
  // leaves the recipient word as free as it was read, and the recipient
  // last: a slot is never seen occupied before it is complete. Gives the
  // number of the slot written.
  double postMessage(BinaryFile& messages, double slot, std::int16_t player,
                     std::string_view messageText);
  // The same; `beforePost` is called, with the slot locked, with its number
  // and the bytes it is about to be written with in one write (its
  // recipient word still the free one read), before the first write. It may
  // stop the run, and then nothing is written.
  // With `slotHeld` the caller holds the exclusive lock on `slot` already
  // (taken with messageSlotPosition); a slot the search moves on to is
  // locked here all the same.
  using BeforePost = std::function<void(double slot, std::span<const std::uint8_t> firstWrite)>;
  double postMessage(BinaryFile& messages, double slot, std::int16_t player,
                     std::string_view messageText, const BeforePost& beforePost,
                     bool slotHeld = false);

  // Fills `into` (one slot's bytes) with those of `slot` from the block read
  // last, for a slot the search has found; false, with nothing filled, when
  // the block does not hold it.
  bool slotFromBlock(double slot, std::span<std::uint8_t> into) const;
  // Makes the search go on after `slot`, as if it had found it.
  void continueAfter(double slot) { slotCursor_ = slot; }

 private:
  // As many whole slots as fit in 256 KiB: each block costs two system
  // calls (the question for other programs' locks, then the read), so that
  // a search through a million slots takes about 1,400 of them.
  static constexpr std::size_t kBlockSlots = 262144 / MessageSlot::kSize;
  static constexpr std::size_t kBlockBytes = kBlockSlots * MessageSlot::kSize;
  static std::array<std::uint8_t, kBlockBytes> sharedBlock;
  // The poster whose block sharedBlock holds, or none.
  static const MessagePoster*& blockOwner();

  // Reads the block of slots that begins at `slot`; false when another
  // program holds a lock on part of it, and the block is then empty.
  bool readBlock(BinaryFile& messages, double slot);

  // The index in the block of its first free slot from index `first` on,
  // or blockSlots_ when there is none.
  std::size_t freeSlotInBlock(std::size_t first) const;

  // The recipient word of `slot`, read alone, when another program holds a
  // lock on part of its block: only a lock on this slot's word stands in
  // the way.
  static std::int16_t recipientAlone(BinaryFile& messages, double slot);

  Clock clock_;
  // The block read last: whole slots from blockStart_ on, in storage that
  // all posters share (see blockOwner()), valid while this poster is its
  // owner. The first blockBytes_ bytes hold what the file held, and slots
  // past them lie past its end, which reads as free. The block stays what
  // the file holds ahead of the cursor, since the run writes only at or
  // behind it.
  std::size_t blockBytes_ = 0;
  std::size_t blockSlots_ = 0;  // the slots the block stands for, read or past the end
  double blockStart_ = 0;
  // A double, like the position arithmetic built on it: 186 * slot + offset
  // + 1 is computed without wrapping, so a slot whose positions do not fit
  // the 32-bit file positions is "Overflow", never a wrapped position. Each
  // whole number the cursor can reach is exact in a double.
  double slotCursor_ = 0;
};

}  // namespace korvalin

#endif  // KORVALIN_RUN_RECORDS_MESSAGES_H_
