#include "io/display.h"

#include <gtest/gtest.h>

#include <utility>

namespace korvalin {
namespace {

TEST(Display, ColourNumbersAreTheTextPalettesForegroundColours) {
  // The palette counts blue, green, red; the terminal red, green, blue.
  // 8 to 15 are the bright colours, 16 to 31 the same blinking.
  const std::pair<int, const char*> cases[] = {
      {0, "\x1b[25;30m"},  {1, "\x1b[25;34m"},  {2, "\x1b[25;32m"},  {4, "\x1b[25;31m"},
      {6, "\x1b[25;33m"},  {7, "\x1b[25;37m"},  {9, "\x1b[25;94m"},  {11, "\x1b[25;96m"},
      {12, "\x1b[25;91m"}, {14, "\x1b[25;93m"}, {15, "\x1b[25;97m"}, {28, "\x1b[5;91m"},
      {16, "\x1b[5;30m"},  {31, "\x1b[5;97m"},
  };
  for (const auto& [colour, sequence] : cases) EXPECT_EQ(displayColour(colour), sequence) << colour;
}

}  // namespace
}  // namespace korvalin

// The environment is changed with the POSIX calls; the Windows console
// decides its character set by other means.
#ifndef _WIN32
#include <stdlib.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace korvalin {
namespace {

using Variables = std::vector<std::pair<const char*, const char*>>;

// Every variable the settings depend on, set as given or else unset while
// it lives; the process's own values come back afterwards.
class TestEnvironment {
 public:
  explicit TestEnvironment(const Variables& variables) {
    for (const char* name : kRead) {
      const char* value = ::getenv(name);
      saved_.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
      ::unsetenv(name);
    }
    for (const auto& [name, value] : variables) ::setenv(name, value, 1);
  }
  TestEnvironment(const TestEnvironment&) = delete;
  TestEnvironment& operator=(const TestEnvironment&) = delete;
  ~TestEnvironment() {
    for (const auto& [name, value] : saved_) {
      if (value.has_value()) {
        ::setenv(name, value->c_str(), 1);
      } else {
        ::unsetenv(name);
      }
    }
  }

 private:
  static constexpr const char* kRead[] = {"TERM", "NO_COLOR", "LC_ALL", "LC_CTYPE", "LANG"};
  std::vector<std::pair<const char*, std::optional<std::string>>> saved_;
};

struct SettingsCase {
  Variables variables;
  DisplaySequences sequences;
  bool utf8;
};

TEST(DisplaySettings, ComeFromTermNoColorAndTheFirstLocaleVariableSet) {
  constexpr auto kAll = DisplaySequences::kAll;
  const std::vector<SettingsCase> cases = {
      {{}, kAll, false},
      {{{"TERM", "xterm-256color"}, {"LANG", "en_US.UTF-8"}}, kAll, true},
      {{{"NO_COLOR", "1"}, {"LANG", "C.UTF-8"}}, DisplaySequences::kNoColour, true},
      {{{"NO_COLOR", ""}}, kAll, false},
      {{{"TERM", "dumb"}, {"NO_COLOR", "1"}}, DisplaySequences::kNone, false},
      {{{"TERM", "dumb"}, {"LANG", "C.UTF-8"}}, DisplaySequences::kNone, true},
      // LC_ALL, then LC_CTYPE, then LANG; an empty one does not count.
      {{{"LC_ALL", "C"}, {"LC_CTYPE", "en_US.UTF-8"}, {"LANG", "en_US.UTF-8"}}, kAll, false},
      {{{"LC_ALL", ""}, {"LC_CTYPE", "en_US.utf8"}, {"LANG", "C"}}, kAll, true},
      {{{"LC_CTYPE", "POSIX"}, {"LANG", "en_US.UTF-8"}}, kAll, false},
      {{{"LANG", "de_DE.UTF-8@euro"}}, kAll, true},
      {{{"LC_CTYPE", "UTF-8"}}, kAll, true},
      {{{"LANG", "en_US.ISO-8859-1"}}, kAll, false},
      {{{"LANG", "en_US"}}, kAll, false},
  };
  for (const SettingsCase& test : cases) {
    const TestEnvironment environment(test.variables);
    const DisplaySettings settings = displaySettingsFromEnvironment();
    std::string shown;
    for (const auto& [name, value] : test.variables) shown += std::string(name) + "=" + value + " ";
    EXPECT_EQ(settings.sequences, test.sequences) << shown;
    EXPECT_EQ(settings.utf8, test.utf8) << shown;
  }
}

}  // namespace
}  // namespace korvalin
#endif  // _WIN32
