/*
 * Decodes the player, bank and message files into one GameState. readGameState reads the player
 * records and bank slots whole into zeroed buffers, then has readMessages go through the message
 * file block by block, and builds the players last, because each one's count of waiting messages
 * is complete only then. A missing file counts as empty throughout, and a refused read or size
 * query ends in a failure that carries the caller's source location.
 */
#include "run/game/game_state.h"

#include <algorithm>
#include <array>
#include <span>
#include <string_view>

#include "base/bytes.h"
#include "encodings/short_string.h"
#include "io/binary_file.h"
#include "io/file_errors.h"
#include "run/game/game_files.h"
#include "run/records/bank.h"
#include "run/records/messages.h"
#include "run/records/player.h"

namespace korvalin {
namespace {

// File contents, byte for byte.
using Bytes = std::string;

// The message file is read this many slots at a time.
constexpr std::size_t kSlotsPerRead = 704;

// Fills `into` from `offset`; what lies past the end of the file stays zero.
void readInto(const GameFileReading& reading, std::uint64_t offset, std::span<std::uint8_t> into,
              SourceLocation where) {
  // Needed because readMessages uses one buffer for all its blocks: after a short read, the tail
  // would otherwise still hold slots of the block before and they would be taken for messages.
  std::fill(into.begin(), into.end(), std::uint8_t{0});
  if (reading.file == nullptr) return;
  const platform::Transfer read = reading.file->readAt(offset, into);
  if (read.error != platform::FileError::kNone) {
    failTransfer(read.error, *reading.file, reading.name,
                 "reading " + byteRange(offset, into.size()), where);
  }
}

// A missing file has size 0, which gives readMessages no slots to go through.
std::uint64_t sizeOf(const GameFileReading& reading, SourceLocation where) {
  if (reading.file == nullptr) return 0;
  const platform::FileSize size = reading.file->size();
  if (size.error != platform::FileError::kNone) {
    failFileOperation(openFailure(size.error), reading.name, "finding its size",
                      reasonFor(size.error, reading.file->errorReason()), where);
  }
  return size.bytes;
}

// The two bytes at `at` must lie within `bytes`; the span does not check this.
std::int16_t wordIn(const Bytes& bytes, std::size_t at) {
  return wordFrom(asBytes(bytes).subspan(at).first<2>());
}

// Cuts the field to its width first, so that a wrong length byte cannot draw in bytes of the field
// after it.
std::string fieldIn(const Bytes& bytes, std::size_t at, std::size_t width) {
  return shortStringText(std::string_view(bytes).substr(at, width));
}

// Counts the occupied slots of each player in `waiting`, and keeps those
// `kept` asks for.
void readMessages(const GameFileReading& reading, const MessagesKept& kept, GameState& state,
                  std::array<int, kLastPlayer + 1>& waiting, SourceLocation where) {
  const auto slotSize = static_cast<std::size_t>(MessageSlot::kSize);
  // Rounds up, so a last slot that is cut short is still read, its lacking bytes as zero. If a
  // slot had 100 bytes, a file of 250 would give (250 + 99) / 100 = 3 slots, numbered 0 to 2.
  const std::uint64_t slots = (sizeOf(reading, where) + slotSize - 1) / slotSize;
  Bytes block(kSlotsPerRead * slotSize, '\0');
  // Slot 0 is never a message.
  for (std::uint64_t first = 1; first < slots; first += kSlotsPerRead) {
    // The last block may be shorter. With 1000 slots, the first block takes slots 1 to 704 and the
    // second starts at 705 and takes 1000 - 705 = 295, up to slot 999.
    const std::uint64_t count = std::min<std::uint64_t>(kSlotsPerRead, slots - first);
    readInto(reading, first * slotSize,
             asWritableBytes(block).first(static_cast<std::size_t>(count) * slotSize), where);
    for (std::size_t i = 0; i < count; ++i) {
      const std::size_t at = i * slotSize;
      const std::int16_t recipient =
          wordIn(block, at + static_cast<std::size_t>(MessageSlot::kRecipientOffset));
      if (MessageSlot::isFreeRecipient(recipient)) continue;
      // The recipient comes from the file and may be any word, so it is checked before it serves
      // as an index. A message to 200 is counted for nobody but can still be kept below.
      if (recipient >= kFirstRecord && recipient <= kLastPlayer) {
        ++waiting[static_cast<std::size_t>(recipient)];
      }
      // Comes after the counting, so that a caller who keeps no messages still gets right counts
      // without holding the texts in memory.
      if (!kept(recipient)) continue;
      // The slot number is that in the file, not in the block: i = 3 in the block that starts at
      // 705 is slot 708.
      state.messages.push_back(
          {static_cast<std::int32_t>(first + i), recipient,
           wordIn(block, at + static_cast<std::size_t>(MessageSlot::kStatusOffset)),
           fieldIn(block, at + static_cast<std::size_t>(MessageSlot::kTextOffset),
                   kMessageFieldWidth),
           fieldIn(block, at + static_cast<std::size_t>(MessageSlot::kTimeStampOffset),
                   kTimeStampFieldWidth),
           fieldIn(block, at + static_cast<std::size_t>(MessageSlot::kDateStampOffset),
                   kDateStampFieldWidth)});
    }
  }
}

}  // namespace

GameState readGameState(const GameFileReading& players, const GameFileReading& bank,
                        const GameFileReading& messages, const MessagesKept& kept,
                        SourceLocation where) {
  const auto recordSize = static_cast<std::size_t>(PlayerRecord::kSize);
  const auto slotSize = static_cast<std::size_t>(BankSlot::kSize);
  // Record n begins at byte 126 * n, bank slot n at byte 6 * (n - 1).
  Bytes records((kLastPlayer + 1) * recordSize, '\0');
  // The buffer holds records 0 to 150, 151 * 126 = 19026 bytes, so a player's number serves
  // directly as the index. Record 0 is read but makes no player.
  readInto(players, 0, asWritableBytes(records), where);
  // The bank has no slot 0, so 150 slots of 6 bytes, 900 in all, are enough; player 150 has the
  // last, from byte 894. Hence the n - 1 below.
  Bytes balances(kLastPlayer * slotSize, '\0');
  readInto(bank, 0, asWritableBytes(balances), where);

  GameState state;
  std::array<int, kLastPlayer + 1> waiting{};
  readMessages(messages, kept, state, waiting, where);
  for (int n = kFirstRecord; n <= kLastPlayer; ++n) {
    const std::size_t at = static_cast<std::size_t>(n) * recordSize;
    PlayerState player;
    player.number = static_cast<std::int16_t>(n);
    player.name =
        fieldIn(records, at + static_cast<std::size_t>(PlayerRecord::kNameOffset), kNameFieldWidth);
    player.payFlag = wordIn(records, at + static_cast<std::size_t>(PlayerRecord::kPayFlagOffset));
    player.alignment =
        wordIn(records, at + static_cast<std::size_t>(PlayerRecord::kAlignmentOffset));
    player.experience =
        wordIn(records, at + static_cast<std::size_t>(PlayerRecord::kExperienceOffset));
    const std::span<const std::uint8_t> slot =
        asBytes(balances).subspan(static_cast<std::size_t>(n - 1) * slotSize, slotSize);
    // The stored bytes are kept beside the decoded value, so a view can show exactly what the file
    // holds.
    std::copy(slot.begin(), slot.end(), player.balanceBytes.begin());
    player.balance = decodeSixByteReal(player.balanceBytes);
    player.messagesWaiting = waiting[static_cast<std::size_t>(n)];
    state.players.push_back(std::move(player));
  }
  return state;
}

}  // namespace korvalin
