// The operator's command line: one table of options that the parser and the
// help both read, so that an option is one row.
#ifndef KORVALIN_RUN_COMMAND_LINE_H_
#define KORVALIN_RUN_COMMAND_LINE_H_

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace korvalin {

struct CommandLine {
  // What the program is asked to do. kCheck reads the configuration alone
  // and shows what a run would take from it.
  // kShow shows the players, their balances and messages waiting.
  // kShowLast shows the last run from its journal.
  enum class Action { kPay, kCheck, kShow, kShowLast, kShowHelp, kShowVersion, kUsageError };
  // What a pay run does about the journal of the run before it.
  enum class Journal : std::uint8_t { kPay, kRestart, kResume, kUndo };

  Action action = Action::kPay;
  // Read the same bytes and print the same report, but write, create and
  // append nothing.
  bool dryRun = false;
  // Stop a run or dry run, before any game file is opened, when the
  // configuration gives a warning.
  bool strict = false;
  Journal journal = Journal::kPay;
  // Entered in this order before anything else is done; each one relative
  // to the one before, as with `make -C`.
  std::vector<std::string> directories;
  // For kShow: the one player to show, 1 to 150; every player when not set.
  std::optional<std::int16_t> showPlayer;
  // One JSON document in place of the table (--show) or the text (--last).
  bool json = false;
  // For kUsageError: what was wrong, one line without a line end.
  std::string error;
};

// Options that cannot be given together name each other's groups.
enum OptionGroup : std::uint32_t {
  kNoGroup = 0,
  // The options that choose a task other than a pay run (--check, ...): one
  // at a time.
  kTaskGroup = 1U << 0,
  // Options that change how a pay run writes (--dry-run, ...).
  kPayRunGroup = 1U << 1,
  // The tasks whose output can be JSON (--show, ...).
  kJsonTaskGroup = 1U << 2,
  // What a pay run does about the last run (--resume, --undo, --restart):
  // one at a time, and only for a pay run.
  kJournalGroup = 1U << 3,
};

struct OptionSpec {
  enum class Argument { kNone, kRequired, kOptional };

  // Given as "--" + longName; never empty.
  std::string_view longName{};
  // Given as "-" + shortName, alone or joined with others; '\0' for none.
  char shortName = '\0';
  Argument argument = Argument::kNone;
  // The argument in the help ("DIR") and in a usage error ("a directory").
  std::string_view argumentName{};
  std::string_view argumentWhat{};
  // The option's lines in --help, LF between them, without the option's own
  // form.
  std::string_view help{};
  // The task it asks for; kPay for an option that only sets something.
  // --help wins over --version, and both over every other task.
  CommandLine::Action action = CommandLine::Action::kPay;
  // What it sets, given its argument (empty when it has none); nullptr for
  // an option that only asks for a task.
  void (*set)(CommandLine& line, std::string_view argument) = nullptr;
  // The groups it belongs to, and those it cannot be given with (an option
  // never conflicts with itself).
  std::uint32_t groups = kNoGroup;
  std::uint32_t excludes = kNoGroup;
  // Groups of which one option must be given with it (none: it stands
  // alone). Help and version ask for no such company.
  std::uint32_t needs = kNoGroup;
};

// Every option, in the order of the help.
std::span<const OptionSpec> commandLineOptions();

struct CommandLineSettings {
  // "/?" asks for the help, as it does of Windows programs; elsewhere it is
  // a stray word.
  bool slashQuestionAsksForHelp = false;
};

// Reads the arguments after the program name against `options`. The result
// depends on nothing else.
CommandLine parseCommandLine(std::span<const std::string_view> arguments,
                             const CommandLineSettings& settings = {},
                             std::span<const OptionSpec> options = commandLineOptions());

// The usage text shown by --help, with LF line ends.
std::string usageText(std::span<const OptionSpec> options = commandLineOptions());

// The line after a usage error that points to --help.
std::string usageHint();

}  // namespace korvalin

#endif  // KORVALIN_RUN_COMMAND_LINE_H_
