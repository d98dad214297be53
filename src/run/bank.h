// The bank file: one six-byte real balance per player, player n's slot at
// byte offset 6 * (n - 1).
#ifndef KORVALIN_RUN_BANK_H_
#define KORVALIN_RUN_BANK_H_

#include <cstdint>

#include "io/binary_file.h"

namespace korvalin {

struct BankSlot {
  static constexpr std::int32_t kSize = 6;
};

// Adds `award` to player n's balance in the bank file and
// writes the new balance back at once, holding a write lock on the slot
// from the read to the write. A balance beyond the six-byte range stops the
// run before anything is written.
void depositAward(BinaryFile& bank, std::int16_t player, double award);

}  // namespace korvalin

#endif  // KORVALIN_RUN_BANK_H_
