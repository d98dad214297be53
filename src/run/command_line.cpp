/*
 * Turns the words of the command line into a CommandLine and writes the help text, both from a
 * list of option descriptions. parseCommandLine hands a Parser one index at a time; readArgument
 * sorts the word into a long option, a bundle of short ones or an error, and recognised options go
 * through take, which checks them against those seen before. The first failure ends the loop.
 * Checks that need the whole line wait for finish, which comes last and empties the parser.
 * Nothing is printed here: a refusal is an action with its error text.
 */
#include "run/command_line.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <optional>
#include <string>
#include <system_error>
#include <utility>

namespace korvalin {
namespace {

using Argument = OptionSpec::Argument;
using Action = CommandLine::Action;

// --show's PLAYER, when given: a player number, as the game numbers its
// records.
void setShowPlayer(CommandLine& line, std::string_view argument) {
  // Both "--show" and "--show=" arrive here as an empty argument and leave showPlayer as it was.
  if (argument.empty()) return;
  int number = 0;
  const auto [end, error] =
      std::from_chars(argument.data(), argument.data() + argument.size(), number);
  // from_chars stops at the first byte that is no digit, so the end has to be compared too: "12x"
  // would otherwise pass as 12. It takes no leading plus sign or space, and a number too large for
  // int comes back as an error.
  if (error != std::errc() || end != argument.data() + argument.size() || number < 1 ||
      number > 150) {
    // A setter sees only the CommandLine, not the parser; setting this action is how it makes
    // Parser::failed() true and stops the parse.
    line.action = Action::kUsageError;
    line.error =
        "option '--show' takes a player number from 1 to 150, not '" + std::string(argument) + "'";
    return;
  }
  // The range check above makes the narrowing lossless.
  line.showPlayer = static_cast<std::int16_t>(number);
}

// The order here is the order in the help. A conflict needs naming on one side only, since take
// tests both: --check does not exclude the journal options, but they exclude the task group. An
// option that excludes its own group, as --resume does, thereby rules out the group's other
// members, not its own repetition.
constexpr std::array kOptions{
    OptionSpec{.longName = "directory",
               .shortName = 'C',
               .argument = Argument::kRequired,
               .argumentName = "DIR",
               .argumentWhat = "a directory",
               .help = "run in DIR instead of the current directory",
               .set = [](CommandLine& line,
                         std::string_view directory) { line.directories.emplace_back(directory); }},
    OptionSpec{.longName = "dry-run",
               .shortName = 'n',
               .help = "show the report of a run, but change no file",
               .set = [](CommandLine& line, std::string_view) { line.dryRun = true; },
               .groups = kPayRunGroup},
    OptionSpec{.longName = "strict",
               .help = "stop before any game file is opened when the\n"
                       "configuration warns (status 1), as --check warns",
               .set = [](CommandLine& line, std::string_view) { line.strict = true; },
               .groups = kPayRunGroup},
    OptionSpec{.longName = "resume",
               .help = "finish the last run, which stopped: only what it did\n"
                       "not write, then the players after it",
               .set = [](CommandLine& line,
                         std::string_view) { line.journal = CommandLine::Journal::kResume; },
               .groups = kJournalGroup,
               .excludes = kJournalGroup | kTaskGroup},
    OptionSpec{.longName = "undo",
               .help = "take the last run back: what it wrote that nothing\n"
                       "changed since gets its bytes from before the run",
               .set = [](CommandLine& line,
                         std::string_view) { line.journal = CommandLine::Journal::kUndo; },
               .groups = kJournalGroup,
               .excludes = kJournalGroup | kTaskGroup},
    OptionSpec{.longName = "restart",
               .help = "pay everyone again, though the last run stopped",
               .set = [](CommandLine& line,
                         std::string_view) { line.journal = CommandLine::Journal::kRestart; },
               .groups = kJournalGroup,
               .excludes = kJournalGroup | kTaskGroup},
    OptionSpec{.longName = "check",
               .help = "read only KORVALIN.CFG: show each value a run takes\n"
                       "from it, and the warnings about it",
               .action = Action::kCheck,
               .groups = kTaskGroup,
               .excludes = kTaskGroup},
    OptionSpec{.longName = "show",
               .argument = Argument::kOptional,
               .argumentName = "PLAYER",
               .argumentWhat = "a player number from 1 to 150",
               .help = "show the players with their balances and messages\n"
                       "waiting; with PLAYER, that player and the messages;\n"
                       "changes no file",
               .action = Action::kShow,
               .set = setShowPlayer,
               .groups = kTaskGroup | kJsonTaskGroup,
               .excludes = kTaskGroup | kPayRunGroup},
    OptionSpec{.longName = "last",
               .help = "show the last run from its journal: when, how it\n"
                       "ended, and each player's award, balance, slot and line",
               .action = Action::kShowLast,
               .groups = kTaskGroup | kJsonTaskGroup,
               .excludes = kTaskGroup | kPayRunGroup | kJournalGroup},
    OptionSpec{.longName = "json",
               .help = "with --show or --last: one JSON document in place of\n"
                       "the table or the text",
               .set = [](CommandLine& line, std::string_view) { line.json = true; },
               .excludes = kPayRunGroup | kJournalGroup,
               .needs = kJsonTaskGroup},
    OptionSpec{.longName = "help",
               .shortName = 'h',
               .help = "show this help and exit",
               .action = Action::kShowHelp},
    OptionSpec{.longName = "version",
               .shortName = 'V',
               .help = "show the version and exit",
               .action = Action::kShowVersion},
};

// The parse in progress: the options seen so far and what they asked for.
class Parser {
 public:
  // Both spans are borrowed, and seen_ points into the options, so the caller's arrays have to
  // outlive the parser.
  Parser(std::span<const std::string_view> arguments, std::span<const OptionSpec> options)
      : arguments_(arguments), options_(options) {}

  // Reads arguments_[index], and the next argument too when it is the
  // option's; gives the index of the last argument read.
  std::size_t readArgument(std::size_t index, const CommandLineSettings& settings);
  // The action itself is the failure flag, so errors from fail and from an option's setter stop
  // the parse alike.
  bool failed() const { return line_.action == Action::kUsageError; }
  // Moves line_ out, so it can only be called on a parser that is being given up.
  CommandLine finish() &&;

 private:
  std::size_t readLong(std::size_t index);
  std::size_t readShortBundle(std::size_t index);
  void fail(std::string error);
  void take(const OptionSpec& option, std::string_view argument);
  void checkCompany();

  std::span<const std::string_view> arguments_;
  std::span<const OptionSpec> options_;
  CommandLine line_;
  // In the order given; a repeated option is in it once for each time.
  std::vector<const OptionSpec*> seen_;
  bool optionsEnded_ = false;
  // Help and version requests are kept out of line_.action, where a later task option would
  // overwrite them.
  bool helpAsked_ = false;
  bool versionAsked_ = false;
};

void Parser::fail(std::string error) {
  line_.action = Action::kUsageError;
  line_.error = std::move(error);
}

// Records `option`: its task, what it sets, and whether it may be given
// with the options seen before it.
void Parser::take(const OptionSpec& option, std::string_view argument) {
  for (const OptionSpec* earlier : seen_) {
    // Repeating an option is no conflict, even when it excludes its own group: "--resume --resume"
    // passes, and "-C a -C b" records both directories.
    if (earlier == &option) continue;
    // Testing both directions makes the outcome independent of the order: "--check --resume" and
    // "--resume --check" are both refused through what --resume excludes.
    if ((earlier->excludes & option.groups) != 0 || (option.excludes & earlier->groups) != 0) {
      fail("options '--" + std::string(earlier->longName) + "' and '--" +
           std::string(option.longName) + "' cannot be given together");
      return;
    }
  }
  seen_.push_back(&option);
  switch (option.action) {
    case Action::kShowHelp:
      helpAsked_ = true;
      break;
    case Action::kShowVersion:
      versionAsked_ = true;
      break;
    // An option with the action kPay leaves the line's action alone, so it cannot turn a task
    // chosen earlier back into a pay run.
    case Action::kPay:
    case Action::kUsageError:
      break;
    default:
      line_.action = option.action;
      break;
  }
  // This has to follow the switch: for "--show 151" the switch sets kShow and the setter then
  // replaces it with kUsageError. The other way round the error would be lost.
  if (option.set != nullptr) option.set(line_, argument);
}

// Splits at the first "=" only: "--directory=a=b" has the name "directory" and the argument "a=b".
// Without "=", find gives npos and substr takes the whole body as the name. Names have to match in
// full; a shortened one is unrecognized.
std::size_t Parser::readLong(std::size_t index) {
  const std::string_view argument = arguments_[index];
  const std::string_view body = argument.substr(2);
  const std::size_t equals = body.find('=');
  const std::string_view name = body.substr(0, equals);
  for (const OptionSpec& option : options_) {
    if (option.longName != name) continue;
    if (equals != std::string_view::npos) {
      // "--dry-run=yes" is no form of an option that takes no argument.
      if (option.argument == Argument::kNone) break;
      // The argument may be empty: finish refuses "--directory=", while "--show=" counts as --show
      // without a player.
      take(option, body.substr(equals + 1));
      return index;
    }
    if (option.argument == Argument::kRequired) {
      // A required argument is the next word whatever it looks like: "--directory --json" names a
      // directory "--json".
      if (index + 1 == arguments_.size()) {
        fail("option '--" + std::string(name) + "' requires " + std::string(option.argumentWhat));
        return index;
      }
      take(option, arguments_[index + 1]);
      return index + 1;
    }
    // An optional argument is the next word when that is no option.
    if (option.argument == Argument::kOptional && index + 1 < arguments_.size() &&
        !arguments_[index + 1].starts_with('-')) {
      // "--show 12" takes the 12, while "--show --json" leaves --json to be read as an option. A
      // word that is no number is taken as well, and then refused by setShowPlayer.
      take(option, arguments_[index + 1]);
      return index + 1;
    }
    take(option, {});
    return index;
  }
  fail("unrecognized option '" + std::string(argument) + "'");
  return index;
}

// One short option or several joined: "-nC DIR" is "-n -C DIR". An option's
// argument is the rest of the word ("-nCgame") or, when nothing follows its
// letter, the next word.
std::size_t Parser::readShortBundle(std::size_t index) {
  const std::string_view argument = arguments_[index];
  // Starts behind the dash. The test of failed() matters because take can refuse a letter in the
  // middle: the rest of the bundle is then left unread and the first error stands.
  for (std::size_t k = 1; k < argument.size() && !failed(); ++k) {
    const OptionSpec* found = nullptr;
    for (const OptionSpec& option : options_) {
      // Options without a short letter hold '\0', which must not count as a letter.
      if (option.shortName != '\0' && option.shortName == argument[k]) found = &option;
    }
    if (found == nullptr) {
      fail("unrecognized option '-" + std::string(1, argument[k]) + "'");
      break;
    }
    if (found->argument == Argument::kNone) {
      take(*found, {});
      continue;
    }
    // As with long options, a required argument may start with a dash and an optional one may not.
    const bool nextIsItsArgument =
        index + 1 < arguments_.size() &&
        (found->argument == Argument::kRequired || !arguments_[index + 1].starts_with('-'));
    if (k + 1 < argument.size()) {
      // In "-nCgame" the C is at k = 2 and the argument is substr(3), "game". An "=" is not
      // removed: "-C=game" names the directory "=game".
      take(*found, argument.substr(k + 1));
    } else if (nextIsItsArgument) {
      // Moving index forward makes the returned value cover the word just used, so that it is not
      // read again as an argument.
      take(*found, arguments_[++index]);
    } else if (found->argument == Argument::kRequired) {
      fail("option '-" + std::string(1, argument[k]) + "' requires " +
           std::string(found->argumentWhat));
    } else {
      take(*found, {});
    }
    // An option that can take an argument ends the bundle, whether it got one or not.
    break;
  }
  return index;
}

std::size_t Parser::readArgument(std::size_t index, const CommandLineSettings& settings) {
  const std::string_view argument = arguments_[index];
  // After "--" this form is no longer a request for help but an unexpected argument.
  if (!optionsEnded_ && argument == "/?" && settings.slashQuestionAsksForHelp) {
    helpAsked_ = true;
    return index;
  }
  // Comes before the test for "--", so a second "--" is refused like any other word after the
  // first. A lone "-" is refused as well.
  if (optionsEnded_ || argument == "-" || !argument.starts_with('-')) {
    // The program works on the files of one directory and takes no
    // operands; a stray word must not start a pay run.
    fail("unexpected argument '" + std::string(argument) + "'");
    return index;
  }
  if (argument == "--") {
    optionsEnded_ = true;
    return index;
  }
  return argument.starts_with("--") ? readLong(index) : readShortBundle(index);
}

CommandLine Parser::finish() && {
  // An error outranks a request for help: "--help --bogus" is a usage error.
  if (failed()) return std::move(line_);
  // Done here rather than in the option's setter, and before help is considered, so an empty name
  // is refused even beside --help.
  for (const std::string& directory : line_.directories) {
    if (directory.empty()) {
      fail("an empty directory name was given");
      return std::move(line_);
    }
  }
  // Help wins over version, and both over a task, in whatever order they were given. The check for
  // missing partners is skipped then, so "--json --help" shows the help.
  if (helpAsked_) {
    line_.action = Action::kShowHelp;
  } else if (versionAsked_) {
    line_.action = Action::kShowVersion;
  } else {
    checkCompany();
  }
  return std::move(line_);
}

// An option that only makes sense beside another ("--json" with "--show")
// is refused alone, naming the options it goes with.
void Parser::checkCompany() {
  for (const OptionSpec* option : seen_) {
    if (option->needs == kNoGroup) continue;
    // The search includes the option itself, so one that belonged to a group it needs would always
    // pass. It covers the whole line, which lets "--json --show" through as well as "--show
    // --json".
    const bool accompanied = std::any_of(seen_.begin(), seen_.end(), [&](const OptionSpec* other) {
      return (other->groups & option->needs) != 0;
    });
    if (accompanied) continue;
    std::string partners;
    // The partners come from the option list, so a new member of the group appears in the message
    // by itself. For --json the error ends in "goes with '--show' or '--last'".
    for (const OptionSpec& other : options_) {
      if ((other.groups & option->needs) == 0) continue;
      if (!partners.empty()) partners += " or ";
      partners += "'--" + std::string(other.longName) + "'";
    }
    fail("option '--" + std::string(option->longName) + "' goes with " + partners);
    return;
  }
}

// "  -C, --directory=DIR  " as the help shows an option, help text aside.
std::string optionForm(const OptionSpec& option) {
  std::string form = "  ";
  // Four spaces stand in for "-C, ", so the long names line up with or without a short letter.
  form += option.shortName != '\0' ? std::string{'-', option.shortName, ',', ' '} : "    ";
  form += "--";
  form += option.longName;
  if (option.argument == Argument::kRequired) {
    form += "=";
    form += option.argumentName;
  } else if (option.argument == Argument::kOptional) {
    form += "[=";
    form += option.argumentName;
    form += "]";
  }
  return form;
}

}  // namespace

// The table has static storage, so the span and pointers to its entries stay valid for the whole
// run.
std::span<const OptionSpec> commandLineOptions() { return kOptions; }

CommandLine parseCommandLine(std::span<const std::string_view> arguments,
                             const CommandLineSettings& settings,
                             std::span<const OptionSpec> options) {
  Parser parser(arguments, options);
  for (std::size_t i = 0; i < arguments.size() && !parser.failed(); ++i) {
    // readArgument returns the last index it used and the loop adds one: for "-C DIR" at 0 it
    // returns 1, and reading goes on at 2.
    i = parser.readArgument(i, settings);
  }
  return std::move(parser).finish();
}

std::string usageText(std::span<const OptionSpec> options) {
  // The column where each option's help starts.
  constexpr std::size_t kHelpColumn = 23;
  const std::string indent(kHelpColumn, ' ');
  std::string text =
      "Usage: korvalin [OPTION]...\n"
      "Pay wages to the players of the game in the current directory: every\n"
      "player 2 to 150 of QZDATA.DAT who qualifies under KORVALIN.CFG gets the\n"
      "award added to MIRVAULT.DAT, a message in QZSMF.DAT and a line in\n"
      "QZOPENG.DAT.\n"
      "\n";
  for (const OptionSpec& option : options) {
    const std::string form = optionForm(option);
    text += form;
    // At least two spaces have to separate form and help. "  -C, --directory=DIR" has 21
    // characters, and 21 + 2 = 23 just fits; one more would put the help on a line of its own.
    if (form.size() + 2 > kHelpColumn) {
      text += '\n';
      text += indent;
    } else {
      text.append(kHelpColumn - form.size(), ' ');
    }
    // Help texts carry their own line breaks; the indent after each keeps the following lines in
    // the help column. A text ending in a line break would leave a line of spaces.
    for (const char c : option.help) {
      text += c;
      if (c == '\n') text += indent;
    }
    text += '\n';
  }
  text +=
      "\n"
      "Short options may be joined: -nC DIR is -n -C DIR. After -- no option\n"
      "is read.\n"
      "\n"
      "Exit status: 0 after a normal run; the failure's code (5 to 76) when a\n"
      "failure stopped the run; 2 for a command line that is not accepted;\n"
      "128 plus the signal's number when the run was interrupted. --check\n"
      "gives 0, 1 when it warns, or the failure's code; a run with --strict\n"
      "gives 1 when the configuration warns. The run journal's refusals give\n"
      "80 to 84 and nothing is written; an --undo that left ranges others\n"
      "changed gives 85.\n";
  return text;
}

std::string usageHint() { return "Try 'korvalin --help' for more information.\n"; }

}  // namespace korvalin
