#include "io/file_errors.h"

#include <string>

namespace korvalin {

using platform::FileError;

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

void explainRefusal(std::string_view name, FileError error) {
  std::string line = "korvalin: ";
  line += name;
  switch (error) {
    case FileError::kNotRegularFile:
      line += " is not a regular file; a device, a FIFO, a socket or a directory is never used\n";
      break;
    case FileError::kDanglingLink:
      line += " is a symbolic link to a file that does not exist; no file is created through it\n";
      break;
    default:
      return;
  }
  platform::writeErrorOutput(line);
}

void syncAndClose(platform::File& file, SourceLocation where) {
  FileError error = file.sync();
  if (const FileError closing = file.close(); error == FileError::kNone) error = closing;
  if (error != FileError::kNone) failRun(transferFailure(error), where);
}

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

}  // namespace korvalin
