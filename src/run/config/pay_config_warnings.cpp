#include "run/config/pay_config_warnings.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <utility>

#include "base/ascii.h"
#include "encodings/short_string.h"
#include "encodings/six_byte_real.h"
#include "io/number_text.h"

namespace korvalin {
namespace {

// The longest name the player file holds: its name field less the length
// byte.
constexpr std::size_t kLongestName = kNameFieldWidth - 1;

// Whether an item's text holds nothing but blanks and tabs.
bool isBlank(std::string_view raw) {
  return raw.find_first_not_of(" \t") == std::string_view::npos;
}

// A value's text as a warning shows it: as it is when it holds only
// printable characters other than the quotation mark and the backslash,
// else quoted with escapes (quotedText).
std::string shownText(std::string_view raw) {
  const bool plain = !raw.empty() && std::all_of(raw.begin(), raw.end(), [](char c) {
    return c > ' ' && c < '\x7F' && c != '"' && c != '\\';
  });
  return plain ? std::string(raw) : quotedText(raw);
}

// The sorts of award the bank cannot hold.
enum class Unheld : std::uint8_t { kNone, kTooLarge, kTooSmall };

// The magnitudes a balance holds as they are: the exponent byte of their
// six bytes lies between 1 and 255.
bool heldAsItIs(double award) {
  const double magnitude = std::fabs(award);
  return magnitude >= 0x1p-128 && magnitude < 0x1p127;
}

Unheld unheld(double award) {
  if (award == 0 || heldAsItIs(award)) return Unheld::kNone;
  if (!hasSixByteReal(award)) return std::fabs(award) >= 1 ? Unheld::kTooLarge : Unheld::kTooSmall;
  // 2^-129 has the six bytes of 0.
  return decodeSixByteReal(encodeSixByteReal(award)) == 0 ? Unheld::kTooSmall : Unheld::kNone;
}

// The first award, over the experiences that qualify, that the bank cannot
// hold, and the experience it goes with; kNone when there is none.
struct UnheldAward {
  Unheld kind = Unheld::kNone;
  double award = 0;
  std::int16_t experience = 0;
};

UnheldAward firstUnheldAward(const PayConfig& settings) {
  if (!isPerPointMode(settings)) {
    return {unheld(settings.minimumAmount), settings.minimumAmount, 0};
  }
  // Each award is the least one or the credits per point times a whole
  // experience, no further from 0 than 32,768 times the credits per point
  // and, unless 0, no nearer than the credits per point: when both ends are
  // held, so is every award between.
  const double perPoint = settings.creditsPerPoint;
  if ((settings.minimumAmount == 0 || heldAsItIs(settings.minimumAmount)) &&
      (perPoint == 0 || (heldAsItIs(perPoint) && heldAsItIs(perPoint * 32768)))) {
    return {};
  }
  // Otherwise the award grows or shrinks with the experience: the largest
  // and the smallest lie at the two ends, but an award that is too small may
  // lie anywhere between, so every experience that qualifies is looked at.
  for (std::int32_t experience = std::numeric_limits<std::int16_t>::max();
       experience >= settings.experienceThreshold; --experience) {
    const auto points = static_cast<std::int16_t>(experience);
    const double award = awardFor(settings, points);
    if (const Unheld kind = unheld(award); kind != Unheld::kNone) return {kind, award, points};
  }
  return {};
}

// The longest text an award can have in the message.
std::size_t longestAwardText(const PayConfig& settings) {
  if (!isPerPointMode(settings)) return plainNumberText(settings.minimumAmount).size();
  std::size_t longest = 0;
  for (std::int32_t experience = settings.experienceThreshold;
       experience <= std::numeric_limits<std::int16_t>::max(); ++experience) {
    longest = std::max(
        longest, plainNumberText(awardFor(settings, static_cast<std::int16_t>(experience))).size());
  }
  return longest;
}

// The longest text any award can have: a sign, 16 digits with a point and
// a three-digit exponent ("-1.234567890123456D-308").
constexpr std::size_t kLongestNumberText = 23;

// Gathers the warnings of payConfigWarnings, each one on its line.
class WarningList {
 public:
  WarningList(const PayConfigItems& read, std::string_view fileName)
      : read_(read), fileName_(fileName) {}

  // `value`, the setting's index, orders the warnings of one line.
  void add(std::int64_t line, std::string_view what, std::size_t value = kSettingCount) {
    std::string text(fileName_);
    text += ": line ";
    text += std::to_string(line);
    text += ": warning: ";
    text += what;
    warnings_.push_back({line, value, std::move(text)});
  }
  void add(Setting setting, std::string_view what) {
    add(read_.item(setting).line, what, static_cast<std::size_t>(setting));
  }

  // The warnings in the order of their lines, then of their values; those
  // of one value in the order they were added.
  std::vector<std::string> take() {
    std::stable_sort(warnings_.begin(), warnings_.end(), [](const Warning& a, const Warning& b) {
      return std::pair(a.line, a.value) < std::pair(b.line, b.value);
    });
    std::vector<std::string> lines;
    lines.reserve(warnings_.size());
    for (Warning& warning : warnings_) lines.push_back(std::move(warning.text));
    return lines;
  }

 private:
  const PayConfigItems& read_;
  std::string_view fileName_;
  struct Warning {
    std::int64_t line;
    std::size_t value;
    std::string text;
  };
  std::vector<Warning> warnings_;
};

// The value of `setting` as a warning says it was read.
std::string valueRead(const PayConfigItems& read, Setting setting) {
  const TextItem& item = read.item(setting);
  return settingKind(setting) == ItemKind::kNumber ? plainNumberText(item.number)
                                                   : quotedText(item.text);
}

void warnAboutEmptyLines(const PayConfigItems& read, WarningList& warnings) {
  for (std::size_t i = 0; i < kSettingCount; ++i) {
    const auto setting = static_cast<Setting>(i);
    const TextItem& item = read.items[i];
    const bool freshLine = i == 0 || read.items[i - 1].line != item.line;
    if (!freshLine || !isBlank(item.raw)) continue;
    const std::string name(settingName(setting));
    std::string what = name + " is an empty line";
    switch (settingKind(static_cast<Setting>(i))) {
      case ItemKind::kNumber:
        what += ", which reads as 0";
        break;
      case ItemKind::kWord:
        what += ", which reads as SET, a fixed award";
        break;
      case ItemKind::kLine:
        what += ", so " + name + " is empty";
        break;
    }
    warnings.add(setting, what + "; an empty line left by mistake moves every later value");
  }
}

// An LF alone inside a number or a line: in a file that holds a CR only a
// CR ends a line, so a line added with an LF alone ran into its neighbour.
void warnAboutLineFeeds(const PayConfigItems& read, WarningList& warnings) {
  for (std::size_t i = 0; i < kSettingCount; ++i) {
    if (read.items[i].raw.find('\n') == std::string::npos) continue;
    const auto setting = static_cast<Setting>(i);
    warnings.add(setting,
                 std::string(settingName(setting)) + " " + quotedText(read.items[i].raw) +
                     " holds an LF alone, which is text and not a line end in a file whose lines "
                     "end in CR LF; save the file with one kind of line end, all CR LF or all LF");
  }
}

// A value whose successor starts on its line: a comma or a blank ended it.
void warnAboutSplitValues(const PayConfigItems& read, WarningList& warnings) {
  for (std::size_t i = 0; i + 1 < kSettingCount; ++i) {
    if (read.items[i + 1].line != read.items[i].line) continue;
    const auto setting = static_cast<Setting>(i);
    warnings.add(setting, std::string(settingName(setting)) + " is read as " +
                              valueRead(read, setting) + ", and " +
                              shownText(read.items[i + 1].raw) + " became the next value, " +
                              std::string(settingName(static_cast<Setting>(i + 1))) +
                              ": a comma or a blank ends a value, so every later value moves "
                              "along by one");
  }
}

void warnAboutNumbers(const PayConfigItems& read, WarningList& warnings) {
  for (const Setting setting :
       {Setting::kAlignment, Setting::kExperience, Setting::kCreditsPerPoint, Setting::kAmount}) {
    const TextItem& item = read.item(setting);
    const std::string named = std::string(settingName(setting)) + " " + quotedText(item.raw);
    if (!item.shape.anyDigit) {
      // An empty line has its own warning.
      if (!isBlank(item.raw)) {
        warnings.add(setting, named +
                                  " has no digits and reads as 0; a line that is not a number "
                                  "moves every later value");
      }
    } else if (item.shape.textAfter) {
      warnings.add(setting, named + " has text after its number, which is ignored: it reads as " +
                                plainNumberText(item.number));
    }
  }
}

void warnAboutMode(const PayConfigItems& read, WarningList& warnings) {
  const PayConfig& settings = read.settings;
  if (isPerPointMode(settings)) return;
  std::string letters;
  bool blanks = false;
  bool tabs = false;
  for (const char c : settings.modeWord) {
    if (c == ' ') {
      blanks = true;
    } else if (c == '\t') {
      tabs = true;
    } else {
      letters.push_back(c);
    }
  }
  if (!equalIgnoringAsciiCase(letters, kPerPointMode)) return;
  std::string how;
  const auto also = [&](std::string_view part) {
    if (!how.empty()) how += " and";
    how += part;
  };
  if (letters != kPerPointMode) also(" in other letters");
  if (blanks) also(" with blanks");
  if (tabs) also(" with tabs");
  warnings.add(Setting::kMode, std::string(settingName(Setting::kMode)) + " " +
                                   quotedText(read.item(Setting::kMode).raw) + " is XP" + how +
                                   ", which pays a fixed award; only XP" +
                                   (blanks || tabs ? " alone, in capitals," : " in capitals") +
                                   " pays per point of experience");
}

void warnAboutAwards(const PayConfigItems& read, WarningList& warnings) {
  const PayConfig& settings = read.settings;
  if (!isPerPointMode(settings) && settings.minimumAmount == 0) {
    warnings.add(Setting::kAmount,
                 "the fixed award is 0: the players who qualify are paid nothing");
  }
  const UnheldAward found = firstUnheldAward(settings);
  if (found.kind == Unheld::kNone) return;
  std::string what;
  if (!isPerPointMode(settings)) {
    what = "the fixed award " + plainNumberText(found.award);
  } else if (found.award == settings.minimumAmount) {
    what = "the least award " + plainNumberText(found.award);
  } else {
    what = "the award for an experience of " + std::to_string(found.experience) + ", " +
           plainNumberText(found.award) + ",";
  }
  if (found.kind == Unheld::kTooLarge) {
    what += " is too large for the bank: a balance holds less than " +
            plainNumberText(std::ldexp(1.0, 127)) + ", so a run stops at the player it would pay";
  } else {
    what += " is too small for the bank: a balance of 0 plus it is no further from 0 than " +
            plainNumberText(std::ldexp(1.0, -129)) + ", which a balance ";
    what += hasSixByteReal(found.award)
                ? "holds as 0, so a player whose balance is 0 is paid nothing"
                : "cannot hold, so a run stops at a player whose balance is 0";
  }
  warnings.add(found.award == settings.minimumAmount ? Setting::kAmount : Setting::kCreditsPerPoint,
               what);
}

void warnAboutTemplates(const PayConfigItems& read, WarningList& warnings) {
  const PayConfig& settings = read.settings;
  const auto shown = [&](Setting setting) {
    return std::string(settingName(setting)) + " " + quotedText(read.item(setting).text);
  };
  const auto tooLong = [&](Setting setting, std::string_view templateText, std::string_view with,
                           std::size_t longest) {
    if (templateText.size() - 1 + longest <= kLongestText) return;
    warnings.add(setting, std::string(settingName(setting)) + " is " +
                              std::to_string(templateText.size()) + " bytes long: with " +
                              std::string(with) + " (" + std::to_string(longest) +
                              " bytes) in place of its \"@\" it can pass the longest text, " +
                              std::to_string(kLongestText) +
                              " bytes, and a run stops at the player whose text it would be");
  };

  const std::string& message = settings.messageTemplate;
  if (message.find('@') == std::string::npos) {
    if (!isBlank(message)) {
      warnings.add(Setting::kMessage,
                   shown(Setting::kMessage) + " has no \"@\", so no message shows the award");
    }
  } else if (message.size() - 1 + kLongestNumberText > kLongestText) {
    tooLong(Setting::kMessage, message, "the award's longest text", longestAwardText(settings));
  }

  const std::string& log = settings.logTemplate;
  if (log.starts_with('@')) {
    warnings.add(Setting::kLog, shown(Setting::kLog) +
                                    " starts with \"@\", so it is logged as it is, without the "
                                    "player's name");
  } else if (log.find('@') == std::string::npos) {
    if (!isBlank(log)) {
      warnings.add(Setting::kLog,
                   shown(Setting::kLog) + " has no \"@\", so no log line names the player");
    }
  } else {
    tooLong(Setting::kLog, log, "the longest name", kLongestName);
  }
}

}  // namespace

std::vector<std::string> payConfigWarnings(const PayConfigItems& read, std::string_view fileName) {
  WarningList warnings(read, fileName);
  warnAboutEmptyLines(read, warnings);
  warnAboutLineFeeds(read, warnings);
  warnAboutNumbers(read, warnings);
  warnAboutMode(read, warnings);
  warnAboutAwards(read, warnings);
  warnAboutTemplates(read, warnings);
  warnAboutSplitValues(read, warnings);
  return warnings.take();
}

// Text after the seventh value is a note, not a warning: a run with
// --strict goes ahead. Every slip that moves the values deciding who is
// paid and how much (a line too many above them, a value split in two)
// warns of its own: it leaves a value empty, without digits or split, or
// puts a number where the message belongs. What is left for this text to
// show is a message or log line moved by a line too many above it, with
// every award right, and a note there must not cost a night's pay. The line
// says where notes are not shown at all: after a 1Ah byte.
std::optional<std::string> payConfigNote(const PayConfigItems& read, std::string_view fileName) {
  if (!read.unread) return std::nullopt;
  return std::string(fileName) + ": line " + std::to_string(read.unread->line) +
         ": note: " + quotedText(read.unread->raw, kUnreadTextShown) +
         " comes after the seventh value and is never read; notes belong after a 1Ah byte "
         "(Ctrl-Z), which ends what a run reads, as the sample configuration keeps them. If it "
         "is a value, a value split in two or a line too many above it moved the values";
}

}  // namespace korvalin
