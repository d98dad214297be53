#include "memory_file_system.h"

#include <algorithm>
#include <memory>

namespace korvalin::testing {

using platform::Access;
using platform::FileError;
using platform::LockKind;
using platform::Opened;
using platform::Transfer;

using Operation = MemoryFileSystem::Operation;

class MemoryFileSystem::MemoryFile : public platform::File {
 public:
  MemoryFile(MemoryFileSystem& owner, std::string name, Access access)
      : owner_(owner), name_(std::move(name)), access_(access) {
    ++owner_.openFiles_;
  }
  ~MemoryFile() override { close(); }

  Transfer readAt(std::uint64_t offset, std::span<std::uint8_t> into) override {
    if (!open_) return {0, FileError::kOther};
    owner_.notify(name_, Operation::kRead);
    if (access_ == Access::kWriteOnly) return {0, FileError::kAccessDenied};
    return owner_.read(name_, offset, into);
  }

  Transfer writeAt(std::uint64_t offset, std::span<const std::uint8_t> from) override {
    if (!open_) return {0, FileError::kOther};
    owner_.notify(name_, Operation::kWrite);
    if (access_ == Access::kReadOnly) return {0, FileError::kAccessDenied};
    const Transfer written = owner_.write(name_, offset, from, false);
    written_ = written_ || written.bytes > 0;
    return written;
  }

  Transfer append(std::span<const std::uint8_t> from) override {
    if (!open_) return {0, FileError::kOther};
    owner_.notify(name_, Operation::kAppend);
    if (access_ == Access::kReadOnly) return {0, FileError::kAccessDenied};
    const std::uint64_t end = owner_.files_[name_].size();
    const Transfer written = owner_.write(name_, end, from, true);
    written_ = written_ || written.bytes > 0;
    appendedEnd_ = end + written.bytes;
    return written;
  }

  platform::FileSize appendedEnd() override {
    if (!open_) return {0, FileError::kOther};
    return {appendedEnd_, FileError::kNone};
  }

  platform::FileSize size() override {
    if (!open_) return {0, FileError::kOther};
    owner_.notify(name_, Operation::kSize);
    return {owner_.files_[name_].size(), FileError::kNone};
  }

  FileError truncate(std::uint64_t bytes) override {
    if (!open_) return FileError::kOther;
    owner_.notify(name_, Operation::kTruncate);
    if (access_ == Access::kReadOnly) return FileError::kAccessDenied;
    if (owner_.writesAsked_ >= owner_.writesBeforeKill_) return FileError::kNone;
    std::string& content = owner_.files_[name_];
    if (content.size() > bytes) content.resize(static_cast<std::size_t>(bytes));
    written_ = true;
    return FileError::kNone;
  }

  FileError lockForRun(LockKind) override {
    if (!open_) return FileError::kOther;
    const auto held = owner_.runLocksElsewhere_.find(name_);
    return held != owner_.runLocksElsewhere_.end() ? held->second : FileError::kNone;
  }

  FileError lockRange(std::uint64_t offset, std::uint64_t length, LockKind kind) override {
    if (!open_) return FileError::kOther;
    if (owner_.rangeLockHook_) owner_.rangeLockHook_(name_, offset, length);
    owner_.notify(name_, Operation::kLock);
    if (access_ == (kind == LockKind::kShared ? Access::kWriteOnly : Access::kReadOnly)) {
      return FileError::kAccessDenied;
    }
    const bool conflict = std::any_of(
        owner_.foreignLocks_.begin(), owner_.foreignLocks_.end(), [&](const Range& lock) {
          return lock.overlaps(name_, offset, length) &&
                 (lock.kind == LockKind::kExclusive || kind == LockKind::kExclusive);
        });
    if (conflict) return FileError::kLockViolation;
    owner_.ownLocks_.push_back({name_, offset, length, kind});
    return FileError::kNone;
  }

  void unlockRange(std::uint64_t offset, std::uint64_t length) override {
    const Range released{name_, offset, length, LockKind::kExclusive};
    std::erase_if(owner_.ownLocks_, [&](const Range& lock) {
      return lock.name == name_ && released.offset <= lock.offset && lock.end() <= released.end();
    });
  }

  FileError askForLock(std::uint64_t offset, std::uint64_t length) override {
    if (!open_) return FileError::kOther;
    owner_.notify(name_, Operation::kAsk);
    const bool locked = std::any_of(
        owner_.foreignLocks_.begin(), owner_.foreignLocks_.end(), [&](const Range& lock) {
          return lock.kind == LockKind::kExclusive && lock.overlaps(name_, offset, length);
        });
    return locked ? FileError::kLockViolation : FileError::kNone;
  }

  platform::FileIdentity identity() override {
    if (!open_) return {0, 0, FileError::kOther};
    return {1, owner_.identityOf(name_), FileError::kNone};
  }

  FileError sync() override {
    if (!open_) return FileError::kOther;
    if (!written_) return FileError::kNone;
    if (const auto fault = owner_.syncFaults_.find(name_); fault != owner_.syncFaults_.end()) {
      return fault->second;
    }
    if (owner_.counted(name_)) {
      owner_.syncs_.push_back(name_);
      owner_.syncsAndCloses_.push_back("sync " + name_);
    }
    written_ = false;
    return FileError::kNone;
  }

  FileError close() override {
    if (!open_) return FileError::kOther;
    open_ = false;
    --owner_.openFiles_;
    owner_.syncsAndCloses_.push_back("close " + name_);
    // The file's own range locks go with it.
    std::erase_if(owner_.ownLocks_, [&](const Range& lock) { return lock.name == name_; });
    if (const auto fault = owner_.closeFaults_.find(name_); fault != owner_.closeFaults_.end()) {
      return fault->second;
    }
    return FileError::kNone;
  }

  std::string errorReason() const override { return owner_.reason_; }

 private:
  MemoryFileSystem& owner_;
  std::string name_;
  Access access_;
  bool open_ = true;
  bool written_ = false;  // since the last sync
  std::uint64_t appendedEnd_ = 0;
};

void MemoryFileSystem::setFile(std::string_view name, std::string_view bytes) {
  files_.insert_or_assign(std::string(name), std::string(bytes));
}

void MemoryFileSystem::replaceFile(std::string_view name, std::string_view bytes) {
  setFile(name, bytes);
  ++replacements_[std::string(name)];
}

std::uint64_t MemoryFileSystem::identityOf(const std::string& name) const {
  // Made from the name, so that the files a test loads into another file
  // system in memory are the same files there, and a replacement's count.
  std::uint64_t hash = 0xCBF29CE484222325U;
  for (const char c : name) hash = (hash ^ static_cast<std::uint8_t>(c)) * 0x100000001B3U;
  const auto replaced = replacements_.find(name);
  return hash + (replaced != replacements_.end() ? replaced->second : 0);
}

bool MemoryFileSystem::exists(std::string_view name) const { return files_.contains(name); }

std::string MemoryFileSystem::contents(std::string_view name) const {
  const auto found = files_.find(name);
  return found == files_.end() ? std::string() : found->second;
}

void MemoryFileSystem::failOpen(std::string_view name, FileError error,
                                std::optional<Access> access) {
  openFaults_.emplace(std::string(name), OpenFault{access, error});
}

void MemoryFileSystem::failCreate(std::string_view name, FileError error) {
  createFaults_.insert_or_assign(std::string(name), error);
}

void MemoryFileSystem::failReads(std::string_view name, FileError error) {
  readFaults_.insert_or_assign(std::string(name), error);
}

void MemoryFileSystem::failWrite(std::size_t nth, WriteFault fault) {
  writeFaults_.insert_or_assign(nth, fault);
}

void MemoryFileSystem::lockRangeElsewhere(std::string_view name, std::uint64_t offset,
                                          std::uint64_t length, LockKind kind) {
  foreignLocks_.push_back({std::string(name), offset, length, kind});
}

void MemoryFileSystem::unlockElsewhere(std::string_view name) {
  std::erase_if(foreignLocks_, [&](const Range& lock) { return lock.name == name; });
}

bool MemoryFileSystem::lockedByOwnFiles(std::string_view name, std::uint64_t offset,
                                        std::uint64_t length) const {
  return std::any_of(ownLocks_.begin(), ownLocks_.end(),
                     [&](const Range& lock) { return lock.overlaps(name, offset, length); });
}

void MemoryFileSystem::appendElsewhere(std::string_view name, std::string_view bytes) {
  files_[std::string(name)] += bytes;
}

void MemoryFileSystem::notify(const std::string& name, Operation operation) const {
  if (hook_) hook_({name, operation});
}

void MemoryFileSystem::holdRunLockElsewhere(std::string_view name, FileError error) {
  runLocksElsewhere_.insert_or_assign(std::string(name), error);
}

void MemoryFileSystem::failSync(std::string_view name, FileError error) {
  syncFaults_.insert_or_assign(std::string(name), error);
}

void MemoryFileSystem::failClose(std::string_view name, FileError error) {
  closeFaults_.insert_or_assign(std::string(name), error);
}

Opened MemoryFileSystem::open(std::string_view name, Access access) {
  const auto [first, last] = openFaults_.equal_range(name);
  for (auto fault = first; fault != last; ++fault) {
    if (!fault->second.access || *fault->second.access == access) {
      return {nullptr, fault->second.error, std::string(name), reason_};
    }
  }
  if (!exists(name)) return {nullptr, FileError::kNotFound, std::string(name), reason_};
  return openFile(name, access);
}

Opened MemoryFileSystem::create(std::string_view name) {
  if (const auto fault = createFaults_.find(name); fault != createFaults_.end()) {
    return {nullptr, fault->second, std::string(name), reason_};
  }
  files_.try_emplace(std::string(name));
  return openFile(name, Access::kReadWrite);
}

platform::Status MemoryFileSystem::checkCreate(std::string_view name) {
  const auto fault = createFaults_.find(name);
  if (fault == createFaults_.end()) return {};
  return {fault->second, reason_};
}

Opened MemoryFileSystem::openFile(std::string_view name, Access access) {
  return {std::make_unique<MemoryFile>(*this, std::string(name), access),
          FileError::kNone,
          std::string(name),
          {}};
}

Transfer MemoryFileSystem::read(const std::string& name, std::uint64_t offset,
                                std::span<std::uint8_t> into) {
  const bool underLock = std::any_of(ownLocks_.begin(), ownLocks_.end(), [&](const Range& lock) {
    return lock.covers(name, offset, into.size());
  });
  readCalls_.push_back({name, offset, into.size(), underLock});
  if (const auto fault = readFaults_.find(name); fault != readFaults_.end()) {
    return {0, fault->second};
  }
  const std::string& bytes = files_[name];
  if (offset >= bytes.size()) return {0, FileError::kNone};
  const std::size_t count = std::min(into.size(), bytes.size() - static_cast<std::size_t>(offset));
  std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(offset), count, into.begin());
  return {count, FileError::kNone};
}

Transfer MemoryFileSystem::write(const std::string& name, std::uint64_t offset,
                                 std::span<const std::uint8_t> from, bool appended) {
  const bool underLock = std::any_of(ownLocks_.begin(), ownLocks_.end(), [&](const Range& lock) {
    return lock.kind == LockKind::kExclusive && lock.covers(name, offset, from.size());
  });
  Transfer outcome{from.size(), FileError::kNone};
  ++writesAsked_;
  if (writesAsked_ > writesBeforeKill_) return outcome;
  if (counted(name)) {
    writeCalls_.push_back(
        {name, offset, from.size(), std::string(from.begin(), from.end()), underLock, appended});
    if (const auto fault = writeFaults_.find(writeCalls_.size()); fault != writeFaults_.end()) {
      outcome = {std::min(fault->second.bytesWritten, from.size()), fault->second.error};
    }
  }
  if (outcome.bytes == 0) return outcome;
  std::string& bytes = files_[name];
  const auto start = static_cast<std::size_t>(offset);
  // Writing past the end leaves a gap of zeros, as a sparse file reads.
  if (bytes.size() < start + outcome.bytes) bytes.resize(start + outcome.bytes, '\0');
  std::copy_n(from.begin(), outcome.bytes, bytes.begin() + static_cast<std::ptrdiff_t>(start));
  return outcome;
}

}  // namespace korvalin::testing
