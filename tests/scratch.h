// Support for the end-to-end tests: a scratch game directory and a run of
// the real binary in it, with standard output redirected.
#ifndef KORVALIN_TESTS_SCRATCH_H_
#define KORVALIN_TESTS_SCRATCH_H_

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace korvalin::testing {

// A fresh empty directory, removed with everything in it afterwards.
class ScratchDirectory {
 public:
  ScratchDirectory();
  ScratchDirectory(const ScratchDirectory&) = delete;
  ScratchDirectory& operator=(const ScratchDirectory&) = delete;
  ~ScratchDirectory();

  const std::filesystem::path& path() const { return path_; }

  void write(std::string_view name, std::string_view bytes) const;
  // The file's bytes, or nothing when it does not exist.
  std::optional<std::string> read(std::string_view name) const;
  // The names of the directory's entries, sorted.
  std::vector<std::string> entries() const;
  // Writes empty each of the four game files a run creates when they are
  // missing (and names on standard error) that the directory lacks.
  void writeMissingGameFiles() const;

 private:
  std::filesystem::path path_;
};

struct RunResult {
  int exitStatus = -1;  // -1 when the program did not exit normally
  std::string output;   // everything it wrote to standard output
  std::string errors;   // everything it wrote to standard error
};

// The program started in a directory, with standard input from /dev/null
// (NUL on Windows) and standard output and standard error redirected to files.
class RunningProgram {
 public:
  RunningProgram(const ScratchDirectory& directory, const std::vector<std::string>& arguments);
  RunningProgram(const RunningProgram&) = delete;
  RunningProgram& operator=(const RunningProgram&) = delete;
  // Kills a program that was not waited for.
  ~RunningProgram();

  int pid() const { return pid_; }
  // What it has written to standard output so far.
  std::string outputSoFar() const;
  // Waits for it to end.
  RunResult wait();

 private:
  // The captured streams live outside the game directory, so that they are
  // not among the files a test compares.
  ScratchDirectory capture_;
  int pid_ = -1;
#ifdef _WIN32
  void* process_ = nullptr;  // the process handle
#endif
};

// Whether this is a Windows build running under Wine, which does not enforce
// every refusal that Windows makes.
bool runningUnderWine();

// Runs the program in `directory` to its end.
RunResult runProgram(const ScratchDirectory& directory,
                     const std::vector<std::string>& arguments = {});

}  // namespace korvalin::testing

#endif  // KORVALIN_TESTS_SCRATCH_H_
