/*
 * Builds the whole report in one string, so that output is called once.
 */
#include "io/failure_report.h"

#include <string>

namespace korvalin {

void printFailureReport(const RunFailure& failure, const Output& output) {
  std::string report = "\r\n";
  report += failureReportLine(failure);
  report += "\r\n";
  output(report);
}

}  // namespace korvalin
