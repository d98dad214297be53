#include "run/bank.h"

#include "encodings/six_byte_real.h"
#include "io/binary_file.h"
#include "run/game_files.h"

namespace korvalin {

void depositAward(FileTable& files, std::int16_t player, double award) {
  const std::int32_t position = BankSlot::kSize * player - (BankSlot::kSize - 1);
  // The read, the addition and the write are one update for any program
  // that locks the slot before it changes the balance.
  const RangeLock slot(files, kBankChannel, position, BankSlot::kSize);
  SixByteReal balance{};
  readAt(files, kBankChannel, position, balance);
  const SixByteReal updated = encodeSixByteReal(decodeSixByteReal(balance) + award);
  writeAt(files, kBankChannel, position, updated);
}

}  // namespace korvalin
