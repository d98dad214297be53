// The open files of the POSIX platform layer, for the parts of it that open
// them. Private to the platform layer.
#ifndef KORVALIN_PLATFORM_POSIX_FILE_H_
#define KORVALIN_PLATFORM_POSIX_FILE_H_

#include <sys/stat.h>

#include <memory>

#include "platform/platform.h"

namespace korvalin::platform::posix {

// The one place where the system's error numbers become the program's
// kinds of file error.
FileError fileErrorOf(int error);

// The open file of `descriptor`, which it closes. `atOpen` is the status the
// open took: its size until the first question, and the file's identity,
// which no later change to the file or its name alters.
std::unique_ptr<File> adoptDescriptor(int descriptor, const struct stat& atOpen);

}  // namespace korvalin::platform::posix

#endif  // KORVALIN_PLATFORM_POSIX_FILE_H_
