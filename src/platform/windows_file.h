// The open files of the Windows platform layer, for the part of it that
// opens them. Private to the Windows platform layer.
#ifndef KORVALIN_PLATFORM_WINDOWS_FILE_H_
#define KORVALIN_PLATFORM_WINDOWS_FILE_H_

#include <memory>

#include "platform/platform.h"
#include "platform/windows_system.h"

namespace korvalin::platform::windows {

// The open file of `handle`, which it closes.
std::unique_ptr<File> adoptHandle(HANDLE handle);

}  // namespace korvalin::platform::windows

#endif  // KORVALIN_PLATFORM_WINDOWS_FILE_H_
