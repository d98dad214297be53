// The open files of the POSIX platform layer, for the parts of it that open
// them. Private to the platform layer.
#ifndef KORVALIN_PLATFORM_POSIX_FILE_H_
#define KORVALIN_PLATFORM_POSIX_FILE_H_

#include <cstdint>
#include <memory>

#include "platform/platform.h"

namespace korvalin::platform::posix {

// The one place where the system's error numbers become the program's
// kinds of file error.
FileError fileErrorOf(int error);

// The open file of `descriptor`, which it closes. `sizeAtOpen` is the size
// the open found, from the status it took.
std::unique_ptr<File> adoptDescriptor(int descriptor, std::uint64_t sizeAtOpen);

}  // namespace korvalin::platform::posix

#endif  // KORVALIN_PLATFORM_POSIX_FILE_H_
