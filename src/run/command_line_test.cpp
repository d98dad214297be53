/*
 * Checks parseCommandLine and usageText by handing them words or a table of options and comparing
 * the CommandLine or the text that comes back. The larger tests are tables of rows run through one
 * loop, with words of the row put in a trace so that a failure names its row. Most rows run
 * against the program's own options; two tests build small tables instead, to try rules and
 * layouts on their own. Settings beyond the action and the error are compared just where parsing
 * should succeed. One static string, written by a handler, outlives its row and is reset before
 * the next.
 */
#include "run/command_line.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace korvalin {
namespace {

using Action = CommandLine::Action;
using Words = std::vector<std::string_view>;

// What a row expects. The defaults let a row stop early: {Action::kPay} alone stands for no dry
// run, no directories and no error. The rows fill the fields by position, so a new field belongs
// at the end; put earlier, it would shift the values that the rows give.
struct Parsed {
  Action action;
  bool dryRun = false;
  std::vector<std::string> directories = {};
  std::string error = {};
};

// The words go into the trace in brackets so that an empty one can be seen: -C with an empty
// argument shows as [-C][]. The trace lasts until this function returns and so covers every check
// in it.
void expectParsed(const Words& words, const Parsed& expected, const CommandLineSettings& settings) {
  std::string shown;
  for (const std::string_view word : words) shown += "[" + std::string(word) + "]";
  SCOPED_TRACE(shown);
  const CommandLine line = parseCommandLine(words, settings);
  EXPECT_EQ(line.action, expected.action);
  EXPECT_EQ(line.error, expected.error);
  // After a usage error just the action and the message count. In -nx the n comes before the
  // unknown letter, and whether it left dryRun set is not tested. The false and {} in such rows
  // only fill the places before the error.
  if (expected.action == Action::kUsageError) return;
  EXPECT_EQ(line.dryRun, expected.dryRun);
  EXPECT_EQ(line.directories, expected.directories);
}

// In -nCa -C b the n sets the dry run, C takes the rest of its word, and the second C takes the
// next word, so the directories are a, then b. A required argument takes what follows even when it
// is -n or --, while a -- that no option claims ends the options and makes later words unexpected.
// Long names must be complete, so --dry is refused. An error beats the help: --help stray is a
// usage error.
TEST(ParseCommandLine, EveryFormOfTheOptions) {
  const struct {
    Words words;
    Parsed parsed;
  } cases[] = {
      {{}, {Action::kPay}},
      {{"-n"}, {Action::kPay, true}},
      {{"--dry-run", "--dry-run", "-nn"}, {Action::kPay, true}},
      {{"--check"}, {Action::kCheck}},
      {{"--check", "--check"}, {Action::kCheck}},
      {{"-n", "--check"}, {Action::kCheck, true}},
      // The directory apart, joined, bundled, with "=" and apart in the
      // long form; several in turn.
      {{"-C", "a"}, {Action::kPay, false, {"a"}}},
      {{"-Ca"}, {Action::kPay, false, {"a"}}},
      {{"-nC", "a"}, {Action::kPay, true, {"a"}}},
      {{"-nCa", "-C", "b"}, {Action::kPay, true, {"a", "b"}}},
      {{"--directory=a=b"}, {Action::kPay, false, {"a=b"}}},
      {{"--directory", "-n"}, {Action::kPay, false, {"-n"}}},
      {{"-C", "--"}, {Action::kPay, false, {"--"}}},
      // The letters after C are its directory, not options.
      {{"-Cnh"}, {Action::kPay, false, {"nh"}}},
      {{"-n", "--"}, {Action::kPay, true}},
      // The help wins over the version, both over every other task, in any
      // order and bundled.
      {{"--version", "--help"}, {Action::kShowHelp}},
      {{"-Vh"}, {Action::kShowHelp}},
      {{"-hV"}, {Action::kShowHelp}},
      {{"-nV"}, {Action::kShowVersion, true}},
      {{"--check", "-V"}, {Action::kShowVersion}},
      {{"--check", "--help"}, {Action::kShowHelp}},
      // Errors: the first one found is the one said.
      {{"--pay-everyone"},
       {Action::kUsageError, false, {}, "unrecognized option '--pay-everyone'"}},
      {{"--dry-run=yes"}, {Action::kUsageError, false, {}, "unrecognized option '--dry-run=yes'"}},
      {{"--dry"}, {Action::kUsageError, false, {}, "unrecognized option '--dry'"}},
      {{"-nx", "--bad"}, {Action::kUsageError, false, {}, "unrecognized option '-x'"}},
      {{"-C"}, {Action::kUsageError, false, {}, "option '-C' requires a directory"}},
      {{"-nC"}, {Action::kUsageError, false, {}, "option '-C' requires a directory"}},
      {{"--directory"},
       {Action::kUsageError, false, {}, "option '--directory' requires a directory"}},
      {{"--directory="}, {Action::kUsageError, false, {}, "an empty directory name was given"}},
      {{"-C", ""}, {Action::kUsageError, false, {}, "an empty directory name was given"}},
      {{"stray"}, {Action::kUsageError, false, {}, "unexpected argument 'stray'"}},
      {{"--help", "stray"}, {Action::kUsageError, false, {}, "unexpected argument 'stray'"}},
      {{"-"}, {Action::kUsageError, false, {}, "unexpected argument '-'"}},
      {{"--", "-n"}, {Action::kUsageError, false, {}, "unexpected argument '-n'"}},
      {{"--", "--"}, {Action::kUsageError, false, {}, "unexpected argument '--'"}},
      {{"/?"}, {Action::kUsageError, false, {}, "unexpected argument '/?'"}},
  };
  // The default settings leave slashQuestionAsksForHelp false, which is why the last row expects
  // /? to be refused as a stray word.
  for (const auto& c : cases) expectParsed(c.words, c.parsed, {});
}

// With the setting on, /? acts as an option and an earlier -n still counts. After -- it is a plain
// word again and is refused like any other.
TEST(ParseCommandLine, SlashQuestionAsksForHelpOnlyWhereTheSettingSaysSo) {
  expectParsed({"/?"}, {Action::kShowHelp}, {.slashQuestionAsksForHelp = true});
  expectParsed({"-n", "/?"}, {Action::kShowHelp, true}, {.slashQuestionAsksForHelp = true});
  expectParsed({"--", "/?"}, {Action::kUsageError, false, {}, "unexpected argument '/?'"},
               {.slashQuestionAsksForHelp = true});
}

// The mechanism behind the rows the program does not have yet: tasks that
// exclude one another, and an argument that may be left out.
TEST(ParseCommandLine, ExclusionsAndOptionalArgumentsOfATable) {
  // Static because OptionSpec::set is a plain function pointer: the handler of --show can capture
  // nothing, but it can write to a static variable.
  static std::string shown;
  // lonely excludes the group of dry-run while dry-run excludes nothing, so a conflict stated on
  // one side has to be found in both orders. json needs an option of kJsonTaskGroup, which last
  // and list supply; none of these three has an action, so the line stays a pay run.
  constexpr std::array table{
      OptionSpec{.longName = "check",
                 .action = Action::kCheck,
                 .groups = kTaskGroup,
                 .excludes = kTaskGroup},
      OptionSpec{.longName = "other",
                 .action = Action::kCheck,
                 .groups = kTaskGroup,
                 .excludes = kTaskGroup},
      OptionSpec{.longName = "dry-run",
                 .shortName = 'n',
                 .set = [](CommandLine& line, std::string_view) { line.dryRun = true; },
                 .groups = kPayRunGroup},
      OptionSpec{.longName = "lonely", .excludes = kPayRunGroup},
      OptionSpec{.longName = "show",
                 .shortName = 's',
                 .argument = OptionSpec::Argument::kOptional,
                 .set = [](CommandLine&, std::string_view value) { shown = value; }},
      OptionSpec{.longName = "help", .shortName = 'h', .action = Action::kShowHelp},
      OptionSpec{.longName = "json", .needs = kJsonTaskGroup},
      OptionSpec{.longName = "last", .groups = kJsonTaskGroup},
      OptionSpec{.longName = "list", .groups = kJsonTaskGroup},
  };
  // The message names options in the order given and by their long names, so -n appears as
  // --dry-run. An optional argument comes from the next word unless that word is an option: --show
  // 7 hands over 7, --show -n an empty text.
  const struct {
    Words words;
    Action action;
    std::string error;
    // "unset" means that the handler never ran, an empty text that it ran without an argument.
    // Rows with an error leave this unchecked.
    std::string shown;
  } cases[] = {
      {{"--check", "--check"}, Action::kCheck, "", "unset"},
      {{"--check", "--other"},
       Action::kUsageError,
       "options '--check' and '--other' cannot be given together",
       ""},
      {{"--other", "-n", "--check"},
       Action::kUsageError,
       "options '--other' and '--check' cannot be given together",
       ""},
      {{"-n", "--lonely"},
       Action::kUsageError,
       "options '--dry-run' and '--lonely' cannot be given together",
       ""},
      {{"--lonely", "-n"},
       Action::kUsageError,
       "options '--lonely' and '--dry-run' cannot be given together",
       ""},
      {{"--show"}, Action::kPay, "", ""},
      {{"--show", "7"}, Action::kPay, "", "7"},
      {{"--show=7"}, Action::kPay, "", "7"},
      {{"--show", "-n"}, Action::kPay, "", ""},
      {{"-s7"}, Action::kPay, "", "7"},
      {{"-s", "7"}, Action::kPay, "", "7"},
      {{"-s", "-h"}, Action::kShowHelp, "", ""},
      // An option that goes with others is refused alone, unless the help
      // is asked for.
      {{"--json"}, Action::kUsageError, "option '--json' goes with '--last' or '--list'", ""},
      {{"--json", "-h"}, Action::kShowHelp, "", "unset"},
      {{"--json", "--list"}, Action::kPay, "", "unset"},
      {{"--last", "--json"}, Action::kPay, "", "unset"},
  };
  for (const auto& c : cases) {
    // front() needs at least one word, so a row with an empty list cannot go in this table.
    SCOPED_TRACE(std::string(c.words.front()) + " ...");
    // Without this reset a row would see the value of the row before: --json -h expects "unset"
    // right after rows in which the handler ran.
    shown = "unset";
    const CommandLine line = parseCommandLine(c.words, {}, table);
    EXPECT_EQ(line.action, c.action);
    EXPECT_EQ(line.error, c.error);
    if (c.error.empty()) {
      EXPECT_EQ(shown, c.shown);
    }
  }
}

// The number must be the whole argument and lie from 1 to 150: 0 and 151 are the nearest values
// outside, and 7x is refused rather than read as 7. --json may come before or after --show and is
// not mistaken for the player. --json -n names no task for the JSON, yet the message expected is
// the conflict.
TEST(ParseCommandLine, ShowTakesAnOptionalPlayerAndJson) {
  const struct {
    Words words;
    Action action;
    // nullopt stands for every player, so a missing number is compared as missing and not as 0.
    std::optional<std::int16_t> player;
    bool json;
    std::string error;
  } cases[] = {
      {{"--show"}, Action::kShow, std::nullopt, false, ""},
      {{"--show", "7"}, Action::kShow, 7, false, ""},
      {{"--show=150", "--json"}, Action::kShow, 150, true, ""},
      {{"--json", "--show", "1", "-C", "game"}, Action::kShow, 1, true, ""},
      {{"--show", "--json"}, Action::kShow, std::nullopt, true, ""},
      {{"--show", "0"},
       Action::kUsageError,
       std::nullopt,
       false,
       "option '--show' takes a player number from 1 to 150, not '0'"},
      {{"--show=151"},
       Action::kUsageError,
       std::nullopt,
       false,
       "option '--show' takes a player number from 1 to 150, not '151'"},
      {{"--show", "7x"},
       Action::kUsageError,
       std::nullopt,
       false,
       "option '--show' takes a player number from 1 to 150, not '7x'"},
      {{"--show", "--check"},
       Action::kUsageError,
       std::nullopt,
       false,
       "options '--show' and '--check' cannot be given together"},
      {{"-n", "--show"},
       Action::kUsageError,
       std::nullopt,
       false,
       "options '--dry-run' and '--show' cannot be given together"},
      {{"--json", "-n"},
       Action::kUsageError,
       std::nullopt,
       false,
       "options '--json' and '--dry-run' cannot be given together"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.words.front()) + " ...");
    const CommandLine line = parseCommandLine(c.words);
    EXPECT_EQ(line.action, c.action);
    EXPECT_EQ(line.error, c.error);
    if (c.error.empty()) {
      EXPECT_EQ(line.showPlayer, c.player);
      EXPECT_EQ(line.json, c.json);
    }
  }
}

// The line feed that opens each search text ties it to the start of a line, so the column is
// checked along with the words. Help begins after 23 characters: 6 blanks, the 7 of --check and 10
// blanks.
TEST(UsageText, ListsEveryOptionOfTheTableInItsColumn) {
  const std::string text = usageText();
  EXPECT_NE(text.find("\n  -C, --directory=DIR  run in DIR instead of the current directory\n"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("\n      --check          read only KORVALIN.CFG: show each value a run "
                      "takes\n                       from it, and the warnings about it\n"),
            std::string::npos)
      << text;
  for (const OptionSpec& option : commandLineOptions()) {
    EXPECT_NE(text.find("--" + std::string(option.longName)), std::string::npos) << option.longName;
    // Only the first line can be searched for as it stands, because the usage text indents the
    // later ones. For help of one line find gives npos, and substr then takes all of it.
    const std::string_view firstLine = option.help.substr(0, option.help.find('\n'));
    EXPECT_NE(text.find(firstLine), std::string::npos) << option.longName;
  }
  // A form too wide for the column puts its help on the next line.
  constexpr std::array wide{OptionSpec{.longName = "a-very-long-option", .help = "does it"}};
  // 6 blanks and the 20 characters of the option make 26, which is past the help column at 23.
  EXPECT_NE(usageText(wide).find("\n      --a-very-long-option\n                       does it\n"),
            std::string::npos);
}

// --strict only sets itself, with any form of the others; it takes no
// argument.
TEST(ParseCommandLine, StrictIsASettingOfAPayRun) {
  EXPECT_FALSE(parseCommandLine(Words{"-n"}).strict);
  // The span views a temporary Words that is gone after this statement. The result can be used
  // below because CommandLine holds strings of its own.
  const CommandLine strict = parseCommandLine(Words{"--strict", "-nC", "a"});
  EXPECT_EQ(strict.action, Action::kPay);
  EXPECT_TRUE(strict.strict);
  EXPECT_TRUE(strict.dryRun);
  EXPECT_EQ(strict.directories, std::vector<std::string>{"a"});
  const CommandLine withArgument = parseCommandLine(Words{"--strict=yes"});
  EXPECT_EQ(withArgument.action, Action::kUsageError);
  EXPECT_EQ(withArgument.error, "unrecognized option '--strict=yes'");
}

}  // namespace
}  // namespace korvalin
