// Reading the pay run's settings from the configuration file.
#ifndef KORVALIN_RUN_PAY_CONFIG_READER_H_
#define KORVALIN_RUN_PAY_CONFIG_READER_H_

#include <array>
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "base/source_location.h"
#include "io/text_file.h"
#include "run/pay_config.h"

namespace korvalin {

// The seven values, in the order they are read.
enum class Setting : std::uint8_t {
  kAlignment,
  kExperience,
  kMode,
  kCreditsPerPoint,
  kAmount,
  kMessage,
  kLog,
};
inline constexpr std::size_t kSettingCount = 7;

// What the value is, as the lines about the configuration name it: "the
// credits per point".
std::string_view settingName(Setting setting);

// The settings together with the items and lines they were read from.
struct PayConfigItems {
  PayConfig settings;
  std::array<TextItem, kSettingCount> items;

  const TextItem& item(Setting setting) const { return items[static_cast<std::size_t>(setting)]; }
};

// Takes the start of the configuration, right after it is opened:
// a UTF-8 byte order mark is skipped, and a configuration without any CR is
// read as if each LF were CR LF (TextReader::startEditedText). One saved as
// UTF-16 stops the run with "Bad file mode", and a line for standard error
// that tells to save it as plain text.
void startPayConfig(TextReader& config, SourceLocation where = SourceLocation::current());

// Reads, as one stream, the alignment and experience thresholds (number
// items), the mode word (a word item), the credits per point and the minimum
// amount (number items), the message template and the log template (whole
// lines). The thresholds are limited to their ranges and then rounded to the
// nearest integer, ties to even. A failure carries the line for standard
// error that names the file, the line and the value being read.
PayConfigItems readPayConfigItems(TextReader& config);

// The settings of readPayConfigItems alone.
PayConfig readPayConfig(TextReader& config);

// The same, and each warning about the settings (payConfigWarnings) handed
// to `warn` as a line of standard error, "korvalin: " first.
PayConfig readPayConfig(TextReader& config, const std::function<void(std::string_view)>& warn);

// What the settings hold that a run takes as written but that is most
// likely not meant, each as "FILE: line N: warning: what", in the order of
// the lines: a mode word that is "XP" in another case; a number item
// without a digit, or with text after its number; a log line that starts
// with "@"; a fixed award of 0.
std::vector<std::string> payConfigWarnings(const PayConfigItems& read, std::string_view fileName);

}  // namespace korvalin

#endif  // KORVALIN_RUN_PAY_CONFIG_READER_H_
