// The failure codes of the operating system's file errors.
#ifndef KORVALIN_IO_FILE_ERRORS_H_
#define KORVALIN_IO_FILE_ERRORS_H_

#include "base/failure.h"
#include "platform/platform.h"

namespace korvalin {

// The failure for a refused open or creation. A missing file is 75 here;
// the openers that report it as 53 "File not found" test for it first.
FailureCode openFailure(platform::FileError error);

// The failure for a read or write the system did not carry out.
FailureCode transferFailure(platform::FileError error);

}  // namespace korvalin

#endif  // KORVALIN_IO_FILE_ERRORS_H_
