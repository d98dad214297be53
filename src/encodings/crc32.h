// CRC-32 as zlib and PNG compute it: the reflected polynomial EDB88320h,
// initial value and final complement FFFFFFFFh.
#ifndef KORVALIN_ENCODINGS_CRC32_H_
#define KORVALIN_ENCODINGS_CRC32_H_

#include <cstdint>
#include <span>

namespace korvalin {

// The CRC-32 of `bytes`; "123456789" gives CBF43926h.
// With `previous`, the CRC of a longer stream goes on over `bytes`:
// crc32(b, crc32(a)) is the CRC-32 of a followed by b.
std::uint32_t crc32(std::span<const std::uint8_t> bytes, std::uint32_t previous = 0);

}  // namespace korvalin

#endif  // KORVALIN_ENCODINGS_CRC32_H_
