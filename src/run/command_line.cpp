#include "run/command_line.h"

#include "platform/platform.h"

namespace korvalin {
namespace {

CommandLine usageError(std::string error) {
  CommandLine line;
  line.action = CommandLine::Action::kUsageError;
  line.error = std::move(error);
  return line;
}

}  // namespace

CommandLine parseCommandLine(std::span<const std::string_view> arguments) {
  CommandLine line;
  // The help wins over the version, whichever comes first.
  const auto showHelp = [&line] { line.action = CommandLine::Action::kShowHelp; };
  const auto showVersion = [&line] {
    if (line.action != CommandLine::Action::kShowHelp) {
      line.action = CommandLine::Action::kShowVersion;
    }
  };
  bool optionsEnded = false;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string_view argument = arguments[i];
    if (!optionsEnded && argument == "/?" && platform::slashQuestionAsksForHelp()) {
      showHelp();
      continue;
    }
    if (optionsEnded || argument == "-" || !argument.starts_with('-')) {
      // The program works on the files of one directory and takes no
      // operands; a stray word must not start a pay run.
      return usageError("unexpected argument '" + std::string(argument) + "'");
    }
    if (argument == "--") {
      optionsEnded = true;
    } else if (argument == "--help") {
      showHelp();
    } else if (argument == "--version") {
      showVersion();
    } else if (argument == "--dry-run") {
      line.dryRun = true;
    } else if (argument == "--check") {
      if (line.action == CommandLine::Action::kPay) line.action = CommandLine::Action::kCheck;
    } else if (argument == "--directory") {
      if (i + 1 == arguments.size()) return usageError("option '--directory' requires a directory");
      line.directories.emplace_back(arguments[++i]);
    } else if (argument.starts_with("--directory=")) {
      line.directories.emplace_back(argument.substr(std::string_view("--directory=").size()));
    } else if (argument.starts_with("--")) {
      return usageError("unrecognized option '" + std::string(argument) + "'");
    } else {
      // Short options, one or several bundled: "-nC DIR" is "-n -C DIR". The
      // directory of -C is the rest of its argument ("-nCgame") or, when
      // nothing follows the C, the next argument.
      for (std::size_t k = 1; k < argument.size(); ++k) {
        const char option = argument[k];
        if (option == 'h') {
          showHelp();
        } else if (option == 'V') {
          showVersion();
        } else if (option == 'n') {
          line.dryRun = true;
        } else if (option == 'C') {
          if (k + 1 < argument.size()) {
            line.directories.emplace_back(argument.substr(k + 1));
          } else if (i + 1 < arguments.size()) {
            line.directories.emplace_back(arguments[++i]);
          } else {
            return usageError("option '-C' requires a directory");
          }
          break;
        } else {
          return usageError("unrecognized option '-" + std::string(1, option) + "'");
        }
      }
    }
  }
  for (const std::string& directory : line.directories) {
    if (directory.empty()) return usageError("an empty directory name was given");
  }
  return line;
}

std::string usageText() {
  return "Usage: korvalin [OPTION]...\n"
         "Pay wages to the players of the game in the current directory: every\n"
         "player 2 to 150 of QZDATA.DAT who qualifies under KORVALIN.CFG gets the\n"
         "award added to MIRVAULT.DAT, a message in QZSMF.DAT and a line in\n"
         "QZOPENG.DAT.\n"
         "\n"
         "  -C, --directory=DIR  run in DIR instead of the current directory\n"
         "  -n, --dry-run        show the report of a run, but change no file\n"
         "      --check          read only KORVALIN.CFG: show each value a run takes\n"
         "                       from it, and the warnings about it\n"
         "  -h, --help           show this help and exit\n"
         "  -V, --version        show the version and exit\n"
         "\n"
         "Short options may be joined: -nC DIR is -n -C DIR. After -- no option\n"
         "is read.\n"
         "\n"
         "Exit status: 0 after a normal run; the failure's code (5 to 76) when a\n"
         "failure stopped the run; 2 for a command line that is not accepted;\n"
         "128 plus the signal's number when the run was interrupted. --check\n"
         "gives 0, 1 when it warns, or the failure's code.\n";
}

std::string usageHint() { return "Try 'korvalin --help' for more information.\n"; }

}  // namespace korvalin
