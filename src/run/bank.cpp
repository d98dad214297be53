#include "run/bank.h"

#include "encodings/six_byte_real.h"
#include "io/binary_file.h"

namespace korvalin {

void depositAward(BinaryFile& bank, std::int16_t player, double award) {
  const std::int32_t position = BankSlot::kSize * player - (BankSlot::kSize - 1);
  // The read, the addition and the write are one update for any program
  // that locks the slot before it changes the balance.
  const RangeLock slot(bank, position, BankSlot::kSize);
  SixByteReal balance{};
  readAt(bank, position, balance);
  const SixByteReal updated = encodeSixByteReal(decodeSixByteReal(balance) + award);
  writeAt(bank, position, updated);
}

}  // namespace korvalin
