#ifndef _WIN32
#include "child_run.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <stdexcept>

namespace korvalin::testing {
namespace {

// Reads both pipes to their ends, whichever the program writes first. A
// limit on the size of the files written would cut short captured files,
// which is why the streams are captured through pipes.
void drain(int output, int errors, RunResult& result) {
  std::array<pollfd, 2> ends{pollfd{output, POLLIN, 0}, pollfd{errors, POLLIN, 0}};
  std::array<std::string*, 2> into{&result.output, &result.errors};
  // A descriptor of -1 is a stream that is not captured.
  int open = (output >= 0 ? 1 : 0) + (errors >= 0 ? 1 : 0);
  while (open > 0) {
    if (::poll(ends.data(), ends.size(), -1) < 0) {
      if (errno == EINTR) continue;
      throw std::runtime_error("poll failed");
    }
    for (std::size_t i = 0; i < ends.size(); ++i) {
      if (ends[i].fd < 0 || ends[i].revents == 0) continue;
      std::array<char, 4096> buffer{};
      const ssize_t got = ::read(ends[i].fd, buffer.data(), buffer.size());
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) {
        ::close(ends[i].fd);
        ends[i].fd = -1;
        --open;
        continue;
      }
      into[i]->append(buffer.data(), static_cast<std::size_t>(got));
    }
  }
}

}  // namespace

RunResult runChild(const ScratchDirectory& directory, const std::vector<std::string>& arguments,
                   const ChildOptions& options) {
  std::vector<std::string> argv{KORVALIN_BINARY};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  std::vector<char*> pointers;
  for (auto& argument : argv) pointers.push_back(argument.data());
  pointers.push_back(nullptr);

  std::array<int, 2> output{};
  std::array<int, 2> errors{};
  if (::pipe2(output.data(), O_CLOEXEC) != 0) throw std::runtime_error("cannot make a pipe");
  if (::pipe2(errors.data(), O_CLOEXEC) != 0) throw std::runtime_error("cannot make a pipe");
  if (options.output == OutputTarget::kClosedPipe) {
    // The reader is gone before the program starts.
    ::close(output[0]);
    output[0] = -1;
  }
  const std::vector<gid_t> groups =
      options.groups ? std::vector<gid_t>(options.groups->begin(), options.groups->end())
                     : std::vector<gid_t>{};
  const pid_t child = ::fork();
  if (child < 0) throw std::runtime_error("cannot fork");
  if (child == 0) {
    // Only async-signal-safe calls from here on; 126 tells the parent that
    // the set-up failed. dup2 clears close-on-exec on the copies.
    const int input = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (input < 0 || ::dup2(input, 0) < 0 || ::dup2(output[1], 1) < 0 || ::dup2(errors[1], 2) < 0) {
      ::_exit(126);
    }
    if (options.output == OutputTarget::kFullDevice) {
      const int full = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
      if (full < 0 || ::dup2(full, 1) < 0) ::_exit(126);
    }
    if (options.closeInput) ::close(0);
    if (options.closeOutput) ::close(1);
    if (options.closeErrors) ::close(2);
    if (options.fileSizeLimit) {
      // SIGXFSZ keeps its default action: the program must ignore it itself.
      const rlimit limit{*options.fileSizeLimit, *options.fileSizeLimit};
      if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(126);
    }
    if (options.groups && ::setgroups(groups.size(), groups.data()) != 0) ::_exit(126);
    ::alarm(60);
    if (::chdir(directory.path().c_str()) != 0) ::_exit(126);
    ::execv(pointers[0], pointers.data());
    ::_exit(127);
  }
  ::close(output[1]);
  ::close(errors[1]);
  RunResult result;
  drain(output[0], errors[0], result);
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  result.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  if (result.exitStatus == 126) throw std::runtime_error("cannot set up the program's process");
  return result;
}

}  // namespace korvalin::testing
#endif  // _WIN32
