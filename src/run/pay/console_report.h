// The run's report on the console: the header with the settings, then one
// line for each paid player.
#ifndef KORVALIN_RUN_PAY_CONSOLE_REPORT_H_
#define KORVALIN_RUN_PAY_CONSOLE_REPORT_H_

#include <string_view>

#include "run/config/pay_config.h"
#include "run/console/console_writer.h"

namespace korvalin {

// The program's name and version, the credit line, the two thresholds and
// the award mode, followed by one blank line. Leaves colour 9 set.
void printRunHeader(ConsoleWriter& console, const PayConfig& config);

// "Awarding <name> <award> credits for his/her work in the Federation!"; the
// name is placed as any text item is (ConsoleWriter::printItem). Leaves
// colour 9 set.
// `awardText` is the award as numberText gives it.
void printAwardLine(ConsoleWriter& console, std::string_view playerName,
                    std::string_view awardText);

// The dry run's preview of an update, under the award line: "  Message in
// slot <n>: <text>" or "  Log line: <text>", one item in colour 9, so that
// redirected output never breaks it. A byte below 20h of the text shows as
// "?": a line of the preview stays one line.
void printMessagePreview(ConsoleWriter& console, double slot, std::string_view messageText);
void printLogPreview(ConsoleWriter& console, std::string_view logLine);

}  // namespace korvalin

#endif  // KORVALIN_RUN_PAY_CONSOLE_REPORT_H_
