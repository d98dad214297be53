#include "io/failure_report.h"

#include <string>

namespace korvalin {

void printFailureReport(const RunFailure& failure, const Output& output) {
  std::string report = "\r\n";
  report += failureReportLine(failure);
  report += "\r\n";
  output(report);
}

int stopRun(const RunFailure& failure, FileTable& files, const platform::Streams& streams,
            const Output& output) {
  printFailureReport(failure, output);
  for (const Channel channel : files.closingOrder()) {
    try {
      files.close(channel);
    } catch (const RunFailure& closing) {
      printFailureReport(closing, output);
    }
  }
  if (streams.inputIsTerminal && streams.outputIsTerminal) {
    // The keys typed before the prompt was shown are not taken as the answer.
    output("\r\nHit any key to return to system");
    platform::pauseBriefly();
    platform::discardPendingKeys();
    platform::waitForKey();
    output("\r\n");
  }
  return static_cast<int>(failure.code());
}

}  // namespace korvalin
