#include "run/config_check.h"

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/failure.h"
#include "io/number_text.h"
#include "io/text_file.h"
#include "run/config/pay_config_reader.h"
#include "run/config/pay_config_warnings.h"
#include "run/console/endings.h"
#include "run/game/game_files.h"
#include "run/game/game_owner.h"
#include "run/game/missing_game_files.h"

namespace korvalin {
namespace {

// A template is shown whole up to this length.
constexpr std::size_t kLongestShown = 1000;

// A word as the listing shows what a run takes: as it is when every byte is
// printable ASCII, else quoted with escapes, so that a tab or a control
// byte shows as what it is and never acts on the terminal.
std::string shownWord(std::string_view word) {
  const bool plain = std::all_of(word.begin(), word.end(), [](char c) {
    return c > ' ' && c < '\x7F' && c != '"' && c != '\\';
  });
  return plain && !word.empty() ? std::string(word) : quotedText(word);
}

// What the run takes from the item of `setting`.
std::string valueOf(const PayConfigItems& read, Setting setting) {
  const PayConfig& settings = read.settings;
  switch (setting) {
    case Setting::kAlignment:
      return plainNumberText(settings.alignmentThreshold);
    case Setting::kExperience:
      return plainNumberText(settings.experienceThreshold);
    case Setting::kMode:
      return shownWord(settings.modeWord) +
             (isPerPointMode(settings) ? ": an award per point of experience" : ": a fixed award");
    case Setting::kCreditsPerPoint:
      return plainNumberText(settings.creditsPerPoint);
    case Setting::kAmount:
      return plainNumberText(settings.minimumAmount);
    case Setting::kMessage:
    case Setting::kLog:
      break;
  }
  return {};
}

// The values read, each with its line, its text as written and what the
// run takes from it.
std::string listing(const PayConfigItems& read, std::string_view fileName) {
  std::string text(fileName);
  text += read.count == kSettingCount ? ", as a run reads it:\n"
                                      : ", as a run reads it, up to the failure:\n";
  for (std::size_t i = 0; i < read.count; ++i) {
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
  PayConfigItems read;
  std::string fileName(kConfigFileName);
  try {
    // As the run would read it: a run as root takes the same identity first.
    actAsOwnerOrRefuse(environment);
    TextReader config = openForReading(environment.files, kConfigFileName);
    fileName = config.name();
    startPayConfig(config);
    readPayConfigItems(config, read);
    config.close();
    environment.output(listing(read, fileName));
    const std::vector<std::string> warnings = payConfigWarnings(read, fileName);
    for (const std::string& warning : warnings) environment.errorOutput(errorLine(warning));
    if (const std::optional<std::string> note = payConfigNote(read, fileName)) {
      environment.errorOutput(errorLine(*note));
    }
    const bool missing = sayMissingGameFiles(environment.files, environment.errorOutput);
    if (const std::optional<std::string> loss = environment.outputLoss()) {
      environment.errorOutput(listingLostLine(*loss));
      return kOutputLostStatus;
    }
    return warnings.empty() && !missing ? kSuccessStatus : kWarningsStatus;
  } catch (const RunFailure& failure) {
    environment.errorOutput(failureLine(failure, kConfigFileName));
    // What was read before the failure often shows its cause: a value
    // moved to the wrong line.
    if (read.count > 0) environment.output(listing(read, fileName));
    environment.output(failureReportLine(failure) + "\n");
    return statusOf(failure.code());
  }
}

}  // namespace korvalin
