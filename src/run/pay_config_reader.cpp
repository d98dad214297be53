#include "run/pay_config_reader.h"

#include <cmath>

namespace korvalin {
namespace {

// The limits are applied to the value as read, so the rounding only ever
// sees values inside them and cannot overflow.
std::int16_t threshold(double value, double lowest, double highest) {
  if (value > highest) return static_cast<std::int16_t>(highest);
  if (value < lowest) return static_cast<std::int16_t>(lowest);
  return static_cast<std::int16_t>(std::nearbyint(value));  // ties to even
}

}  // namespace

PayConfig readPayConfig(TextReader& config) {
  const double alignment = readNumberItem(config);
  const double experience = readNumberItem(config);
  PayConfig settings;
  settings.modeWord = readWordItem(config);
  settings.creditsPerPoint = readNumberItem(config);
  settings.minimumAmount = readNumberItem(config);
  settings.messageTemplate = readWholeLine(config);
  settings.logTemplate = readWholeLine(config);

  settings.experienceThreshold = threshold(experience, 0, 32000);
  settings.alignmentThreshold = threshold(alignment, -32000, 32000);
  if (settings.modeWord.empty()) settings.modeWord = "SET";
  return settings;
}

}  // namespace korvalin
