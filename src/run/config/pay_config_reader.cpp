/*
 * Turns the configuration stream into a PayConfig. startPayConfig refuses a file by size or
 * encoding and is the caller's to run first, since the reading functions do not call it.
 * readPayConfigItems then takes the seven values in order, each through readItem and takeValue,
 * and looks at what follows them; readPayConfig adds the warnings and the note. The position in
 * the TextReader and the caller's PayConfigItems carry the state from step to step.
 */
#include "run/config/pay_config_reader.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <utility>

#include "base/ascii.h"
#include "base/failure.h"
#include "encodings/short_string.h"
#include "encodings/six_byte_real.h"
#include "io/number_text.h"
#include "run/config/pay_config_warnings.h"
#include "run/console/endings.h"

namespace korvalin {
namespace {

struct SettingRead {
  ItemKind kind;
  std::string_view name;
};

// Indexed by the number of a Setting, so the rows must stand in the order of that enum: a row out
// of place would read a value as the wrong kind and name it wrongly in every message.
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
  if (value > highest) return static_cast<std::int16_t>(highest);
  if (value < lowest) return static_cast<std::int16_t>(lowest);
  // Follows the current rounding mode, which is to nearest unless a program changes it: 99.5 gives
  // 100 and -12.5 gives -12.
  return static_cast<std::int16_t>(std::nearbyint(value));  // ties to even
}

// Takes the value of `setting` from its item into the settings, so that
// the settings hold every value read so far, also after a failure.
void takeValue(PayConfig& settings, Setting setting, const TextItem& item) {
  switch (setting) {
    case Setting::kAlignment:
      settings.alignmentThreshold = threshold(item.number, -32000, 32000);
      break;
    case Setting::kExperience:
      settings.experienceThreshold = threshold(item.number, 0, 32000);
      break;
    case Setting::kMode:
      // Only the setting becomes "SET"; the item keeps its empty text and raw bytes, from which
      // the warning about an empty line is made.
      settings.modeWord = item.text.empty() ? "SET" : item.text;
      break;
    case Setting::kCreditsPerPoint:
      settings.creditsPerPoint = item.number;
      break;
    case Setting::kAmount:
      settings.minimumAmount = item.number;
      break;
    case Setting::kMessage:
      settings.messageTemplate = item.text;
      break;
    case Setting::kLog:
      settings.logTemplate = item.text;
      break;
  }
}

bool isLayoutByte(std::uint8_t byte) {
  return byte == ' ' || byte == '\t' || byte == '\r' || byte == '\n' || byte == 0;
}

// Looks through the rest of the configuration for a byte that is not a
// blank, a tab, a line end or 00h, and keeps the line from there.
std::optional<TextItem> unreadText(TextReader& config) {
  std::optional<std::uint8_t> byte = config.next();
  while (byte && isLayoutByte(*byte)) byte = config.next();
  if (!byte) return std::nullopt;
  TextItem unread;
  // Taken while the first byte of the text is the last one read; after the loop below the reader
  // may have moved on.
  unread.line = config.line();
  // With 60 bytes held the loop still adds one, the 61st that marks the text as cut. A 00h is
  // passed over without counting.
  while (byte && *byte != '\r' && *byte != '\n' && unread.raw.size() <= kUnreadTextShown) {
    if (*byte != 0) unread.raw.push_back(static_cast<char>(*byte));
    byte = config.next();
  }
  return unread;
}

}  // namespace

std::string_view settingName(Setting setting) {
  return kSettingReads[static_cast<std::size_t>(setting)].name;
}

ItemKind settingKind(Setting setting) {
  return kSettingReads[static_cast<std::size_t>(setting)].kind;
}

void startPayConfig(TextReader& config, SourceLocation where) {
  // A file of exactly 1048576 bytes is still read; one byte more stops the run.
  if (const std::uint64_t size = config.size(where); size > kLargestPayConfig) {
    failRun(FailureCode::kOutOfStringSpace,
            config.name() + ": reading the configuration: it is " + std::to_string(size) +
                " bytes, more than the " + std::to_string(kLargestPayConfig) +
                " bytes (1 MiB) a configuration may have; it was not read. Seven values fit in "
                "a few lines: mend or replace the file and run again",
            where);
  }
  if (config.startEditedText(where) == TextForm::kUtf16) {
    failRun(FailureCode::kBadFileMode,
            config.name() +
                ": reading the configuration: it is saved as UTF-16 text, which cannot be read; "
                "save it as plain text (ANSI or UTF-8) and run again",
            where);
  }
}

void readPayConfigItems(TextReader& config, PayConfigItems& read) {
  // The count goes up only after a value is stored, so a failure at the message leaves it at 5.
  // Reading starts from the count passed in, so `read` must be fresh.
  for (; read.count < kSettingCount; ++read.count) {
    const std::size_t i = read.count;
    read.items[i] = readItem(config, kSettingReads[i].kind, kSettingReads[i].name);
    takeValue(read.settings, static_cast<Setting>(i), read.items[i]);
  }
  read.unread = unreadText(config);
}

PayConfigItems readPayConfigItems(TextReader& config) {
  PayConfigItems read;
  readPayConfigItems(config, read);
  return read;
}

PayConfig readPayConfig(TextReader& config, const std::function<void(std::string_view)>& warn,
                        const std::function<void(std::string_view)>& note) {
  // A failure here leaves the function before `warn` or `note` is called.
  PayConfigItems read = readPayConfigItems(config);
  for (const std::string& warning : payConfigWarnings(read, config.name())) {
    warn(errorLine(warning));
  }
  if (const std::optional<std::string> line = payConfigNote(read, config.name())) {
    note(errorLine(*line));
  }
  // Comes last because the warnings and the note are made from `read`; a member is not moved on
  // return without std::move.
  return std::move(read.settings);
}

}  // namespace korvalin
