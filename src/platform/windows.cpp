// The platform layer on Windows.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/platform.h"

namespace korvalin::platform {
namespace {

// The one place where the system's error codes become the program's kinds
// of file error.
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

// The system's own words for the error code `error`, without the full stop
// and line end its texts end with.
std::string systemText(DWORD error) {
  char* text = nullptr;
  const DWORD length = ::FormatMessageA(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, error, 0, reinterpret_cast<char*>(&text), 0, nullptr);
  std::string reason = length > 0 && text != nullptr ? std::string(text, length)
                                                     : "system error " + std::to_string(error);
  if (text != nullptr) ::LocalFree(text);
  while (!reason.empty() && (reason.back() == '\n' || reason.back() == '\r' ||
                             reason.back() == ' ' || reason.back() == '.')) {
    reason.pop_back();
  }
  return reason;
}

// Names and directories come as bytes of the system's ANSI code page, as
// the command line delivers them.
std::wstring wide(std::string_view bytes) {
  if (bytes.empty()) return {};
  const int size = static_cast<int>(bytes.size());
  const int length = ::MultiByteToWideChar(CP_ACP, 0, bytes.data(), size, nullptr, 0);
  std::wstring text(static_cast<std::size_t>(length), L'\0');
  ::MultiByteToWideChar(CP_ACP, 0, bytes.data(), size, text.data(), length);
  return text;
}

OVERLAPPED at(std::uint64_t offset) {
  OVERLAPPED place{};
  place.Offset = static_cast<DWORD>(offset & 0xFFFFFFFFU);
  place.OffsetHigh = static_cast<DWORD>(offset >> 32);
  return place;
}

// One transfer is at most this many bytes; a longer one is made of several.
constexpr std::size_t kLargestTransfer = 1U << 30;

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

  Transfer append(std::span<const std::uint8_t> from) override {
    Transfer result;
    while (result.bytes < from.size()) {
      const DWORD asked =
          static_cast<DWORD>(std::min(from.size() - result.bytes, kLargestTransfer));
      // Both halves of the offset all ones: the write goes to the end of the
      // file as it is at that moment, and the file pointer to the end of
      // the bytes written.
      OVERLAPPED place{};
      place.Offset = 0xFFFFFFFFU;
      place.OffsetHigh = 0xFFFFFFFFU;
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

  FileError appendedEnd(std::uint64_t& offset) override {
    LARGE_INTEGER end{};
    if (!::SetFilePointerEx(handle_, LARGE_INTEGER{}, &end, FILE_CURRENT)) {
      return failed(::GetLastError());
    }
    offset = static_cast<std::uint64_t>(end.QuadPart);
    return FileError::kNone;
  }

  FileError size(std::uint64_t& bytes) override {
    LARGE_INTEGER size{};
    if (!::GetFileSizeEx(handle_, &size)) return failed(::GetLastError());
    bytes = static_cast<std::uint64_t>(size.QuadPart);
    return FileError::kNone;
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
    // other run, while the file's own bytes stay free to read and write. A
    // file system that takes no locks cannot keep a second run out, which
    // is said as it is.
    OVERLAPPED place = at(kRunLockOffset);
    if (::LockFileEx(handle_, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0,
                     &place)) {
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

DWORD desiredAccessOf(Access access) {
  switch (access) {
    case Access::kReadWrite:
      return GENERIC_READ | GENERIC_WRITE;
    case Access::kWriteOnly:
      return GENERIC_WRITE;
    case Access::kReadOnly:
      return GENERIC_READ;
  }
  return GENERIC_READ;
}

// The kind of error of an open of `name` that the system refused.
FileError openErrorOf(std::string_view name, DWORD error) {
  const DWORD attributes = ::GetFileAttributesW(wide(name).c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES) {
    // A directory refuses the open as access denied.
    if (error == ERROR_ACCESS_DENIED && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
      return FileError::kNotRegularFile;
    }
    // The name is there, but as a link to nothing.
    if ((error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) &&
        (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
      return FileError::kDanglingLink;
    }
  }
  return fileErrorOf(error);
}

// `refusal`, when given, receives the system's error code of a refused open.
Opened openHandle(std::string_view name, DWORD desiredAccess, DWORD disposition,
                  DWORD flags = FILE_ATTRIBUTE_NORMAL, DWORD* refusal = nullptr) {
  // The default sharing mode: other programs may read and write the file
  // while the run holds it, and no range is locked.
  const HANDLE handle =
      ::CreateFileW(wide(name).c_str(), desiredAccess, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                    disposition, flags, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    const DWORD error = ::GetLastError();
    if (refusal != nullptr) *refusal = error;
    return {nullptr, openErrorOf(name, error), std::string(name), systemText(error)};
  }
  auto file = std::make_unique<WindowsFile>(handle);
  // Only a file on a disk is a file of the run; a device name such as NUL,
  // CON or COM1 is not.
  if (::GetFileType(handle) != FILE_TYPE_DISK) {
    return {nullptr, FileError::kNotRegularFile, std::string(name), {}};
  }
  return {std::move(file), FileError::kNone, std::string(name), {}};
}

// The file system ignores case, so the game's names are used as they are.
class WindowsFileSystem final : public FileSystem {
 public:
  Opened open(std::string_view name, Access access) override {
    return openHandle(name, desiredAccessOf(access), OPEN_EXISTING);
  }

  Opened create(std::string_view name) override {
    Opened opened = openHandle(name, GENERIC_READ | GENERIC_WRITE, OPEN_EXISTING);
    if (opened.error != FileError::kNotFound) return opened;
    // Only ever a new file: CREATE_NEW on the entry itself, not on what a
    // link at that name leads to, fails on any entry of the name.
    DWORD refusal = ERROR_SUCCESS;
    opened = openHandle(name, GENERIC_READ | GENERIC_WRITE, CREATE_NEW,
                        FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, &refusal);
    if (refusal != ERROR_FILE_EXISTS && refusal != ERROR_ALREADY_EXISTS) return opened;
    // An entry made meanwhile is opened as it is, never truncated; a link
    // to nothing is refused by that open.
    return openHandle(name, GENERIC_READ | GENERIC_WRITE, OPEN_EXISTING);
  }

  FileError checkCreate(std::string_view /*name*/, std::string& reason) override {
    // The right to add a file to the directory, asked for on the directory
    // itself: its access control list and the medium decide, and nothing
    // is made.
    const HANDLE directory =
        ::CreateFileW(L".", FILE_ADD_FILE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (directory == INVALID_HANDLE_VALUE) {
      const DWORD error = ::GetLastError();
      reason = systemText(error);
      return fileErrorOf(error);
    }
    ::CloseHandle(directory);
    return FileError::kNone;
  }
};

bool isConsole(HANDLE handle) {
  DWORD mode = 0;
  return handle != nullptr && handle != INVALID_HANDLE_VALUE &&
         ::GetFileType(handle) == FILE_TYPE_CHAR && ::GetConsoleMode(handle, &mode);
}

// The console's output settings before the run, put back when it ends.
struct SavedConsole {
  HANDLE output = INVALID_HANDLE_VALUE;
  DWORD mode = 0;
  UINT codePage = 0;
};
SavedConsole savedConsole;

void restoreConsole() {
  ::SetConsoleMode(savedConsole.output, savedConsole.mode);
  ::SetConsoleOutputCP(savedConsole.codePage);
}

// Lets the console interpret the display's control sequences and show the
// UTF-8 form of the game's code page 437 glyphs. Done once.
void prepareConsole(HANDLE output) {
  DWORD mode = 0;
  if (savedConsole.output != INVALID_HANDLE_VALUE || !::GetConsoleMode(output, &mode)) return;
  savedConsole = {output, mode, ::GetConsoleOutputCP()};
  ::SetConsoleMode(output, mode | ENABLE_PROCESSED_OUTPUT | ENABLE_VIRTUAL_TERMINAL_PROCESSING);
  ::SetConsoleOutputCP(CP_UTF8);
  std::atexit(restoreConsole);
}

// Why output to standard output was first dropped.
std::optional<std::string> standardOutputLoss;

// Gives the system's error code when not every byte could be written, and
// ERROR_SUCCESS when all of them were.
DWORD writeAll(DWORD stream, std::string_view bytes) {
  const HANDLE handle = ::GetStdHandle(stream);
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return ERROR_INVALID_HANDLE;
  while (!bytes.empty()) {
    const DWORD asked = static_cast<DWORD>(std::min(bytes.size(), kLargestTransfer));
    DWORD put = 0;
    if (!::WriteFile(handle, bytes.data(), asked, &put, nullptr)) return ::GetLastError();
    if (put == 0) return ERROR_WRITE_FAULT;
    bytes.remove_prefix(put);
  }
  return ERROR_SUCCESS;
}

std::atomic<int> interruptSignal{0};
// Set when an interrupt request is noted, so that a wait can end.
HANDLE interruptEvent = nullptr;

// Runs on a thread of its own that the system starts for each request.
BOOL WINAPI noteInterrupt(DWORD event) {
  int signal = 0;
  switch (event) {
    case CTRL_C_EVENT:
      signal = 2;  // SIGINT
      break;
    case CTRL_BREAK_EVENT:
      signal = 21;  // SIGBREAK
      break;
    case CTRL_CLOSE_EVENT:
      signal = 1;  // SIGHUP: the console goes away
      break;
    default:
      return FALSE;
  }
  int none = 0;
  interruptSignal.compare_exchange_strong(none, signal);
  if (interruptEvent != nullptr) ::SetEvent(interruptEvent);
  // The system ends the process as soon as this returns from a close
  // request; waiting here gives the run its grace period to finish the
  // player in progress and close the files, and the process ends with it.
  if (event == CTRL_CLOSE_EVENT) ::Sleep(INFINITE);
  return TRUE;
}

bool isModifierKey(WORD key) {
  switch (key) {
    case VK_SHIFT:
    case VK_CONTROL:
    case VK_MENU:
    case VK_CAPITAL:
    case VK_NUMLOCK:
    case VK_SCROLL:
    case VK_LWIN:
    case VK_RWIN:
      return true;
    default:
      return false;
  }
}

// The key wait's console input mode, for as long as it lives. Console input
// records are never echoed; with no processed input Ctrl-C is a key like
// any other, and mouse and window events are kept out. The mode found is put
// back by the destructor, and the key's release and anything typed with it
// go no further.
class KeyMode {
 public:
  explicit KeyMode(HANDLE input) : input_(input), active_(::GetConsoleMode(input, &saved_)) {
    if (active_) ::SetConsoleMode(input_, 0);
  }
  KeyMode(const KeyMode&) = delete;
  KeyMode& operator=(const KeyMode&) = delete;
  ~KeyMode() {
    if (active_) ::SetConsoleMode(input_, saved_);
    ::FlushConsoleInputBuffer(input_);
  }

 private:
  HANDLE input_;
  DWORD saved_ = 0;  // before active_, whose initialiser fills it
  bool active_;
};

}  // namespace

FileSystem& hostFileSystem() {
  static WindowsFileSystem fileSystem;
  return fileSystem;
}

Streams detectStreams() {
  const HANDLE output = ::GetStdHandle(STD_OUTPUT_HANDLE);
  const Streams streams{isConsole(output)};
  if (streams.outputIsTerminal) prepareConsole(output);
  return streams;
}

void writeOutput(std::string_view bytes) {
  const DWORD error = writeAll(STD_OUTPUT_HANDLE, bytes);
  if (error != ERROR_SUCCESS && !standardOutputLoss) standardOutputLoss = systemText(error);
}

std::optional<std::string> outputLoss() { return standardOutputLoss; }

void writeErrorOutput(std::string_view bytes) { writeAll(STD_ERROR_HANDLE, bytes); }

bool slashQuestionAsksForHelp() { return true; }

bool changeDirectory(const std::string& directory, std::string& reason) {
  if (::SetCurrentDirectoryW(wide(directory).c_str())) return true;
  reason = systemText(::GetLastError());
  return false;
}

std::optional<std::string> environmentVariable(const std::string& name) {
  std::string value(64, '\0');
  for (;;) {
    ::SetLastError(ERROR_SUCCESS);
    const DWORD length =
        ::GetEnvironmentVariableA(name.c_str(), value.data(), static_cast<DWORD>(value.size()));
    // An empty value and a missing variable both give 0; the error tells.
    if (length == 0 && ::GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
    if (length < value.size()) {
      value.resize(length);
      return value;
    }
    value.resize(length);  // the size asked for, the terminating zero included
  }
}

bool terminalUsesUtf8() {
  // The console is switched to UTF-8 output for the run; text that is not
  // going to a console is never shown through the display.
  const HANDLE output = ::GetStdHandle(STD_OUTPUT_HANDLE);
  if (!isConsole(output)) return false;
  prepareConsole(output);
  return ::GetConsoleOutputCP() == CP_UTF8;
}

void deferInterrupts() {
  if (interruptEvent == nullptr) interruptEvent = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
  ::SetConsoleCtrlHandler(noteInterrupt, TRUE);
}

int pendingInterrupt() { return interruptSignal.load(); }

bool waitForKey(const std::function<void()>& prompt) {
  const HANDLE input = ::GetStdHandle(STD_INPUT_HANDLE);
  // Nobody could answer from a file or a pipe.
  if (!isConsole(input)) return false;
  deferInterrupts();
  const KeyMode mode(input);
  prompt();
  // Keys typed until the prompt has been there a moment are not the answer.
  ::Sleep(200);
  ::FlushConsoleInputBuffer(input);
  const HANDLE waits[2] = {input, interruptEvent};
  const DWORD count = interruptEvent != nullptr ? 2 : 1;
  while (pendingInterrupt() == 0) {
    if (::WaitForMultipleObjects(count, waits, FALSE, INFINITE) != WAIT_OBJECT_0) break;
    INPUT_RECORD record{};
    DWORD got = 0;
    if (!::ReadConsoleInputW(input, &record, 1, &got)) break;
    // A modifier held down alone is not a key press yet.
    if (got == 1 && record.EventType == KEY_EVENT && record.Event.KeyEvent.bKeyDown &&
        !isModifierKey(record.Event.KeyEvent.wVirtualKeyCode)) {
      break;
    }
  }
  return true;
}

ClockReading readClock() {
  SYSTEMTIME now{};
  ::GetLocalTime(&now);
  return {
      now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute, now.wSecond, now.wMilliseconds / 10};
}

bool openClosedStandardStreams() {
  for (const DWORD stream : {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE}) {
    const HANDLE handle = ::GetStdHandle(stream);
    if (handle != nullptr && handle != INVALID_HANDLE_VALUE) continue;
    const DWORD access = stream == STD_INPUT_HANDLE ? GENERIC_READ : GENERIC_WRITE;
    const HANDLE null = ::CreateFileW(L"NUL", access, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (null == INVALID_HANDLE_VALUE) return false;
    if (!::SetStdHandle(stream, null)) {
      ::CloseHandle(null);
      return false;
    }
  }
  return true;
}

// Windows has no administrator identity to give up for a directory's
// owner: the files' access control lists decide.
OwnerIdentity takeDirectoryOwnersIdentity() { return {}; }

}  // namespace korvalin::platform
