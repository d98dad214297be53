/*
 * Turns a fuzzer's byte string into the files and write fault of one run, and packs such a case
 * back into bytes. Splitting rejects no input: a short one becomes a configuration, a long length
 * is clipped and the fault number wraps. Joining writes the header that splitting reads, so the
 * two must change together.
 */
#include "pay_run_input.h"

#include <algorithm>

namespace korvalin::fuzzing {
namespace {

using platform::FileError;

constexpr std::size_t kHeaderSize = 4 + 2 * kGameFileCount;

// The kinds of write fault, by their number in the input.
constexpr std::array<FileError, 4> kFaultKinds = {FileError::kNone, FileError::kNoSpace,
                                                  FileError::kLockViolation, FileError::kOther};

}  // namespace

PayRunInput splitPayRunInput(std::span<const std::uint8_t> data) {
  PayRunInput input;
  if (data.size() < kHeaderSize) {
    // Too short for a header: the whole input is the configuration of an
    // otherwise empty directory.
    input.files[3] = std::string(data.begin(), data.end());
    return input;
  }
  const std::uint8_t present = data[0];
  input.faultedWrite = data[1];
  input.faultBytes = data[2];
  input.faultError = kFaultKinds[data[3] % kFaultKinds.size()];
  std::size_t at = kHeaderSize;
  for (std::size_t i = 0; i < kGameFileCount; ++i) {
    const std::size_t asked = data[4 + 2 * i] | static_cast<std::size_t>(data[5 + 2 * i]) << 8;
    // `at` starts within the input and grows by no more than what is left, so the subtraction
    // cannot wrap. In a 20-byte input a first file asking for 10 bytes gets the 6 after the
    // header.
    const std::size_t length = std::min(asked, data.size() - at);
    if ((present >> i & 1U) != 0) {
      const auto start = data.begin() + static_cast<std::ptrdiff_t>(at);
      input.files[i] = std::string(start, start + static_cast<std::ptrdiff_t>(length));
      at += length;
    }
  }
  return input;
}

std::string joinPayRunInput(const PayRunInput& input) {
  std::string bytes(kHeaderSize, '\0');
  std::uint8_t present = 0;
  for (std::size_t i = 0; i < kGameFileCount; ++i) {
    if (!input.files[i]) continue;
    present = static_cast<std::uint8_t>(present | 1U << i);
    const std::size_t length = input.files[i]->size();
    bytes[4 + 2 * i] = static_cast<char>(length & 0xFFU);
    bytes[5 + 2 * i] = static_cast<char>(length >> 8 & 0xFFU);
    bytes += *input.files[i];
  }
  bytes[0] = static_cast<char>(present);
  bytes[1] = static_cast<char>(input.faultedWrite);
  bytes[2] = static_cast<char>(input.faultBytes);
  const auto kind = std::find(kFaultKinds.begin(), kFaultKinds.end(), input.faultError);
  // A kind outside the table is written as 4, which splitting reads back as kNone because 4 % 4 is
  // 0.
  bytes[3] = static_cast<char>(kind - kFaultKinds.begin());
  return bytes;
}

}  // namespace korvalin::fuzzing
