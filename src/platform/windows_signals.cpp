// Interrupt requests (Ctrl-C, Ctrl-Break, closing the console) and the
// standard streams on Windows.
#include "platform/windows_signals.h"

#include <algorithm>
#include <atomic>
#include <optional>
#include <string>
#include <string_view>

#include "platform/platform.h"

namespace korvalin::platform {
namespace {

using windows::kLargestTransfer;
using windows::systemText;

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
HANDLE interruptNoted = nullptr;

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
  if (interruptNoted != nullptr) ::SetEvent(interruptNoted);
  // The system ends the process as soon as this returns from a close
  // request; waiting here gives the run its grace period to finish the
  // player in progress and close the files, and the process ends with it.
  if (event == CTRL_CLOSE_EVENT) ::Sleep(INFINITE);
  return TRUE;
}

}  // namespace

void writeOutput(std::string_view bytes) {
  const DWORD error = writeAll(STD_OUTPUT_HANDLE, bytes);
  if (error != ERROR_SUCCESS && !standardOutputLoss) standardOutputLoss = systemText(error);
}

std::optional<std::string> outputLoss() { return standardOutputLoss; }

void writeErrorOutput(std::string_view bytes) { writeAll(STD_ERROR_HANDLE, bytes); }

void deferInterrupts() {
  if (interruptNoted == nullptr) interruptNoted = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
  ::SetConsoleCtrlHandler(noteInterrupt, TRUE);
}

int pendingInterrupt() { return interruptSignal.load(); }

HANDLE windows::interruptEvent() { return interruptNoted; }

Status openClosedStandardStreams() {
  for (const DWORD stream : {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE}) {
    const HANDLE handle = ::GetStdHandle(stream);
    if (handle != nullptr && handle != INVALID_HANDLE_VALUE) continue;
    const DWORD access = stream == STD_INPUT_HANDLE ? GENERIC_READ : GENERIC_WRITE;
    const HANDLE null = ::CreateFileW(L"NUL", access, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (null == INVALID_HANDLE_VALUE) return {FileError::kOther, systemText(::GetLastError())};
    if (!::SetStdHandle(stream, null)) {
      const DWORD error = ::GetLastError();
      ::CloseHandle(null);
      return {FileError::kOther, systemText(error)};
    }
  }
  return {};
}

}  // namespace korvalin::platform
