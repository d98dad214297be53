/*
 * Tells whether raw journal bytes hold a record of a given run at a given place in its chain. The
 * length is judged first, since it decides where the check lies; mark and check are compared only
 * once the frame fits. The search through damaged bytes tries this same test under several
 * possible chain values.
 */
#include "run/journal/journal_frame.h"

#include <algorithm>

namespace korvalin {

bool allZeros(std::span<const std::uint8_t> bytes) {
  return std::all_of(bytes.begin(), bytes.end(), [](std::uint8_t b) { return b == 0; });
}

Framed framedAt(std::span<const std::uint8_t> rest, std::uint64_t nonce, std::uint32_t previous) {
  Framed record;
  if (rest.size() < kFrameStart + 1) {
    record.cutShort = true;
    return record;
  }
  const std::uint32_t length = wordAt(rest, kMarkSize);
  // Neither whole nor cut short: such a length frames nothing, and the size stays 0.
  if (length == 0 || length > kLongestRecord) return record;
  record.size = kFrameStart + length + kCheckSize;
  if (rest.size() < record.size) {
    record.cutShort = true;
    return record;
  }
  record.kind = static_cast<RecordKind>(rest[kFrameStart]);
  // With a length of 5 the kind is byte 8, the fields are bytes 9 to 12, the check bytes 13 to 16,
  // and the size 17.
  record.fields = rest.subspan(kFrameStart + 1, length - 1);
  record.check = wordAt(rest, kFrameStart + length);
  record.whole = wordAt(rest, 0) == markOf(nonce) &&
                 checkOf(rest.first(kFrameStart + length), nonce, previous) == record.check;
  return record;
}

bool wholeRecordFrom(std::span<const std::uint8_t> bytes, std::size_t from, std::uint64_t nonce,
                     std::initializer_list<std::uint32_t> chains) {
  const std::uint32_t mark = markOf(nonce);
  // Goes byte by byte, since damage may have spoilt the length that would lead to the next record.
  // Starting no earlier than 4 keeps the word before `at` within the bytes.
  for (std::size_t at = std::max(from, kCheckSize); at + kFrameStart < bytes.size(); ++at) {
    if (wordAt(bytes, at) != mark) continue;
    const std::span<const std::uint8_t> rest = bytes.subspan(at);
    if (framedAt(rest, nonce, wordAt(bytes, at - kCheckSize)).whole ||
        framedAt(rest, nonce, 0).whole ||
        std::any_of(chains.begin(), chains.end(),
                    [&](std::uint32_t chain) { return framedAt(rest, nonce, chain).whole; })) {
      return true;
    }
  }
  return false;
}

std::uint32_t wouldBeCheck(std::span<const std::uint8_t> rest, std::uint64_t nonce,
                           std::uint32_t previous) {
  if (rest.size() < kFrameStart + 1) return previous;
  const std::uint32_t length = wordAt(rest, kMarkSize);
  if (length == 0 || length > kLongestRecord || rest.size() < kFrameStart + length + kCheckSize) {
    return previous;
  }
  // Computed from the bytes, not read from the check word, so a spoilt check word has no effect
  // here.
  return checkOf(rest.first(kFrameStart + length), nonce, previous);
}

}  // namespace korvalin
