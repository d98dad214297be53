// Random numbers on Windows.
#include <cstdint>
#include <random>

#include "platform/platform.h"

namespace korvalin::platform {

std::uint64_t randomBits() {
  // The C++ library's generator, which on Windows draws on the system's.
  std::random_device source;
  return static_cast<std::uint64_t>(source()) << 32 | source();
}

}  // namespace korvalin::platform
