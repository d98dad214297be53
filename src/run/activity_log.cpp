#include "run/activity_log.h"

#include <algorithm>

#include "io/text_appender.h"
#include "run/texts.h"

namespace korvalin {
namespace {

// The byte that ends the readable text of a file read later: the game, and
// the next run looking for its write position, would stop there.
constexpr char kEndOfText = '\x1A';

}  // namespace

std::string buildLogLine(std::string_view logTemplate, std::string_view playerName) {
  const std::size_t at = logTemplate.find('@');
  std::string line = at == std::string_view::npos || at == 0
                         ? std::string(logTemplate)
                         : replaceAt(logTemplate, at, playerName);
  std::replace(line.begin(), line.end(), kEndOfText, '?');
  return line;
}

std::string writeLogLine(TextAppender& log, std::string_view logTemplate,
                         std::string_view playerName, const TextAppender::BeforeLine& beforeLine) {
  std::string line = buildLogLine(logTemplate, playerName);
  log.appendLine(line, beforeLine);
  return line;
}

}  // namespace korvalin
