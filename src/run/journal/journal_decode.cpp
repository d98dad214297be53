#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "base/bytes.h"
#include "run/journal/journal_format.h"
#include "run/journal/journal_frame.h"

namespace korvalin {
namespace {

DecodedJournal refused(JournalState state, std::string problem) {
  DecodedJournal journal;
  journal.state = state;
  journal.problem = std::move(problem);
  return journal;
}

// The journal's records, read into `journal` one at a time.
class RecordReader {
 public:
  RecordReader(DecodedJournal& journal, std::vector<JournalRecord>* records, bool keepEntries)
      : journal_(journal), records_(records), keepEntries_(keepEntries) {
    reindex();
  }

  bool keepsEntries() const { return keepEntries_; }

  // Finds each player's entry in the journal's entries anew.
  void reindex() { entryOf_.assign(journal_.entries); }

  // Keeps a copy of the record when the caller asked for every record;
  // none is made otherwise.
  template <typename Record>
  void keep(const Record& record) {
    if (records_ != nullptr) records_->emplace_back(record);
  }

  // Takes one whole entry; the problem when it is damage, else empty.
  std::string entry(std::span<const std::uint8_t> fields) {
    Reader in(fields);
    PlayerEntry entry = readEntry(in);
    if (!in.good()) return "a record does not hold its fields";
    if (std::string wrong = outOfRange(entry); !wrong.empty()) return wrong;
    keep(entry);
    if (!keepEntries_) {
      journal_.entriesLeftOut = true;
    } else if (const std::optional<std::size_t> found = entryOf_.find(entry.player)) {
      journal_.entries[*found] = std::move(entry);
    } else {
      entryOf_.set(entry.player, journal_.entries.size());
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
  bool keepEntries_;
  PlayerIndex entryOf_;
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
      std::string text = "the record at " + where + ": ";
      text += problem;
      return text;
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

// Whether the start alone decides the journal (not one, none yet, too long, another version).
std::optional<DecodedJournal> decidedByStart(std::span<const std::uint8_t> bytes) {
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
  if (bytes.size() < kStartSize) return DecodedJournal{};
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
  return std::nullopt;
}

// The run's nonce, read before the header is checked, since the check is made under it.
std::uint64_t nonceIn(std::span<const std::uint8_t> afterStart) {
  std::uint64_t nonce = 0;
  for (std::size_t i = 0; i < 8; ++i) {
    nonce |= static_cast<std::uint64_t>(afterStart[kFrameStart + 1 + i]) << (8 * i);
  }
  return nonce;
}

// Whether the header's mark is found again: records of the run follow the header.
bool markFoundAgain(std::span<const std::uint8_t> afterStart) {
  const std::uint32_t mark = wordAt(afterStart, 0);
  for (std::size_t at = 1; at + kMarkSize <= afterStart.size(); ++at) {
    if (wordAt(afterStart, at) == mark) return true;
  }
  return false;
}

// Whether a header not whole is damage (records of the run follow it) or a torn first write.
DecodedJournal withoutWholeHeader(DecodedJournal journal, std::span<const std::uint8_t> afterStart,
                                  std::uint64_t nonce) {
  // No entry is known to compare with the files: never taken for a plan
  // that was not written.
  journal.damageWithinPlan = false;
  if (markFoundAgain(afterStart) || wholeRecordFrom(afterStart, 1, nonce, {})) {
    return damaged(std::move(journal), "its header fails its check");
  }
  journal.tornTail = true;
  return journal;  // kNone: the header never reached the file whole
}

// Whether the first record is a header in range, to trust its plan; else the problem.
std::string takeHeader(const Framed& head, std::uint64_t nonce, DecodedJournal& journal,
                       RecordReader& reader, PlanFrame& plan) {
  if (head.kind != RecordKind::kHeader) return "its first record is not a header";
  Reader in(head.fields);
  JournalHeader header = readHeader(in, plan);
  if (!in.good()) return "its header does not hold its fields";
  if (std::string wrong = outOfRange(header); !wrong.empty()) {
    journal.damageWithinPlan = false;
    return wrong;
  }
  journal.header = header;
  journal.planHeaderRead = true;
  journal.nonce = nonce;
  reader.keep(header);
  return {};
}

// Takes the whole entries past the plan's damage, by its mark: recovery compares them too.
void takeEntriesPastDamage(std::span<const std::uint8_t> bytes, std::size_t planStart,
                           std::size_t planEnd, std::uint64_t nonce, RecordReader& reader) {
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

// Whether plan damage is within its write: not if forged or a later record shows it finished.
void judgePlanDamage(std::span<const std::uint8_t> bytes, std::size_t planStart,
                     std::uint64_t planLength, std::uint64_t nonce, bool forged,
                     DecodedJournal& journal, RecordReader& reader) {
  const std::size_t planEnd =
      static_cast<std::size_t>(std::min<std::uint64_t>(planStart + planLength, bytes.size()));
  journal.damageWithinPlan = !forged && !wholeRecordFrom(bytes, planEnd, nonce, {});
  if (journal.damageWithinPlan) takeEntriesPastDamage(bytes, planStart, planEnd, nonce, reader);
}

// Where the records after the plan are read, and what has been read.
struct AfterPlan {
  std::span<const std::uint8_t> bytes;
  DecodedJournal& journal;
  RecordReader& reader;
  std::vector<JournalRecord>* records;
  JournalChain& chain;
  std::size_t at = 0;  // where the next record starts
};

// What an added plan's record at `read.at`, with its entries, comes to.
struct AddedPlanRead {
  std::string problem;  // damage that ends the read, else empty
  bool taken = false;   // read whole and taken: the read goes on past it
  // Else where a whole record after it would show it damage, and the
  // check the records up to that one would end with.
  std::size_t searchFrom = 0;
  std::uint32_t chainedTo = 0;
};

// Whether an added plan counts: read into a copy first, as it counts whole or not at all.
AddedPlanRead readAddedPlan(AfterPlan& read, const Framed& record) {
  Reader fields(record.fields);
  const std::uint32_t count = fields.u32();
  const std::uint64_t length = fields.u64();
  const std::uint32_t check = fields.u32();
  const std::size_t entriesAt = read.at + record.size;
  AddedPlanRead added;
  added.chainedTo = check;
  if (fields.good() && count > kMostPlanned) {
    added.problem =
        "a record at " + atByte(read.at) + " adds a plan of " + std::to_string(count) + " players";
    return added;
  }
  if (!fields.good() || length > read.bytes.size() - entriesAt) {
    added.searchFrom = read.bytes.size();  // cut short: its write did not finish
    return added;
  }
  const std::size_t unitEnd = entriesAt + static_cast<std::size_t>(length);
  added.searchFrom = unitEnd;
  DecodedJournal trial = read.journal;
  std::vector<JournalRecord> kept;
  RecordReader trialReader(trial, read.records != nullptr ? &kept : nullptr,
                           read.reader.keepsEntries());
  JournalChain trialChain = read.chain;
  bool forgedEntry = false;
  std::string problem =
      readFramedEntries(read.bytes.subspan(entriesAt, static_cast<std::size_t>(length)), entriesAt,
                        count, check, trialChain, trialReader, forgedEntry);
  if (forgedEntry) {
    added.problem = std::move(problem);
    return added;
  }
  if (problem.empty()) {
    read.reader.keep(AddedPlan{count});
    read.journal = std::move(trial);
    read.reader.reindex();
    if (read.records != nullptr) {
      read.records->insert(read.records->end(), kept.begin(), kept.end());
    }
    read.chain = trialChain;
    read.at = unitEnd;
    read.journal.wholeBytes = read.at;
    added.taken = true;
  }
  return added;
}

// Whether the records after the plan hold damage; only the last can be torn (forced in order).
std::string readRecordsAfterPlan(AfterPlan& read) {
  const std::span<const std::uint8_t> bytes = read.bytes;
  const std::uint64_t nonce = read.chain.nonce;
  read.journal.wholeBytes = read.at;
  while (read.at < bytes.size()) {
    const std::size_t at = read.at;
    const Framed record = framedAt(bytes.subspan(at), nonce, read.chain.last);
    // Where a whole record after this one would show that this one is
    // damage, not torn: anywhere after its start (its length word may be
    // what is wrong), or after the whole of an added plan.
    std::size_t searchFrom = at + 1;
    // The check the records up to the next would end with.
    std::uint32_t chainedTo = wouldBeCheck(bytes.subspan(at), nonce, read.chain.last);
    bool whole = record.whole;
    if (whole && record.kind == RecordKind::kAddedPlan) {
      AddedPlanRead added = readAddedPlan(read, record);
      if (!added.problem.empty()) return std::move(added.problem);
      if (added.taken) continue;
      whole = false;
      searchFrom = added.searchFrom;
      chainedTo = added.chainedTo;
    }
    if (!whole) {
      if (wholeRecordFrom(bytes, searchFrom, nonce, {read.chain.last, chainedTo})) {
        return "a record at " + atByte(at) + " fails its check and a whole record follows it";
      }
      read.journal.tornTail = true;
      return {};
    }
    if (std::string problem = read.reader.take(record.kind, record.fields); !problem.empty()) {
      return "a record at " + atByte(at) + ": " + problem;
    }
    read.chain.last = record.check;
    read.at = at + record.size;
    read.journal.wholeBytes = read.at;
  }
  return {};
}

}  // namespace

namespace {

DecodedJournal decodeKeeping(std::span<const std::uint8_t> bytes,
                             std::vector<JournalRecord>* records, bool keepEntries) {
  if (std::optional<DecodedJournal> decided = decidedByStart(bytes)) return std::move(*decided);

  DecodedJournal journal;
  journal.version = kJournalVersion;
  RecordReader reader(journal, records, keepEntries);

  // The header and the plan: the run's first write.
  const std::span<const std::uint8_t> afterStart = bytes.subspan(kStartSize);
  constexpr std::size_t kNonceEnd = kFrameStart + 1 + 8;
  if (afterStart.size() < kNonceEnd || allZeros(afterStart)) {
    journal.tornTail = !afterStart.empty();
    return journal;  // kNone: the header never reached the file
  }
  const std::uint64_t nonce = nonceIn(afterStart);
  const Framed head = framedAt(afterStart, nonce, 0);
  journal.damageWithinPlan = true;
  if (!head.whole) return withoutWholeHeader(std::move(journal), afterStart, nonce);
  PlanFrame plan;
  if (std::string problem = takeHeader(head, nonce, journal, reader, plan); !problem.empty()) {
    return damaged(std::move(journal), std::move(problem));
  }
  const std::size_t planStart = kStartSize + head.size;
  const std::size_t planBytes =
      static_cast<std::size_t>(std::min<std::uint64_t>(plan.length, bytes.size() - planStart));
  JournalChain chain{nonce, 0};
  bool forged = false;
  // The header's count is checked against the number of players already.
  journal.entries.reserve(journal.header.planned);
  if (std::string problem =
          readFramedEntries(bytes.subspan(planStart, planBytes), planStart, journal.header.planned,
                            plan.check, chain, reader, forged);
      !problem.empty() || planBytes < plan.length) {
    if (problem.empty()) problem = "its plan is cut short";
    judgePlanDamage(bytes, planStart, plan.length, nonce, forged, journal, reader);
    return damaged(std::move(journal), std::move(problem));
  }
  journal.damageWithinPlan = false;

  AfterPlan read{bytes, journal, reader, records, chain, planStart + planBytes};
  if (std::string problem = readRecordsAfterPlan(read); !problem.empty()) {
    return damaged(std::move(journal), std::move(problem));
  }
  journal.chain = chain.last;
  journal.state = JournalState::kReadable;
  return journal;
}

}  // namespace

DecodedJournal decodeJournal(std::span<const std::uint8_t> bytes,
                             std::vector<JournalRecord>* records, EntryKeeping keeping) {
  if (keeping == EntryKeeping::kAll || records != nullptr) {
    return decodeKeeping(bytes, records, true);
  }
  DecodedJournal lean = decodeKeeping(bytes, nullptr, false);
  // A run that ended needs no entries of a new one: it completed, or was
  // taken back. Any other journal, which a new run judges by its entries
  // or refuses, is read again whole.
  const bool ended = lean.state == JournalState::kReadable && lean.end &&
                     lean.end->outcome != RunOutcome::kStopped;
  if (ended || !lean.entriesLeftOut) return lean;
  return decodeKeeping(bytes, nullptr, true);
}

}  // namespace korvalin
