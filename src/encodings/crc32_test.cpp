#include "encodings/crc32.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace korvalin {
namespace {

std::span<const std::uint8_t> bytesOf(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// The CRC bit by bit, as the polynomial defines it.
std::uint32_t bitwiseCrc32(std::span<const std::uint8_t> bytes) {
  std::uint32_t c = 0xFFFFFFFFU;
  for (const std::uint8_t byte : bytes) {
    c ^= byte;
    for (int k = 0; k < 8; ++k) c = (c & 1U) != 0 ? 0xEDB88320U ^ (c >> 1) : c >> 1;
  }
  return ~c;
}

TEST(Crc32, IsZlibsCrc) {
  EXPECT_EQ(crc32(bytesOf("123456789")), 0xCBF43926U);
  EXPECT_EQ(crc32({}), 0U);
}

// Every length around the eight bytes the tables take at once and the 16
// and 64 the folding takes (where the processor has it), at every
// alignment, against the bit-by-bit CRC; and any split continued gives the
// whole.
TEST(Crc32, EveryLengthAndSplitGivesTheBitwiseCrc) {
  std::vector<std::uint8_t> bytes(300);
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    bytes[i] = static_cast<std::uint8_t>(i * 37 + 11);
  }
  const std::span<const std::uint8_t> all(bytes);
  for (std::size_t start = 0; start < 16; ++start) {
    for (std::size_t length = 0; start + length <= bytes.size(); ++length) {
      const auto part = all.subspan(start, length);
      ASSERT_EQ(crc32(part), bitwiseCrc32(part)) << start << " " << length;
    }
  }
  for (std::size_t split = 0; split <= bytes.size(); ++split) {
    EXPECT_EQ(crc32(all.subspan(split), crc32(all.first(split))), crc32(all)) << split;
  }
}

// A journal's worth of bytes, as the journal's reads and writes check it.
TEST(Crc32, ALongBufferGivesTheBitwiseCrc) {
  std::vector<std::uint8_t> bytes(100'003);
  std::uint32_t state = 12345;
  for (std::uint8_t& byte : bytes) {
    state = state * 1103515245U + 12345U;
    byte = static_cast<std::uint8_t>(state >> 16);
  }
  EXPECT_EQ(crc32(bytes), bitwiseCrc32(bytes));
}

}  // namespace
}  // namespace korvalin
