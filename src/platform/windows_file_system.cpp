// The game's files on Windows: opened only when they are files on a disk,
// and created only as new files.
#include <string>
#include <string_view>

#include "platform/platform.h"
#include "platform/windows_file.h"
#include "platform/windows_system.h"

namespace korvalin::platform {
namespace {

using windows::adoptHandle;
using windows::fileErrorOf;
using windows::systemText;
using windows::wide;

DWORD desiredAccessOf(Access access) {
  switch (access) {
    case Access::kReadWrite:
      return GENERIC_READ | GENERIC_WRITE;
    case Access::kWriteOnly:
      return GENERIC_WRITE;
    case Access::kReadOnly:
      return GENERIC_READ;
  }
  return GENERIC_READ;
}

// The kind of error of an open of `name` that the system refused.
FileError openErrorOf(std::string_view name, DWORD error) {
  const DWORD attributes = ::GetFileAttributesW(wide(name).c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES) {
    // A directory refuses the open as access denied.
    if (error == ERROR_ACCESS_DENIED && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
      return FileError::kNotRegularFile;
    }
    // The name is there, but as a link to nothing.
    if ((error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) &&
        (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
      return FileError::kDanglingLink;
    }
  }
  return fileErrorOf(error);
}

// `refusal`, when given, receives the system's error code of a refused open.
Opened openHandle(std::string_view name, DWORD desiredAccess, DWORD disposition,
                  DWORD flags = FILE_ATTRIBUTE_NORMAL, DWORD* refusal = nullptr) {
  // The default sharing mode: other programs may read and write the file
  // while the run holds it, and no range is locked.
  const HANDLE handle =
      ::CreateFileW(wide(name).c_str(), desiredAccess, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                    disposition, flags, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    const DWORD error = ::GetLastError();
    if (refusal != nullptr) *refusal = error;
    return {nullptr, openErrorOf(name, error), std::string(name), systemText(error)};
  }
  auto file = adoptHandle(handle);
  // Only a file on a disk is a file of the run; a device name such as NUL,
  // CON or COM1 is not.
  if (::GetFileType(handle) != FILE_TYPE_DISK) {
    return {nullptr, FileError::kNotRegularFile, std::string(name), {}};
  }
  return {std::move(file), FileError::kNone, std::string(name), {}};
}

// The path of the open `handle` after every link, in the ANSI code page,
// without the "\\?\" the system puts before it; empty when it cannot tell.
std::string finalPathOf(HANDLE handle) {
  std::string path(MAX_PATH, '\0');
  DWORD length = ::GetFinalPathNameByHandleA(handle, path.data(), static_cast<DWORD>(path.size()),
                                             FILE_NAME_NORMALIZED);
  if (length >= path.size()) {
    path.resize(length + 1);
    length = ::GetFinalPathNameByHandleA(handle, path.data(), static_cast<DWORD>(path.size()),
                                         FILE_NAME_NORMALIZED);
  }
  if (length == 0 || length >= path.size()) return {};
  path.resize(length);
  if (path.starts_with("\\\\?\\UNC\\")) return "\\\\" + path.substr(8);
  if (path.starts_with("\\\\?\\")) return path.substr(4);
  return path;
}

// The path of `name` with its links followed: the file itself when it is
// one, the directory when `name` is ".".
std::string finalPathOf(std::string_view name) {
  const HANDLE handle = ::CreateFileW(wide(name).c_str(), FILE_READ_ATTRIBUTES,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return {};
  std::string path = finalPathOf(handle);
  ::CloseHandle(handle);
  return path;
}

// What goes before a name beside `anchor`: the path of the directory where
// `anchor` really is and a backslash, or nothing when that is the program's
// own directory or `anchor` does not exist.
std::string besidePrefix(std::string_view anchor) {
  const std::string file = finalPathOf(anchor);
  const std::size_t separator = file.rfind('\\');
  if (file.empty() || separator == std::string::npos) return {};
  const std::string directory = file.substr(0, separator);
  const std::string here = finalPathOf(".");
  if (here.size() == directory.size() &&
      ::CompareStringOrdinal(wide(here).c_str(), -1, wide(directory).c_str(), -1, TRUE) ==
          CSTR_EQUAL) {
    return {};
  }
  return directory + "\\";
}

// The file system ignores case, so the game's names are used as they are.
class WindowsFileSystem final : public FileSystem {
 public:
  Opened open(std::string_view name, Access access) override {
    return openHandle(name, desiredAccessOf(access), OPEN_EXISTING);
  }

  Opened create(std::string_view name) override {
    Opened opened = openHandle(name, GENERIC_READ | GENERIC_WRITE, OPEN_EXISTING);
    if (opened.error != FileError::kNotFound) return opened;
    // Only ever a new file: CREATE_NEW on the entry itself, not on what a
    // link at that name leads to, fails on any entry of the name.
    DWORD refusal = ERROR_SUCCESS;
    opened = openHandle(name, GENERIC_READ | GENERIC_WRITE, CREATE_NEW,
                        FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, &refusal);
    if (refusal != ERROR_FILE_EXISTS && refusal != ERROR_ALREADY_EXISTS) return opened;
    // An entry made meanwhile is opened as it is, never truncated; a link
    // to nothing is refused by that open.
    return openHandle(name, GENERIC_READ | GENERIC_WRITE, OPEN_EXISTING);
  }

  Status checkCreate(std::string_view /*name*/) override {
    // The right to add a file to the directory, asked for on the directory
    // itself: its access control list and the medium decide, and nothing
    // is made.
    const HANDLE directory =
        ::CreateFileW(L".", FILE_ADD_FILE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (directory == INVALID_HANDLE_VALUE) {
      const DWORD error = ::GetLastError();
      return {fileErrorOf(error), systemText(error)};
    }
    ::CloseHandle(directory);
    return {};
  }

  // NTFS journals its metadata: once a file's bytes are flushed its name is
  // on the medium too, and Windows offers no flush of a directory alone.
  Status syncDirectory(std::string_view /*beside*/) override { return {}; }

  // Opened with no access at all, which needs no right to the file's bytes
  // and shares everything, so that it stands in nobody's way. The run's own
  // files are open without FILE_SHARE_DELETE, so that no other program can
  // rename a file over their names meanwhile; this is the check all the same.
  FileIdentity identityOfName(std::string_view name) override {
    const HANDLE handle =
        ::CreateFileW(wide(name).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                      nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return {0, 0, fileErrorOf(::GetLastError())};
    BY_HANDLE_FILE_INFORMATION information{};
    const bool known = ::GetFileInformationByHandle(handle, &information) != 0;
    const DWORD error = known ? ERROR_SUCCESS : ::GetLastError();
    ::CloseHandle(handle);
    if (!known) return {0, 0, fileErrorOf(error)};
    return {
        information.dwVolumeSerialNumber,
        static_cast<std::uint64_t>(information.nFileIndexHigh) << 32 | information.nFileIndexLow,
        FileError::kNone};
  }

  // A file beside another is never opened through a link: the entry's own
  // reparse point is what is opened, and refused as no file on a disk.
  Opened openBeside(std::string_view anchor, std::string_view name, Access access) override {
    const std::string path = besidePrefix(anchor) + std::string(name);
    Opened opened = openHandle(path, desiredAccessOf(access), OPEN_EXISTING,
                               FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT);
    if (opened.error == FileError::kNone && isReparsePoint(path)) {
      return {nullptr, FileError::kNotRegularFile, path, {}};
    }
    return opened;
  }

  Opened createBeside(std::string_view anchor, std::string_view name) override {
    Opened opened = openBeside(anchor, name, Access::kReadWrite);
    if (opened.error != FileError::kNotFound) return opened;
    const std::string path = besidePrefix(anchor) + std::string(name);
    DWORD refusal = ERROR_SUCCESS;
    opened = openHandle(path, GENERIC_READ | GENERIC_WRITE, CREATE_NEW,
                        FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, &refusal);
    if (refusal != ERROR_FILE_EXISTS && refusal != ERROR_ALREADY_EXISTS) return opened;
    return openBeside(anchor, name, Access::kReadWrite);
  }

  Status checkCreateBeside(std::string_view anchor, std::string_view /*name*/) override {
    const std::string prefix = besidePrefix(anchor);
    const std::string directory = prefix.empty() ? std::string(".") : prefix;
    const HANDLE handle =
        ::CreateFileW(wide(directory).c_str(), FILE_ADD_FILE,
                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                      OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
      const DWORD error = ::GetLastError();
      return {fileErrorOf(error), systemText(error)};
    }
    ::CloseHandle(handle);
    return {};
  }

 private:
  static bool isReparsePoint(const std::string& path) {
    const DWORD attributes = ::GetFileAttributesW(wide(path).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES &&
           (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
  }
};

}  // namespace

FileSystem& hostFileSystem() {
  static WindowsFileSystem fileSystem;
  return fileSystem;
}

Status changeDirectory(const std::string& directory) {
  if (::SetCurrentDirectoryW(wide(directory).c_str())) return {};
  const DWORD error = ::GetLastError();
  return {fileErrorOf(error), systemText(error)};
}

std::string currentDirectory() {
  const DWORD length = ::GetCurrentDirectoryA(0, nullptr);
  if (length == 0) return {};
  std::string path(length, '\0');
  const DWORD written = ::GetCurrentDirectoryA(length, path.data());
  if (written == 0 || written >= length) return {};
  path.resize(written);
  return path;
}

}  // namespace korvalin::platform
