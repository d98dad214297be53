#include "run/journal/journal_format.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <limits>
#include <map>

#include "base/bytes.h"
#include "encodings/crc32.h"
#include "io/text_file.h"
#include "run/records/bank.h"
#include "run/records/messages.h"

namespace korvalin {
namespace {

enum class RecordKind : std::uint8_t {
  kHeader = 'H',
  kPlayer = 'P',
  kEnd = 'E',
  kUndoBegun = 'U',
  kLogMove = 'M',
  kAddedPlan = 'A',
};

constexpr std::size_t kMarkSize = 4;
constexpr std::size_t kLengthSize = 4;
constexpr std::size_t kFrameStart = kMarkSize + kLengthSize;  // the kind's offset
constexpr std::size_t kCheckSize = 4;
constexpr std::size_t kStartSize = kJournalMagic.size() + 4;
// No record of a journal comes near this; a length beyond it is damage, not
// a reason to read further.
constexpr std::uint32_t kLongestRecord = 1U << 24;

// The players a run pays, and the most a plan holds.
constexpr std::int16_t kFirstPaid = 2;
constexpr std::int16_t kLastPaid = 150;
constexpr std::uint32_t kMostPlanned = kLastPaid - kFirstPaid + 1;
// The game's files are reached at 1-based signed 32-bit positions.
constexpr std::uint64_t kLastPosition = std::numeric_limits<std::int32_t>::max();
// A log line: its text and its CR LF.
constexpr std::size_t kLongestLine = kLongestText + 2;
// A game file's name as a player record holds it.
constexpr std::size_t kLongestName = 41;

// The fields of a record are written twice over by the same function, a
// template on its output: once into a Sizer, which only adds up their
// widths, and then into a Writer at their place in a buffer sized from that
// sum. The sizes and the bytes cannot disagree, and a journal's start, the
// header and every entry, is made in one allocation.
class Sizer {
 public:
  void u8(std::uint8_t /*value*/) { size_ += 1; }
  void u16(std::uint16_t /*value*/) { size_ += 2; }
  void u32(std::uint32_t /*value*/) { size_ += 4; }
  void u64(std::uint64_t /*value*/) { size_ += 8; }
  void i16(std::int16_t /*value*/) { size_ += 2; }
  void i32(std::int32_t /*value*/) { size_ += 4; }
  void i64(std::int64_t /*value*/) { size_ += 8; }
  void real(double /*value*/) { size_ += 8; }
  void text(std::string_view value) { size_ += 4 + value.size(); }
  void raw(std::span<const std::uint8_t> value) { size_ += value.size(); }
  void clock(const ClockReading& /*at*/) { size_ += kClockSize; }
  std::size_t size() const { return size_; }

  // A clock reading: seven 32-bit words.
  static constexpr std::size_t kClockSize = 7 * 4;

 private:
  std::size_t size_ = 0;
};

// Writes fields from `at` on, into room that a Sizer has measured for them.
class Writer {
 public:
  explicit Writer(std::uint8_t* at) : at_(at) {}
  void u8(std::uint8_t value) { *at_++ = value; }
  void u16(std::uint16_t value) { fixed(value); }
  void u32(std::uint32_t value) { fixed(value); }
  void u64(std::uint64_t value) { fixed(value); }
  void i16(std::int16_t value) { u16(static_cast<std::uint16_t>(value)); }
  void i32(std::int32_t value) { u32(static_cast<std::uint32_t>(value)); }
  void i64(std::int64_t value) { u64(static_cast<std::uint64_t>(value)); }
  void real(double value) { u64(std::bit_cast<std::uint64_t>(value)); }
  void text(std::string_view value) {
    u32(static_cast<std::uint32_t>(value.size()));
    if (!value.empty()) std::memcpy(at_, value.data(), value.size());
    at_ += value.size();
  }
  void raw(std::span<const std::uint8_t> value) {
    if (!value.empty()) std::memcpy(at_, value.data(), value.size());
    at_ += value.size();
  }
  void clock(const ClockReading& at) {
    for (const int part :
         {at.year, at.month, at.day, at.hour, at.minute, at.second, at.hundredths}) {
      i32(part);
    }
  }

 private:
  // Least-significant byte first, whatever the machine's order.
  template <typename Unsigned>
  void fixed(Unsigned value) {
    if constexpr (std::endian::native == std::endian::little) {
      std::memcpy(at_, &value, sizeof value);
    } else {
      for (std::size_t i = 0; i < sizeof value; ++i) {
        at_[i] = static_cast<std::uint8_t>(value >> (8 * i));
      }
    }
    at_ += sizeof value;
  }
  std::uint8_t* at_;
};

// Reads fields from one record; a read past its end makes it bad, and every
// later read gives zeros.
class Reader {
 public:
  explicit Reader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
  bool good() const { return good_ && at_ == bytes_.size(); }

  std::uint64_t unsigned64(int width) {
    if (!take(static_cast<std::size_t>(width))) return 0;
    std::uint64_t value = 0;
    for (int i = 0; i < width; ++i) {
      value |= static_cast<std::uint64_t>(
                   bytes_[at_ - static_cast<std::size_t>(width) + static_cast<std::size_t>(i)])
               << (8 * i);
    }
    return value;
  }
  std::uint8_t u8() { return static_cast<std::uint8_t>(unsigned64(1)); }
  std::uint32_t u32() { return static_cast<std::uint32_t>(unsigned64(4)); }
  std::uint64_t u64() { return unsigned64(8); }
  std::int16_t i16() {
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(unsigned64(2)));
  }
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
    std::array<std::uint8_t, N> value{};
    if (take(N))
      std::copy_n(bytes_.begin() + static_cast<std::ptrdiff_t>(at_ - N), N, value.begin());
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

std::uint32_t wordAt(std::span<const std::uint8_t> bytes, std::size_t at) {
  return static_cast<std::uint32_t>(bytes[at]) | static_cast<std::uint32_t>(bytes[at + 1]) << 8 |
         static_cast<std::uint32_t>(bytes[at + 2]) << 16 |
         static_cast<std::uint32_t>(bytes[at + 3]) << 24;
}

// The mark that starts each record of the run of `nonce`.
std::uint32_t markOf(std::uint64_t nonce) {
  return static_cast<std::uint32_t>(nonce) ^ static_cast<std::uint32_t>(nonce >> 32);
}

// The check of a record's bytes from its mark to its last field.
std::uint32_t checkOf(std::span<const std::uint8_t> record, std::uint64_t nonce,
                      std::uint32_t previous) {
  std::array<std::uint8_t, 12> seed{};
  for (std::size_t i = 0; i < 8; ++i) seed[i] = static_cast<std::uint8_t>(nonce >> (8 * i));
  for (std::size_t i = 0; i < 4; ++i) seed[8 + i] = static_cast<std::uint8_t>(previous >> (8 * i));
  return crc32(record, crc32(seed));
}

// The bytes a record of fields that `fields` writes takes, framed.
template <typename Fields>
std::size_t framedSize(const Fields& fields) {
  Sizer sizer;
  fields(sizer);
  return kFrameStart + 1 + sizer.size() + kCheckSize;
}

// Frames the fields that `fields` writes as one record of `size` bytes (its
// framedSize) at `at`, chained from `previous`; gives its check.
template <typename Fields>
std::uint32_t frameAt(std::uint8_t* at, std::size_t size, RecordKind kind, const Fields& fields,
                      std::uint64_t nonce, std::uint32_t previous) {
  const std::size_t checked = size - kCheckSize;
  Writer out(at);
  out.u32(markOf(nonce));
  out.u32(static_cast<std::uint32_t>(checked - kFrameStart));
  out.u8(static_cast<std::uint8_t>(kind));
  fields(out);
  const std::uint32_t check = checkOf({at, checked}, nonce, previous);
  out.u32(check);
  return check;
}

// The same, at the end of `out`, whose capacity is best reserved for it.
template <typename Fields>
std::uint32_t frameInto(std::string& out, RecordKind kind, const Fields& fields,
                        std::uint64_t nonce, std::uint32_t previous) {
  const std::size_t at = out.size();
  const std::size_t size = framedSize(fields);
  out.resize(at + size);
  return frameAt(reinterpret_cast<std::uint8_t*>(out.data()) + at, size, kind, fields, nonce,
                 previous);
}

template <typename Fields>
std::string frame(RecordKind kind, const Fields& fields, JournalChain& chain) {
  std::string out;
  out.reserve(framedSize(fields));
  chain.last = frameInto(out, kind, fields, chain.nonce, chain.last);
  return out;
}

template <typename Out>
void writeConfig(Out& out, const PayConfig& config) {
  out.i16(config.alignmentThreshold);
  out.i16(config.experienceThreshold);
  out.text(config.modeWord);
  out.real(config.creditsPerPoint);
  out.real(config.minimumAmount);
  out.text(config.messageTemplate);
  out.text(config.logTemplate);
}

PayConfig readConfig(Reader& in) {
  PayConfig config;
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
  return outcome >= RunOutcome::kCompleted && outcome <= RunOutcome::kPartlyUndone;
}

DecodedJournal refused(JournalState state, std::string problem) {
  DecodedJournal journal;
  journal.state = state;
  journal.problem = std::move(problem);
  return journal;
}

template <typename Out>
void writeEntry(Out& out, const PlayerEntry& entry) {
  out.i16(entry.player);
  out.text(entry.name);
  out.real(entry.award);
  out.text(entry.messageText);
  out.i32(entry.bank.position);
  out.raw(entry.bank.before);
  out.raw(entry.bank.after);
  out.i64(entry.message.slot);
  out.raw(entry.message.before);
  out.raw(entry.message.after);
  out.u64(entry.log.position);
  out.u64(entry.log.sizeBefore);
  out.text(entry.log.before);
  out.text(entry.log.line);
}

// The fields of one entry, for frameInto and its kin.
struct EntryFields {
  const PlayerEntry& entry;
  template <typename Out>
  void operator()(Out& out) const {
    writeEntry(out, entry);
  }
};

std::size_t framedSize(std::span<const PlayerEntry> entries) {
  std::size_t size = 0;
  for (const PlayerEntry& entry : entries) size += framedSize(EntryFields{entry});
  return size;
}

// Entries framed one after another at the end of `out` from `chain`, which
// they move on.
void frameEntriesInto(std::string& out, std::span<const PlayerEntry> entries, JournalChain& chain) {
  for (const PlayerEntry& entry : entries) {
    chain.last = frameInto(out, RecordKind::kPlayer, EntryFields{entry}, chain.nonce, chain.last);
  }
}

std::uint8_t* bytesAt(std::string& out, std::size_t at) {
  return reinterpret_cast<std::uint8_t*>(out.data()) + at;
}

}  // namespace

std::string encodeJournalStart(const JournalHeader& header, std::span<const PlayerEntry> plan,
                               JournalChain& chain) {
  // The header holds the plan's length and the check of its last entry: its
  // room is kept, the plan framed after it, and the header framed last.
  const std::size_t entriesSize = framedSize(plan);
  const auto headerFields = [&](auto& fields) {
    fields.u64(header.nonce);
    fields.u64(header.bank.volume);
    fields.u64(header.bank.file);
    fields.u32(static_cast<std::uint32_t>(plan.size()));
    fields.u64(entriesSize);
    fields.u32(chain.last);
    fields.clock(header.started);
    writeConfig(fields, header.config);
    fields.text(header.directory);
    fields.u64(header.bankSize);
    fields.u64(header.messagesSize);
    fields.u32(header.payable);
  };
  const std::size_t headerSize = framedSize(headerFields);
  std::string out;
  out.reserve(kStartSize + headerSize + entriesSize);
  out.resize(kStartSize + headerSize);
  Writer start(bytesAt(out, 0));
  start.raw(asBytes(kJournalMagic));
  start.u32(kJournalVersion);
  chain = {header.nonce, 0};
  frameEntriesInto(out, plan, chain);
  frameAt(bytesAt(out, kStartSize), headerSize, RecordKind::kHeader, headerFields, header.nonce, 0);
  return out;
}

std::string encodeJournalRecord(const PlayerEntry& entry, JournalChain& chain) {
  return frame(RecordKind::kPlayer, EntryFields{entry}, chain);
}

std::string encodeJournalRecord(const JournalEnd& end, JournalChain& chain) {
  return frame(
      RecordKind::kEnd,
      [&](auto& out) {
        out.u8(static_cast<std::uint8_t>(end.outcome));
        out.i32(end.status);
        out.i16(end.stoppedAt);
        out.u8(end.wroteAnything ? 1 : 0);
        out.clock(end.at);
      },
      chain);
}

std::string encodeJournalRecord(const UndoBegun& begun, JournalChain& chain) {
  return frame(
      RecordKind::kUndoBegun, [&](auto& out) { out.clock(begun.at); }, chain);
}

std::string encodeJournalRecord(const LogMove& move, JournalChain& chain) {
  return frame(
      RecordKind::kLogMove,
      [&](auto& out) {
        out.i16(move.player);
        out.u64(move.from);
        out.u64(move.to);
        out.u64(move.sizeBefore);
        out.u64(move.sizeAfter);
        out.text(move.bytes);
      },
      chain);
}

std::string encodeAddedPlan(std::span<const PlayerEntry> entries, JournalChain& chain) {
  // The entries are chained on from the record before the added plan's own
  // record, which holds the check of the last of them: both are chained
  // from the same record, and what follows from the last entry.
  JournalChain entriesChain = chain;
  const std::size_t entriesSize = framedSize(entries);
  const auto planFields = [&](auto& fields) {
    fields.u32(static_cast<std::uint32_t>(entries.size()));
    fields.u64(entriesSize);
    fields.u32(entriesChain.last);
  };
  const std::size_t planSize = framedSize(planFields);
  std::string out;
  out.reserve(planSize + entriesSize);
  out.resize(planSize);
  frameEntriesInto(out, entries, entriesChain);
  frameAt(bytesAt(out, 0), planSize, RecordKind::kAddedPlan, planFields, chain.nonce, chain.last);
  chain = entriesChain;
  return out;
}

namespace {

bool allZeros(std::span<const std::uint8_t> bytes) {
  return std::all_of(bytes.begin(), bytes.end(), [](std::uint8_t b) { return b == 0; });
}

// One record found at the start of some bytes.
struct Framed {
  bool whole = false;     // framed within the bytes and its check holds
  bool cutShort = false;  // its frame reaches past the end of the bytes
  std::size_t size = 0;   // the whole frame's bytes, when its length frames one
  RecordKind kind{};
  std::span<const std::uint8_t> fields;
  std::uint32_t check = 0;  // as the record holds it
};

Framed framedAt(std::span<const std::uint8_t> rest, std::uint64_t nonce, std::uint32_t previous) {
  Framed record;
  if (rest.size() < kFrameStart + 1) {
    record.cutShort = true;
    return record;
  }
  const std::uint32_t length = wordAt(rest, kMarkSize);
  if (length == 0 || length > kLongestRecord) return record;
  record.size = kFrameStart + length + kCheckSize;
  if (rest.size() < record.size) {
    record.cutShort = true;
    return record;
  }
  record.kind = static_cast<RecordKind>(rest[kFrameStart]);
  record.fields = rest.subspan(kFrameStart + 1, length - 1);
  record.check = wordAt(rest, kFrameStart + length);
  record.whole = wordAt(rest, 0) == markOf(nonce) &&
                 checkOf(rest.first(kFrameStart + length), nonce, previous) == record.check;
  return record;
}

// Whether a whole record of the run of `nonce` starts anywhere in `bytes`
// from `from` on: found by its mark, chained from the check just before it,
// from zero (a plan's first entry), or from one of `chains` (the check the
// records before the damage end with, and the one the damaged record
// would have: a damaged check word breaks the chain right after it).
// Torn bytes and an earlier run's records hold none.
bool wholeRecordFrom(std::span<const std::uint8_t> bytes, std::size_t from, std::uint64_t nonce,
                     std::initializer_list<std::uint32_t> chains) {
  const std::uint32_t mark = markOf(nonce);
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

// The check a record would have, chained from `previous`, when its length
// frames it within `rest`; else `previous`.
std::uint32_t wouldBeCheck(std::span<const std::uint8_t> rest, std::uint64_t nonce,
                           std::uint32_t previous) {
  if (rest.size() < kFrameStart + 1) return previous;
  const std::uint32_t length = wordAt(rest, kMarkSize);
  if (length == 0 || length > kLongestRecord || rest.size() < kFrameStart + length + kCheckSize) {
    return previous;
  }
  return checkOf(rest.first(kFrameStart + length), nonce, previous);
}

// What a header says of the plan that follows it.
struct PlanFrame {
  std::uint64_t length = 0;
  std::uint32_t check = 0;
};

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
  if (entry.player < kFirstPaid || entry.player > kLastPaid) {
    return "it names player " + std::to_string(entry.player);
  }
  const std::string who = "player " + std::to_string(entry.player) + "'s ";
  if (entry.bank.position != bankPosition(entry.player)) {
    return who + "balance is at byte " + std::to_string(entry.bank.position);
  }
  const double award = entry.award;
  if (!std::isfinite(award) || (std::fabs(award) >= 1 && !hasSixByteReal(award))) {
    return who + "award is beyond what a balance holds";
  }
  if (entry.name.size() > kLongestName || entry.messageText.size() > kLongestText ||
      entry.log.line.size() > kLongestLine) {
    return who + "texts are longer than a run writes";
  }
  const std::int64_t slot = entry.message.slot;
  constexpr auto kSlotBytes = static_cast<std::uint64_t>(MessageSlot::kSize);
  if (slot < 0 || slot > static_cast<std::int64_t>((kLastPosition - kSlotBytes) / kSlotBytes)) {
    return who + "message slot " + std::to_string(slot) +
           " lies beyond the message file's positions";
  }
  const LogChange& log = entry.log;
  if (log.sizeBefore > kLastPosition || log.position > log.sizeBefore ||
      log.position + log.line.size() > kLastPosition || log.before.size() > log.line.size()) {
    return who + "log line at byte " + std::to_string(log.position) + " is not one a run writes";
  }
  return {};
}

std::string outOfRange(const LogMove& move) {
  if (move.player < kFirstPaid || move.player > kLastPaid) {
    return "a log move names player " + std::to_string(move.player);
  }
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
  if (header.payable > kMostPlanned && header.payable != kPlanStopped) {
    return "its header finds " + std::to_string(header.payable) + " players payable";
  }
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

// The journal's records, read into `journal` one at a time.
class RecordReader {
 public:
  RecordReader(DecodedJournal& journal, std::vector<JournalRecord>* records)
      : journal_(journal), records_(records) {
    reindex();
  }

  // Finds each player's entry in the journal's entries anew.
  void reindex() {
    entryOf_.clear();
    for (std::size_t i = 0; i < journal_.entries.size(); ++i) {
      entryOf_.emplace(journal_.entries[i].player, i);
    }
  }

  void keep(const JournalRecord& record) {
    if (records_ != nullptr) records_->push_back(record);
  }

  // Takes one whole entry; the problem when it is damage, else empty.
  std::string entry(std::span<const std::uint8_t> fields) {
    Reader in(fields);
    PlayerEntry entry = readEntry(in);
    if (!in.good()) return "a record does not hold its fields";
    if (std::string wrong = outOfRange(entry); !wrong.empty()) return wrong;
    keep(entry);
    if (const auto found = entryOf_.find(entry.player); found != entryOf_.end()) {
      journal_.entries[found->second] = std::move(entry);
    } else {
      entryOf_.emplace(entry.player, journal_.entries.size());
      journal_.entries.push_back(std::move(entry));
    }
    journal_.end.reset();
    return {};
  }

  // Takes one whole record after the plan; the problem when it is damage.
  std::string take(RecordKind kind, std::span<const std::uint8_t> fields) {
    Reader in(fields);
    switch (kind) {
      case RecordKind::kPlayer:
        return entry(fields);
      case RecordKind::kEnd: {
        const JournalEnd end = readEnd(in);
        if (!in.good()) break;
        if (!known(end.outcome) || end.status < 0 || end.status > 255 || end.stoppedAt < 0 ||
            end.stoppedAt > kLastPaid + 1) {
          return "an end record is unknown";
        }
        keep(end);
        journal_.end = end;
        return {};
      }
      case RecordKind::kUndoBegun: {
        const UndoBegun begun{in.clock()};
        if (!in.good()) break;
        keep(begun);
        journal_.undoBegun = begun.at;
        journal_.end.reset();
        return {};
      }
      case RecordKind::kLogMove: {
        LogMove move = readLogMove(in);
        if (!in.good()) break;
        if (std::string wrong = outOfRange(move); !wrong.empty()) return wrong;
        keep(move);
        journal_.lastLogMove = std::move(move);
        return {};
      }
      case RecordKind::kHeader:
        return "it holds a second header";
      default:
        return "a record is of an unknown kind";
    }
    return "a record does not hold its fields";
  }

 private:
  DecodedJournal& journal_;
  std::vector<JournalRecord>* records_;
  std::map<std::int16_t, std::size_t> entryOf_;
};

std::string atByte(std::size_t at) { return "byte " + std::to_string(at + 1); }

// Reads entries framed one after another in `bytes`, chained from `chain`:
// exactly `count` of them, filling `bytes`, the last with the check
// `expected`. The problem when they do not, else empty; `forged` when it
// is in a whole entry, one no write of a run cut short or tore.
std::string readFramedEntries(std::span<const std::uint8_t> bytes, std::size_t offset,
                              std::uint32_t count, std::uint32_t expected, JournalChain& chain,
                              RecordReader& reader, bool& forged) {
  std::size_t at = 0;
  for (std::uint32_t n = 0; n < count; ++n) {
    const Framed record = framedAt(bytes.subspan(at), chain.nonce, chain.last);
    const std::string where = atByte(offset + at);
    if (record.cutShort || at == bytes.size()) {
      return "it holds " + std::to_string(n) + " whole entries of the " + std::to_string(count) +
             " planned, the plan being cut short at " + where;
    }
    if (record.size == 0) return "the length word at " + where + " does not frame a record";
    if (!record.whole) return "the record at " + where + " fails its check";
    if (record.kind != RecordKind::kPlayer) {
      return "the record at " + where + " is not an entry of the plan";
    }
    if (std::string problem = reader.entry(record.fields); !problem.empty()) {
      forged = true;
      return "the record at " + where + ": " + problem;
    }
    chain.last = record.check;
    at += record.size;
  }
  if (at != bytes.size()) return "its plan's length does not frame its entries";
  if (chain.last != expected) return "its plan fails its check";
  return {};
}

DecodedJournal damaged(DecodedJournal journal, std::string problem) {
  journal.state = JournalState::kDamaged;
  journal.problem = std::move(problem);
  return journal;
}

}  // namespace

DecodedJournal decodeJournal(std::span<const std::uint8_t> bytes,
                             std::vector<JournalRecord>* records) {
  // A first write that did not finish leaves the start cut short, or, after
  // a power loss, zeros in place of what it wrote.
  std::size_t meaningful = bytes.size();
  while (meaningful > 0 && bytes[meaningful - 1] == 0) --meaningful;
  const std::size_t magicSeen = std::min(meaningful, kJournalMagic.size());
  if (!std::equal(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(magicSeen),
                  asBytes(kJournalMagic).begin())) {
    return refused(JournalState::kNotAJournal, "it does not start as a journal does");
  }
  if (meaningful <= kJournalMagic.size()) {
    DecodedJournal none;
    none.tornTail = !bytes.empty();
    return none;
  }
  if (bytes.size() < kStartSize) return {};
  if (bytes.size() > kLongestJournal) {
    return refused(JournalState::kDamaged, "it is " + std::to_string(bytes.size()) +
                                               " bytes long, more than any run writes");
  }
  const std::uint32_t version = wordAt(bytes, kJournalMagic.size());
  if (version != kJournalVersion) {
    DecodedJournal journal =
        refused(JournalState::kOtherVersion,
                "it is of format version " + std::to_string(version) +
                    (version < kJournalVersion ? ", which an earlier korvalin wrote" : "") +
                    "; this program reads version " + std::to_string(kJournalVersion));
    journal.version = version;
    return journal;
  }

  DecodedJournal journal;
  journal.version = version;
  RecordReader reader(journal, records);

  // The header and the plan: the run's first write.
  const std::span<const std::uint8_t> afterStart = bytes.subspan(kStartSize);
  constexpr std::size_t kNonceEnd = kFrameStart + 1 + 8;
  if (afterStart.size() < kNonceEnd || allZeros(afterStart)) {
    journal.tornTail = !afterStart.empty();
    return journal;  // kNone: the header never reached the file
  }
  std::uint64_t nonce = 0;
  for (std::size_t i = 0; i < 8; ++i) {
    nonce |= static_cast<std::uint64_t>(afterStart[kFrameStart + 1 + i]) << (8 * i);
  }
  const Framed head = framedAt(afterStart, nonce, 0);
  journal.damageWithinPlan = true;
  if (!head.whole) {
    // The first write cut short or torn, unless records of the run follow
    // it: found by the header's mark, or whole under its nonce (when it is
    // the mark that is wrong).
    const std::uint32_t mark = wordAt(afterStart, 0);
    bool markAgain = false;
    for (std::size_t at = 1; at + kMarkSize <= afterStart.size() && !markAgain; ++at) {
      markAgain = wordAt(afterStart, at) == mark;
    }
    if (markAgain || wholeRecordFrom(afterStart, 1, nonce, {})) {
      // No entry is known to compare with the files: never taken for a
      // plan that was not written.
      journal.damageWithinPlan = false;
      return damaged(std::move(journal), "its header fails its check");
    }
    journal.damageWithinPlan = false;
    journal.tornTail = true;
    return journal;  // kNone, as above
  }
  if (head.kind != RecordKind::kHeader) {
    return damaged(std::move(journal), "its first record is not a header");
  }
  Reader in(head.fields);
  PlanFrame plan;
  JournalHeader header = readHeader(in, plan);
  if (!in.good()) return damaged(std::move(journal), "its header does not hold its fields");
  if (std::string wrong = outOfRange(header); !wrong.empty()) {
    journal.damageWithinPlan = false;
    return damaged(std::move(journal), std::move(wrong));
  }
  journal.header = header;
  journal.planHeaderRead = true;
  journal.nonce = nonce;
  reader.keep(header);
  const std::size_t planStart = kStartSize + head.size;
  const std::size_t planBytes =
      static_cast<std::size_t>(std::min<std::uint64_t>(plan.length, bytes.size() - planStart));
  JournalChain chain{nonce, 0};
  bool forged = false;
  if (std::string problem = readFramedEntries(bytes.subspan(planStart, planBytes), planStart,
                                              header.planned, plan.check, chain, reader, forged);
      !problem.empty() || planBytes < plan.length) {
    if (problem.empty()) problem = "its plan is cut short";
    // A record of the run after the plan shows that the plan's write had
    // finished: the damage came later.
    const std::size_t planEnd =
        static_cast<std::size_t>(std::min<std::uint64_t>(planStart + plan.length, bytes.size()));
    journal.damageWithinPlan = !forged && !wholeRecordFrom(bytes, planEnd, nonce, {});
    if (journal.damageWithinPlan) {
      // The plan's whole entries past the damage too, for the recovery code
      // to compare with the files: found by the run's mark.
      const std::uint32_t mark = markOf(nonce);
      for (std::size_t at = planStart + kCheckSize; at + kFrameStart < planEnd; ++at) {
        if (wordAt(bytes, at) != mark) continue;
        const Framed entry =
            framedAt(bytes.subspan(at, planEnd - at), nonce, wordAt(bytes, at - kCheckSize));
        if (entry.whole && entry.kind == RecordKind::kPlayer) {
          static_cast<void>(reader.entry(entry.fields));
        }
      }
    }
    return damaged(std::move(journal), std::move(problem));
  }
  journal.damageWithinPlan = false;

  // The records after the plan, each written (and forced) after the one
  // before it: only the last can be torn.
  std::size_t at = planStart + planBytes;
  journal.wholeBytes = at;
  while (at < bytes.size()) {
    const Framed record = framedAt(bytes.subspan(at), nonce, chain.last);
    // Where a whole record after this one would show that this one is
    // damage, not torn: anywhere after its start (its length word may be
    // what is wrong), or after the whole of an added plan.
    std::size_t searchFrom = at + 1;
    // The check the records up to the next would end with.
    std::uint32_t chainedTo = wouldBeCheck(bytes.subspan(at), nonce, chain.last);
    bool whole = record.whole;
    if (whole && record.kind == RecordKind::kAddedPlan) {
      Reader fields(record.fields);
      const std::uint32_t count = fields.u32();
      const std::uint64_t length = fields.u64();
      const std::uint32_t check = fields.u32();
      const std::size_t entriesAt = at + record.size;
      chainedTo = check;
      if (fields.good() && count > kMostPlanned) {
        return damaged(std::move(journal), "a record at " + atByte(at) + " adds a plan of " +
                                               std::to_string(count) + " players");
      }
      if (!fields.good() || length > bytes.size() - entriesAt) {
        whole = false;
        searchFrom = bytes.size();  // cut short: its write did not finish
      } else {
        const std::size_t unitEnd = entriesAt + static_cast<std::size_t>(length);
        searchFrom = unitEnd;
        // Read into a copy first: an added plan counts whole or not at all.
        DecodedJournal trial = journal;
        std::vector<JournalRecord> kept;
        RecordReader trialReader(trial, records != nullptr ? &kept : nullptr);
        JournalChain trialChain = chain;
        bool forgedEntry = false;
        std::string problem =
            readFramedEntries(bytes.subspan(entriesAt, static_cast<std::size_t>(length)), entriesAt,
                              count, check, trialChain, trialReader, forgedEntry);
        if (forgedEntry) return damaged(std::move(journal), std::move(problem));
        if (problem.empty()) {
          reader.keep(AddedPlan{count});
          journal = std::move(trial);
          reader.reindex();
          if (records != nullptr) records->insert(records->end(), kept.begin(), kept.end());
          chain = trialChain;
          at = unitEnd;
          journal.wholeBytes = at;
          continue;
        }
        whole = false;
      }
    }
    if (!whole) {
      if (wholeRecordFrom(bytes, searchFrom, nonce, {chain.last, chainedTo})) {
        return damaged(std::move(journal), "a record at " + atByte(at) +
                                               " fails its check and a whole record follows it");
      }
      journal.tornTail = true;
      break;
    }
    if (std::string problem = reader.take(record.kind, record.fields); !problem.empty()) {
      return damaged(std::move(journal), "a record at " + atByte(at) + ": " + problem);
    }
    chain.last = record.check;
    at += record.size;
    journal.wholeBytes = at;
  }
  journal.chain = chain.last;
  journal.state = JournalState::kReadable;
  return journal;
}

bool sameBarStamps(std::span<const std::uint8_t, kJournalSlotSize> slot, const SlotBytes& after) {
  constexpr auto kStamps = static_cast<std::size_t>(MessageSlot::kTimeStampOffset);
  return std::equal(slot.begin(), slot.begin() + kStamps, after.begin());
}

}  // namespace korvalin
