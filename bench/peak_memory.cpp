// peak-memory COMMAND [ARG...]: runs the command and prints the peak resident
// set size of it and its children in kilobytes, like `/usr/bin/time -f %M`.
// Used by bench/run where the time package is not installed.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: peak-memory COMMAND [ARG...]\n");
    return 2;
  }
  const pid_t child = fork();
  if (child < 0) return 1;
  if (child == 0) {
    execvp(argv[1], argv + 1);
    _exit(127);
  }
  int status = 0;
  if (waitpid(child, &status, 0) != child) return 1;
  rusage usage{};
  getrusage(RUSAGE_CHILDREN, &usage);
  std::fprintf(stderr, "%ld\n", usage.ru_maxrss);  // Linux reports kilobytes
  return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}
