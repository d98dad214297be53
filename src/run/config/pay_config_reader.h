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
// to `warn` as a line of standard error, "korvalin: " first.
PayConfig readPayConfig(TextReader& config, const std::function<void(std::string_view)>& warn);

// What the settings hold that a run takes as written but that is most
// likely not meant, each as "FILE: line N: warning: what", in the order of
// the values: an empty line where a value belongs; an LF alone inside a
// number or a line, in a file whose lines end in CR LF; a value that a comma or
// blank ended, so that the rest of its line became the next value; a number
// item without a digit, or with text after its number; a mode word that is
// XP but for its case, blanks or tabs; a fixed award of 0; awards the bank
// cannot hold (too large for a balance, or too small to be anything but 0
// on a balance of 0); a template without "@", or a log template that
// starts with it; a template that can grow past kLongestText once the
// award's longest text or the longest name takes the place of its "@";
// text after the seventh value.
std::vector<std::string> payConfigWarnings(const PayConfigItems& read, std::string_view fileName);

}  // namespace korvalin

#endif  // KORVALIN_RUN_CONFIG_PAY_CONFIG_READER_H_
