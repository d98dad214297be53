// The game's log file: one line for each paid player.
#ifndef KORVALIN_RUN_RECORDS_ACTIVITY_LOG_H_
#define KORVALIN_RUN_RECORDS_ACTIVITY_LOG_H_

#include <string>
#include <string_view>

#include "io/text_appender.h"

namespace korvalin {

// The log template with the player's name in place of its first "@", unless
// that "@" is the template's first character: then, as when there is no
// "@", the template is the line unchanged. A byte 1Ah, which would end the
// log's readable text there, is written as "?", and so are the CR and LF
// bytes of the name, which would end the line there and start another. A
// line longer than kLongestText stops the run with "Illegal function call".
std::string buildLogLine(std::string_view logTemplate, std::string_view playerName);

// The line ends of a log line as it is written.
inline constexpr std::string_view kLogLineEnd = "\r\n";

// The same line followed by kLogLineEnd, as the log holds it.
std::string buildEndedLogLine(std::string_view logTemplate, std::string_view playerName);

// Appends `line`, made by buildLogLine, to the log as one line;
// `beforeLine` is called right before it is written (TextAppender).
void writeLogLine(TextAppender& log, std::string_view line,
                  const TextAppender::BeforeLine& beforeLine = {});

}  // namespace korvalin

#endif  // KORVALIN_RUN_RECORDS_ACTIVITY_LOG_H_
