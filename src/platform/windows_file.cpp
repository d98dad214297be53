// An open file on Windows: transfers at an offset and appends, the run's
// lock and range locks, and forcing what was written to the medium.
#include "platform/windows_file.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace korvalin::platform::windows {
namespace {

OVERLAPPED at(std::uint64_t offset) {
  OVERLAPPED place{};
  place.Offset = static_cast<DWORD>(offset & 0xFFFFFFFFU);
  place.OffsetHigh = static_cast<DWORD>(offset >> 32);
  return place;
}

class WindowsFile final : public File {
 public:
  explicit WindowsFile(HANDLE handle) : handle_(handle) {}
  ~WindowsFile() override { close(); }

  Transfer readAt(std::uint64_t offset, std::span<std::uint8_t> into) override {
    Transfer result;
    while (result.bytes < into.size()) {
      const DWORD asked =
          static_cast<DWORD>(std::min(into.size() - result.bytes, kLargestTransfer));
      OVERLAPPED place = at(offset + result.bytes);
      DWORD got = 0;
      if (!::ReadFile(handle_, into.data() + result.bytes, asked, &got, &place)) {
        const DWORD error = ::GetLastError();
        // A read that starts at or beyond the end reports the end as an error.
        if (error != ERROR_HANDLE_EOF) result.error = failed(error);
        break;
      }
      if (got == 0) break;  // the end of the file
      result.bytes += got;
    }
    return result;
  }

  Transfer writeAt(std::uint64_t offset, std::span<const std::uint8_t> from) override {
    return writeWhole(from, [offset](std::uint64_t done) { return at(offset + done); });
  }

  Transfer append(std::span<const std::uint8_t> from) override {
    // Both halves of the offset all ones: each write goes to the end of the
    // file as it is at that moment, and the file pointer to the end of the
    // bytes written.
    return writeWhole(from, [](std::uint64_t) {
      OVERLAPPED place{};
      place.Offset = 0xFFFFFFFFU;
      place.OffsetHigh = 0xFFFFFFFFU;
      return place;
    });
  }

  FileSize appendedEnd() override {
    LARGE_INTEGER end{};
    if (!::SetFilePointerEx(handle_, LARGE_INTEGER{}, &end, FILE_CURRENT)) {
      return {0, failed(::GetLastError())};
    }
    return {static_cast<std::uint64_t>(end.QuadPart), FileError::kNone};
  }

  FileSize size() override {
    LARGE_INTEGER size{};
    if (!::GetFileSizeEx(handle_, &size)) return {0, failed(::GetLastError())};
    return {static_cast<std::uint64_t>(size.QuadPart), FileError::kNone};
  }

  FileError truncate(std::uint64_t bytes) override {
    LARGE_INTEGER end{};
    end.QuadPart = static_cast<LONGLONG>(bytes);
    if (!::SetFilePointerEx(handle_, end, nullptr, FILE_BEGIN) || !::SetEndOfFile(handle_)) {
      return failed(::GetLastError());
    }
    written_ = true;
    return FileError::kNone;
  }

  FileError lockForRun(LockKind kind) override {
    // One byte far beyond any game file's end: locking it keeps out every
    // other run, while the file's own bytes stay free to read and write. A
    // file system that takes no locks cannot keep a second run out, which
    // is said as it is.
    OVERLAPPED place = at(kRunLockOffset);
    const DWORD flags = LOCKFILE_FAIL_IMMEDIATELY |
                        (kind == LockKind::kExclusive ? LOCKFILE_EXCLUSIVE_LOCK : DWORD{0});
    if (::LockFileEx(handle_, flags, 0, 1, 0, &place)) {
      return FileError::kNone;
    }
    return lockFailure(::GetLastError());
  }

  FileError lockRange(std::uint64_t offset, std::uint64_t length, LockKind kind) override {
    const std::uint64_t span = lockLength(offset, length);
    const DWORD flags = LOCKFILE_FAIL_IMMEDIATELY |
                        (kind == LockKind::kExclusive ? LOCKFILE_EXCLUSIVE_LOCK : DWORD{0});
    OVERLAPPED place = at(offset);
    if (::LockFileEx(handle_, flags, 0, low(span), high(span), &place)) {
      held_.emplace_back(offset, span);
      return FileError::kNone;
    }
    const DWORD error = ::GetLastError();
    if (keepsNoLocks(error)) return FileError::kNone;
    return lockFailure(error);
  }

  void unlockRange(std::uint64_t offset, std::uint64_t length) override {
    // The system releases a lock only by its own offset and length.
    const std::uint64_t end = offset + lockLength(offset, length);
    std::erase_if(held_, [&](const std::pair<std::uint64_t, std::uint64_t>& lock) {
      if (lock.first < offset || lock.first + lock.second > end) return false;
      OVERLAPPED place = at(lock.first);
      ::UnlockFileEx(handle_, 0, low(lock.second), high(lock.second), &place);
      return true;
    });
  }

  FileError askForLock(std::uint64_t offset, std::uint64_t length) override {
    // The system has no question for it: a shared lock taken and released
    // at once is the answer. A range this file holds itself has no other
    // holder.
    const std::uint64_t span = lockLength(offset, length);
    for (const auto& [from, count] : held_) {
      if (from <= offset && offset + span <= from + count) return FileError::kNone;
    }
    OVERLAPPED place = at(offset);
    if (::LockFileEx(handle_, LOCKFILE_FAIL_IMMEDIATELY, 0, low(span), high(span), &place)) {
      place = at(offset);
      ::UnlockFileEx(handle_, 0, low(span), high(span), &place);
      return FileError::kNone;
    }
    const DWORD error = ::GetLastError();
    if (error != ERROR_LOCK_VIOLATION) return FileError::kNone;
    lastError_ = ERROR_SUCCESS;
    return FileError::kLockViolation;
  }

  FileIdentity identity() override {
    BY_HANDLE_FILE_INFORMATION information{};
    if (!::GetFileInformationByHandle(handle_, &information)) {
      return {0, 0, failed(::GetLastError())};
    }
    return {
        information.dwVolumeSerialNumber,
        static_cast<std::uint64_t>(information.nFileIndexHigh) << 32 | information.nFileIndexLow,
        FileError::kNone};
  }

  FileError sync() override {
    if (!written_) return FileError::kNone;
    if (!::FlushFileBuffers(handle_)) return failed(::GetLastError());
    written_ = false;
    return FileError::kNone;
  }

  // Windows writes a file out only when it is flushed: nothing to start.
  void startWriteback() override {}

  FileError close() override {
    if (handle_ == INVALID_HANDLE_VALUE) return FileError::kNone;
    const HANDLE handle = handle_;
    handle_ = INVALID_HANDLE_VALUE;
    return ::CloseHandle(handle) ? FileError::kNone : failed(::GetLastError());
  }

  std::string errorReason() const override {
    return lastError_ != ERROR_SUCCESS ? systemText(lastError_) : std::string();
  }

 private:
  // Writes all of `from` in transfers the system takes, each at the place
  // `placeAfter` gives for the bytes already written; a write that takes
  // none is a full medium.
  template <typename PlaceAfter>
  Transfer writeWhole(std::span<const std::uint8_t> from, PlaceAfter placeAfter) {
    Transfer result;
    while (result.bytes < from.size()) {
      const DWORD asked =
          static_cast<DWORD>(std::min(from.size() - result.bytes, kLargestTransfer));
      OVERLAPPED place = placeAfter(result.bytes);
      DWORD put = 0;
      if (!::WriteFile(handle_, from.data() + result.bytes, asked, &put, &place)) {
        result.error = failed(::GetLastError());
        break;
      }
      if (put == 0) {
        lastError_ = ERROR_SUCCESS;
        result.error = FileError::kNoSpace;
        break;
      }
      written_ = true;
      result.bytes += put;
    }
    return result;
  }

  // Notes the system's error code of a call that failed, for errorReason.
  FileError failed(DWORD error) {
    lastError_ = error;
    return fileErrorOf(error);
  }

  // A lock another process holds comes without the system's words, as on
  // every system: the program's own say whose it is.
  FileError lockFailure(DWORD error) {
    if (error != ERROR_LOCK_VIOLATION) return failed(error);
    lastError_ = ERROR_SUCCESS;
    return FileError::kLockViolation;
  }

  static constexpr std::uint64_t kRunLockOffset = std::uint64_t{1} << 62;
  // Where a lock that reaches past any end stops: the system takes no range
  // that reaches beyond the largest signed offset.
  static constexpr std::uint64_t kLockLimit = std::uint64_t{1} << 63;

  static std::uint64_t lockLength(std::uint64_t offset, std::uint64_t length) {
    return length == kToAnyEnd ? kLockLimit - offset : length;
  }
  static DWORD low(std::uint64_t value) { return static_cast<DWORD>(value & 0xFFFFFFFFU); }
  static DWORD high(std::uint64_t value) { return static_cast<DWORD>(value >> 32); }
  // A file system that keeps no locks lets nobody else hold one either.
  static bool keepsNoLocks(DWORD error) {
    return error == ERROR_NOT_SUPPORTED || error == ERROR_INVALID_FUNCTION;
  }

  HANDLE handle_;
  DWORD lastError_ = ERROR_SUCCESS;
  bool written_ = false;                                       // since the last sync
  std::vector<std::pair<std::uint64_t, std::uint64_t>> held_;  // offset and length
};

}  // namespace

std::unique_ptr<File> adoptHandle(HANDLE handle) { return std::make_unique<WindowsFile>(handle); }

}  // namespace korvalin::platform::windows
