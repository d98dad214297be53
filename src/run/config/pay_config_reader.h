// Reading the pay run's settings from the configuration file.
#ifndef KORVALIN_RUN_CONFIG_PAY_CONFIG_READER_H_
#define KORVALIN_RUN_CONFIG_PAY_CONFIG_READER_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/source_location.h"
#include "io/text_file.h"
#include "run/config/pay_config.h"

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
// The kind of item the value is read as.
ItemKind settingKind(Setting setting);

// At most this much of a text after the seventh value is shown in its
// warning; one byte more is kept, so that the warning shows it was cut.
inline constexpr std::size_t kUnreadTextShown = 60;

// The largest configuration a run reads: seven short values need far less,
// and a larger file (a sparse one of gigabytes, say) would only be read
// through for nothing.
inline constexpr std::uint64_t kLargestPayConfig = std::uint64_t{1} << 20;

// The settings together with the items and lines they were read from.
struct PayConfigItems {
  PayConfig settings;
  std::array<TextItem, kSettingCount> items;
  // How many values were read, in order: kSettingCount once the reading is
  // done; fewer after a failure, and only those are set.
  std::size_t count = 0;
  // The first text after the seventh value, which a run never reads: its
  // line, and the line's bytes from that text on (`raw`, at most 61 of
  // them, 00h dropped); nothing when only blanks, tabs, line ends and 00h
  // follow.
  std::optional<TextItem> unread;

  const TextItem& item(Setting setting) const { return items[static_cast<std::size_t>(setting)]; }
};

// Takes the start of the configuration, right after it is opened:
// a UTF-8 byte order mark is skipped, and a configuration without any CR is
// read as if each LF were CR LF (TextReader::startEditedText). One larger
// than kLargestPayConfig stops the run with "Out of string space" before
// any of it is read, and one saved as UTF-16 with "Bad file mode"; each
// with a line for standard error that says why and what to do.
void startPayConfig(TextReader& config, SourceLocation where = SourceLocation::current());

// Reads, as one stream, the alignment and experience thresholds (number
// items), the mode word (a word item), the credits per point and the minimum
// amount (number items), the message template and the log template (whole
// lines), then looks through what follows for text (`unread`). The
// thresholds are limited to their ranges and then rounded to the nearest
// integer, ties to even. A failure carries the line for standard error that
// names the file, the line and the value being read, and leaves in `read`
// the values read before it.
void readPayConfigItems(TextReader& config, PayConfigItems& read);

// The same, into a PayConfigItems of its own.
PayConfigItems readPayConfigItems(TextReader& config);

// The same, and each warning about the settings (payConfigWarnings) handed
// to `warn` as a line of standard error, "korvalin: " first, then the note
// about text after the seventh value (payConfigNote), if any, to `note`.
PayConfig readPayConfig(TextReader& config, const std::function<void(std::string_view)>& warn,
                        const std::function<void(std::string_view)>& note);

}  // namespace korvalin

#endif  // KORVALIN_RUN_CONFIG_PAY_CONFIG_READER_H_
