/*
 * Converts between Win32 and the program without keeping state: error codes become FileError kinds
 * or readable reasons, and ANSI bytes become wide strings. Codes arrive as arguments, so a caller
 * has to fetch GetLastError() before a cleanup call can replace it. Kind and reason are worked out
 * separately from the same code.
 */
#include "platform/windows_system.h"

#include <string>

namespace korvalin::platform::windows {

// Success has no kind of its own: ERROR_SUCCESS ends in kOther like an unlisted code, so ask only
// after a call has failed.
FileError fileErrorOf(DWORD error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
      return FileError::kNotFound;
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
      return FileError::kPathNotFound;
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_SHARING_BUFFER_EXCEEDED:
    case ERROR_DRIVE_LOCKED:
      return FileError::kLockViolation;
    case ERROR_WRITE_PROTECT:
      return FileError::kWriteProtected;
    case ERROR_ACCESS_DENIED:
    case ERROR_NETWORK_ACCESS_DENIED:
    case ERROR_CANNOT_MAKE:
    case ERROR_DIRECTORY:
      return FileError::kAccessDenied;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
    case ERROR_FILE_TOO_LARGE:
      return FileError::kNoSpace;
    case ERROR_NEGATIVE_SEEK:
    case ERROR_INVALID_PARAMETER:
      return FileError::kBadPosition;
    case ERROR_NOT_READY:
    case ERROR_CRC:
    case ERROR_SEEK:
    case ERROR_SECTOR_NOT_FOUND:
    case ERROR_WRITE_FAULT:
    case ERROR_READ_FAULT:
    case ERROR_GEN_FAILURE:
    case ERROR_IO_DEVICE:
    case ERROR_NOT_DOS_DISK:
      return FileError::kDeviceError;
    default:
      return FileError::kOther;
  }
}

std::string systemText(DWORD error) {
  char* text = nullptr;
  // With ALLOCATE_BUFFER the system stores a pointer to its own buffer in text, hence the cast of
  // its address. IGNORE_INSERTS leaves marks such as %1 alone, as no arguments are passed for
  // them.
  const DWORD length = ::FormatMessageA(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, error, 0, reinterpret_cast<char*>(&text), 0, nullptr);
  // A code the system has no text for still gives a reason, such as "system error 12345".
  std::string reason = length > 0 && text != nullptr ? std::string(text, length)
                                                     : "system error " + std::to_string(error);
  // The reason is a copy by now, so the system's buffer can go.
  if (text != nullptr) ::LocalFree(text);
  while (!reason.empty() && (reason.back() == '\n' || reason.back() == '\r' ||
                             reason.back() == ' ' || reason.back() == '.')) {
    reason.pop_back();
  }
  return reason;
}

std::wstring wide(std::string_view bytes) {
  // MultiByteToWideChar treats a size of 0 as an error.
  if (bytes.empty()) return {};
  const int size = static_cast<int>(bytes.size());
  // The first call only measures. As the size is given explicitly, no terminating zero is counted
  // or written.
  const int length = ::MultiByteToWideChar(CP_ACP, 0, bytes.data(), size, nullptr, 0);
  std::wstring text(static_cast<std::size_t>(length), L'\0');
  ::MultiByteToWideChar(CP_ACP, 0, bytes.data(), size, text.data(), length);
  return text;
}

}  // namespace korvalin::platform::windows
