#include "run/journal/journal_format.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <map>

#include "base/bytes.h"
#include "encodings/crc32.h"
#include "run/records/messages.h"

namespace korvalin {
namespace {

enum class RecordKind : std::uint8_t { kHeader = 'H', kPlayer = 'P', kEnd = 'E' };

constexpr std::size_t kLengthSize = 4;
constexpr std::size_t kCheckSize = 4;
constexpr std::size_t kStartSize = kJournalMagic.size() + 4;
// No record of a journal comes near this; a length beyond it is damage, not
// a reason to read further.
constexpr std::uint32_t kLongestRecord = 1U << 24;

class Writer {
 public:
  void u8(std::uint8_t value) { bytes_ += static_cast<char>(value); }
  void u16(std::uint16_t value) { unsigned64(value, 2); }
  void u32(std::uint32_t value) { unsigned64(value, 4); }
  void u64(std::uint64_t value) { unsigned64(value, 8); }
  void i16(std::int16_t value) { u16(static_cast<std::uint16_t>(value)); }
  void i32(std::int32_t value) { u32(static_cast<std::uint32_t>(value)); }
  void i64(std::int64_t value) { u64(static_cast<std::uint64_t>(value)); }
  void real(double value) { u64(std::bit_cast<std::uint64_t>(value)); }
  void text(std::string_view value) {
    u32(static_cast<std::uint32_t>(value.size()));
    bytes_ += value;
  }
  void raw(std::span<const std::uint8_t> value) { bytes_.append(value.begin(), value.end()); }
  void clock(const ClockReading& at) {
    for (const int part :
         {at.year, at.month, at.day, at.hour, at.minute, at.second, at.hundredths}) {
      i32(part);
    }
  }
  std::string take() { return std::move(bytes_); }

 private:
  void unsigned64(std::uint64_t value, int width) {
    for (int i = 0; i < width; ++i) u8(static_cast<std::uint8_t>(value >> (8 * i)));
  }
  std::string bytes_;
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

// Frames the fields of one record.
std::string frame(RecordKind kind, const std::string& fields) {
  Writer out;
  out.u32(static_cast<std::uint32_t>(fields.size() + 1));
  out.u8(static_cast<std::uint8_t>(kind));
  std::string record = out.take() + fields;
  Writer check;
  check.u32(crc32(asBytes(record)));
  return record + check.take();
}

void writeConfig(Writer& out, const PayConfig& config) {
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
  return outcome >= RunOutcome::kCompleted && outcome <= RunOutcome::kUndoBegun;
}

DecodedJournal refused(JournalState state, std::string problem) {
  DecodedJournal journal;
  journal.state = state;
  journal.problem = std::move(problem);
  return journal;
}

}  // namespace

std::string encodeJournalStart(const JournalHeader& header) {
  Writer start;
  start.raw(asBytes(kJournalMagic));
  start.u32(kJournalVersion);
  Writer fields;
  fields.clock(header.started);
  writeConfig(fields, header.config);
  fields.text(header.directory);
  fields.u64(header.bankSize);
  fields.u64(header.messagesSize);
  return start.take() + frame(RecordKind::kHeader, fields.take());
}

std::string encodeJournalRecord(const PlayerEntry& entry) {
  Writer out;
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
  return frame(RecordKind::kPlayer, out.take());
}

std::string encodeJournalRecord(const JournalEnd& end) {
  Writer out;
  out.u8(static_cast<std::uint8_t>(end.outcome));
  out.i32(end.status);
  out.i16(end.stoppedAt);
  out.u8(end.wroteAnything ? 1 : 0);
  out.clock(end.at);
  return frame(RecordKind::kEnd, out.take());
}

namespace {

bool allZeros(std::span<const std::uint8_t> bytes) {
  return std::all_of(bytes.begin(), bytes.end(), [](std::uint8_t b) { return b == 0; });
}

// Where the record at the start of `rest` stands: whole and checked (its
// length given), the torn last record of a write that did not finish, or
// damage.
enum class Framing : std::uint8_t { kWhole, kTorn, kDamaged };

Framing framingOf(std::span<const std::uint8_t> rest, std::uint32_t& length) {
  length = rest.size() >= kLengthSize ? wordAt(rest, 0) : 0;
  const std::size_t whole = kLengthSize + std::size_t{length} + kCheckSize;
  const bool cutShort =
      rest.size() < kLengthSize || (length <= kLongestRecord && rest.size() < whole);
  if (!cutShort && length > 0 && length <= kLongestRecord &&
      crc32(rest.first(kLengthSize + length)) == wordAt(rest, kLengthSize + length)) {
    return Framing::kWhole;
  }
  // A write that did not finish leaves its record cut short, or, after a
  // power loss, zeros or stale bytes up to the end of the file.
  const bool zerosAfter =
      length <= kLongestRecord && rest.size() >= whole && allZeros(rest.subspan(whole));
  return cutShort || allZeros(rest) || zerosAfter ? Framing::kTorn : Framing::kDamaged;
}

JournalHeader readHeader(Reader& in) {
  JournalHeader header;
  header.started = in.clock();
  header.config = readConfig(in);
  header.directory = in.text();
  header.bankSize = in.u64();
  header.messagesSize = in.u64();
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

JournalEnd readEnd(Reader& in) {
  JournalEnd end;
  end.outcome = static_cast<RunOutcome>(in.u8());
  end.status = in.i32();
  end.stoppedAt = in.i16();
  end.wroteAnything = in.u8() != 0;
  end.at = in.clock();
  return end;
}

// The journal's records, read into `journal` one at a time.
class RecordReader {
 public:
  RecordReader(DecodedJournal& journal, std::vector<JournalRecord>* records)
      : journal_(journal), records_(records) {}

  // Takes one whole record; the problem when it is damage, else empty.
  std::string take(RecordKind kind, Reader& in) {
    if (!headerSeen_ && kind != RecordKind::kHeader) return "its first record is not a header";
    switch (kind) {
      case RecordKind::kHeader:
        if (headerSeen_) return "it holds a second header";
        journal_.header = readHeader(in);
        headerSeen_ = true;
        keep(journal_.header);
        break;
      case RecordKind::kPlayer: {
        PlayerEntry entry = readEntry(in);
        if (!in.good()) break;
        keep(entry);
        if (const auto found = entryOf_.find(entry.player); found != entryOf_.end()) {
          journal_.entries[found->second] = std::move(entry);
        } else {
          entryOf_.emplace(entry.player, journal_.entries.size());
          journal_.entries.push_back(std::move(entry));
        }
        journal_.end.reset();
        break;
      }
      case RecordKind::kEnd: {
        const JournalEnd end = readEnd(in);
        if (!known(end.outcome)) return "an end record is unknown";
        journal_.end = end;
        keep(end);
        break;
      }
      default:
        return "a record is of an unknown kind";
    }
    return in.good() ? std::string() : "a record does not hold its fields";
  }

  bool headerSeen() const { return headerSeen_; }

 private:
  void keep(const JournalRecord& record) {
    if (records_ != nullptr) records_->push_back(record);
  }

  DecodedJournal& journal_;
  std::vector<JournalRecord>* records_;
  std::map<std::int16_t, std::size_t> entryOf_;
  bool headerSeen_ = false;
};

}  // namespace

DecodedJournal decodeJournal(std::span<const std::uint8_t> bytes,
                             std::vector<JournalRecord>* records) {
  const std::size_t magicSeen = std::min(bytes.size(), kJournalMagic.size());
  if (!std::equal(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(magicSeen),
                  asBytes(kJournalMagic).begin())) {
    return refused(JournalState::kNotAJournal, "it does not start as a journal does");
  }
  if (bytes.size() < kStartSize) return {};
  const std::uint32_t version = wordAt(bytes, kJournalMagic.size());
  if (version != kJournalVersion) {
    DecodedJournal journal =
        refused(JournalState::kOtherVersion, "it is of format version " + std::to_string(version) +
                                                 ", this program reads version " +
                                                 std::to_string(kJournalVersion));
    journal.version = version;
    return journal;
  }

  DecodedJournal journal;
  journal.version = version;
  RecordReader reader(journal, records);
  for (std::size_t at = kStartSize; at < bytes.size();) {
    const std::span<const std::uint8_t> rest = bytes.subspan(at);
    std::uint32_t length = 0;
    const Framing framing = framingOf(rest, length);
    if (framing == Framing::kTorn) {
      journal.tornTail = true;
      break;
    }
    const std::string where = "a record at byte " + std::to_string(at + 1);
    if (framing == Framing::kDamaged) {
      return refused(JournalState::kDamaged, where + " fails its check and more follows it");
    }
    Reader in(rest.subspan(kLengthSize + 1, length - 1));
    if (const std::string problem = reader.take(static_cast<RecordKind>(rest[kLengthSize]), in);
        !problem.empty()) {
      std::string text = where;
      text += ": ";
      text += problem;
      return refused(JournalState::kDamaged, text);
    }
    at += kLengthSize + length + kCheckSize;
  }
  journal.state = reader.headerSeen() ? JournalState::kReadable : JournalState::kNone;
  return journal;
}

bool sameBarStamps(std::span<const std::uint8_t, kJournalSlotSize> slot, const SlotBytes& after) {
  constexpr auto kStamps = static_cast<std::size_t>(MessageSlot::kTimeStampOffset);
  return std::equal(slot.begin(), slot.begin() + kStamps, after.begin());
}

}  // namespace korvalin
