// The framing of the run journal's records and the reading of their
// fields, shared by its encoding (journal_format.cpp) and its decoding
// (journal_decode.cpp, journal_records.cpp); used by nothing else.
#ifndef KORVALIN_RUN_JOURNAL_JOURNAL_FRAME_H_
#define KORVALIN_RUN_JOURNAL_JOURNAL_FRAME_H_

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <limits>
#include <span>
#include <string>

#include "encodings/crc32.h"
#include "io/text_file.h"
#include "run/journal/journal_format.h"

namespace korvalin {

enum class RecordKind : std::uint8_t {
  kHeader = 'H',
  kPlayer = 'P',
  kEnd = 'E',
  kUndoBegun = 'U',
  kLogMove = 'M',
  kAddedPlan = 'A',
};

inline constexpr std::size_t kMarkSize = 4;
inline constexpr std::size_t kLengthSize = 4;
inline constexpr std::size_t kFrameStart = kMarkSize + kLengthSize;  // the kind's offset
inline constexpr std::size_t kCheckSize = 4;
inline constexpr std::size_t kStartSize = kJournalMagic.size() + 4;
// No record of a journal comes near this; a length beyond it is damage, not
// a reason to read further.
inline constexpr std::uint32_t kLongestRecord = 1U << 24;

// The most a plan holds (the players a run pays: run/journal/journal_format.h).
inline constexpr std::uint32_t kMostPlanned = kLastPaid - kFirstPaid + 1;
// The game's files are reached at 1-based signed 32-bit positions.
inline constexpr std::uint64_t kLastPosition = std::numeric_limits<std::int32_t>::max();
// A log line: its text and its CR LF.
inline constexpr std::size_t kLongestLine = kLongestText + 2;
// A game file's name as a player record holds it.
inline constexpr std::size_t kLongestName = 41;

// Reads fields from one record; a read past its end makes it bad, and every
// later read gives zeros.
class Reader {
 public:
  explicit Reader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
  bool good() const { return good_ && at_ == bytes_.size(); }

  // A little-endian field of the width of `Value`.
  template <typename Value>
  Value little() {
    if (!take(sizeof(Value))) return 0;
    const std::uint8_t* from = bytes_.data() + at_ - sizeof(Value);
    Value value = 0;
    if constexpr (std::endian::native == std::endian::little) {
      std::memcpy(&value, from, sizeof(Value));
    } else {
      for (std::size_t i = sizeof(Value); i-- > 0;) {
        value = static_cast<Value>(value << 8 | from[i]);
      }
    }
    return value;
  }
  std::uint8_t u8() { return little<std::uint8_t>(); }
  std::uint32_t u32() { return little<std::uint32_t>(); }
  std::uint64_t u64() { return little<std::uint64_t>(); }
  std::int16_t i16() { return static_cast<std::int16_t>(little<std::uint16_t>()); }
  std::int32_t i32() { return static_cast<std::int32_t>(u32()); }
  std::int64_t i64() { return static_cast<std::int64_t>(u64()); }
  double real() { return std::bit_cast<double>(u64()); }
  std::string text() {
    const std::uint32_t length = u32();
    if (!take(length)) return {};
    return {reinterpret_cast<const char*>(bytes_.data()) + (at_ - length), length};
  }
  template <std::size_t N>
  std::array<std::uint8_t, N> raw() {
    std::array<std::uint8_t, N> value;
    if (take(N)) {
      std::memcpy(value.data(), bytes_.data() + (at_ - N), N);
    } else {
      value.fill(0);
    }
    return value;
  }
  ClockReading clock() {
    ClockReading at;
    for (int* part :
         {&at.year, &at.month, &at.day, &at.hour, &at.minute, &at.second, &at.hundredths}) {
      *part = i32();
    }
    return at;
  }

 private:
  bool take(std::size_t count) {
    if (!good_ || bytes_.size() - at_ < count) {
      good_ = false;
      return false;
    }
    at_ += count;
    return true;
  }
  std::span<const std::uint8_t> bytes_;
  std::size_t at_ = 0;
  bool good_ = true;
};

inline std::uint32_t wordAt(std::span<const std::uint8_t> bytes, std::size_t at) {
  return static_cast<std::uint32_t>(bytes[at]) | static_cast<std::uint32_t>(bytes[at + 1]) << 8 |
         static_cast<std::uint32_t>(bytes[at + 2]) << 16 |
         static_cast<std::uint32_t>(bytes[at + 3]) << 24;
}

// The mark that starts each record of the run of `nonce`.
inline std::uint32_t markOf(std::uint64_t nonce) {
  return static_cast<std::uint32_t>(nonce) ^ static_cast<std::uint32_t>(nonce >> 32);
}

// The check of a record's bytes from its mark to its last field.
inline std::uint32_t checkOf(std::span<const std::uint8_t> record, std::uint64_t nonce,
                             std::uint32_t previous) {
  std::array<std::uint8_t, 12> seed{};
  for (std::size_t i = 0; i < 8; ++i) seed[i] = static_cast<std::uint8_t>(nonce >> (8 * i));
  for (std::size_t i = 0; i < 4; ++i) seed[8 + i] = static_cast<std::uint8_t>(previous >> (8 * i));
  return crc32(record, crc32(seed));
}

// What a header says of the plan that follows it.
struct PlanFrame {
  std::uint64_t length = 0;
  std::uint32_t check = 0;
};

// Whether every byte is zero: what a power loss leaves of a write whose
// size reached the disk without its data.
bool allZeros(std::span<const std::uint8_t> bytes);

// One record found at the start of some bytes.
struct Framed {
  bool whole = false;     // framed within the bytes and its check holds
  bool cutShort = false;  // its frame reaches past the end of the bytes
  std::size_t size = 0;   // the whole frame's bytes, when its length frames one
  RecordKind kind{};
  std::span<const std::uint8_t> fields;
  std::uint32_t check = 0;  // as the record holds it
};

// The record at the start of `rest`, of the run of `nonce`, chained from
// `previous`.
Framed framedAt(std::span<const std::uint8_t> rest, std::uint64_t nonce, std::uint32_t previous);

// Whether a whole record of the run of `nonce` starts anywhere in `bytes`
// from `from` on: found by its mark, chained from the check just before it,
// from zero (a plan's first entry), or from one of `chains` (the check the
// records before the damage end with, and the one the damaged record
// would have: a damaged check word breaks the chain right after it).
// Torn bytes and an earlier run's records hold none.
bool wholeRecordFrom(std::span<const std::uint8_t> bytes, std::size_t from, std::uint64_t nonce,
                     std::initializer_list<std::uint32_t> chains);

// The check a record would have, chained from `previous`, when its length
// frames it within `rest`; else `previous`.
std::uint32_t wouldBeCheck(std::span<const std::uint8_t> rest, std::uint64_t nonce,
                           std::uint32_t previous);

// Each record's fields read from `in`, and the numbers a run could not have
// written in them (empty when there are none).
JournalHeader readHeader(Reader& in, PlanFrame& plan);
PlayerEntry readEntry(Reader& in);
LogMove readLogMove(Reader& in);
JournalEnd readEnd(Reader& in);
PayConfig readConfig(Reader& in);
bool known(RunOutcome outcome);
std::string outOfRange(const PlayerEntry& entry);
std::string outOfRange(const LogMove& move);
std::string outOfRange(const JournalHeader& header);

}  // namespace korvalin

#endif  // KORVALIN_RUN_JOURNAL_JOURNAL_FRAME_H_
