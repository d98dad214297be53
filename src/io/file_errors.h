// The failure codes of the operating system's file errors.
#ifndef KORVALIN_IO_FILE_ERRORS_H_
#define KORVALIN_IO_FILE_ERRORS_H_

#include <string_view>

#include "base/failure.h"
#include "base/source_location.h"
#include "platform/platform.h"

namespace korvalin {

// The failure for a refused open or creation. A missing file is 75 here;
// the openers that report it as 53 "File not found" test for it first.
FailureCode openFailure(platform::FileError error);

// When `error` refuses the file `name` for what it is (not a regular file,
// a link to nothing), says so on standard error: the failure report names
// only the failure, and the operator has to find the entry to mend.
void explainRefusal(std::string_view name, platform::FileError error);

// The failure for a read or write the system did not carry out.
FailureCode transferFailure(platform::FileError error);

// Forces what was written through `file` to the medium, then closes it; a
// failure of either stops the run as a failed write does. The file is
// closed in every case.
void syncAndClose(platform::File& file, SourceLocation where);

}  // namespace korvalin

#endif  // KORVALIN_IO_FILE_ERRORS_H_
