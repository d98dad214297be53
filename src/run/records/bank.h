// The bank file: one six-byte real balance per player, player n's slot at
// byte offset 6 * (n - 1).
#ifndef KORVALIN_RUN_RECORDS_BANK_H_
#define KORVALIN_RUN_RECORDS_BANK_H_

#include <cstdint>
#include <functional>

#include "encodings/six_byte_real.h"
#include "io/binary_file.h"

namespace korvalin {

struct BankSlot {
  static constexpr std::int32_t kSize = 6;
};

// The 1-based position of player n's balance.
constexpr std::int32_t bankPosition(std::int16_t player) {
  return BankSlot::kSize * player - (BankSlot::kSize - 1);
}

// Called, with the slot locked, with the balance's position, the bytes read
// and those about to be written, before the write; it may stop the run, and
// then nothing is written.
using BeforeDeposit =
    std::function<void(std::int32_t position, const SixByteReal& before, const SixByteReal& after)>;

// Whether the caller holds the exclusive lock on the balance already.
enum class BalanceLock : std::uint8_t { kTake, kHeld };

// Adds `award` to player n's balance in the bank file and
// writes the new balance back at once, holding a write lock on the slot
// from the read to the write (taken here, or held by the caller since
// before, as `lock` says). A balance beyond the six-byte range stops the
// run before anything is written.
void depositAward(BinaryFile& bank, std::int16_t player, double award,
                  const BeforeDeposit& beforeDeposit = {}, BalanceLock lock = BalanceLock::kTake);

}  // namespace korvalin

#endif  // KORVALIN_RUN_RECORDS_BANK_H_
