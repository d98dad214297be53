// An open file on Windows: transfers at an offset, the run's lock and range
// locks, and forcing what was written to the medium.
#include "platform/windows_file.h"

#include <algorithm>
#include <cstdint>
#include <string>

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
    Transfer result;
    while (result.bytes < from.size()) {
      const DWORD asked =
          static_cast<DWORD>(std::min(from.size() - result.bytes, kLargestTransfer));
      OVERLAPPED place = at(offset + result.bytes);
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

  FileError lockForRun() override {
    // One byte far beyond any game file's end: locking it keeps out every
    // other run, while the file's own bytes stay free to read and write.
    return lock(kRunLockOffset, 1);
  }

  FileError lockRange(std::uint64_t offset, std::uint64_t length) override {
    return lock(offset, length);
  }

  void unlockRange(std::uint64_t offset, std::uint64_t length) override {
    OVERLAPPED place = at(offset);
    ::UnlockFileEx(handle_, 0, static_cast<DWORD>(length & 0xFFFFFFFFU),
                   static_cast<DWORD>(length >> 32), &place);
  }

  FileError sync() override {
    if (!written_) return FileError::kNone;
    if (!::FlushFileBuffers(handle_)) return failed(::GetLastError());
    written_ = false;
    return FileError::kNone;
  }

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
  // Notes the system's error code of a call that failed, for errorReason.
  FileError failed(DWORD error) {
    lastError_ = error;
    return fileErrorOf(error);
  }

  static constexpr std::uint64_t kRunLockOffset = std::uint64_t{1} << 62;

  FileError lock(std::uint64_t offset, std::uint64_t length) {
    OVERLAPPED place = at(offset);
    if (::LockFileEx(handle_, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0,
                     static_cast<DWORD>(length & 0xFFFFFFFFU), static_cast<DWORD>(length >> 32),
                     &place)) {
      return FileError::kNone;
    }
    const DWORD error = ::GetLastError();
    // A file system that keeps no locks lets nobody else hold one either.
    if (error == ERROR_NOT_SUPPORTED || error == ERROR_INVALID_FUNCTION) return FileError::kNone;
    return failed(error);
  }

  HANDLE handle_;
  DWORD lastError_ = ERROR_SUCCESS;
  bool written_ = false;  // since the last sync
};

}  // namespace

std::unique_ptr<File> adoptHandle(HANDLE handle) { return std::make_unique<WindowsFile>(handle); }

}  // namespace korvalin::platform::windows
