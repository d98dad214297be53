// The console on Windows: whether standard output is one, its mode and code
// page for the display, and the key wait.
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>

#include "platform/platform.h"
#include "platform/windows_signals.h"
#include "platform/windows_system.h"

namespace korvalin::platform {
namespace {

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

Streams detectStreams() {
  const HANDLE output = ::GetStdHandle(STD_OUTPUT_HANDLE);
  const Streams streams{isConsole(output)};
  if (streams.outputIsTerminal) prepareConsole(output);
  return streams;
}

bool slashQuestionAsksForHelp() { return true; }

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
  const HANDLE waits[2] = {input, windows::interruptEvent()};
  const DWORD count = waits[1] != nullptr ? 2 : 1;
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

}  // namespace korvalin::platform
