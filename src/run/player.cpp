/*
 * Judges one player at a time from the player file and reads the name, writing nothing. The two
 * thresholds come first, then the award and its message, and last the pay flag. The file position
 * of each field read comes from fieldPosition.
 */
#include "run/player.h"

#include <array>

#include "encodings/short_string.h"
#include "io/binary_file.h"
#include "io/number_text.h"
#include "run/game_files.h"
#include "run/texts.h"

namespace korvalin {
namespace {

// The 1-based file position of a field of player n's record.
std::int32_t fieldPosition(std::int16_t player, std::int32_t offset) {
  // Player n's record starts at byte offset kSize * n, so one record's space precedes player 1's.
  return PlayerRecord::kSize * player + offset + 1;
}

double computeAward(const PayConfig& config, std::int16_t experience) {
  if (!isPerPointMode(config)) return config.minimumAmount;
  const double perPoint = config.creditsPerPoint * static_cast<double>(experience);
  // The minimum is a floor: at 2 credits per point and minimum 100, experience 30 gives 100 and 80
  // gives 160.
  return perPoint < config.minimumAmount ? config.minimumAmount : perPoint;
}

}  // namespace

PlayerAssessment assessPlayer(BinaryFile& players, const PayConfig& config, std::int16_t player) {
  // Both words are read before either is tested.
  const std::int16_t alignment =
      readWordAt(players, fieldPosition(player, PlayerRecord::kAlignmentOffset));
  const std::int16_t experience =
      readWordAt(players, fieldPosition(player, PlayerRecord::kExperienceOffset));
  PlayerAssessment result;
  // A value equal to its threshold passes.
  if (config.alignmentThreshold > alignment || config.experienceThreshold > experience) {
    return result;
  }

  result.award = computeAward(config, experience);
  std::string awardText = numberText(result.award);
  awardText.erase(0, awardText.find_first_not_of(' '));
  result.messageText = fillAwardPlaceholder(config.messageTemplate, awardText);

  // Read only after both thresholds pass; a kNotPayable result still carries its award and
  // message.
  const std::int16_t payFlag =
      readWordAt(players, fieldPosition(player, PlayerRecord::kPayFlagOffset));
  result.outcome = payFlag == kPaidFlag ? Assessment::kPayable : Assessment::kNotPayable;
  return result;
}

std::string readPlayerName(BinaryFile& players, std::int16_t player) {
  std::array<std::uint8_t, PlayerRecord::kNameWidth> field{};
  readAt(players, fieldPosition(player, PlayerRecord::kNameOffset), field);
  return shortStringText(std::string(field.begin(), field.end()));
}

std::string fillAwardPlaceholder(std::string_view messageTemplate, std::string_view awardText) {
  // Only the first "@" is replaced; later ones stay as text.
  const std::size_t at = messageTemplate.find('@');
  if (at == std::string_view::npos) return std::string(messageTemplate);
  return replaceAt(messageTemplate, at, awardText);
}

}  // namespace korvalin
