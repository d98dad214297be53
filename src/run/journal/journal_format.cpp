#include "run/journal/journal_format.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <initializer_list>

#include "base/bytes.h"
#include "io/text_file.h"
#include "run/journal/journal_frame.h"
#include "run/records/bank.h"
#include "run/records/messages.h"

namespace korvalin {
namespace {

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
  static constexpr std::size_t kClockSize = std::size_t{7} * 4;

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

bool sameBarStamps(std::span<const std::uint8_t, kJournalSlotSize> slot, const SlotBytes& after) {
  constexpr auto kStamps = static_cast<std::size_t>(MessageSlot::kTimeStampOffset);
  return std::equal(slot.begin(), slot.begin() + kStamps, after.begin());
}

}  // namespace korvalin
