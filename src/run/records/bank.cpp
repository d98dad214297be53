#include "run/records/bank.h"

#include <optional>
#include <string>

#include "base/failure.h"
#include "encodings/six_byte_real.h"
#include "io/binary_file.h"
#include "io/number_text.h"

namespace korvalin {

void depositAward(BinaryFile& bank, std::int16_t player, double award,
                  const BeforeDeposit& beforeDeposit, BalanceLock lock) {
  const std::int32_t position = bankPosition(player);
  // The read, the addition and the write are one update for any program
  // that locks the slot before it changes the balance.
  std::optional<RangeLock> slot;
  if (lock == BalanceLock::kTake) slot.emplace(bank, position, BankSlot::kSize);
  SixByteReal balance{};
  readAt(bank, position, balance);
  const double old = decodeSixByteReal(balance);
  const double sum = old + award;
  if (!hasSixByteReal(sum)) {
    // The operator has to mend the balance or the award by hand: the line
    // names both, and the player.
    failRun(FailureCode::kIllegalFunctionCall,
            bank.name() + ": paying player " + std::to_string(player) + ": the balance " +
                plainNumberText(old) + " plus the award " + plainNumberText(award) + " makes " +
                plainNumberText(sum) +
                ", beyond the range of the bank's balances; the balance was not changed");
  }
  const SixByteReal after = encodeSixByteReal(sum);
  if (beforeDeposit) beforeDeposit(position, balance, after);
  writeAt(bank, position, after);
}

}  // namespace korvalin
