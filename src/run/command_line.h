// The operator's command line.
#ifndef KORVALIN_RUN_COMMAND_LINE_H_
#define KORVALIN_RUN_COMMAND_LINE_H_

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "run/version.h"

namespace korvalin {

inline constexpr std::string_view kProgramName = "korvalin";

// The exit status of a command line the program does not accept.
inline constexpr int kUsageStatus = 2;

struct CommandLine {
  // kCheck reads the configuration alone and shows what a run would take
  // from it.
  enum class Action { kPay, kCheck, kShowHelp, kShowVersion, kUsageError };

  Action action = Action::kPay;
  // Read the same bytes and print the same report, but write, create and
  // append nothing.
  bool dryRun = false;
  // Entered in this order before anything else is done; each one relative
  // to the one before, as with `make -C`.
  std::vector<std::string> directories;
  // For kUsageError: what was wrong, one line without a line end.
  std::string error;
};

// Reads the arguments after the program name.
CommandLine parseCommandLine(std::span<const std::string_view> arguments);

// The usage text shown by --help, with LF line ends.
std::string usageText();

// The line after a usage error that points to --help.
std::string usageHint();

}  // namespace korvalin

#endif  // KORVALIN_RUN_COMMAND_LINE_H_
