// The settings of one pay run, read once from KORVALIN.CFG and unchanged
// afterwards.
#ifndef KORVALIN_RUN_CONFIG_PAY_CONFIG_H_
#define KORVALIN_RUN_CONFIG_PAY_CONFIG_H_

#include <cstdint>
#include <string>
#include <string_view>

namespace korvalin {

struct PayConfig {
  // Lowest alignment that qualifies, -32000 to 32000.
  std::int16_t alignmentThreshold = 0;
  // Lowest experience that qualifies, 0 to 32000.
  std::int16_t experienceThreshold = 0;
  // "XP" selects the award per point of experience; any other word the fixed
  // award. Never empty once read: an empty word becomes "SET".
  std::string modeWord = "SET";
  double creditsPerPoint = 0;
  // The least award in per-point mode, the award itself in any other mode.
  double minimumAmount = 0;
  // The player's message; its first "@" stands for the award.
  std::string messageTemplate;
  // The log line; its first "@" stands for the player's name.
  std::string logTemplate;

  bool operator==(const PayConfig&) const = default;
};

inline constexpr std::string_view kPerPointMode = "XP";

// True only for the mode word "XP" exactly, byte for byte and in its case.
inline bool isPerPointMode(const PayConfig& config) { return config.modeWord == kPerPointMode; }

// The award of a player who qualifies with `experience` points: in
// per-point mode the credits per point times the experience, or the
// minimum amount when that is less; in any other mode the minimum amount.
inline double awardFor(const PayConfig& config, std::int16_t experience) {
  if (!isPerPointMode(config)) return config.minimumAmount;
  const double perPoint = config.creditsPerPoint * static_cast<double>(experience);
  return perPoint < config.minimumAmount ? config.minimumAmount : perPoint;
}

}  // namespace korvalin

#endif  // KORVALIN_RUN_CONFIG_PAY_CONFIG_H_
