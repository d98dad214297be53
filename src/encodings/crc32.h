// CRC-32 as zlib and PNG compute it: the reflected polynomial EDB88320h,
// initial value and final complement FFFFFFFFh.
#ifndef KORVALIN_ENCODINGS_CRC32_H_
#define KORVALIN_ENCODINGS_CRC32_H_

#include <cstdint>
#include <span>

namespace korvalin {

// The CRC-32 of `bytes`; "123456789" gives CBF43926h. Given the CRC of the
// bytes before them as `crc`, the CRC of both together, as zlib's crc32
// continues one.
std::uint32_t crc32(std::span<const std::uint8_t> bytes, std::uint32_t crc = 0);

}  // namespace korvalin

#endif  // KORVALIN_ENCODINGS_CRC32_H_
