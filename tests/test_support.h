// What the tests of every layer share: bytes written as numbers, the failure
// an operation stops the run with, the pattern of a failure's report line,
// the text of the report's header, and readable values in failure messages.
#ifndef KORVALIN_TESTS_TEST_SUPPORT_H_
#define KORVALIN_TESTS_TEST_SUPPORT_H_

#include <cstddef>
#include <initializer_list>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

#include "base/clock.h"
#include "base/failure.h"
#include "run/config/pay_config.h"

namespace korvalin {

// A failure code as its number and text: 53 "File not found".
inline void PrintTo(FailureCode code, std::ostream* out) {
  *out << static_cast<int>(code) << " \"" << failureText(code) << '"';
}

// The settings field by field, in place of their bytes.
inline void PrintTo(const PayConfig& config, std::ostream* out) {
  *out << "{alignment " << config.alignmentThreshold << ", experience "
       << config.experienceThreshold << ", mode \"" << config.modeWord << "\", per point "
       << config.creditsPerPoint << ", minimum " << config.minimumAmount << ", message \""
       << config.messageTemplate << "\", log \"" << config.logTemplate << "\"}";
}

namespace testing {

// The game's file names, spelled here as the fixtures spell the layouts.
inline const std::string kPlayerFile = "QZDATA.DAT";
inline const std::string kBankFile = "MIRVAULT.DAT";
inline const std::string kMessageFile = "QZSMF.DAT";
inline const std::string kConfigFile = "KORVALIN.CFG";
inline const std::string kLogFile = "QZOPENG.DAT";

// Puts `bytes` into `file` from `offset` on, extending it with zero bytes
// as a write past the end of a file does.
inline void putBytes(std::string& file, std::size_t offset, std::string_view bytes) {
  if (file.size() < offset + bytes.size()) file.resize(offset + bytes.size(), '\0');
  file.replace(offset, bytes.size(), bytes);
}

// A message file without the slots' time and date stamps, which differ
// from run to run: the first 165 bytes of each 186-byte slot.
inline std::string withoutStamps(const std::string& messages) {
  std::string kept;
  for (std::size_t slot = 0; slot * 186 < messages.size(); ++slot) {
    kept += messages.substr(slot * 186, 165);
  }
  return kept;
}

// A clock that always reads 7 March 1994, 14:03:27.20, for runs whose
// stamps the tests compare.
inline ClockReading fixedClock() { return {1994, 3, 7, 14, 3, 27, 20}; }

// Bytes given by their values: bytes({0x8C, 0, 0x1A}).
inline std::string bytes(std::initializer_list<int> values) {
  std::string text;
  for (const int value : values) text += static_cast<char>(value);
  return text;
}

// The bytes of a string literal, NUL bytes included: bytes("1\x00 2").
template <std::size_t N>
std::string bytes(const char (&text)[N]) {
  return std::string(text, N - 1);
}

// The failure that `action` stops the run with; nothing when it returns.
template <typename Action>
std::optional<FailureCode> failureOf(Action&& action) {
  try {
    action();
  } catch (const RunFailure& failure) {
    return failure.code();
  }
  return std::nullopt;
}

// A regular expression for a failure's report line with the CR LF before
// and after it. `text` is itself a regular expression: a failure's text, or
// a group that captures it. The address differs from build to build.
inline std::string reportPattern(std::string_view text) {
  return "\r\n" + std::string(text) + " in module FUNC     at address [0-9A-F]{4}:[0-9A-F]{4}\r\n";
}

// The report's first three lines, the same in every run.
inline constexpr std::string_view kReportTitle = "KORVALIN ver 1.2\r\nby Vessick\r\n\r\n";

// The report's header as redirected output shows it: the title, the two
// thresholds as printed (" 0", "-100"), then the mode's lines and the empty
// line after them.
inline std::string reportHeader(std::string_view alignment, std::string_view experience,
                                std::string_view modeLines) {
  return std::string(kReportTitle) + "Scanning for players with an alignment of" +
         std::string(alignment) + " or higher,\r\nand players with experience of" +
         std::string(experience) + " or higher.\r\n\r\n" + std::string(modeLines) + "\r\n";
}

}  // namespace testing
}  // namespace korvalin

#endif  // KORVALIN_TESTS_TEST_SUPPORT_H_
