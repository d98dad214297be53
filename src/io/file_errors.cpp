#include "io/file_errors.h"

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
