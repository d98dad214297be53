#include "io/binary_file.h"

#include <algorithm>
#include <array>
#include <limits>
#include <string>

#include "base/failure.h"
#include "io/file_errors.h"

namespace korvalin {
namespace {

using platform::Access;
using platform::FileError;

// Held in 64 bits so that adding a length to a position near the 32-bit limit cannot overflow
// before the comparison.
constexpr std::int64_t kLastPosition = std::numeric_limits<std::int32_t>::max();

}  // namespace

// The checks every access makes before it touches the file, in their order:
// the position, then the file. Gives the open file.
platform::File& checkedFile(BinaryFile& file, std::int32_t position, std::size_t length,
                            SourceLocation where) {
  if (position <= 0) failRun(FailureCode::kBadRecordNumber, where);
  if (!file.isOpen()) failRun(FailureCode::kBadFileNameOrNumber, where);
  // Tests the last byte touched: two bytes at 2147483646 end exactly on the limit and pass, while
  // two at 2147483647 would end one past it and are refused.
  if (position - 1 + static_cast<std::int64_t>(length) > kLastPosition) {
    failRun(FailureCode::kBadRecordNumber, where);
  }
  return *file.file_;
}

void BinaryFile::close(SourceLocation where) {
  if (!file_) return;
  // Moving the handle out first leaves this object closed even when syncAndClose throws; the local
  // pointer then frees the file as the stack unwinds.
  const std::unique_ptr<platform::File> file = std::move(file_);
  syncAndClose(*file, name_, where);
}

void BinaryFile::closeUnforced(SourceLocation where) {
  if (!file_) return;
  const std::unique_ptr<platform::File> file = std::move(file_);
  if (const FileError error = file->close(); error != FileError::kNone) {
    failTransfer(error, *file, name_, "closing", where);
  }
}

bool BinaryFile::lockForRun(SourceLocation where) {
  if (!file_) failRun(FailureCode::kBadFileNameOrNumber, where);
  const FileError error = file_->lockForRun(platform::LockKind::kExclusive);
  // Only a conflicting lock is an ordinary answer for the caller to handle.
  if (error == FileError::kLockViolation) return false;
  if (error != FileError::kNone) {
    // Not another run: a file system that keeps no locks, say. The run
    // cannot keep a second one out, and says so as it is.
    failFileOperation(FailureCode::kPathFileAccessError, name_, "locking it for the run",
                      reasonFor(error, file_->errorReason()), where);
  }
  return true;
}

BinaryFile openBinaryFile(platform::FileSystem& files, std::string_view name, BinaryAccess access,
                          SourceLocation where) {
  auto [opened, doing] = openOrCreate(files, name);
  // Each pass looks at the result of the attempt before it. Success ends the loop, as does an
  // error that other access rights would not cure, and a file needed for reading and writing never
  // falls back.
  for (const Access fallback : {Access::kWriteOnly, Access::kReadOnly}) {
    if (access != BinaryAccess::kBestGranted ||
        (opened.error != FileError::kAccessDenied && opened.error != FileError::kLockViolation &&
         opened.error != FileError::kWriteProtected)) {
      break;
    }
    const FileError refusal = opened.error;
    opened = files.open(name, fallback);
    doing = fallback == Access::kWriteOnly ? "opening for writing" : "opening for reading";
    // A lock seen on any attempt is the cause worth reporting.
    if (opened.error == FileError::kAccessDenied && refusal == FileError::kLockViolation) {
      // Restoring the lock error here also carries it into the next pass, so a lock met on the
      // first attempt survives two denied fallbacks. The reason text described the denial and
      // would contradict the restored error.
      opened.error = FileError::kLockViolation;
      opened.reason.clear();
    }
  }
  if (opened.error != FileError::kNone) failOpening(opened, name, doing, where);
  std::string found(foundName(opened, name));
  return BinaryFile{std::move(opened.file), std::move(found)};
}

namespace {

// The bytes read at `position` onward, up to the size of `target`; a read
// that fails stops the run.
std::size_t readSome(BinaryFile& file, platform::File& opened, std::int32_t position,
                     std::span<std::uint8_t> target, SourceLocation where) {
  // Callers have run checkedFile, so position is at least 1 and the subtraction cannot wrap to a
  // huge offset.
  const auto offset = static_cast<std::uint64_t>(position - 1);
  const platform::Transfer read = opened.readAt(offset, target);
  if (read.error != FileError::kNone) {
    failTransfer(read.error, opened, file.name(), "reading " + byteRange(offset, target.size()),
                 where);
  }
  return read.bytes;
}

}  // namespace

void readAt(BinaryFile& file, std::int32_t position, std::span<std::uint8_t> target,
            SourceLocation where) {
  platform::File& opened = checkedFile(file, position, target.size(), where);
  const std::size_t read = readSome(file, opened, position, target, where);
  // The platform may deliver fewer bytes than asked at the end of the file; zeroing the rest keeps
  // old buffer contents from passing as file data.
  std::fill(target.begin() + static_cast<std::ptrdiff_t>(read), target.end(), std::uint8_t{0});
}

std::optional<std::size_t> readUnlessLocked(BinaryFile& file, std::int32_t position,
                                            std::span<std::uint8_t> target, SourceLocation where) {
  platform::File& opened = checkedFile(file, position, target.size(), where);
  const auto offset = static_cast<std::uint64_t>(position - 1);
  // An empty range has no bytes to be locked, so nothing is asked. Any answer other than a lock
  // violation falls through to the read, which reports its own errors.
  if (!target.empty() && opened.askForLock(offset, target.size()) == FileError::kLockViolation) {
    return std::nullopt;
  }
  return readSome(file, opened, position, target, where);
}

void readAskingFirst(BinaryFile& file, std::int32_t position, std::span<std::uint8_t> target,
                     SourceLocation where) {
  const std::optional<std::size_t> read = readUnlessLocked(file, position, target, where);
  // This tests for an absent result, not a zero count: a read wholly past the end gives 0 bytes
  // and goes on to the fill.
  if (!read) {
    failFileOperation(
        FailureCode::kPermissionDenied, file.name(),
        "reading " + byteRange(static_cast<std::uint64_t>(position - 1), target.size()),
        reasonFor(FileError::kLockViolation, {}), where);
  }
  std::fill(target.begin() + static_cast<std::ptrdiff_t>(*read), target.end(), std::uint8_t{0});
}

// A word cut by the end of the file keeps its low byte and gets a zero high byte: a last byte of
// 0xC8 reads as 200.
std::int16_t readWordAt(BinaryFile& file, std::int32_t position, SourceLocation where) {
  std::array<std::uint8_t, 2> bytes{};
  readAt(file, position, bytes, where);
  return wordFrom(bytes);
}

namespace {

// Stops the run for the write of `source` at `offset` that came back as
// `written`, short or failed.
[[noreturn]] void failWrite(BinaryFile& file, platform::File& opened, std::uint64_t offset,
                            std::span<const std::uint8_t> source, platform::Transfer written,
                            SourceLocation where) {
  const std::string doing = "writing " + byteRange(offset, source.size());
  if (written.bytes < source.size() &&
      (written.error == FileError::kNone || written.error == FileError::kNoSpace)) {
    const std::string reason = written.error == FileError::kNone
                                   ? "the disk took " + std::to_string(written.bytes) + " of the " +
                                         std::to_string(source.size()) + " bytes"
                                   : reasonFor(written.error, opened.errorReason());
    const std::string name = file.name();
    // A full disk closes the file before the run stops. The full disk is
    // what the report names; a complaint of the close about the same lost
    // bytes would only hide it.
    try {
      file.close(where);
    } catch (const RunFailure&) {
    }
    failFileOperation(FailureCode::kDiskFull, name, doing, reason, where);
  }
  failTransfer(written.error, opened, file.name(), doing, where);
}

}  // namespace

void writeAt(BinaryFile& file, std::int32_t position, std::span<const std::uint8_t> source,
             SourceLocation where) {
  platform::File& opened = checkedFile(file, position, source.size(), where);
  if (source.empty()) return;
  const auto offset = static_cast<std::uint64_t>(position - 1);
  const platform::Transfer written = opened.writeAt(offset, source);
  if (written.bytes == source.size() && written.error == FileError::kNone) return;
  failWrite(file, opened, offset, source, written, where);
}

void writeForcedAt(BinaryFile& file, std::int32_t position, std::span<const std::uint8_t> source,
                   SourceLocation where) {
  platform::File& opened = checkedFile(file, position, source.size(), where);
  const auto offset = static_cast<std::uint64_t>(position - 1);
  const platform::Transfer written =
      source.empty() ? platform::Transfer{0, opened.sync()} : opened.writeAtForced(offset, source);
  if (written.bytes == source.size() && written.error == FileError::kNone) return;
  if (written.bytes == source.size()) {
    failFileOperation(transferFailure(written.error), file.name(), "forcing its writes to the disk",
                      reasonFor(written.error, opened.errorReason()), where);
  }
  failWrite(file, opened, offset, source, written, where);
}

std::uint64_t sizeOf(BinaryFile& file, SourceLocation where) {
  if (!file.isOpen()) failRun(FailureCode::kBadFileNameOrNumber, where);
  const platform::FileSize found = file.file_->size();
  if (found.error != FileError::kNone) {
    failTransfer(found.error, *file.file_, file.name(), "finding its size", where);
  }
  return found.bytes;
}

platform::FileIdentity identityOf(BinaryFile& file, SourceLocation where) {
  if (!file.isOpen()) failRun(FailureCode::kBadFileNameOrNumber, where);
  const platform::FileIdentity found = file.file_->identity();
  if (found.error != FileError::kNone) {
    failTransfer(found.error, *file.file_, file.name(), "finding which file it is", where);
  }
  return found;
}

void truncateAt(BinaryFile& file, std::uint64_t size, SourceLocation where) {
  // No position is involved here, so only the open state is checked; a size of 0 cuts away the
  // whole contents.
  if (!file.isOpen()) failRun(FailureCode::kBadFileNameOrNumber, where);
  if (const FileError error = file.file_->truncate(size); error != FileError::kNone) {
    failTransfer(error, *file.file_, file.name(),
                 "cutting it to " + std::to_string(size) + " bytes", where);
  }
}

void forceToMedium(BinaryFile& file, SourceLocation where) {
  if (!file.isOpen()) failRun(FailureCode::kBadFileNameOrNumber, where);
  if (const FileError error = file.file_->sync(); error != FileError::kNone) {
    failFileOperation(transferFailure(error), file.name(), "forcing its writes to the disk",
                      reasonFor(error, file.file_->errorReason()), where);
  }
}

void startWriteback(BinaryFile& file) {
  if (file.isOpen()) file.file_->startWriteback();
}

std::array<std::uint8_t, 2> wordBytes(std::int16_t value) {
  // Going through the unsigned type makes the shift independent of the sign: -1 becomes FF FF, and
  // 37 becomes 25 00.
  const auto bits = static_cast<std::uint16_t>(value);
  return {static_cast<std::uint8_t>(bits & 0xFFU), static_cast<std::uint8_t>(bits >> 8)};
}

std::int16_t wordFrom(std::span<const std::uint8_t, 2> bytes) {
  // The bytes 00 80 combine to 0x8000, which the cast turns into -32768.
  return static_cast<std::int16_t>(bytes[0] | (bytes[1] << 8));
}

void writeWordAt(BinaryFile& file, std::int32_t position, std::int16_t value,
                 SourceLocation where) {
  writeAt(file, position, wordBytes(value), where);
}

// Keeps a reference to the file, so the BinaryFile must outlive the lock. If the check or the
// locking throws, the destructor does not run, and no range is released that was never locked.
RangeLock::RangeLock(BinaryFile& file, std::int32_t position, std::size_t length,
                     platform::LockKind kind, SourceLocation where)
    : file_(file), offset_(static_cast<std::uint64_t>(position - 1)), length_(length) {
  platform::File& opened = checkedFile(file, position, length, where);
  if (const FileError error = opened.lockRange(offset_, length_, kind); error != FileError::kNone) {
    failTransfer(error, opened, file.name(), "locking " + byteRange(offset_, length_), where);
  }
}

RangeLock::~RangeLock() {
  // A full disk closes the file while the lock is held; the lock went with it.
  if (file_.isOpen()) file_.file_->unlockRange(offset_, length_);
}

}  // namespace korvalin
