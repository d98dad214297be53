// The property checks of the fuzz targets. A property that does not hold
// aborts the process, which libFuzzer reports as a crash and saves the
// input of.
#ifndef KORVALIN_FUZZ_EXPECT_H_
#define KORVALIN_FUZZ_EXPECT_H_

#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace korvalin::fuzzing {

inline void expect(bool holds, std::string_view what, std::string_view detail = {}) {
  if (holds) return;
  std::fprintf(stderr, "property failed: %.*s %.*s\n", static_cast<int>(what.size()), what.data(),
               static_cast<int>(detail.size()), detail.data());
  std::abort();
}

}  // namespace korvalin::fuzzing

#endif  // KORVALIN_FUZZ_EXPECT_H_
