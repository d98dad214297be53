// The input of the pay run fuzz target: the five files of a game directory
// and one write fault, packed into one byte string.
//
// Layout: a presence byte (bit i set: file i exists), the number of the
// write to fault (0 for none), the bytes that write gets through, the kind
// of fault, then five 16-bit lengths, least-significant byte first, then the
// files' bytes one after the other. Files are in this order: player,
// bank, message, configuration, log. A length reaching past the end of the
// input takes what is left.
#ifndef KORVALIN_FUZZ_PAY_RUN_INPUT_H_
#define KORVALIN_FUZZ_PAY_RUN_INPUT_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/platform.h"

namespace korvalin::fuzzing {

inline constexpr std::size_t kGameFileCount = 5;

// The files in the order of the layout; their names are those of the run.
inline constexpr std::array<std::string_view, kGameFileCount> kGameFileNames = {
    "QZDATA.DAT", "MIRVAULT.DAT", "QZSMF.DAT", "KORVALIN.CFG", "QZOPENG.DAT"};

struct PayRunInput {
  // A file that is absent does not exist before the run.
  std::array<std::optional<std::string>, kGameFileCount> files;
  // The write to fault, counting every write of the run from 1; 0 for none.
  std::size_t faultedWrite = 0;
  std::size_t faultBytes = 0;
  platform::FileError faultError = platform::FileError::kNone;
};

PayRunInput splitPayRunInput(std::span<const std::uint8_t> data);
std::string joinPayRunInput(const PayRunInput& input);

}  // namespace korvalin::fuzzing

#endif  // KORVALIN_FUZZ_PAY_RUN_INPUT_H_
