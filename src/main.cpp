#include <exception>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"
#include "run/command_line.h"
#include "run/config_check.h"
#include "run/console/endings.h"
#include "run/game/game_owner.h"
#include "run/payday.h"
#include "run/recovery/last_run.h"
#include "run/show.h"
#include "run/version.h"

namespace {

using korvalin::CommandLine;
namespace platform = korvalin::platform;

// Writes the help or the version; a text that cannot be written fails the
// program, so that `korvalin --help >/dev/full` does not pass for success.
int show(std::string_view what, std::string_view text) {
  platform::writeOutput(text);
  const std::optional<std::string> loss = platform::outputLoss();
  if (!loss) return korvalin::kSuccessStatus;
  platform::writeErrorOutput(korvalin::outputLostLine(what, *loss));
  return korvalin::kOutputLostStatus;
}

korvalin::RunAction runAction(CommandLine::Journal journal) {
  switch (journal) {
    case CommandLine::Journal::kRestart:
      return korvalin::RunAction::kRestart;
    case CommandLine::Journal::kResume:
      return korvalin::RunAction::kResume;
    case CommandLine::Journal::kUndo:
      return korvalin::RunAction::kUndo;
    case CommandLine::Journal::kPay:
      break;
  }
  return korvalin::RunAction::kPay;
}

int realMain(std::span<const std::string_view> arguments) {
  const CommandLine line = korvalin::parseCommandLine(
      arguments, {.slashQuestionAsksForHelp = platform::slashQuestionAsksForHelp()});
  switch (line.action) {
    case CommandLine::Action::kShowHelp:
      return show("help", korvalin::usageText());
    case CommandLine::Action::kShowVersion:
      return show("version", std::string(korvalin::kProgramName) + " " +
                                 std::string(korvalin::kProgramVersion) + "\n");
    case CommandLine::Action::kUsageError:
      platform::writeErrorOutput(korvalin::usageErrorLines(line.error));
      return korvalin::kUsageStatus;
    case CommandLine::Action::kPay:
    case CommandLine::Action::kCheck:
    case CommandLine::Action::kShow:
    case CommandLine::Action::kShowLast:
      break;
  }
  for (const std::string& directory : line.directories) {
    const platform::Status entered = platform::changeDirectory(directory);
    if (entered.error != platform::FileError::kNone) {
      platform::writeErrorOutput(korvalin::cannotEnterDirectoryLine(directory, entered.reason));
      return korvalin::kUsageStatus;
    }
  }

  if (line.action == CommandLine::Action::kCheck) {
    korvalin::RunEnvironment environment;
    environment.actAsOwner = korvalin::actAsGameOwner;
    return korvalin::checkPayConfig(environment);
  }
  if (line.action == CommandLine::Action::kShowLast) {
    korvalin::RunEnvironment environment;
    environment.actAsOwner = korvalin::actAsGameOwner;
    return korvalin::showLastRun(environment, line.json);
  }
  if (line.action == CommandLine::Action::kShow) {
    korvalin::RunEnvironment environment;
    environment.actAsOwner = korvalin::actAsGameOwner;
    return korvalin::showGame(environment, {.player = line.showPlayer, .json = line.json});
  }

  platform::deferInterrupts();
  korvalin::RunEnvironment environment;
  environment.streams = platform::detectStreams();
  environment.actAsOwner = korvalin::actAsGameOwner;
  environment.display = korvalin::displaySettingsFromEnvironment();
  // For the journal's header, which the operator reads with --last.
  environment.directory = platform::currentDirectory();
  return korvalin::runPayday(
      environment,
      {.dryRun = line.dryRun, .strict = line.strict, .action = runAction(line.journal)});
}

}  // namespace

int main(int argc, char** argv) {
  // Before anything else: a file opened on a closed standard descriptor
  // would receive the report.
  if (platform::openClosedStandardStreams().error != platform::FileError::kNone) {
    platform::writeErrorOutput(korvalin::nullDeviceLine());
    return korvalin::kUsageStatus;
  }
  // The last resort: what the run catches is a failure or an interrupt
  // request, each with its status; anything else thrown is a fault of the
  // program, which still ends with a line and a documented status. The
  // files the run opened are closed as the stack unwinds.
  try {
    const std::vector<std::string_view> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
    return realMain(arguments);
  } catch (const std::exception& fault) {
    platform::writeErrorOutput(korvalin::internalErrorLine(fault.what()));
  } catch (...) {
    platform::writeErrorOutput(korvalin::internalErrorLine("an exception of unknown type"));
  }
  return korvalin::kInternalErrorStatus;
}
