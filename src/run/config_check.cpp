#include "run/config_check.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/failure.h"
#include "io/number_text.h"
#include "io/text_file.h"
#include "run/endings.h"
#include "run/game_files.h"
#include "run/pay_config_reader.h"

namespace korvalin {
namespace {

// A template is shown whole up to this length.
constexpr std::size_t kLongestShown = 1000;

std::string shown(double value) {
  std::string text = numberText(value);
  if (text.front() == ' ') text.erase(0, 1);
  return text;
}

// What the run takes from the item of `setting`.
std::string valueOf(const PayConfigItems& read, Setting setting) {
  const PayConfig& settings = read.settings;
  switch (setting) {
    case Setting::kAlignment:
      return shown(settings.alignmentThreshold);
    case Setting::kExperience:
      return shown(settings.experienceThreshold);
    case Setting::kMode:
      return settings.modeWord +
             (isPerPointMode(settings) ? ": an award per point of experience" : ": a fixed award");
    case Setting::kCreditsPerPoint:
      return shown(settings.creditsPerPoint);
    case Setting::kAmount:
      return shown(settings.minimumAmount);
    case Setting::kMessage:
    case Setting::kLog:
      break;
  }
  return {};
}

std::string listing(const PayConfigItems& read, std::string_view fileName) {
  std::string text(fileName);
  text += ", as a run reads it:\n";
  for (std::size_t i = 0; i < kSettingCount; ++i) {
    const auto setting = static_cast<Setting>(i);
    const TextItem& item = read.items[i];
    text += "  line " + std::to_string(item.line) + ": ";
    text += settingName(setting);
    text += ": ";
    text += quotedText(item.raw, kLongestShown);
    // A line is taken as it is written.
    if (const std::string value = valueOf(read, setting); !value.empty()) {
      text += " gives " + value;
    }
    text += '\n';
  }
  return text;
}

}  // namespace

int checkPayConfig(const RunEnvironment& environment) {
  try {
    TextReader config = openForReading(environment.files, kConfigFileName);
    startPayConfig(config);
    const PayConfigItems read = readPayConfigItems(config);
    config.close();
    environment.output(listing(read, config.name()));
    const std::vector<std::string> warnings = payConfigWarnings(read, config.name());
    for (const std::string& warning : warnings) environment.errorOutput(errorLine(warning));
    if (const std::optional<std::string> loss = environment.outputLoss()) {
      environment.errorOutput(listingLostLine(*loss));
      return kOutputLostStatus;
    }
    return warnings.empty() ? kSuccessStatus : kWarningsStatus;
  } catch (const RunFailure& failure) {
    environment.errorOutput(failureLine(failure, kConfigFileName));
    environment.output(failureReportLine(failure) + "\n");
    return statusOf(failure.code());
  }
}

}  // namespace korvalin
