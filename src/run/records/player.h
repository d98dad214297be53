// Who is paid, and how much: the player file's records and the award rule.
#ifndef KORVALIN_RUN_RECORDS_PLAYER_H_
#define KORVALIN_RUN_RECORDS_PLAYER_H_

#include <cstdint>
#include <string>
#include <string_view>

#include "encodings/short_string.h"
#include "io/binary_file.h"
#include "run/config/pay_config.h"

namespace korvalin {

// The player file holds 126-byte records; the record of player n starts at
// byte offset 126 * n. Words are signed 16-bit, least-significant byte first.
struct PlayerRecord {
  static constexpr std::int32_t kSize = 126;
  static constexpr std::int32_t kNameOffset = 0;  // 42-byte length-prefixed name
  static constexpr auto kNameWidth = static_cast<std::int32_t>(kNameFieldWidth);
  static constexpr std::int32_t kPayFlagOffset = 110;
  static constexpr std::int32_t kAlignmentOffset = 116;
  static constexpr std::int32_t kExperienceOffset = 118;
};

// Only this value of the pay flag has a player paid.
inline constexpr std::int16_t kPaidFlag = 1;

enum class Assessment : std::uint8_t { kNotEligible, kNotPayable, kPayable };

struct PlayerAssessment {
  Assessment outcome = Assessment::kNotEligible;
  double award = 0;         // set for an eligible player
  std::string awardText;    // numberText(award), set for an eligible player
  std::string messageText;  // set for an eligible player
  std::string name;         // as stored: 0 to 41 bytes, nothing trimmed
};

// Whether the run reads more records after this one.
enum class RecordsLeft : std::uint8_t { kMore, kNone };

// Reads player n's record from the player file, in one read, and judges it:
// alignment and experience against the thresholds, then, for an eligible
// player, the award and the pay flag. With `left` kNone the record is the
// last the run reads: the file is closed once it is read, its lock still
// held, and the close releases the lock.
PlayerAssessment assessPlayer(BinaryFile& players, const PayConfig& config, std::int16_t player,
                              RecordsLeft left = RecordsLeft::kMore);

// The template with its first "@" replaced by `awardText`; unchanged when it
// holds none.
std::string fillAwardPlaceholder(std::string_view messageTemplate, std::string_view awardText);

}  // namespace korvalin

#endif  // KORVALIN_RUN_RECORDS_PLAYER_H_
