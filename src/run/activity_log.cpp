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
  if (at == std::string_view::npos || at == 0) {
    std::string line(logTemplate);
    std::replace(line.begin(), line.end(), kEndOfText, '?');
    return line;
  }
  // Players fill in their own names: a line end in one would end the line
  // there and write a line of the player's making after it.
  std::string name(playerName);
  for (char& byte : name) {
    if (byte == '\r' || byte == '\n') byte = '?';
  }
  std::string line = replaceAt(logTemplate, at, name);
  std::replace(line.begin(), line.end(), kEndOfText, '?');
  return line;
}

void writeLogLine(TextAppender& log, std::string_view line) { appendLine(log, line); }

}  // namespace korvalin
