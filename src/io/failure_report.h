// The report given when a failure stops the run.
#ifndef KORVALIN_IO_FAILURE_REPORT_H_
#define KORVALIN_IO_FAILURE_REPORT_H_

#include <functional>
#include <string_view>

#include "base/failure.h"

namespace korvalin {

using Output = std::function<void(std::string_view)>;

// Writes CR LF, the report line and CR LF: plain text, no colour of its own.
// On the display it shows in the colour in force, and the first line end
// leaves an empty line when the cursor stands at the start of a line.
void printFailureReport(const RunFailure& failure, const Output& output);

}  // namespace korvalin

#endif  // KORVALIN_IO_FAILURE_REPORT_H_
