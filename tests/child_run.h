// Runs of the real binary in a process set up in ways that a plain run
// (scratch.h) does not offer: standard descriptors closed, a limit on the
// size of the files it writes, standard output that takes no bytes. POSIX
// only.
#ifndef KORVALIN_TESTS_CHILD_RUN_H_
#define KORVALIN_TESTS_CHILD_RUN_H_

#ifndef _WIN32

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "scratch.h"

namespace korvalin::testing {

// Where the program's standard output goes.
enum class OutputTarget : std::uint8_t {
  kCaptured,    // a pipe the test reads
  kFullDevice,  // /dev/full: every write fails with ENOSPC, as on a full disk
  kClosedPipe,  // a pipe whose reader has gone: every write fails with EPIPE
};

struct ChildOptions {
  // Which of descriptors 0, 1 and 2 are closed when the program starts;
  // the others are /dev/null, the captured output and the captured errors.
  bool closeInput = false;
  bool closeOutput = false;
  bool closeErrors = false;
  // RLIMIT_FSIZE. The program ignores SIGXFSZ, so that a write beyond it
  // fails as on a full disk.
  std::optional<std::uint64_t> fileSizeLimit{};
  OutputTarget output = OutputTarget::kCaptured;
  // The supplementary groups the program starts with, when given (the
  // test runs as root to give them).
  std::optional<std::vector<unsigned>> groups{};
};

// Runs the program in `directory` with `arguments` as `options` say. A
// program still running after a minute is ended by SIGALRM, so that no test
// waits for ever on one that hangs; its exit status is then -1.
RunResult runChild(const ScratchDirectory& directory, const std::vector<std::string>& arguments,
                   const ChildOptions& options);

}  // namespace korvalin::testing

#endif  // _WIN32
#endif  // KORVALIN_TESTS_CHILD_RUN_H_
