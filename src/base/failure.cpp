/*
 * Turns the causes that stop a run into exceptions, and a RunFailure into its report line. failRun
 * reduces the call's place to two 16-bit numbers through locationOf as it throws, so the exception
 * carries numbers instead of a source path. failureReportLine later joins them with the text from
 * failureText. Interrupts and refusals carry no location.
 */
#include "base/failure.h"

#include "base/digits.h"

namespace korvalin {

std::string_view failureText(FailureCode code) {
  switch (code) {
    case FailureCode::kIllegalFunctionCall:
      return "Illegal function call";
    case FailureCode::kOverflow:
      return "Overflow";
    case FailureCode::kTypeMismatch:
      return "Type mismatch";
    case FailureCode::kOutOfStringSpace:
      return "Out of string space";
    case FailureCode::kBadFileNameOrNumber:
      return "Bad file name or number";
    case FailureCode::kFileNotFound:
      return "File not found";
    case FailureCode::kBadFileMode:
      return "Bad file mode";
    case FailureCode::kDeviceIoError:
      return "Device I/O error";
    case FailureCode::kDiskFull:
      return "Disk full";
    case FailureCode::kInputPastEndOfFile:
      return "Input past end of file";
    case FailureCode::kBadRecordNumber:
      return "Bad record number";
    case FailureCode::kPermissionDenied:
      return "Permission denied";
    case FailureCode::kPathFileAccessError:
      return "Path/File access error";
    case FailureCode::kPathNotFound:
      return "Path not found";
  }
  // Reached only by a value that is none of the enumerators, such as one made by a cast.
  return "Unprintable error";
}

FailureLocation locationOf(const SourceLocation& where) {
  // The base name only: the directory the program was built in must not
  // change the location.
  std::string_view file = where.file_name();
  // Either separator ends the directory part, so "src/base/failure.cpp" leaves "failure.cpp"; a
  // name without one is hashed whole.
  if (const auto slash = file.find_last_of("/\\"); slash != std::string_view::npos) {
    file.remove_prefix(slash + 1);
  }
  // FNV-1a, folded to 16 bits.
  std::uint32_t hash = 2166136261U;
  for (const char c : file) {
    // Without the cast, a byte above 7Fh would sign-extend where char is signed and give another
    // hash.
    hash ^= static_cast<unsigned char>(c);
    hash *= 16777619U;
  }
  return {static_cast<std::uint16_t>((hash >> 16) ^ (hash & 0xFFFFU)),
          static_cast<std::uint16_t>(where.line() & 0xFFFFU)};
}

// data() serves as a C string because every text failureText returns is a whole literal, ended by
// a zero byte.
const char* RunFailure::what() const noexcept { return failureText(code_).data(); }

void failRun(FailureCode code, SourceLocation where) { throw RunFailure(code, locationOf(where)); }

void failRun(FailureCode code, std::string diagnostic, SourceLocation where) {
  throw RunFailure(code, locationOf(where), std::move(diagnostic));
}

void interruptRun(int signal) { throw RunInterrupted(signal); }

void refuseRun(int status, std::vector<std::string> lines) {
  throw JournalRefusal(status, std::move(lines));
}

std::string failureReportLine(const RunFailure& failure) {
  const auto hex4 = [&](std::uint16_t value) {
    std::string text(4, '0');
    // Filled from the last digit back, so leading zeros stay: 42h gives "0042".
    for (int i = 3; i >= 0; --i) {
      text[static_cast<std::size_t>(i)] = kHexDigits[value & 0xFU];
      value = static_cast<std::uint16_t>(value >> 4);
    }
    return text;
  };
  std::string line(failureText(failure.code()));
  line += " in module FUNC     at address ";
  line += hex4(failure.location().segment);
  line += ':';
  line += hex4(failure.location().offset);
  return line;
}

}  // namespace korvalin
