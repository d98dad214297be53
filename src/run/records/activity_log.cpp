#include "run/records/activity_log.h"

#include <algorithm>

#include "base/ascii.h"
#include "io/text_appender.h"
#include "run/records/texts.h"

namespace korvalin {

std::string buildLogLine(std::string_view logTemplate, std::string_view playerName) {
  const std::size_t at = logTemplate.find('@');
  // Players fill in their own names: a line end in one would end the line
  // there and write a line of the player's making after it.
  std::string name(playerName);
  for (char& byte : name) {
    if (byte == '\r' || byte == '\n') byte = '?';
  }
  std::string line = at == std::string_view::npos || at == 0
                         ? std::string(logTemplate)
                         : replaceAt(logTemplate, at, name, "the log line");
  // The game, and the next run looking for its write position, would stop
  // at the end mark.
  std::replace(line.begin(), line.end(), static_cast<char>(kEndOfText), '?');
  return line;
}

void writeLogLine(TextAppender& log, std::string_view line,
                  const TextAppender::BeforeLine& beforeLine) {
  log.appendLine(line, beforeLine);
}

}  // namespace korvalin
