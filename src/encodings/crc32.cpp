#include "encodings/crc32.h"

#include <array>
#include <cstddef>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <cpuid.h>
#include <immintrin.h>
#define KORVALIN_CRC32_FOLDING 1
#endif

namespace korvalin {
namespace {

// Slicing by eight: table k holds the CRC of a byte followed by k zero
// bytes, so that eight bytes are folded in with eight lookups and no
// dependency between them, about a fifth of the work of one table.
using Tables = std::array<std::array<std::uint32_t, 256>, 8>;

constexpr Tables makeTables() {
  Tables tables{};
  for (std::uint32_t n = 0; n < 256; ++n) {
    std::uint32_t c = n;
    for (int k = 0; k < 8; ++k) c = (c & 1U) != 0 ? 0xEDB88320U ^ (c >> 1) : c >> 1;
    tables[0][n] = c;
  }
  for (std::size_t k = 1; k < 8; ++k) {
    for (std::size_t n = 0; n < 256; ++n) {
      const std::uint32_t previous = tables[k - 1][n];
      tables[k][n] = tables[0][previous & 0xFFU] ^ (previous >> 8);
    }
  }
  return tables;
}

constexpr Tables kTables = makeTables();

// The CRC's register `c` (complemented) over `length` bytes, by tables.
std::uint32_t byTables(const std::uint8_t* at, std::size_t length, std::uint32_t c) {
  for (; length >= 8; length -= 8, at += 8) {
    const std::uint32_t low = c ^ (std::uint32_t{at[0]} | std::uint32_t{at[1]} << 8 |
                                   std::uint32_t{at[2]} << 16 | std::uint32_t{at[3]} << 24);
    c = kTables[7][low & 0xFFU] ^ kTables[6][(low >> 8) & 0xFFU] ^ kTables[5][(low >> 16) & 0xFFU] ^
        kTables[4][low >> 24] ^ kTables[3][at[4]] ^ kTables[2][at[5]] ^ kTables[1][at[6]] ^
        kTables[0][at[7]];
  }
  for (; length > 0; --length, ++at) c = kTables[0][(c ^ *at) & 0xFFU] ^ (c >> 8);
  return c;
}

#ifdef KORVALIN_CRC32_FOLDING

#define KORVALIN_FOLDING_TARGET __attribute__((target("pclmul,sse4.1")))

KORVALIN_FOLDING_TARGET __m128i load(const std::uint8_t* from) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(from));
}

// `a` carried forward by the power of x that `constants` stand for and
// added to `b`: its high half times one constant, its low half times the
// other.
KORVALIN_FOLDING_TARGET __m128i fold(__m128i a, __m128i constants, __m128i b) {
  return _mm_xor_si128(_mm_xor_si128(_mm_clmulepi64_si128(a, constants, 0x11),
                                     _mm_clmulepi64_si128(a, constants, 0x00)),
                       b);
}

// Folding with carry-less multiplication (Intel's "Fast CRC Computation for
// Generic Polynomials Using PCLMULQDQ Instruction", in the bit-reflected
// form): four 128-bit lanes folded 64 bytes at a time, then into one lane,
// then to 64 and 32 bits and a Barrett reduction. The constants are powers
// of x modulo the polynomial: x^(4*128+32) and x^(4*128-32) mod P for the
// four lanes, x^(128+32) and x^(128-32) for one, x^64 for the last fold,
// and P with x^64 / P for the reduction. Takes and gives the register as
// byTables does; `length` is at least 64 and a multiple of 16.
KORVALIN_FOLDING_TARGET std::uint32_t byFolding(const std::uint8_t* at, std::size_t length,
                                                std::uint32_t c) {
  const __m128i fourLanes = _mm_set_epi64x(0x01C6E41596, 0x0154442BD4);
  const __m128i oneLane = _mm_set_epi64x(0x00CCAA009E, 0x01751997D0);
  const __m128i lastFold = _mm_set_epi64x(0, 0x0163CD6124);
  const __m128i polynomial = _mm_set_epi64x(0x01F7011641, 0x01DB710641);
  __m128i x1 = _mm_xor_si128(load(at), _mm_cvtsi32_si128(static_cast<int>(c)));
  __m128i x2 = load(at + 16);
  __m128i x3 = load(at + 32);
  __m128i x4 = load(at + 48);
  at += 64;
  length -= 64;
  for (; length >= 64; at += 64, length -= 64) {
    x1 = fold(x1, fourLanes, load(at));
    x2 = fold(x2, fourLanes, load(at + 16));
    x3 = fold(x3, fourLanes, load(at + 32));
    x4 = fold(x4, fourLanes, load(at + 48));
  }
  x1 = fold(x1, oneLane, x2);
  x1 = fold(x1, oneLane, x3);
  x1 = fold(x1, oneLane, x4);
  for (; length >= 16; at += 16, length -= 16) x1 = fold(x1, oneLane, load(at));

  // 128 bits to 64, then the low 32 folded once more.
  const __m128i low32 = _mm_setr_epi32(~0, 0, ~0, 0);
  x1 = _mm_xor_si128(_mm_srli_si128(x1, 8), _mm_clmulepi64_si128(x1, oneLane, 0x10));
  x1 = _mm_xor_si128(_mm_srli_si128(x1, 4),
                     _mm_clmulepi64_si128(_mm_and_si128(x1, low32), lastFold, 0x00));
  // Barrett reduction to 32 bits.
  __m128i reduced = _mm_clmulepi64_si128(_mm_and_si128(x1, low32), polynomial, 0x10);
  reduced = _mm_clmulepi64_si128(_mm_and_si128(reduced, low32), polynomial, 0x00);
  return static_cast<std::uint32_t>(_mm_extract_epi32(_mm_xor_si128(x1, reduced), 1));
}

// Whether the processor multiplies without carries (and has SSE 4.1),
// asked once, the first time a CRC is long enough to fold: two cpuid
// instructions, a few microseconds in a virtual machine, which traps them.
bool canFold() {
  static const bool can = [] {
    unsigned int eax = 0;
    unsigned int ebx = 0;
    unsigned int ecx = 0;
    unsigned int edx = 0;
    if (__get_cpuid(1, &eax, &ebx, &ecx, &edx) == 0) return false;
    return (ecx & bit_PCLMUL) != 0 && (ecx & bit_SSE4_1) != 0;
  }();
  return can;
}

#endif

}  // namespace

std::uint32_t crc32(std::span<const std::uint8_t> bytes, std::uint32_t crc) {
  std::uint32_t c = ~crc;
  const std::uint8_t* at = bytes.data();
  std::size_t left = bytes.size();
#ifdef KORVALIN_CRC32_FOLDING
  if (left >= 64 && canFold()) {
    const std::size_t folded = left & ~std::size_t{15};
    c = byFolding(at, folded, c);
    at += folded;
    left -= folded;
  }
#endif
  return ~byTables(at, left, c);
}

}  // namespace korvalin
