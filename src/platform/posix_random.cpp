// Random numbers on POSIX systems.
#include <sys/random.h>

#include <cerrno>
#include <cstdint>
#include <random>

#include "platform/platform.h"

namespace korvalin::platform {

std::uint64_t randomBits() {
  // One call to the kernel's source, which never blocks once the system has
  // gathered its first entropy; std::random_device would first ask the
  // processor which instructions it has, which a virtual machine answers
  // slowly.
  std::uint64_t bits = 0;
  for (;;) {
    const ssize_t got = ::getrandom(&bits, sizeof bits, 0);
    if (got == static_cast<ssize_t>(sizeof bits)) return bits;
    if (got < 0 && errno == EINTR) continue;
    // A kernel without the call: the C++ library's own way.
    std::random_device source;
    return static_cast<std::uint64_t>(source()) << 32 | source();
  }
}

}  // namespace korvalin::platform
