// A message slot as the run's first write of it can leave it: whole, or
// torn by a power loss at the file's 512-byte sectors, each sector's part
// either the bytes from before or the run's. Any other mix is not the
// run's write.
#include "run/recovery/entry_state.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string_view>

namespace korvalin {
namespace {

// A slot by its layout: the length byte and 160 bytes of text, the
// recipient word at 161, the status at 163, then the time stamp (12 bytes)
// and the date stamp (9 bytes) from 165, here filled with `stamps`.
SlotBytes slotOf(std::string_view text, std::int16_t recipient, std::uint8_t status, char filler,
                 char stamps) {
  SlotBytes slot{};
  std::fill(slot.begin(), slot.end(), static_cast<std::uint8_t>(filler));
  slot[0] = static_cast<std::uint8_t>(text.size());
  std::copy(text.begin(), text.end(), slot.begin() + 1);
  slot[161] = static_cast<std::uint8_t>(recipient & 0xFF);
  slot[162] = static_cast<std::uint8_t>((recipient >> 8) & 0xFF);
  slot[163] = status;
  slot[164] = 0;
  std::fill(slot.begin() + 165, slot.end(), static_cast<std::uint8_t>(stamps));
  return slot;
}

// A deleted message from before (recipient -1) and the run's for player 8.
MessageChange changeOf(std::int64_t slot) {
  return {slot, slotOf("Old news from the Federation", -1, 2, 'z', 'o'),
          slotOf("Wages of 250", 8, 1, '\0', 's')};
}

// The first write: the run's bytes, the recipient word still from before.
SlotBytes firstWrite(const MessageChange& change) {
  SlotBytes first = change.after;
  first[161] = change.before[161];
  first[162] = change.before[162];
  return first;
}

// `now` with bytes [from, to) of the slot taken from `source`.
SlotBytes with(SlotBytes now, const SlotBytes& source, std::size_t from, std::size_t to) {
  std::copy(source.begin() + static_cast<std::ptrdiff_t>(from),
            source.begin() + static_cast<std::ptrdiff_t>(to),
            now.begin() + static_cast<std::ptrdiff_t>(from));
  return now;
}

TEST(FirstWriteMadeOrTorn, WholeSectorsOfBeforeOrTheRunAndNothingElse) {
  // Slot 11 lies at bytes 2046 to 2231 of the file: its bytes 0 and 1 are
  // in the sector that ends at 2048, the rest in the next. Slot 1 (186 to
  // 371) lies in one sector.
  const struct {
    const char* what;
    std::int64_t slot;
    std::function<SlotBytes(const MessageChange&)> now;
    bool runsWrite;
  } cases[] = {
      {"the first write whole", 11, firstWrite, true},
      {"the first write whole, stamped a second later", 11,
       [](const MessageChange& c) {
         SlotBytes now = firstWrite(c);
         now[172] = 't';
         return now;
       },
       true},
      {"torn at 2048: the first sector the run's, the next as before", 11,
       [](const MessageChange& c) { return with(c.before, firstWrite(c), 0, 2); }, true},
      {"torn at 2048: the first sector as before, the next the run's", 11,
       [](const MessageChange& c) { return with(c.before, firstWrite(c), 2, 186); }, true},
      {"mixed within the sector after 2048: bytes 0 to 99 the run's", 11,
       [](const MessageChange& c) { return with(c.before, firstWrite(c), 0, 100); }, false},
      {"the sector after 2048 the run's after, its recipient word 8", 11,
       [](const MessageChange& c) { return with(c.before, c.after, 2, 186); }, false},
      {"zeros in the sector after 2048", 11,
       [](const MessageChange& c) { return with(c.before, SlotBytes{}, 2, 186); }, false},
      {"slot 1 whole", 1, firstWrite, true},
      {"slot 1 with its bytes 0 and 1 the run's: a mix within its one sector", 1,
       [](const MessageChange& c) { return with(c.before, firstWrite(c), 0, 2); }, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const MessageChange change = changeOf(c.slot);
    EXPECT_EQ(firstWriteMadeOrTorn(c.now(change), change), c.runsWrite);
  }
}

}  // namespace
}  // namespace korvalin
