// The bytes of a posted message.
#include "run/records/messages.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "encodings/stamps.h"
#include "game_fixture.h"
#include "io/binary_file.h"
#include "memory_file_system.h"
#include "run/game/game_files.h"
#include "test_support.h"

namespace korvalin {
namespace {

ClockReading fixedClock() {
  return {.year = 2024, .month = 3, .day = 7, .hour = 14, .minute = 3, .second = 27};
}

// Posts `text` for player 7 into a message file whose slot 1 is free, and
// gives that slot as the post left it.
testing::PostedMessage posted(std::string_view text) {
  testing::MemoryFileSystem disk;
  disk.setFile(kMessageFileName, testing::MessageFile(2).setRecipient(1, 0).bytes());
  BinaryFile messages = openBinaryFile(disk, kMessageFileName, BinaryAccess::kReadWrite);
  MessagePoster poster(&fixedClock);
  poster.postMessage(messages, poster.findFreeSlot(messages), 7, text);
  messages.close();
  return testing::messageAt(disk.contents(kMessageFileName), 1);
}

TEST(MessagePosterTest, LengthByteCountsTrailingBlanksUpTo160) {
  const struct {
    std::string text;
    int length;
  } cases[] = {
      {"Pay 5.", 6},
      // Trailing blanks are not stored as text, the padding shows them, but
      // the length byte covers them.
      {"Pay 5.   ", 9},
      {"   ", 3},
      {std::string(150, 'a') + std::string(20, ' '), 160},
      {std::string(170, 'b'), 160},
  };
  for (const auto& c : cases) {
    const testing::PostedMessage message = posted(c.text);
    EXPECT_EQ(message.length, c.length) << '"' << c.text << '"';
    std::string area = c.text.substr(0, 160);
    area.resize(160, ' ');
    EXPECT_EQ(message.text, area) << '"' << c.text << '"';
    EXPECT_EQ(message.recipient, 7);
    EXPECT_EQ(message.status, 1);
  }
}

// The slot a run posts and the one its plan journals are made in place; the
// recovery compares them with messageSlotBytes' text, so both must agree
// byte for byte, the stamps taken from their two readings.
TEST(MessagePosterTest, SlotMadeInPlaceIsTheSlotBytesWithBothStamps) {
  const ClockReading time = fixedClock();
  ClockReading date = fixedClock();
  date.day = 8;
  date.year = 2090;
  date.hour = 9;
  for (const std::string& text :
       {std::string("Pay 5.   "), std::string("   "), std::string(),
        std::string(150, 'a') + std::string(20, ' '), std::string(170, 'b')}) {
    for (const std::int16_t freeWord :
         {MessageSlot::kNoRecipient, MessageSlot::kDeletedRecipient}) {
      MessageSlotBytes slot{};
      slot.fill(0xAA);
      putMessageSlot(slot, text, freeWord, time, date);
      EXPECT_EQ(std::string(slot.begin(), slot.end()),
                messageSlotBytes(text, freeWord, makeTimeStamp(time), makeDateStamp(date)))
          << '"' << text << "\" " << freeWord;
    }
  }
}

// The search reads the slots ahead a block at a time: free slots on either
// side of where a block ends are found in order, and after the last one the
// first slot past the end of the file. The blocks of 1,409 slots read from
// slot 1 end after slots 1409 and 2818; a search that ends inside a block
// (at 352) goes on in it.
TEST(MessagePosterTest, FindsEachFreeSlotAcrossTheBlocksRead) {
  const int freeSlots[] = {352, 353, 1409, 1410, 2818, 2819, 3999};
  testing::MessageFile file(4000);
  for (const int slot : freeSlots) file.setRecipient(slot, slot % 2 == 0 ? 0 : -1);
  testing::MemoryFileSystem disk;
  disk.setFile(kMessageFileName, file.bytes());
  BinaryFile messages = openBinaryFile(disk, kMessageFileName, BinaryAccess::kReadWrite);
  MessagePoster poster(&fixedClock);
  for (const int slot : freeSlots) EXPECT_EQ(poster.findFreeSlot(messages), slot);
  EXPECT_EQ(poster.findFreeSlot(messages), 4000);
  EXPECT_EQ(poster.findFreeSlot(messages), 4001);
}

// A file that ends inside a slot: a recipient word it holds only the first
// byte of reads with 0 for the second, and a slot whose word lies past the
// end is free.
TEST(MessagePosterTest, AFileThatEndsInsideASlotEndsTheSearch) {
  const struct {
    std::size_t cut;  // bytes of slot 3 the file holds
    char firstByte;   // the first byte of its recipient word, when held
    int found;
  } cases[] = {
      {0, 'z', 3},                                     // slot 3 not there at all
      {MessageSlot::kRecipientOffset, 'z', 3},         // its word past the end
      {MessageSlot::kRecipientOffset + 1, '\x00', 3},  // one byte held, 0: free
      {MessageSlot::kRecipientOffset + 1, '\xFF', 4},  // 255: taken
      {MessageSlot::kRecipientOffset + 1, 'z', 4},     // taken; slot 4 past the end
  };
  for (const auto& c : cases) {
    std::string bytes = testing::MessageFile(4).bytes();
    bytes.resize(3 * MessageSlot::kSize + c.cut);
    if (c.cut > MessageSlot::kRecipientOffset) bytes[3 * MessageSlot::kSize + 161] = c.firstByte;
    testing::MemoryFileSystem disk;
    disk.setFile(kMessageFileName, bytes);
    BinaryFile messages = openBinaryFile(disk, kMessageFileName, BinaryAccess::kReadWrite);
    MessagePoster poster(&fixedClock);
    EXPECT_EQ(poster.findFreeSlot(messages), c.found) << c.cut << " bytes of slot 3";
  }
}

// Another program posts into the free slot after the search found it and
// before the run's lock on it is granted: the check under the lock sees its
// message, which stays, and the run's goes into the next free slot.
TEST(MessagePosterTest, ASlotTakenBeforeTheLockIsGrantedIsLeftToItsTaker) {
  testing::MemoryFileSystem disk;
  disk.setFile(kMessageFileName,
               testing::MessageFile(3).setRecipient(1, 0).setRecipient(2, 0).bytes());
  BinaryFile messages = openBinaryFile(disk, kMessageFileName, BinaryAccess::kReadWrite);
  MessagePoster poster(&fixedClock);
  const double found = poster.findFreeSlot(messages);
  ASSERT_EQ(found, 1);
  bool taken = false;
  disk.onRangeLock(
      [&](const std::string& name, std::uint64_t /*offset*/, std::uint64_t /*length*/) {
        if (taken || name != kMessageFileName) return;
        taken = true;
        std::string file = disk.contents(name);
        const auto word = wordBytes(9);
        testing::putBytes(file, MessageSlot::kSize + MessageSlot::kRecipientOffset,
                          {reinterpret_cast<const char*>(word.data()), 2});
        disk.setFile(name, file);
      });
  EXPECT_EQ(poster.postMessage(messages, found, 7, "Pay 5."), 2);
  messages.close();
  ASSERT_TRUE(taken);
  const testing::PostedMessage theirs = testing::messageAt(disk.contents(kMessageFileName), 1);
  EXPECT_EQ(theirs.recipient, 9);
  EXPECT_EQ(theirs.text, std::string(160, 'z'));
  const testing::PostedMessage ours = testing::messageAt(disk.contents(kMessageFileName), 2);
  EXPECT_EQ(ours.recipient, 7);
  EXPECT_EQ(ours.text.substr(0, 6), "Pay 5.");
}

}  // namespace
}  // namespace korvalin
