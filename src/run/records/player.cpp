#include "run/records/player.h"

#include <array>
#include <span>
#include <string>
#include <string_view>

#include "encodings/short_string.h"
#include "io/binary_file.h"
#include "io/number_text.h"
#include "run/records/texts.h"

namespace korvalin {
PlayerAssessment assessPlayer(BinaryFile& players, const PayConfig& config, std::int16_t player,
                              RecordsLeft left) {
  std::array<std::uint8_t, PlayerRecord::kSize> record{};
  const std::int32_t position = PlayerRecord::kSize * player + 1;
  {
    // The record decides what is paid: it is read under a shared lock, so
    // that a program that locks it before it writes is never caught half
    // way.
    const RangeLock held(players, position, PlayerRecord::kSize, platform::LockKind::kShared);
    readAt(players, position, record);
    if (left == RecordsLeft::kNone) players.close();
  }
  const auto field = [&](std::int32_t offset, std::int32_t width) {
    return std::span<const std::uint8_t>(record).subspan(static_cast<std::size_t>(offset),
                                                         static_cast<std::size_t>(width));
  };
  const auto wordAt = [&](std::int32_t offset) { return wordFrom(field(offset, 2).first<2>()); };

  PlayerAssessment result;
  const auto name = field(PlayerRecord::kNameOffset, PlayerRecord::kNameWidth);
  result.name = shortStringText(std::string(name.begin(), name.end()));
  const std::int16_t alignment = wordAt(PlayerRecord::kAlignmentOffset);
  const std::int16_t experience = wordAt(PlayerRecord::kExperienceOffset);
  if (config.alignmentThreshold > alignment || config.experienceThreshold > experience) {
    return result;
  }

  result.award = awardFor(config, experience);
  // One text for both the report and the message, which shows it without
  // the blank that stands for the sign of a number not below 0.
  result.awardText = numberText(result.award);
  std::string_view plain = result.awardText;
  if (plain.starts_with(' ')) plain.remove_prefix(1);
  result.messageText = fillAwardPlaceholder(config.messageTemplate, plain);
  result.outcome = wordAt(PlayerRecord::kPayFlagOffset) == kPaidFlag ? Assessment::kPayable
                                                                     : Assessment::kNotPayable;
  return result;
}

std::string fillAwardPlaceholder(std::string_view messageTemplate, std::string_view awardText) {
  const std::size_t at = messageTemplate.find('@');
  if (at == std::string_view::npos) return std::string(messageTemplate);
  return replaceAt(messageTemplate, at, awardText, "the message");
}

}  // namespace korvalin
