#include "run/messages.h"

#include <algorithm>
#include <limits>
#include <string>

#include "encodings/short_string.h"
#include "encodings/stamps.h"
#include "io/binary_file.h"
#include "base/failure.h"
#include "run/game_files.h"

namespace korvalin {
namespace {

// The 1-based file position of a field of slot k. Positions that do not fit
// the file positions stop the run with "Overflow".
std::int32_t fieldPosition(double slot, std::int32_t offset) {
  const double position = MessageSlot::kSize * slot + (offset + 1);
  if (position > std::numeric_limits<std::int32_t>::max()) failRun(FailureCode::kOverflow);
  return static_cast<std::int32_t>(position);
}

}  // namespace

double MessagePoster::findFreeSlot(FileTable& files) {
  for (;;) {
    slotCursor_ += 1;
    const std::int16_t recipient = readWordAt(
        files, kMessageChannel, fieldPosition(slotCursor_, MessageSlot::kRecipientOffset));
    if (recipient == MessageSlot::kNoRecipient || recipient == MessageSlot::kDeletedRecipient) {
      return slotCursor_;
    }
  }
}

void MessagePoster::postMessage(FileTable& files, std::int16_t player,
                                std::string_view messageText) {
  const double slot = findFreeSlot(files);

  // Trailing blanks are not stored as text but come back as the padding,
  // which the length byte still covers.
  std::string_view kept = messageText;
  kept.remove_suffix(kept.size() - (kept.find_last_not_of(' ') + 1));
  kept = kept.substr(0, MessageSlot::kLongestText);
  const auto length =
      static_cast<std::uint8_t>(std::min(messageText.size(), MessageSlot::kLongestText));
  const std::string field = makeShortString(kept, MessageSlot::kTextWidth, length);

  writeAt(files, kMessageChannel, fieldPosition(slot, MessageSlot::kTextOffset), asBytes(field));
  writeWordAt(files, kMessageChannel, fieldPosition(slot, MessageSlot::kRecipientOffset), player);
  writeWordAt(files, kMessageChannel, fieldPosition(slot, MessageSlot::kStatusOffset),
              MessageSlot::kNewMessage);
  // The two stamps come from two readings of the clock, time first.
  const std::string timeStamp = makeTimeStamp(clock_());
  writeAt(files, kMessageChannel, fieldPosition(slot, MessageSlot::kTimeStampOffset),
          asBytes(timeStamp));
  const std::string dateStamp = makeDateStamp(clock_());
  writeAt(files, kMessageChannel, fieldPosition(slot, MessageSlot::kDateStampOffset),
          asBytes(dateStamp));
}

}  // namespace korvalin
