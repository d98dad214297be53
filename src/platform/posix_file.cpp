// An open file on POSIX systems: transfers at an offset and appends, the
// run's lock and range locks, and forcing what was written to the medium.
#include "platform/posix_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <utility>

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

// A record lock of `kind` on `length` bytes from `offset`; kToAnyEnd is the
// system's length 0, every byte from `offset` on.
struct flock lockRecord(short kind, std::uint64_t offset, std::uint64_t length) {
  struct flock lock {};
  lock.l_type = kind;
  lock.l_whence = SEEK_SET;
  lock.l_start = static_cast<off_t>(offset);
  lock.l_len = length == kToAnyEnd ? 0 : static_cast<off_t>(length);
  return lock;
}

// Whether the system takes no record locks on this file at all (a file
// system mounted without them): nobody else can hold one either.
bool keepsNoLocks(int error) { return error == ENOLCK || error == EINVAL || error == ENOSYS; }

class PosixFile final : public File {
 public:
  // `sizeAtOpen` is the size the open found, from the status it took, and
  // `identity` the file's device and inode from it.
  PosixFile(int descriptor, std::uint64_t sizeAtOpen, FileIdentity identity)
      : descriptor_(descriptor), sizeAtOpen_(sizeAtOpen), identity_(identity) {}
  ~PosixFile() override { close(); }

  Transfer readAt(std::uint64_t offset, std::span<std::uint8_t> into) override {
    Transfer result;
    while (result.bytes < into.size()) {
      const std::size_t asked = into.size() - result.bytes;
      const ssize_t got = systemCalls().pread(descriptor_, into.data() + result.bytes, asked,
                                              static_cast<off_t>(offset + result.bytes));
      if (got < 0) {
        if (errno == EINTR) continue;
        result.error = failed(errno);
        break;
      }
      // Only a read that gives nothing has met the end: one call gives at
      // most 2 GiB less 4 KiB on Linux, and a file system may give less for
      // its own reasons (a network one, a signal), so a short read goes on.
      if (got == 0) break;
      result.bytes += static_cast<std::size_t>(got);
    }
    return result;
  }

  Transfer writeAt(std::uint64_t offset, std::span<const std::uint8_t> from) override {
    Transfer result;
    while (result.bytes < from.size()) {
      const ssize_t put =
          ::pwrite(descriptor_, from.data() + result.bytes, from.size() - result.bytes,
                   static_cast<off_t>(offset + result.bytes));
      if (!tookBytes(put, result)) break;
    }
    return result;
  }

  Transfer append(std::span<const std::uint8_t> from) override {
    Transfer result;
    while (result.bytes < from.size()) {
      // The offset -1 moves the file's own offset to the end of the bytes
      // written, which appendedEnd reads.
      iovec part{const_cast<std::uint8_t*>(from.data() + result.bytes), from.size() - result.bytes};
      ssize_t put = ::pwritev2(descriptor_, &part, 1, -1, RWF_APPEND);
      if (put < 0 && (errno == EOPNOTSUPP || errno == EINVAL || errno == ENOSYS)) {
        put = appendWithStatusFlag(part);
      }
      if (!tookBytes(put, result)) break;
    }
    return result;
  }

  FileSize appendedEnd() override {
    const off_t end = ::lseek(descriptor_, 0, SEEK_CUR);
    if (end < 0) return {0, failed(errno)};
    return {static_cast<std::uint64_t>(end), FileError::kNone};
  }

  FileSize size() override {
    // The first question, asked as the file is opened (where the log's end
    // is looked for), is answered by the status the open took a moment ago;
    // every later one, and any after a write, asks the system. The end is
    // found by moving the file's offset there, which no transfer depends on
    // (appendedEnd reads it only right after an append): cheaper than the
    // file's status, which fills in all of its attributes.
    if (sizeAtOpen_) return {*std::exchange(sizeAtOpen_, std::nullopt), FileError::kNone};
    const off_t end = ::lseek(descriptor_, 0, SEEK_END);
    if (end < 0) return {0, failed(errno)};
    return {static_cast<std::uint64_t>(end), FileError::kNone};
  }

  FileError truncate(std::uint64_t bytes) override {
    sizeAtOpen_.reset();
    while (::ftruncate(descriptor_, static_cast<off_t>(bytes)) != 0) {
      if (errno != EINTR) return failed(errno);
    }
    written_ = true;
    return FileError::kNone;
  }

  FileError lockForRun(LockKind kind) override {
    // The last byte a file offset can name: no file of the game ever reaches
    // it, so no program's record lock or transfer ever meets it. An open
    // file description lock, so that it stays with this open file.
    struct flock lock = lockRecord(kind == LockKind::kShared ? F_RDLCK : F_WRLCK,
                                   std::numeric_limits<off_t>::max(), 1);
    while (::fcntl(descriptor_, F_OFD_SETLK, &lock) != 0) {
      if (errno == EINTR) continue;
      if (errno == EAGAIN || errno == EACCES) {
        return failedWithoutReason(FileError::kLockViolation);
      }
      return failed(errno);
    }
    return FileError::kNone;
  }

  FileError lockRange(std::uint64_t offset, std::uint64_t length, LockKind kind) override {
    struct flock lock = lockRecord(kind == LockKind::kShared ? F_RDLCK : F_WRLCK, offset, length);
    while (::fcntl(descriptor_, F_OFD_SETLK, &lock) != 0) {
      if (errno == EINTR) continue;
      if (errno == EAGAIN || errno == EACCES) {
        return failedWithoutReason(FileError::kLockViolation);
      }
      if (keepsNoLocks(errno)) return FileError::kNone;
      return failed(errno);
    }
    return FileError::kNone;
  }

  void unlockRange(std::uint64_t offset, std::uint64_t length) override {
    struct flock lock = lockRecord(F_UNLCK, offset, length);
    static_cast<void>(::fcntl(descriptor_, F_OFD_SETLK, &lock));
  }

  FileError askForLock(std::uint64_t offset, std::uint64_t length) override {
    // Both the classic record locks and open file description locks are
    // seen; this file's own locks never conflict.
    struct flock probe = lockRecord(F_RDLCK, offset, length);
    if (::fcntl(descriptor_, F_OFD_GETLK, &probe) != 0) return FileError::kNone;
    return probe.l_type != F_UNLCK ? failedWithoutReason(FileError::kLockViolation)
                                   : FileError::kNone;
  }

  // As the open's status gave it: a descriptor's device and inode stay
  // those of the file it was opened on, whatever is renamed over its name.
  FileIdentity identity() override { return identity_; }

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

  Transfer writeAtForced(std::uint64_t offset, std::span<const std::uint8_t> from) override {
    // Writes not forced yet must reach the medium with these: the whole
    // file is forced then.
    if (written_) return File::writeAtForced(offset, from);
    Transfer result;
    while (result.bytes < from.size()) {
      // Each part on the medium when the call returns, with the size when
      // it grows, though not the file's times: fdatasync's promise.
      iovec part{const_cast<std::uint8_t*>(from.data() + result.bytes), from.size() - result.bytes};
      const ssize_t put =
          ::pwritev2(descriptor_, &part, 1, static_cast<off_t>(offset + result.bytes), RWF_DSYNC);
      if (put < 0 && result.bytes == 0 &&
          (errno == EOPNOTSUPP || errno == EINVAL || errno == ENOSYS)) {
        // A kernel without synchronous writes of their own (before 4.7).
        return File::writeAtForced(offset, from);
      }
      if (!tookBytes(put, result)) return result;
    }
    written_ = false;
    return result;
  }

  void startWriteback() override {
#ifdef __linux__
    if (written_) (void)::sync_file_range(descriptor_, 0, 0, SYNC_FILE_RANGE_WRITE);
#endif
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
  // A failure the system gave no error number for: a lock another process
  // holds, a write that took nothing.
  FileError failedWithoutReason(FileError error) {
    lastError_ = 0;
    return error;
  }

  // Counts the bytes one write call put; false when the transfer ends there,
  // with its error noted.
  bool tookBytes(ssize_t put, Transfer& result) {
    if (put < 0) {
      if (errno == EINTR) return true;
      result.error = failed(errno);
      return false;
    }
    if (put == 0) {
      result.error = failedWithoutReason(FileError::kNoSpace);
      return false;
    }
    written_ = true;
    sizeAtOpen_.reset();
    result.bytes += static_cast<std::size_t>(put);
    return true;
  }

  // A kernel without appending writes of their own (before Linux 4.16): the
  // file appends for the one write, and is back to positioned writes after.
  ssize_t appendWithStatusFlag(const iovec& part) {
    if (::fcntl(descriptor_, F_SETFL, O_APPEND) != 0) return -1;
    const ssize_t put = ::write(descriptor_, part.iov_base, part.iov_len);
    const int error = errno;
    static_cast<void>(::fcntl(descriptor_, F_SETFL, 0));
    errno = error;
    return put;
  }

  int descriptor_;
  std::optional<std::uint64_t> sizeAtOpen_;  // until the first question
  FileIdentity identity_;
  int lastError_ = 0;
  bool written_ = false;  // since the last sync
};

}  // namespace

std::unique_ptr<File> adoptDescriptor(int descriptor, const struct stat& atOpen) {
  return std::make_unique<PosixFile>(
      descriptor, static_cast<std::uint64_t>(atOpen.st_size),
      FileIdentity{static_cast<std::uint64_t>(atOpen.st_dev),
                   static_cast<std::uint64_t>(atOpen.st_ino), FileError::kNone});
}

}  // namespace korvalin::platform::posix
