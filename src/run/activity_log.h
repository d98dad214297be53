// The game's log file: one line for each paid player.
#ifndef KORVALIN_RUN_ACTIVITY_LOG_H_
#define KORVALIN_RUN_ACTIVITY_LOG_H_

#include <string>
#include <string_view>

#include "io/text_appender.h"

namespace korvalin {

// The log template with the player's name in place of its first "@", unless
// that "@" is the template's first character: then, as when there is no
// "@", the template is the line unchanged. A byte 1Ah, which would end the
// log's readable text there, is written as "?".
std::string buildLogLine(std::string_view logTemplate, std::string_view playerName);

// Appends the player's log line to the log. Gives the line, without its
// line end.
std::string writeLogLine(TextAppender& log, std::string_view logTemplate,
                         std::string_view playerName,
                         const TextAppender::BeforeLine& beforeLine = {});

}  // namespace korvalin

#endif  // KORVALIN_RUN_ACTIVITY_LOG_H_
