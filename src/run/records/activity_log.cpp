#include "run/records/activity_log.h"

#include <cstring>

#include "base/ascii.h"
#include "io/text_appender.h"
#include "run/records/texts.h"

namespace korvalin {
namespace {

// Each `byte` among the `count` bytes of `text` from `from` on made "?".
// Lines hold none nearly always; memchr finds that fastest.
void replaceEach(std::string& text, std::size_t from, std::size_t count, char byte) {
  char* at = text.data() + from;
  const char* const end = at + count;
  while (at != end) {
    at = static_cast<char*>(std::memchr(at, byte, static_cast<std::size_t>(end - at)));
    if (at == nullptr) return;
    *at++ = '?';
  }
}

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
    replaceEach(line, start + at, playerName.size(), '\r');
    replaceEach(line, start + at, playerName.size(), '\n');
  }
  // The game, and the next run looking for its write position, would stop
  // at the end mark.
  replaceEach(line, start, line.size() - start, static_cast<char>(kEndOfText));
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
