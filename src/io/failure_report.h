// The report given when a failure stops the run.
#ifndef KORVALIN_IO_FAILURE_REPORT_H_
#define KORVALIN_IO_FAILURE_REPORT_H_

#include <functional>
#include <string_view>

#include "base/failure.h"
#include "io/file_table.h"
#include "platform/platform.h"

namespace korvalin {

using Output = std::function<void(std::string_view)>;

// Writes CR LF, the report line and CR LF: plain text, no colour of its own.
// On the display it shows in the colour in force, and the first line end
// leaves an empty line when the cursor stands at the start of a line.
void printFailureReport(const RunFailure& failure, const Output& output);

// Ends a run stopped by `failure`: prints its report, closes every open
// channel (what was written is forced to the medium first, and a failure
// while doing so is reported in turn), and, when both standard input and
// standard output are terminals, waits for a key: "Hit any key to return to
// system", a pause, the keys already typed discarded, then one key
// (platform::waitForKey). Gives the exit status: the code of the failure that
// stopped the run. The display's attributes are left as they are, for the
// run to restore once the report and the key wait are over.
int stopRun(const RunFailure& failure, FileTable& files, const platform::Streams& streams,
            const Output& output);

}  // namespace korvalin

#endif  // KORVALIN_IO_FAILURE_REPORT_H_
