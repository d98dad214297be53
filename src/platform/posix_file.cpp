// An open file on POSIX systems: transfers at an offset, the run's lock and
// range locks, and forcing what was written to the medium.
#include "platform/posix_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/posix_calls.h"

namespace korvalin::platform::posix {

FileError fileErrorOf(int error) {
  switch (error) {
    case ENOENT:
      return FileError::kNotFound;
    case ENOTDIR:
      return FileError::kPathNotFound;
    case EAGAIN:
    case EDEADLK:
    case ENOLCK:
    case ETXTBSY:
    case EBUSY:
      return FileError::kLockViolation;
    case EROFS:
      return FileError::kWriteProtected;
    case EACCES:
    case EPERM:
    case EISDIR:
      return FileError::kAccessDenied;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      return FileError::kNoSpace;
    case EIO:
      return FileError::kDeviceError;
    case EINVAL:
    case EOVERFLOW:
    case ESPIPE:
    case ENXIO:
      return FileError::kBadPosition;
    default:
      return FileError::kOther;
  }
}

namespace {

// A record lock of `kind` on `length` bytes from `offset`.
struct flock lockRecord(short kind, std::uint64_t offset, std::uint64_t length) {
  struct flock lock {};
  lock.l_type = kind;
  lock.l_whence = SEEK_SET;
  lock.l_start = static_cast<off_t>(offset);
  lock.l_len = static_cast<off_t>(length);
  return lock;
}

// Whether another process holds a lock on `length` bytes from `offset` that
// a lock of `kind` (F_RDLCK before a read, F_WRLCK before a write) would
// conflict with. Both the classic record locks and open file description
// locks are seen; this file's own locks never conflict.
bool lockedByAnother(int descriptor, short kind, std::uint64_t offset, std::size_t length) {
  struct flock probe = lockRecord(kind, offset, length);
  // A file system that keeps no locks has none that could stand in the way.
  if (::fcntl(descriptor, F_OFD_GETLK, &probe) != 0) return false;
  return probe.l_type != F_UNLCK;
}

class PosixFile final : public File {
 public:
  // `sizeAtOpen` is the size the open found, from the status it took.
  PosixFile(int descriptor, std::uint64_t sizeAtOpen)
      : descriptor_(descriptor), sizeAtOpen_(sizeAtOpen) {}
  ~PosixFile() override { close(); }

  Transfer readAt(std::uint64_t offset, std::span<std::uint8_t> into) override {
    Transfer result;
    if (!into.empty() && !holds(offset, into.size()) &&
        lockedByAnother(descriptor_, F_RDLCK, offset, into.size())) {
      result.error = failedWithoutReason(FileError::kLockViolation);
      return result;
    }
    while (result.bytes < into.size()) {
      const ssize_t got =
          ::pread(descriptor_, into.data() + result.bytes, into.size() - result.bytes,
                  static_cast<off_t>(offset + result.bytes));
      if (got < 0) {
        if (errno == EINTR) continue;
        result.error = failed(errno);
        break;
      }
      if (got == 0) break;  // the end of the file
      result.bytes += static_cast<std::size_t>(got);
    }
    return result;
  }

  Transfer writeAt(std::uint64_t offset, std::span<const std::uint8_t> from) override {
    Transfer result;
    if (!from.empty() && !holds(offset, from.size()) &&
        lockedByAnother(descriptor_, F_WRLCK, offset, from.size())) {
      result.error = failedWithoutReason(FileError::kLockViolation);
      return result;
    }
    while (result.bytes < from.size()) {
      const ssize_t put =
          ::pwrite(descriptor_, from.data() + result.bytes, from.size() - result.bytes,
                   static_cast<off_t>(offset + result.bytes));
      if (put < 0) {
        if (errno == EINTR) continue;
        result.error = failed(errno);
        break;
      }
      if (put == 0) {
        result.error = failedWithoutReason(FileError::kNoSpace);
        break;
      }
      written_ = true;
      sizeAtOpen_.reset();
      result.bytes += static_cast<std::size_t>(put);
    }
    return result;
  }

  FileSize size() override {
    // The first question, asked as the file is opened (where the log's end
    // is looked for), is answered by the status the open took a moment ago;
    // every later one, and any after a write, asks the system.
    if (sizeAtOpen_) return {*std::exchange(sizeAtOpen_, std::nullopt), FileError::kNone};
    struct stat status {};
    if (systemCalls().fstat(descriptor_, &status) != 0) return {0, failed(errno)};
    return {static_cast<std::uint64_t>(status.st_size), FileError::kNone};
  }

  FileError truncate(std::uint64_t bytes) override {
    sizeAtOpen_.reset();
    while (::ftruncate(descriptor_, static_cast<off_t>(bytes)) != 0) {
      if (errno != EINTR) return failed(errno);
    }
    written_ = true;
    return FileError::kNone;
  }

  FileError lockForRun() override {
    // A whole-file lock of its own kind: it neither meets the record locks
    // of other programs nor stands in the way of a transfer.
    while (::flock(descriptor_, LOCK_EX | LOCK_NB) != 0) {
      if (errno == EINTR) continue;
      return errno == EWOULDBLOCK ? failedWithoutReason(FileError::kLockViolation) : failed(errno);
    }
    return FileError::kNone;
  }

  FileError lockRange(std::uint64_t offset, std::uint64_t length) override {
    struct flock lock = lockRecord(F_WRLCK, offset, length);
    while (::fcntl(descriptor_, F_OFD_SETLK, &lock) != 0) {
      if (errno == EINTR) continue;
      if (errno == EAGAIN || errno == EACCES) {
        return failedWithoutReason(FileError::kLockViolation);
      }
      // A file system that keeps no locks lets nobody else hold one either.
      if (errno == ENOLCK || errno == EINVAL || errno == ENOSYS) return FileError::kNone;
      return failed(errno);
    }
    held_.emplace_back(offset, length);
    return FileError::kNone;
  }

  void unlockRange(std::uint64_t offset, std::uint64_t length) override {
    struct flock lock = lockRecord(F_UNLCK, offset, length);
    static_cast<void>(::fcntl(descriptor_, F_OFD_SETLK, &lock));
    std::erase(held_, std::pair{offset, length});
  }

  FileError sync() override {
    if (!written_) return FileError::kNone;
    while (systemCalls().fsync(descriptor_) != 0) {
      if (errno == EINTR) continue;
      // A file that cannot be synchronised keeps nothing to force out.
      if (errno == EINVAL || errno == EROFS) break;
      return failed(errno);
    }
    written_ = false;
    return FileError::kNone;
  }

  FileError close() override {
    if (descriptor_ < 0) return FileError::kNone;
    const int descriptor = descriptor_;
    descriptor_ = -1;
    // On Linux the descriptor is released even when close reports EINTR.
    return ::close(descriptor) == 0 || errno == EINTR ? FileError::kNone : failed(errno);
  }

  std::string errorReason() const override {
    return lastError_ != 0 ? std::strerror(lastError_) : std::string();
  }

 private:
  // Notes the system's error number of a call that failed, for errorReason.
  FileError failed(int error) {
    lastError_ = error;
    return fileErrorOf(error);
  }
  // A failure the system gave no error number for: a lock found by asking,
  // a write that took nothing.
  FileError failedWithoutReason(FileError error) {
    lastError_ = 0;
    return error;
  }

  // Whether a write lock of this file's own covers the range: then no other
  // process holds a lock there, and there is nothing to ask.
  bool holds(std::uint64_t offset, std::size_t length) const {
    return std::any_of(held_.begin(), held_.end(), [&](const auto& range) {
      return range.first <= offset && offset + length <= range.first + range.second;
    });
  }

  int descriptor_;
  std::optional<std::uint64_t> sizeAtOpen_;  // until the first question
  int lastError_ = 0;
  bool written_ = false;                                       // since the last sync
  std::vector<std::pair<std::uint64_t, std::uint64_t>> held_;  // offset and length
};

}  // namespace

std::unique_ptr<File> adoptDescriptor(int descriptor, std::uint64_t sizeAtOpen) {
  return std::make_unique<PosixFile>(descriptor, sizeAtOpen);
}

}  // namespace korvalin::platform::posix
