#include "run/records/activity_log.h"

#include <algorithm>

#include "base/ascii.h"
#include "io/text_appender.h"
#include "run/records/texts.h"

namespace korvalin {

namespace {

// Appends the line to `line`, which may hold what comes before it.
void appendLogLine(std::string& line, std::string_view logTemplate, std::string_view playerName) {
  const std::size_t start = line.size();
  const std::size_t at = logTemplate.find('@');
  if (at == std::string_view::npos || at == 0) {
    line += logTemplate;
  } else {
    appendReplacedAt(line, logTemplate, at, playerName, "the log line", SourceLocation::current());
    // Players fill in their own names: a line end in one would end the line
    // there and write a line of the player's making after it.
    const auto name = line.begin() + static_cast<std::ptrdiff_t>(start + at);
    std::replace_if(
        name, name + static_cast<std::ptrdiff_t>(playerName.size()),
        [](char byte) { return byte == '\r' || byte == '\n'; }, '?');
  }
  // The game, and the next run looking for its write position, would stop
  // at the end mark.
  std::replace(line.begin() + static_cast<std::ptrdiff_t>(start), line.end(),
               static_cast<char>(kEndOfText), '?');
}

}  // namespace

std::string buildLogLine(std::string_view logTemplate, std::string_view playerName) {
  std::string line;
  appendLogLine(line, logTemplate, playerName);
  return line;
}

std::string buildEndedLogLine(std::string_view logTemplate, std::string_view playerName) {
  std::string line;
  // Room for the line end, so that it is made in one allocation.
  line.reserve(logTemplate.size() + playerName.size() + kLogLineEnd.size());
  appendLogLine(line, logTemplate, playerName);
  line += kLogLineEnd;
  return line;
}

void writeLogLine(TextAppender& log, std::string_view line,
                  const TextAppender::BeforeLine& beforeLine) {
  log.appendLine(line, beforeLine);
}

}  // namespace korvalin
