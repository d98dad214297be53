// How a run stops before its end. There are three causes and one way: an
// operation that cannot be carried out calls failRun; a read or the driver
// that meets an interrupt request calls interruptRun; a run that the journal
// of the run before says must not go on (it stopped, it cannot be trusted,
// there is nothing to finish) is refused with refuseRun before it writes
// anything. None returns: each throws its own exception (RunFailure,
// RunInterrupted, JournalRefusal), and each command catches them in one
// place, where it closes the files and gives the exit status: runPayday for
// a run, a dry run, --resume and --undo, and checkPayConfig, showGame and
// showLastRun for the commands that only read. Nothing retries or undoes
// what was written.
//
// A few places catch a RunFailure on purpose and say why there:
// - planRun keeps a failure met while planning, and throws it again once
//   the players before it are paid, where the run would have met it;
// - endJournal drops a failure to write the journal's end: the run then
//   reads as stopped, which is never wrong;
// - GameFiles::closeEach hands each failing close on and closes the rest;
// - a write that filled the disk drops the complaint of the file's close
//   about the same lost bytes (io/binary_file.cpp);
// - readItem gives a number's conversion failure again with the line that
//   names the item (io/text_file.cpp).
// main ends anything else thrown, a fault of the program, with status 3.
#ifndef KORVALIN_BASE_FAILURE_H_
#define KORVALIN_BASE_FAILURE_H_

#include <cstdint>
#include <exception>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/source_location.h"

namespace korvalin {

// Each kind of failure has a number and one fixed text. Whatever the
// hardware-level cause the system gives (a drive not ready, a damaged
// sector, a failed transfer), it is the one device failure, 57 "Device I/O
// error".
enum class FailureCode : std::uint8_t {
  kIllegalFunctionCall = 5,
  kOverflow = 6,
  kTypeMismatch = 13,
  kOutOfStringSpace = 14,
  kBadFileNameOrNumber = 52,
  kFileNotFound = 53,
  kBadFileMode = 54,  // a file saved in a form the program cannot read (UTF-16)
  kDeviceIoError = 57,
  kDiskFull = 61,
  kInputPastEndOfFile = 62,
  kBadRecordNumber = 63,
  kPermissionDenied = 70,
  kPathFileAccessError = 75,
  kPathNotFound = 76,
};

std::string_view failureText(FailureCode code);

// Where in the program the failing operation was called, as the two 16-bit
// values of the report: a number for the source file and the line.
struct FailureLocation {
  std::uint16_t segment = 0;
  std::uint16_t offset = 0;
};

// The segment is a hash of the source file's base name, so the location of
// a call stays the same across runs and builds of the same source.
FailureLocation locationOf(const SourceLocation& where);

class RunFailure : public std::exception {
 public:
  RunFailure(FailureCode code, FailureLocation location, std::string diagnostic = {})
      : code_(code), location_(location), diagnostic_(std::move(diagnostic)) {}
  FailureCode code() const { return code_; }
  FailureLocation location() const { return location_; }
  // What the operator reads on standard error beside the report's line, in
  // the form "FILE: what was being done: the reason", without the program's
  // name or a line end; empty when the failure has none.
  const std::string& diagnostic() const { return diagnostic_; }
  const char* what() const noexcept override;

 private:
  FailureCode code_;
  FailureLocation location_;
  std::string diagnostic_;
};

// Stops the run with `code`. `where` is the call of the operation that
// failed; operations that can fail take it as a defaulted last argument and
// pass it on, so the report names the caller's line.
[[noreturn]] void failRun(FailureCode code, SourceLocation where = SourceLocation::current());
// The same, with the line for standard error (RunFailure::diagnostic).
[[noreturn]] void failRun(FailureCode code, std::string diagnostic,
                          SourceLocation where = SourceLocation::current());

// An interrupt request (a signal) honoured at a point where the run may stop:
// between two players, or between two blocks of a long read.
class RunInterrupted : public std::exception {
 public:
  explicit RunInterrupted(int signal) : signal_(signal) {}
  int signal() const { return signal_; }
  const char* what() const noexcept override { return "interrupted"; }

 private:
  int signal_;
};

[[noreturn]] void interruptRun(int signal);

// A run refused before it wrote anything: its exit status and the lines for
// standard error, each the text after "korvalin: ".
class JournalRefusal : public std::exception {
 public:
  JournalRefusal(int status, std::vector<std::string> lines)
      : status_(status), lines_(std::move(lines)) {}
  int status() const { return status_; }
  const std::vector<std::string>& lines() const { return lines_; }
  const char* what() const noexcept override { return "refused"; }

 private:
  int status_;
  std::vector<std::string> lines_;
};

[[noreturn]] void refuseRun(int status, std::vector<std::string> lines);

// The report line without its line ends, for example
// "File not found in module FUNC     at address 1A2B:0042".
std::string failureReportLine(const RunFailure& failure);

}  // namespace korvalin

#endif  // KORVALIN_BASE_FAILURE_H_
