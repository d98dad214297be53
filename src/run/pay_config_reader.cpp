/*
 * Reads seven values from one stream in a fixed order and turns them into the pay settings. A
 * table gives each value's kind and name, and a value's place in that table ties it to its
 * setting. The items as read are kept beside the settings, because the warnings quote their text
 * and give their line. Warnings are worked out after all seven values have been read, and they
 * change no setting.
 */
#include "run/pay_config_reader.h"

#include <cmath>
#include <cstdint>
#include <utility>

#include "base/failure.h"
#include "io/number_text.h"

namespace korvalin {
namespace {

struct SettingRead {
  ItemKind kind;
  std::string_view name;
};

// The order must be that of Setting: items are stored by their index here and looked up by the
// enum's value, so two swapped rows would read a value by the wrong rule and name it wrongly.
constexpr std::array<SettingRead, kSettingCount> kSettingReads = {{
    {ItemKind::kNumber, "the alignment threshold"},
    {ItemKind::kNumber, "the experience threshold"},
    {ItemKind::kWord, "the award mode"},
    {ItemKind::kNumber, "the credits per point"},
    {ItemKind::kNumber, "the least or fixed award"},
    {ItemKind::kLine, "the message"},
    {ItemKind::kLine, "the log line"},
}};

// The limits are applied to the value as read, so the rounding only ever
// sees values inside them and cannot overflow.
std::int16_t threshold(double value, double lowest, double highest) {
  // 40000 gives 32000 here, and so does 32000.3 without being rounded. Of the values that pass
  // both limits, 99.5 and 100.5 both round to 100.
  if (value > highest) return static_cast<std::int16_t>(highest);
  if (value < lowest) return static_cast<std::int16_t>(lowest);
  return static_cast<std::int16_t>(std::nearbyint(value));  // ties to even
}

bool equalIgnoringCase(std::string_view a, std::string_view b) {
  // Changes only the letters a to z, so the result does not depend on the locale.
  const auto upper = [](char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
  };
  // Also keeps the index below inside `b`.
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (upper(a[i]) != upper(b[i])) return false;
  }
  return true;
}

// A number as the warnings show it: without the sign position's blank.
std::string shownNumber(double value) {
  std::string text = numberText(value);
  // 12 is written with a blank where a minus sign would stand; -12 has no blank to drop.
  if (text.front() == ' ') text.erase(0, 1);
  return text;
}

}  // namespace

std::string_view settingName(Setting setting) {
  return kSettingReads[static_cast<std::size_t>(setting)].name;
}

// The reading functions below do not call this, so the caller must do so before the first item is
// read. `where` goes into the failure, which thus points at the caller.
void startPayConfig(TextReader& config, SourceLocation where) {
  if (config.startEditedText(where) == TextForm::kUtf16) {
    failRun(FailureCode::kBadFileMode,
            config.name() +
                ": reading the configuration: it is saved as UTF-16 text, which cannot be read; "
                "save it as plain text (ANSI or UTF-8) and run again",
            where);
  }
}

PayConfigItems readPayConfigItems(TextReader& config) {
  PayConfigItems read;
  for (std::size_t i = 0; i < kSettingCount; ++i) {
    // Each item starts where the one before it ended, so one value too many or too few on a line
    // shifts all that follow.
    read.items[i] = readItem(config, kSettingReads[i].kind, kSettingReads[i].name);
  }
  PayConfig& settings = read.settings;
  settings.modeWord = read.item(Setting::kMode).text;
  settings.creditsPerPoint = read.item(Setting::kCreditsPerPoint).number;
  settings.minimumAmount = read.item(Setting::kAmount).number;
  settings.messageTemplate = read.item(Setting::kMessage).text;
  settings.logTemplate = read.item(Setting::kLog).text;

  settings.experienceThreshold = threshold(read.item(Setting::kExperience).number, 0, 32000);
  settings.alignmentThreshold = threshold(read.item(Setting::kAlignment).number, -32000, 32000);
  // A line of blanks comes out empty too. Only the setting is filled in; the item keeps its empty
  // text.
  if (settings.modeWord.empty()) settings.modeWord = "SET";
  return read;
}

PayConfig readPayConfig(TextReader& config) { return readPayConfigItems(config).settings; }

// If a read fails, the failure leaves from here before `warn` has been called at all.
PayConfig readPayConfig(TextReader& config, const std::function<void(std::string_view)>& warn) {
  PayConfigItems read = readPayConfigItems(config);
  for (const std::string& warning : payConfigWarnings(read, config.name())) {
    // The view is of a temporary string that ends with this statement, so `warn` must copy
    // whatever it keeps.
    warn("korvalin: " + warning + "\n");
  }
  // A member of a local is not moved by a plain return, so the move is written out to spare
  // copying the strings.
  return std::move(read.settings);
}

std::vector<std::string> payConfigWarnings(const PayConfigItems& read, std::string_view fileName) {
  std::vector<std::string> warnings;
  const auto warn = [&](Setting setting, const std::string& what) {
    std::string line(fileName);
    line += ": line ";
    line += std::to_string(read.item(setting).line);
    line += ": warning: ";
    line += what;
    warnings.push_back(std::move(line));
  };
  const PayConfig& settings = read.settings;

  // Kept in reading order, which gives the warnings their order. The message is left out, as
  // nothing is checked in it.
  for (const Setting setting : {Setting::kAlignment, Setting::kExperience, Setting::kMode,
                                Setting::kCreditsPerPoint, Setting::kAmount, Setting::kLog}) {
    const TextItem& item = read.item(setting);
    const std::string named = std::string(settingName(setting)) + " " + quotedText(item.raw);
    switch (setting) {
      case Setting::kMode:
        // Catches "xp", "Xp" and "xP". The exact word never gets here, since it is the per point
        // mode.
        if (!isPerPointMode(settings) && equalIgnoringCase(settings.modeWord, kPerPointMode)) {
          warn(setting, named +
                            " is XP in other letters, which pays a fixed award; only XP in "
                            "capitals pays per point of experience");
        }
        break;
      case Setting::kLog:
        if (settings.logTemplate.starts_with('@')) {
          warn(setting, named +
                            " starts with \"@\", so it is logged as it is, without the "
                            "player's name");
        }
        break;
      default:
        // The first test that fits wins, so a number item gets one warning at most: a fixed award
        // of "." is reported for its missing digits, not as an award of 0.
        if (const NumberTextShape shape = numberTextShape(item.raw); !shape.anyDigit) {
          warn(setting, named +
                            " has no digits and reads as 0; a line that is not a number "
                            "moves every later value");
        } else if (shape.textAfter) {
          warn(setting, named + " has text after its number, which is ignored: it reads as " +
                            shownNumber(item.number));
        } else if (setting == Setting::kAmount && !isPerPointMode(settings) &&
                   settings.minimumAmount == 0) {
          warn(setting, "the fixed award is 0: the players who qualify are paid nothing");
        }
        break;
    }
  }
  return warnings;
}

}  // namespace korvalin
