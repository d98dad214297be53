// The README and the manual page say what the program does: their tables of
// exit statuses, the manual page's option list and its synopsis agree with
// the program's own tables.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "base/failure.h"
#include "run/command_line.h"
#include "run/console/endings.h"

namespace korvalin::testing {
namespace {

// The documents are read from the source tree, which a Windows build run
// under Wine does not see by its Linux path.
#ifdef _WIN32
#define SKIP_WITHOUT_SOURCES() GTEST_SKIP() << "the source tree is read on Linux"
#else
#define SKIP_WITHOUT_SOURCES() static_cast<void>(0)
#endif

std::string sourceFile(const std::string& name) {
  std::ifstream in(std::string(KORVALIN_SOURCE_DIR) + "/" + name, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The text of `document` from the line `heading` to the next line that
// starts with `nextHeading`.
std::string section(const std::string& document, const std::string& heading,
                    const std::string& nextHeading) {
  const std::size_t start = document.find("\n" + heading + "\n");
  if (start == std::string::npos) return {};
  const std::size_t end = document.find("\n" + nextHeading, start + heading.size() + 2);
  return document.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

// A roff line of bold words (".B 0", ".BR 5 \", \" 6") as plain text.
std::string plain(std::string roff) {
  roff = std::regex_replace(roff, std::regex(R"(^\.BR? )"), "");
  roff = std::regex_replace(roff, std::regex(R"(\\-)"), "-");
  roff = std::regex_replace(roff, std::regex("\""), "");
  roff = std::regex_replace(roff, std::regex(" +"), " ");
  return std::regex_replace(roff, std::regex(" ,"), ",");
}

std::vector<std::string> tableStatuses() {
  std::vector<std::string> statuses;
  for (const ExitStatusRow& row : exitStatusTable()) statuses.emplace_back(row.status);
  return statuses;
}

constexpr FailureCode kCodes[] = {
    FailureCode::kIllegalFunctionCall,
    FailureCode::kOverflow,
    FailureCode::kTypeMismatch,
    FailureCode::kOutOfStringSpace,
    FailureCode::kBadFileNameOrNumber,
    FailureCode::kFileNotFound,
    FailureCode::kBadFileMode,
    FailureCode::kDeviceIoError,
    FailureCode::kDiskFull,
    FailureCode::kInputPastEndOfFile,
    FailureCode::kBadRecordNumber,
    FailureCode::kPermissionDenied,
    FailureCode::kPathFileAccessError,
    FailureCode::kPathNotFound,
};

TEST(Documents, TheReadmesExitStatusesAreTheProgramsTable) {
  SKIP_WITHOUT_SOURCES();
  const std::string table = section(sourceFile("README.md"), "## Exit status", "## ");
  ASSERT_FALSE(table.empty());
  std::vector<std::string> statuses;
  const std::regex row(R"(\n\| ([^|]+) \|)");
  for (std::sregex_iterator it(table.begin(), table.end(), row), end; it != end; ++it) {
    const std::string status = (*it)[1];
    if (status != "status" && !status.starts_with("---")) statuses.push_back(status);
  }
  EXPECT_EQ(statuses, tableStatuses());
  for (const FailureCode code : kCodes) {
    const std::string named =
        std::to_string(statusOf(code)) + " \"" + std::string(failureText(code)) + "\"";
    EXPECT_NE(table.find(named), std::string::npos) << named;
  }
}

TEST(Documents, TheManualPagesExitStatusesAreTheProgramsTable) {
  SKIP_WITHOUT_SOURCES();
  const std::string page = sourceFile("korvalin.1.in");
  const std::string table = section(page, ".SH EXIT STATUS", ".SH ");
  ASSERT_FALSE(table.empty());
  // The statuses are the bold lines after .TP outside the nested list of
  // failures (.RS to .RE).
  std::vector<std::string> statuses;
  std::istringstream lines(table);
  std::string line;
  bool afterTp = false;
  int depth = 0;
  while (std::getline(lines, line)) {
    if (line.starts_with(".RS")) ++depth;
    if (line.starts_with(".RE")) --depth;
    if (afterTp && depth == 0) statuses.push_back(plain(line));
    afterTp = line.starts_with(".TP");
  }
  EXPECT_EQ(statuses, tableStatuses());
  for (const FailureCode code : kCodes) {
    const std::string text(failureText(code));
    const std::string quoted = text.find(' ') == std::string::npos ? text : "\"" + text + "\"";
    const std::string entry =
        ".B " + std::to_string(statusOf(code)) + "\n.RB \\(lq " + quoted + " \\(rq";
    EXPECT_NE(table.find(entry), std::string::npos) << entry;
  }
}

TEST(Documents, TheManualPageListsEveryOptionOfTheTable) {
  SKIP_WITHOUT_SOURCES();
  const std::string options = section(sourceFile("korvalin.1.in"), ".SH OPTIONS", ".SH ");
  ASSERT_FALSE(options.empty());
  // Each entry's first line, as plain text: "-C dir, --directory= dir".
  std::vector<std::string> entries;
  std::istringstream lines(options);
  std::string line;
  bool afterTp = false;
  while (std::getline(lines, line)) {
    if (afterTp) entries.push_back(plain(line));
    afterTp = line.starts_with(".TP");
  }
  ASSERT_EQ(entries.size(), commandLineOptions().size());
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const OptionSpec& option = commandLineOptions()[i];
    EXPECT_NE(entries[i].find("--" + std::string(option.longName)), std::string::npos)
        << entries[i];
    if (option.shortName != '\0') {
      EXPECT_TRUE(entries[i].starts_with(std::string{'-', option.shortName})) << entries[i];
    }
  }
}

// Every option the text names ("-C", "--strict", "--show" of "--show[=player]"),
// roff's font changes and escaped hyphens taken out first.
std::set<std::string> optionsNamed(std::string text) {
  text = std::regex_replace(text, std::regex(R"(\\f[BIRP])"), "");
  text = std::regex_replace(text, std::regex(R"(\\-)"), "-");
  std::set<std::string> named;
  const std::regex option(R"((^|[^A-Za-z0-9_-])(--?[A-Za-z][A-Za-z0-9-]*))");
  for (std::sregex_iterator it(text.begin(), text.end(), option), end; it != end; ++it) {
    named.insert((*it)[2]);
  }
  return named;
}

// The manual page's synopsis and the README's usage name every option of
// the table, by its long or its short name, and no option the table lacks.
TEST(Documents, TheSynopsesHaveEveryOptionOfTheTableAndNoOther) {
  SKIP_WITHOUT_SOURCES();
  const struct {
    const char* where;
    std::string text;
  } synopses[] = {
      {"korvalin.1.in, SYNOPSIS", section(sourceFile("korvalin.1.in"), ".SH SYNOPSIS", ".SH ")},
      {"README.md, Usage", section(sourceFile("README.md"), "## Usage", "Short options")},
  };
  std::set<std::string> known;
  for (const OptionSpec& option : commandLineOptions()) {
    known.insert("--" + std::string(option.longName));
    if (option.shortName != '\0') known.insert(std::string{'-', option.shortName});
  }
  for (const auto& synopsis : synopses) {
    SCOPED_TRACE(synopsis.where);
    ASSERT_FALSE(synopsis.text.empty());
    const std::set<std::string> named = optionsNamed(synopsis.text);
    for (const OptionSpec& option : commandLineOptions()) {
      const std::string longName = "--" + std::string(option.longName);
      const bool shortNamed =
          option.shortName != '\0' && named.contains(std::string{'-', option.shortName});
      EXPECT_TRUE(named.contains(longName) || shortNamed) << longName << " is not named";
    }
    for (const std::string& option : named) {
      EXPECT_TRUE(known.contains(option)) << option << " is no option of the table";
    }
  }
}

}  // namespace
}  // namespace korvalin::testing
