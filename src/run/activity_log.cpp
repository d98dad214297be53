#include "run/activity_log.h"

#include <algorithm>

#include "base/ascii.h"
#include "io/text_appender.h"
#include "run/texts.h"

namespace korvalin {

std::string buildLogLine(std::string_view logTemplate, std::string_view playerName) {
  const std::size_t at = logTemplate.find('@');
  std::string line = at == std::string_view::npos || at == 0
                         ? std::string(logTemplate)
                         : replaceAt(logTemplate, at, playerName);
  // The game, and the next run looking for its write position, would stop
  // at the end mark.
  std::replace(line.begin(), line.end(), static_cast<char>(kEndOfText), '?');
  return line;
}

std::string writeLogLine(TextAppender& log, std::string_view logTemplate,
                         std::string_view playerName) {
  std::string line = buildLogLine(logTemplate, playerName);
  appendLine(log, line);
  return line;
}

}  // namespace korvalin
