#include "run/journal/journal.h"

#include <algorithm>
#include <limits>
#include <memory>
#include <span>
#include <utility>
#include <vector>

#include "base/bytes.h"
#include "base/failure.h"
#include "io/file_errors.h"
#include "run/console/endings.h"
#include "run/records/messages.h"

namespace korvalin {
namespace {

constexpr std::size_t kRecipientAt = static_cast<std::size_t>(MessageSlot::kRecipientOffset);

// A run's nonce: random, so that no two runs share one, and with a mark
// (its two halves combined) that zeros never show.
std::uint64_t drawNonce() {
  for (;;) {
    const std::uint64_t nonce = platform::randomBits();
    if (static_cast<std::uint32_t>(nonce) != static_cast<std::uint32_t>(nonce >> 32)) return nonce;
  }
}

PlayerEntry entryFrom(const RunJournal::EntryBasis& base) {
  PlayerEntry entry;
  entry.player = base.player;
  entry.name = base.name;
  entry.award = base.award;
  entry.messageText = base.messageText;
  return entry;
}

bool sameBytes(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end());
}

// Stops the run for the refused open or creation `opened` of the journal.
// One that another user owns or may write is refused for that, naming the
// owner: whoever could write it could make --resume and --undo write what
// they chose.
[[noreturn]] void failJournalOpening(const platform::Opened& opened, std::string_view doing,
                                     SourceLocation where) {
  if (const std::optional<platform::ForeignFile>& foreign = opened.foreign) {
    failRun(FailureCode::kPathFileAccessError,
            foreignJournalText(foundName(opened, kJournalFileName), doing, foreign->owner,
                               foreign->actingAs, foreign->mode, foreign->writers),
            where);
  }
  failOpening(opened, kJournalFileName, doing, where);
}

}  // namespace

void RunJournal::open(platform::FileSystem& files, EntryKeeping keeping, SourceLocation where) {
  platform::Opened opened =
      files.openBeside(kJournalBeside, kJournalFileName, platform::Access::kReadWrite);
  std::string_view doing = "opening for reading and writing";
  if (opened.error == platform::FileError::kNotFound) {
    opened = files.createBeside(kJournalBeside, kJournalFileName);
    doing = "creating";
  }
  if (opened.error != platform::FileError::kNone) failJournalOpening(opened, doing, where);
  std::string found(foundName(opened, kJournalFileName));
  file_ = BinaryFile(std::move(opened.file), std::move(found));
  fileSystem_ = &files;
  read(where, keeping);
}

bool RunJournal::openExisting(platform::FileSystem& files, SourceLocation where) {
  return openFound(files, platform::Access::kReadWrite, "opening for reading and writing", where);
}

bool RunJournal::openToRead(platform::FileSystem& files, SourceLocation where) {
  return openFound(files, platform::Access::kReadOnly, "opening for reading", where);
}

bool RunJournal::openFound(platform::FileSystem& files, platform::Access access,
                           std::string_view doing, SourceLocation where) {
  platform::Opened opened = files.openBeside(kJournalBeside, kJournalFileName, access);
  if (opened.error == platform::FileError::kNotFound) return false;
  if (opened.error != platform::FileError::kNone) failJournalOpening(opened, doing, where);
  std::string found(foundName(opened, kJournalFileName));
  file_ = BinaryFile(std::move(opened.file), std::move(found));
  read(where);
  return true;
}

void RunJournal::read(SourceLocation where, EntryKeeping keeping) {
  size_ = sizeOf(file_, where);
  index_.clear();
  if (size_ > kLongestJournal) {
    // Damage, told from the size alone: nothing of it is read.
    recorded_ = DecodedJournal{};
    recorded_.state = JournalState::kDamaged;
    recorded_.problem = "it is " + std::to_string(size_) + " bytes long, more than any run writes";
    fileSize_ = size_;
    size_ = 0;
    return;
  }
  // Filled by the read (zeros where the file turns out shorter), so left
  // uninitialised until then.
  const auto length = static_cast<std::size_t>(size_);
  const std::unique_ptr<std::uint8_t[]> buffer =
      std::make_unique_for_overwrite<std::uint8_t[]>(length);
  const std::span<std::uint8_t> bytes(buffer.get(), length);
  if (!bytes.empty()) readAt(file_, 1, bytes, where);
  recorded_ = decodeJournal(bytes, nullptr, keeping);
  fileSize_ = size_;
  size_ = recorded_.wholeBytes;
  chain_ = {recorded_.nonce, recorded_.chain};
  cutFirst_ = recorded_.state == JournalState::kReadable && fileSize_ > size_;
  index_.assign(recorded_.entries);
}

const PlayerEntry* RunJournal::entryOf(std::int16_t player) const {
  const std::optional<std::size_t> found = index_.find(player);
  return found ? &recorded_.entries[*found] : nullptr;
}

void RunJournal::append(const std::string& bytes, bool force) {
  // The journal stays far below the 32-bit positions: its size is bounded
  // when it is read, and a run adds some hundred kilobytes at most.
  written_ = true;
  if (cutFirst_) {
    truncateAt(file_, size_);
    forceToMedium(file_);
    fileSize_ = size_;
    cutFirst_ = false;
  }
  const auto position = static_cast<std::int32_t>(size_ + 1);
  if (force) {
    writeForcedAt(file_, position, asBytes(bytes));
  } else {
    writeAt(file_, position, asBytes(bytes));
  }
  size_ += bytes.size();
  fileSize_ = std::max(fileSize_, size_);
}

void RunJournal::forgetLastRunsEntries() {
  std::vector<PlayerEntry>().swap(recorded_.entries);
  index_.clear();
}

void RunJournal::start(JournalHeader header, std::vector<PlayerEntry> plan) {
  written_ = true;
  header.nonce = drawNonce();
  std::string bytes = encodeJournalStart(header, plan, chain_);
  // Over the old journal in place: whatever of it stays past the plan is
  // another run's, which no check of this run's takes.
  writeForcedAt(file_, 1, asBytes(bytes));
  const std::size_t written = bytes.size();
  // Let go before the plan's entries are kept below.
  std::string().swap(bytes);
  if (fileSize_ == 0 && fileSystem_ != nullptr) {
    // A journal just created (or found empty): its name is made durable
    // before the first write to a game file, which it must describe after
    // a power loss; a file's own forcing does not always keep its name.
    const platform::Status forced = fileSystem_->syncDirectory(kJournalBeside);
    if (forced.error != platform::FileError::kNone) {
      failFileOperation(transferFailure(forced.error), file_.name(),
                        "forcing the directory's entry for it to the disk",
                        reasonFor(forced.error, forced.reason), SourceLocation::current());
    }
  }
  size_ = written;
  fileSize_ = std::max(fileSize_, size_);
  cutFirst_ = false;
  recorded_ = DecodedJournal{};
  recorded_.state = JournalState::kReadable;
  recorded_.version = kJournalVersion;
  recorded_.header = header;
  recorded_.header.planned = static_cast<std::uint32_t>(plan.size());
  recorded_.nonce = header.nonce;
  recorded_.chain = chain_.last;
  recorded_.wholeBytes = size_;
  recorded_.entries = std::move(plan);
  index_.assign(recorded_.entries);
}

void RunJournal::add(const std::vector<PlayerEntry>& entries) {
  if (entries.empty()) return;
  for (const PlayerEntry& entry : entries) keepEntry(entry);
  append(encodeAddedPlan(entries, chain_), true);
}

void RunJournal::keepEntry(const PlayerEntry& entry) {
  if (const std::optional<std::size_t> found = index_.find(entry.player)) {
    recorded_.entries[*found] = entry;
  } else {
    index_.set(entry.player, recorded_.entries.size());
    recorded_.entries.push_back(entry);
  }
  recorded_.end.reset();
}

void RunJournal::replace(const PlayerEntry& entry) {
  keepEntry(entry);
  append(encodeJournalRecord(entry, chain_), true);
}

void RunJournal::beginUndo(const ClockReading& at) {
  append(encodeJournalRecord(UndoBegun{at}, chain_), true);
  recorded_.undoBegun = at;
  recorded_.end.reset();
}

void RunJournal::recordLogMove(const LogMove& move) {
  append(encodeJournalRecord(move, chain_), true);
  recorded_.lastLogMove = move;
}

void RunJournal::end(const JournalEnd& end, bool force) {
  append(encodeJournalRecord(end, chain_), force);
  recorded_.end = end;
  // An older run's bytes past the end go now; the cut is forced with the
  // close. Lost to a power loss, they still read as no record of this run.
  if (fileSize_ > size_) {
    truncateAt(file_, size_);
    fileSize_ = size_;
  }
}

void RunJournal::beforeDeposit(const EntryBasis& base, std::int32_t position,
                               const SixByteReal& before, const SixByteReal& after) {
  const std::int16_t player = base.player;
  const PlayerEntry* entry = entryOf(player);
  if (entry != nullptr && entry->bank.position == position && entry->bank.before == before &&
      entry->bank.after == after) {
    return;
  }
  PlayerEntry corrected = entry != nullptr ? *entry : entryFrom(base);
  corrected.bank = {position, before, after};
  replace(corrected);
}

void RunJournal::beforePost(const EntryBasis& base, BinaryFile& messages, double slot,
                            std::span<const std::uint8_t> firstWrite) {
  const std::int16_t player = base.player;
  const PlayerEntry* entry = entryOf(player);
  SlotBytes after{};
  std::copy_n(firstWrite.begin(), std::min(firstWrite.size(), after.size()), after.begin());
  const auto recipient = wordBytes(player);
  std::copy(recipient.begin(), recipient.end(), after.begin() + kRecipientAt);
  if (entry != nullptr && entry->message.slot == static_cast<std::int64_t>(slot) &&
      sameBytes(std::span(entry->message.before).subspan(kRecipientAt, 2),
                firstWrite.subspan(kRecipientAt, 2)) &&
      sameBarStamps(after, entry->message.after)) {
    return;
  }
  PlayerEntry corrected = entry != nullptr ? *entry : entryFrom(base);
  corrected.message.slot = static_cast<std::int64_t>(slot);
  // The slot is locked by the caller: its bytes stay as read until written.
  readAt(messages, static_cast<std::int32_t>(MessageSlot::kSize * slot + 1),
         corrected.message.before);
  corrected.message.after = after;
  replace(corrected);
}

void RunJournal::beforeLogLine(const EntryBasis& base, std::uint64_t position, std::uint64_t size,
                               std::string_view overwritten, std::string_view line) {
  const std::int16_t player = base.player;
  const PlayerEntry* entry = entryOf(player);
  if (entry != nullptr && entry->log.position == position && entry->log.sizeBefore == size &&
      entry->log.before == overwritten && entry->log.line == line) {
    return;
  }
  PlayerEntry corrected = entry != nullptr ? *entry : entryFrom(base);
  corrected.log = {position, size, std::string(overwritten), std::string(line)};
  replace(corrected);
}

void RunJournal::close(SourceLocation where) {
  if (forceAtClose_) {
    file_.close(where);
  } else {
    file_.closeUnforced(where);
  }
}

}  // namespace korvalin
