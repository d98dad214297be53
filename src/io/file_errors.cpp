/*
 * Turns a failed file operation into the failure that stops the run: a code, and a line made of
 * the file's name, what was being done and the reason. Opening and transfers have separate code
 * tables but share the wording of reasons. failOpening and failTransfer choose both and pass them
 * to failFileOperation, which hands the joined line to failRun. openOrCreate raises nothing
 * itself: its caller checks the error and can give the attempt's wording to failOpening.
 */
#include "io/file_errors.h"

#include <string>

namespace korvalin {

using platform::FileError;

// Errors without a case of their own, such as kAccessDenied, become kPathFileAccessError.
FailureCode openFailure(FileError error) {
  switch (error) {
    case FileError::kPathNotFound:
      return FailureCode::kPathNotFound;
    case FileError::kLockViolation:
    case FileError::kWriteProtected:
      return FailureCode::kPermissionDenied;
    case FileError::kDeviceError:
      return FailureCode::kDeviceIoError;
    default:
      return FailureCode::kPathFileAccessError;
  }
}

// Differs from openFailure in that a full disk and a bad position have their own codes here, while
// kPathNotFound falls to the default.
FailureCode transferFailure(FileError error) {
  switch (error) {
    case FileError::kLockViolation:
    case FileError::kWriteProtected:
      return FailureCode::kPermissionDenied;
    case FileError::kNoSpace:
      return FailureCode::kDiskFull;
    case FileError::kDeviceError:
      return FailureCode::kDeviceIoError;
    case FileError::kBadPosition:
      return FailureCode::kBadRecordNumber;
    default:
      return FailureCode::kPathFileAccessError;
  }
}

std::string reasonFor(FileError error, std::string_view systemReason) {
  // The program's own refusals: the system's words would only puzzle
  // ("No such device or address" for a socket).
  switch (error) {
    case FileError::kNotRegularFile:
      return "not a regular file; a device, a FIFO, a socket or a directory is never used";
    case FileError::kDanglingLink:
      return "a symbolic link to a file that does not exist; no file is created through it";
    case FileError::kAmbiguousName:
      return "several entries match the name ignoring case, none exactly; none is used";
    default:
      break;
  }
  // The system's words come before the general ones below, which serve only when it gave none.
  if (!systemReason.empty()) return std::string(systemReason);
  switch (error) {
    case FileError::kNotFound:
      return "no such file";
    case FileError::kPathNotFound:
      return "a directory of its path does not exist";
    case FileError::kLockViolation:
      return "another program has locked the file or this part of it";
    case FileError::kWriteProtected:
      return "the medium takes no writes";
    case FileError::kAccessDenied:
      return "access denied";
    case FileError::kBadPosition:
      return "the position cannot be reached";
    case FileError::kNoSpace:
      return "the disk is full";
    case FileError::kDeviceError:
      return "the device reported an error";
    default:
      return "the system gave no reason";
  }
}

// Offsets count from 0 but the text counts from 1, with both ends included: offset 128 and length
// 128 give "bytes 129 to 256". A length of 0 is worded as a single byte.
std::string byteRange(std::uint64_t offset, std::uint64_t length) {
  if (length <= 1) return "byte " + std::to_string(offset + 1);
  return "bytes " + std::to_string(offset + 1) + " to " + std::to_string(offset + length);
}

void failFileOperation(FailureCode code, std::string_view name, std::string_view doing,
                       std::string_view reason, SourceLocation where) {
  std::string line(name);
  line += ": ";
  line += doing;
  line += ": ";
  line += reason;
  failRun(code, std::move(line), where);
}

// The result is a view into `opened` or of `name`, so it must not outlive the one it came from.
std::string_view foundName(const platform::Opened& opened, std::string_view name) {
  return opened.name.empty() ? name : std::string_view(opened.name);
}

OpenAttempt openOrCreate(platform::FileSystem& files, std::string_view name) {
  OpenAttempt attempt{files.open(name, platform::Access::kReadWrite),
                      "opening for reading and writing"};
  // Only a missing file leads to creation; any other refusal is kept as it is. `doing` changes
  // along with the result, so that a report names the step that failed.
  if (attempt.opened.error == FileError::kNotFound) {
    attempt.opened = files.create(name);
    attempt.doing = "creating";
  }
  return attempt;
}

void failOpening(const platform::Opened& opened, std::string_view name, std::string_view doing,
                 SourceLocation where) {
  failFileOperation(openFailure(opened.error), foundName(opened, name), doing,
                    reasonFor(opened.error, opened.reason), where);
}

void failTransfer(FileError error, const platform::File& file, std::string_view name,
                  std::string_view doing, SourceLocation where) {
  failFileOperation(transferFailure(error), name, doing, reasonFor(error, file.errorReason()),
                    where);
}

void syncAndClose(platform::File& file, std::string_view name, SourceLocation where) {
  const FileError syncing = file.sync();
  // Copied before closing, so that the reason reported belongs to the sync whatever the close does
  // to it.
  const std::string syncReason = syncing != FileError::kNone ? file.errorReason() : std::string();
  // Closes even after a failed sync, before either failure is raised. The sync's failure is looked
  // at first, since it tells that the writes may not have reached the disk.
  const FileError closing = file.close();
  if (syncing != FileError::kNone) {
    failFileOperation(transferFailure(syncing), name, "forcing its writes to the disk",
                      reasonFor(syncing, syncReason), where);
  }
  if (closing != FileError::kNone) failTransfer(closing, file, name, "closing", where);
}

}  // namespace korvalin
