#include "run/activity_log.h"

#include "io/text_file.h"
#include "run/texts.h"

namespace korvalin {

std::string buildLogLine(std::string_view logTemplate, std::string_view playerName) {
  const std::size_t at = logTemplate.find('@');
  if (at == std::string_view::npos || at == 0) return std::string(logTemplate);
  return replaceAt(logTemplate, at, playerName);
}

void writeLogLine(TextAppender& log, std::string_view logTemplate, std::string_view playerName) {
  appendLine(log, buildLogLine(logTemplate, playerName));
}

}  // namespace korvalin
