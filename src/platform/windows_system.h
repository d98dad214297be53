// What the parts of the Windows platform layer share: the system's error
// codes sorted into the program's kinds, its words for them, and names in
// the system's wide characters. Private to the Windows platform layer.
#ifndef KORVALIN_PLATFORM_WINDOWS_SYSTEM_H_
#define KORVALIN_PLATFORM_WINDOWS_SYSTEM_H_

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/platform.h"

namespace korvalin::platform::windows {

// The one place where the system's error codes become the program's kinds
// of file error.
FileError fileErrorOf(DWORD error);

// The system's own words for the error code `error`, without the full stop
// and line end its texts end with.
std::string systemText(DWORD error);

// Names and directories come as bytes of the system's ANSI code page, as
// the command line delivers them.
std::wstring wide(std::string_view bytes);

// One transfer is at most this many bytes; a longer one is made of several.
constexpr std::size_t kLargestTransfer = 1U << 30;

}  // namespace korvalin::platform::windows

#endif  // KORVALIN_PLATFORM_WINDOWS_SYSTEM_H_
