// The failure codes of the operating system's file errors, the line for
// standard error that names the file, what was being done and why it failed,
// and the opening that the files a run writes share.
#ifndef KORVALIN_IO_FILE_ERRORS_H_
#define KORVALIN_IO_FILE_ERRORS_H_

#include <cstdint>
#include <string>
#include <string_view>

#include "base/failure.h"
#include "base/source_location.h"
#include "platform/platform.h"

namespace korvalin {

// The failure for a refused open or creation. A missing file is 75 here;
// the openers that report it as 53 "File not found" test for it first.
FailureCode openFailure(platform::FileError error);

// The failure for a read or write the system did not carry out.
FailureCode transferFailure(platform::FileError error);

// Why `error` happened, for the operator: the system's own words when it gave
// some, else the program's. A file the program refuses for what it is (not
// a regular file, a link to nothing, a name that matches several entries)
// is always explained in the program's words.
std::string reasonFor(platform::FileError error, std::string_view systemReason);

// "bytes 13 to 18" (or "byte 13") for `length` bytes from the 0-based
// `offset`, counted from 1 as the game's positions are.
std::string byteRange(std::uint64_t offset, std::uint64_t length);

// Stops the run with `code` and the line "NAME: DOING: REASON" for standard
// error (RunFailure::diagnostic).
[[noreturn]] void failFileOperation(FailureCode code, std::string_view name, std::string_view doing,
                                    std::string_view reason, SourceLocation where);

// The entry `opened` names as found on disk, or `name` when the file system
// gave none.
std::string_view foundName(const platform::Opened& opened, std::string_view name);

// An open of a file that the run writes: for reading and writing, the file
// created empty when it does not exist. `doing` says which of the two was
// tried last, for the line of a refusal.
struct OpenAttempt {
  platform::Opened opened;
  std::string_view doing;
};
OpenAttempt openOrCreate(platform::FileSystem& files, std::string_view name);

// Stops the run for the refused open or creation `opened` of `name`, naming
// the entry as found on disk when the file system gave it.
[[noreturn]] void failOpening(const platform::Opened& opened, std::string_view name,
                              std::string_view doing, SourceLocation where);

// Stops the run for `error`, met by `file` (named `name`) while doing
// `doing`, with the failure a failed transfer gives.
[[noreturn]] void failTransfer(platform::FileError error, const platform::File& file,
                               std::string_view name, std::string_view doing, SourceLocation where);

// Forces what was written through `file` to the medium, then closes it; a
// failure of either stops the run as a failed write does. The file is
// closed in every case.
void syncAndClose(platform::File& file, std::string_view name, SourceLocation where);

}  // namespace korvalin

#endif  // KORVALIN_IO_FILE_ERRORS_H_
