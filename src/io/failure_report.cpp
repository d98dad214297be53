#include "io/failure_report.h"

#include <string>

namespace korvalin {

void printFailureReport(const RunFailure& failure) {
  std::string report = "\r\n";
  report += failureReportLine(failure);
  report += "\r\n";
  platform::writeOutput(report);
}

int stopRun(const RunFailure& failure, FileTable& files, const platform::Streams& streams) {
  printFailureReport(failure);
  for (Channel channel = 1; channel <= FileTable::kLastChannel; ++channel) {
    try {
      files.close(channel);
    } catch (const RunFailure& closing) {
      printFailureReport(closing);
    }
  }
  if (streams.inputIsTerminal && streams.outputIsTerminal) {
    platform::writeOutput("\r\nHit any key to return to system");
    platform::pauseBriefly();
    platform::discardPendingKeys();
    platform::waitForKey();
    platform::writeOutput("\r\n");
  }
  return static_cast<int>(failure.code());
}

}  // namespace korvalin
