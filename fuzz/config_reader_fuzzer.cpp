// The configuration reader on arbitrary bytes, taken as a run takes them:
// it yields the settings, the lines they come from in order, and the
// warnings about them, or stops with one of the failures a configuration
// file can cause, with a line for standard error that names the file. No
// text read is longer than the longest text the system holds; a file too
// short to hold a longer one never stops with "Out of string space".
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/failure.h"
#include "expect.h"
#include "io/text_file.h"
#include "memory_file_system.h"
#include "run/config/pay_config_reader.h"
#include "run/config/pay_config_warnings.h"

namespace korvalin::fuzzing {
namespace {

bool holdsNoNul(std::string_view text) { return text.find('\0') == std::string_view::npos; }

void checkItems(const PayConfigItems& read) {
  std::int64_t line = 1;
  for (const TextItem& item : read.items) {
    expect(item.line >= line, "each value is read on its line or a later one");
    line = item.line;
  }
  if (read.unread) {
    expect(read.unread->line >= line && !read.unread->raw.empty(),
           "text after the seventh value lies after it and is not empty");
  }
  std::int64_t warnedLine = 0;
  for (const std::string& warning : payConfigWarnings(read, "KORVALIN.CFG")) {
    expect(warning.starts_with("KORVALIN.CFG: line ") &&
               warning.find(": warning: ") != std::string::npos,
           "a warning names the file and the line", warning);
    const std::int64_t at =
        std::stoll(warning.substr(std::string_view("KORVALIN.CFG: line ").size()));
    expect(at >= warnedLine, "the warnings come in the order of their lines", warning);
    warnedLine = at;
  }
  const std::optional<std::string> note = payConfigNote(read, "KORVALIN.CFG");
  expect(note.has_value() == read.unread.has_value(),
         "a note exactly when there is text after the seventh value");
}

void checkSettings(const PayConfig& config) {
  expect(config.alignmentThreshold >= -32000 && config.alignmentThreshold <= 32000,
         "alignment threshold within -32000..32000");
  expect(config.experienceThreshold >= 0 && config.experienceThreshold <= 32000,
         "experience threshold within 0..32000");
  expect(!config.modeWord.empty(), "an empty mode word becomes SET");
  // Numbers beyond the double range are failures, so every value is finite.
  expect(config.creditsPerPoint - config.creditsPerPoint == 0, "credits per point finite");
  expect(config.minimumAmount - config.minimumAmount == 0, "minimum amount finite");
  // 00h bytes are dropped when read.
  expect(holdsNoNul(config.modeWord) && holdsNoNul(config.messageTemplate) &&
             holdsNoNul(config.logTemplate),
         "no 00h byte in a text read");
  expect(config.modeWord.size() <= korvalin::kLongestText &&
             config.messageTemplate.size() <= korvalin::kLongestText &&
             config.logTemplate.size() <= korvalin::kLongestText,
         "no text read is longer than the longest text");
}

}  // namespace
}  // namespace korvalin::fuzzing

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using korvalin::FailureCode;
  korvalin::testing::MemoryFileSystem files;
  files.setFile("KORVALIN.CFG", std::string_view(reinterpret_cast<const char*>(data), size));
  korvalin::TextReader reader = korvalin::openForReading(files, "KORVALIN.CFG");
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const bool utf16 = text.starts_with("\xFF\xFE") || text.starts_with("\xFE\xFF");
  try {
    korvalin::startPayConfig(reader);
    korvalin::fuzzing::expect(!utf16, "a UTF-16 configuration is refused");
    const korvalin::PayConfigItems read = korvalin::readPayConfigItems(reader);
    korvalin::fuzzing::checkItems(read);
    korvalin::fuzzing::checkSettings(read.settings);
  } catch (const korvalin::RunFailure& failure) {
    const FailureCode code = failure.code();
    korvalin::fuzzing::expect(
        code == FailureCode::kInputPastEndOfFile || code == FailureCode::kOverflow ||
            code == FailureCode::kTypeMismatch || code == FailureCode::kOutOfStringSpace ||
            (code == FailureCode::kBadFileMode && utf16),
        "a configuration stops only with 62, 6, 13 or 14, or 54 as UTF-16, not", failure.what());
    korvalin::fuzzing::expect(failure.diagnostic().starts_with("KORVALIN.CFG: "),
                              "the failure's line names the file", failure.diagnostic());
    // Without a CR each LF is read as CR LF, which a quoted word keeps.
    const bool lineFeedsDoubled = text.find('\r') == std::string_view::npos;
    korvalin::fuzzing::expect(code != FailureCode::kOutOfStringSpace ||
                                  size > korvalin::kLongestText ||
                                  (lineFeedsDoubled && 2 * size > korvalin::kLongestText),
                              "Out of string space only for a file longer than the longest text");
  }
  return 0;
}
