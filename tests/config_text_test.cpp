// Configurations as people write them, on the real binary: the line ends
// and byte order marks of editors, UTF-16, and the slips a run takes as
// written but warns about; each read by --check and by a dry run.
#include <gtest/gtest.h>

#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "game_fixture.h"
#include "scratch.h"
#include "test_support.h"

namespace korvalin::testing {
namespace {

// The base configuration of these tests: seven values, one to a line, each line ended by CR LF.
// Other cases are made from it by dropping the CRs, adding a byte order mark, re-encoding it,
// putting a line in front or padding its end, so a change here must be carried into kCrLfListing
// and into the awards and warnings expected below. Its 62 bytes also count in the size test, which
// works from size() and so follows a change by itself.
const std::string kCrLf =
    "0\r\n500\r\nXP\r\n2.5\r\n100\r\nYou earned @ credits.\r\nWages paid to @\r\n";

// What --check shows of kCrLf, and of the same values saved otherwise.
const std::string kCrLfListing =
    "KORVALIN.CFG, as a run reads it:\n"
    "  line 1: the alignment threshold: \"0\" gives 0\n"
    "  line 2: the experience threshold: \"500\" gives 500\n"
    "  line 3: the award mode: \"XP\" gives XP: an award per point of experience\n"
    "  line 4: the credits per point: \"2.5\" gives 2.5\n"
    "  line 5: the least or fixed award: \"100\" gives 100\n"
    "  line 6: the message: \"You earned @ credits.\"\n"
    "  line 7: the log line: \"Wages paid to @\"\n";

// Takes the text by value and edits that copy, so kCrLf itself stays whole for the other cases.
// Every CR goes, not just one before an LF; in kCrLf the two come to the same, as each CR there
// belongs to a line end.
std::string withoutCarriageReturns(std::string text) {
  std::erase(text, '\r');
  return text;
}

// `text` in UTF-16, little-endian or big-endian, with its byte order mark.
std::string utf16(const std::string& text, bool littleEndian) {
  // The byte order mark goes first and tells the two forms apart: FF FE for little-endian, FE FF
  // for big-endian.
  std::string encoded = littleEndian ? "\xFF\xFE" : "\xFE\xFF";
  // Each char becomes one two-byte unit with a zero high byte, which is right for ASCII text only:
  // "0" gives 30 00 in little-endian and 00 30 in big-endian. The braces matter: they list the two
  // chars of the string, while std::string(c, '\0') in parentheses would make a string of c zero
  // bytes.
  for (const char c : text) encoded += littleEndian ? std::string{c, '\0'} : std::string{'\0', c};
  return encoded;
}

// Expected word for word for both byte orders, from the check, the dry run and the real run.
// Unlike the other messages here it names no line, since no value has been read when the run
// stops.
const std::string kUtf16Refusal =
    "korvalin: KORVALIN.CFG: reading the configuration: it is saved as UTF-16 text, which cannot "
    "be read; save it as plain text (ANSI or UTF-8) and run again\n";

// The note about text after the seventh value, after the text: a note, not
// a warning, which stops no run with --strict.
const std::string kAfterTheSeventh =
    " comes after the seventh value and is never read; notes belong after a 1Ah byte (Ctrl-Z), "
    "which ends what a run reads, as the sample configuration keeps them. If it is a value, a "
    "value split in two or a line too many above it moved the values\n";

// One saved form of the configuration with what three runs of the program must make of it. A
// single `errors` serves all three, so a case fits here only when the check and the runs write the
// same text to standard error.
struct ConfigTextCase {
  // Becomes the last part of the test's name, so it must be unique among the cases and hold only
  // letters, digits and underscores, as GoogleTest asks of parameter names.
  const char* what;
  std::string config;
  // What --check writes to standard output: all of it after a reading that
  // ended, its start after a failure.
  std::string listing;
  // Standard error, of --check and of the dry run alike.
  std::string errors;
  // 0 when the check has nothing to warn about, 1 when it warns, and above 1 when the reading
  // failed. The test body uses that split to choose how strictly it compares the listing.
  int checkStatus;
  // Of the dry run and the real run alike. A warning does not change it: the cases with a check
  // status of 1 have 0 here, while a failed reading gives the same status in both fields, such as
  // 54 or 62.
  int runStatus;
  // A line of the dry run's report.
  std::string reported;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// ConfigTextCase. Without it a failing case would be shown as a dump of the struct's bytes.
void PrintTo(const ConfigTextCase& tested, std::ostream* out) { *out << tested.what; }

// Holds no state of its own: each case builds its directory in the test body, so no case can see
// files left by another.
class ConfigText : public ::testing::TestWithParam<ConfigTextCase> {};

// Runs the program three times in one directory: the check, the dry run, then the real run. The
// order matters, as the first two must leave the directory as it was and the third may pay players
// and write to the game's files.
TEST_P(ConfigText, CheckDryRunAndRunReadItAlike) {
  const ConfigTextCase& tested = GetParam();
  ScratchDirectory game;
  // Player 3 qualifies under every configuration here that can be read.
  game.write(kPlayerFile, PlayerFile(4).set(3, {"Ann", 1, 0, 1000}).bytes());
  // Written byte for byte as the case gives it; the line ends and the byte order mark are what is
  // under test.
  game.write(kConfigFile, tested.config);
  // With a game file missing, the check would add a "missing" line and the real run a "created
  // empty" line to standard error, and neither would match `errors`. So the files have to be there
  // before the first run.
  game.writeMissingGameFiles();
  // Taken after all the set-up, so that it lists the names the check and the dry run must leave
  // unchanged. It holds names only; the contents are not compared in this test.
  const std::vector<std::string> entries = game.entries();

  const RunResult check = runProgram(game, {"--check"});
  EXPECT_EQ(check.exitStatus, tested.checkStatus);
  // A reading that ended, with or without warnings, has its whole listing compared. After a
  // failure the output goes on past "at address " with text the case does not fix, so only the
  // start is compared.
  if (tested.checkStatus <= 1) {
    EXPECT_EQ(check.output, tested.listing);
  } else {
    EXPECT_TRUE(check.output.starts_with(tested.listing)) << check.output;
  }
  EXPECT_EQ(check.errors, tested.errors);

  const RunResult dryRun = runProgram(game, {"--dry-run"});
  EXPECT_EQ(dryRun.exitStatus, tested.runStatus);
  // The award proves which values were really used. Ann has 1000 points of experience: a rate of
  // 2.5 gives 2500, and "2,5", read as a rate of 2, gives 2000. Where the mode is not exactly XP
  // the fixed award is paid whatever her experience: 100 for "xp", 2 for the split "1,000". For a
  // failed reading the text begins with CR LF, which the check does not print before the same
  // error.
  EXPECT_NE(dryRun.output.find(tested.reported), std::string::npos) << dryRun.output;
  EXPECT_EQ(dryRun.errors, tested.errors);
  // Compared before the real run starts, so a file made or removed here can only come from the
  // check or the dry run.
  EXPECT_EQ(game.entries(), entries);

  // Last, because it is the run that may change the files. Its report is not compared here; the
  // status and standard error show that it read the configuration as the other two did.
  const RunResult run = runProgram(game);
  EXPECT_EQ(run.exitStatus, tested.runStatus);
  EXPECT_EQ(run.errors, tested.errors);
}

INSTANTIATE_TEST_SUITE_P(
    AsSaved, ConfigText,
    ::testing::Values(
        ConfigTextCase{"CrLf", kCrLf, kCrLfListing, "", 0, 0,
                       "Awarding Ann 2500 credits for his/her work in the Federation!\r\n"},
        // The README's example as a Linux editor saves it.
        ConfigTextCase{"LfOnly", withoutCarriageReturns(kCrLf), kCrLfListing, "", 0, 0,
                       "Awarding Ann 2500 credits for his/her work in the Federation!\r\n"},
        ConfigTextCase{"ByteOrderMark", "\xEF\xBB\xBF" + kCrLf, kCrLfListing, "", 0, 0,
                       "Awarding Ann 2500 credits for his/her work in the Federation!\r\n"},
        ConfigTextCase{"ByteOrderMarkLfOnly", "\xEF\xBB\xBF" + withoutCarriageReturns(kCrLf),
                       kCrLfListing, "", 0, 0,
                       "Awarding Ann 2500 credits for his/her work in the Federation!\r\n"},
        // A line added with LF alone to a file of CR LF lines: any CR, and
        // the file is read as written, the LF part of the log line.
        ConfigTextCase{"Mixed", "0\r\n500\r\nXP\r\n2.5\r\n100\r\nm @\r\nPaid @\n",
                       "KORVALIN.CFG, as a run reads it:\n"
                       "  line 1: the alignment threshold: \"0\" gives 0\n"
                       "  line 2: the experience threshold: \"500\" gives 500\n"
                       "  line 3: the award mode: \"XP\" gives XP: an award per point of "
                       "experience\n"
                       "  line 4: the credits per point: \"2.5\" gives 2.5\n"
                       "  line 5: the least or fixed award: \"100\" gives 100\n"
                       "  line 6: the message: \"m @\"\n"
                       "  line 7: the log line: \"Paid @\\n\"\n",
                       "korvalin: KORVALIN.CFG: line 7: warning: the log line \"Paid @\\n\" holds "
                       "an LF alone, which is text and not a line end in a file whose lines end "
                       "in CR LF; save the file with one kind of line end, all CR LF or all LF\n",
                       1, 0, "Awarding Ann 2500 credits"},
        ConfigTextCase{"Utf16LittleEndian", utf16(kCrLf, true),
                       "Bad file mode in module FUNC     at address ", kUtf16Refusal, 54, 54,
                       "\r\nBad file mode in module FUNC     at address "},
        ConfigTextCase{"Utf16BigEndian", utf16(kCrLf, false),
                       "Bad file mode in module FUNC     at address ", kUtf16Refusal, 54, 54,
                       "\r\nBad file mode in module FUNC     at address "},
        // A comment moves every value down a line: the run pays nothing.
        ConfigTextCase{
            "CommentLine", "# wages\r\n" + kCrLf,
            "KORVALIN.CFG, as a run reads it:\n"
            "  line 1: the alignment threshold: \"#\" gives 0\n"
            "  line 1: the experience threshold: \"wages\" gives 0\n"
            "  line 2: the award mode: \"0\" gives 0: a fixed award\n"
            "  line 3: the credits per point: \"500\" gives 500\n"
            "  line 4: the least or fixed award: \"XP\" gives 0\n"
            "  line 5: the message: \"2.5\"\n"
            "  line 6: the log line: \"100\"\n",
            "korvalin: KORVALIN.CFG: line 1: warning: the alignment threshold \"#\" has no digits "
            "and reads as 0; a line that is not a number moves every later value\n"
            "korvalin: KORVALIN.CFG: line 1: warning: the alignment threshold is read as 0, and "
            "wages became the next value, the experience threshold: a comma or a blank ends a "
            "value, so every later value moves along by one\n"
            "korvalin: KORVALIN.CFG: line 1: warning: the experience threshold \"wages\" has no "
            "digits and reads as 0; a line that is not a number moves every later value\n"
            "korvalin: KORVALIN.CFG: line 4: warning: the least or fixed award \"XP\" has no "
            "digits and reads as 0; a line that is not a number moves every later value\n"
            "korvalin: KORVALIN.CFG: line 4: warning: the fixed award is 0: the players who "
            "qualify are paid nothing\n"
            "korvalin: KORVALIN.CFG: line 5: warning: the message \"2.5\" has no \"@\", so no "
            "message shows the award\n"
            "korvalin: KORVALIN.CFG: line 6: warning: the log line \"100\" has no \"@\", so no "
            "log line names the player\n"
            "korvalin: KORVALIN.CFG: line 7: note: \"You earned @ credits.\"" +
                kAfterTheSeventh,
            1, 0, "Awarding Ann 0 credits"},
        ConfigTextCase{
            "LowerCaseXp", "0\r\n500\r\nxp\r\n2.5\r\n100\r\nm @\r\nl @\r\n",
            "KORVALIN.CFG, as a run reads it:\n"
            "  line 1: the alignment threshold: \"0\" gives 0\n"
            "  line 2: the experience threshold: \"500\" gives 500\n"
            "  line 3: the award mode: \"xp\" gives xp: a fixed award\n"
            "  line 4: the credits per point: \"2.5\" gives 2.5\n"
            "  line 5: the least or fixed award: \"100\" gives 100\n"
            "  line 6: the message: \"m @\"\n"
            "  line 7: the log line: \"l @\"\n",
            "korvalin: KORVALIN.CFG: line 3: warning: the award mode \"xp\" is XP in other "
            "letters, which pays a fixed award; only XP in capitals pays per point of "
            "experience\n",
            1, 0, "Awarding Ann 100 credits"},
        // The comma ends the number: 1 is the threshold, and every later
        // value moves along by one item.
        ConfigTextCase{
            "ThousandsSeparator", "0\r\n1,000\r\nSET\r\n2\r\n250\r\nm @\r\nl @\r\n",
            "KORVALIN.CFG, as a run reads it:\n"
            "  line 1: the alignment threshold: \"0\" gives 0\n"
            "  line 2: the experience threshold: \"1\" gives 1\n"
            "  line 2: the award mode: \"000\" gives 000: a fixed award\n"
            "  line 3: the credits per point: \"SET\" gives 0\n"
            "  line 4: the least or fixed award: \"2\" gives 2\n"
            "  line 5: the message: \"250\"\n"
            "  line 6: the log line: \"m @\"\n",
            "korvalin: KORVALIN.CFG: line 2: warning: the experience threshold is read as 1, and "
            "000 became the next value, the award mode: a comma or a blank ends a value, so "
            "every later value moves along by one\n"
            "korvalin: KORVALIN.CFG: line 3: warning: the credits per point \"SET\" has no digits "
            "and reads as 0; a line that is not a number moves every later value\n"
            "korvalin: KORVALIN.CFG: line 5: warning: the message \"250\" has no \"@\", so no "
            "message shows the award\n"
            "korvalin: KORVALIN.CFG: line 7: note: \"l @\"" +
                kAfterTheSeventh,
            1, 0, "Awarding Ann 2 credits"},
        // A decimal comma splits the rate: 2 per point, a least award of 5,
        // the message "100" and the message's line for the log.
        ConfigTextCase{
            "DecimalComma",
            "0\r\n500\r\nXP\r\n2,5\r\n100\r\nYou earned @ credits.\r\nWages paid to @\r\n",
            "KORVALIN.CFG, as a run reads it:\n"
            "  line 1: the alignment threshold: \"0\" gives 0\n"
            "  line 2: the experience threshold: \"500\" gives 500\n"
            "  line 3: the award mode: \"XP\" gives XP: an award per point of experience\n"
            "  line 4: the credits per point: \"2\" gives 2\n"
            "  line 4: the least or fixed award: \"5\" gives 5\n"
            "  line 5: the message: \"100\"\n"
            "  line 6: the log line: \"You earned @ credits.\"\n",
            "korvalin: KORVALIN.CFG: line 4: warning: the credits per point is read as 2, and 5 "
            "became the next value, the least or fixed award: a comma or a blank ends a value, so "
            "every later value moves along by one\n"
            "korvalin: KORVALIN.CFG: line 5: warning: the message \"100\" has no \"@\", so no "
            "message shows the award\n"
            "korvalin: KORVALIN.CFG: line 7: note: \"Wages paid to @\"" +
                kAfterTheSeventh,
            1, 0, "Awarding Ann 2000 credits"},
        ConfigTextCase{
            "EmptyLineBeforeTheMessage",
            "0\r\n500\r\nXP\r\n2.5\r\n100\r\n\r\nYou earned @ credits.\r\nWages paid to @\r\n",
            "KORVALIN.CFG, as a run reads it:\n"
            "  line 1: the alignment threshold: \"0\" gives 0\n"
            "  line 2: the experience threshold: \"500\" gives 500\n"
            "  line 3: the award mode: \"XP\" gives XP: an award per point of experience\n"
            "  line 4: the credits per point: \"2.5\" gives 2.5\n"
            "  line 5: the least or fixed award: \"100\" gives 100\n"
            "  line 6: the message: \"\"\n"
            "  line 7: the log line: \"You earned @ credits.\"\n",
            "korvalin: KORVALIN.CFG: line 6: warning: the message is an empty line, so the message "
            "is empty; an empty line left by mistake moves every later value\n"
            "korvalin: KORVALIN.CFG: line 8: note: \"Wages paid to @\"" +
                kAfterTheSeventh,
            1, 0, "Awarding Ann 2500 credits"},
        ConfigTextCase{
            "XpAndATab", "0\r\n500\r\nXP\t\r\n2.5\r\n100\r\nYou earned @.\r\nPaid @\r\n",
            "KORVALIN.CFG, as a run reads it:\n"
            "  line 1: the alignment threshold: \"0\" gives 0\n"
            "  line 2: the experience threshold: \"500\" gives 500\n"
            "  line 3: the award mode: \"XP\\t\" gives \"XP\\t\": a fixed award\n"
            "  line 4: the credits per point: \"2.5\" gives 2.5\n"
            "  line 5: the least or fixed award: \"100\" gives 100\n"
            "  line 6: the message: \"You earned @.\"\n"
            "  line 7: the log line: \"Paid @\"\n",
            "korvalin: KORVALIN.CFG: line 3: warning: the award mode \"XP\\t\" is XP with tabs, "
            "which pays a fixed award; only XP alone, in capitals, pays per point of experience\n",
            1, 0, "Awarding Ann 100 credits"},
        // Two lines added with LF alone run into the message; the log line
        // finds the file ended. The check shows what it read up to there.
        ConfigTextCase{
            "MixedLineEndsFail",
            "0\r\n500\r\nXP\r\n2.5\r\n100\r\nYou earned @ credits.\nWages paid to @\n",
            "KORVALIN.CFG, as a run reads it, up to the failure:\n"
            "  line 1: the alignment threshold: \"0\" gives 0\n"
            "  line 2: the experience threshold: \"500\" gives 500\n"
            "  line 3: the award mode: \"XP\" gives XP: an award per point of experience\n"
            "  line 4: the credits per point: \"2.5\" gives 2.5\n"
            "  line 5: the least or fixed award: \"100\" gives 100\n"
            "  line 6: the message: \"You earned @ credits.\\nWages paid to @\\n\"\n"
            "Input past end of file in module FUNC     at address ",
            "korvalin: KORVALIN.CFG: line 8: reading the log line: the file ends before this "
            "value; the file mixes CR LF line ends with LF alone (line 6 ends in LF alone), and "
            "where lines end in CR LF an LF alone is read as text, not as a line end: save the "
            "file with one kind of line end, all CR LF or all LF, and run again\n",
            62, 62, "\r\nInput past end of file in module FUNC     at address "}),
    [](const auto& test) { return std::string(test.param.what); });

// The refusal comes before any game file is opened: none is created.
TEST(ConfigText, Utf16StopsARunBeforeAnyGameFileIsCreated) {
  // The directory starts with the configuration alone, unlike in the cases above, so a game file
  // created by the run would show in the listing at the end.
  ScratchDirectory game;
  game.write(kConfigFile, utf16(kCrLf, true));
  const RunResult run = runProgram(game);
  EXPECT_EQ(run.exitStatus, 54);
  EXPECT_TRUE(run.output.starts_with("\r\nBad file mode in module FUNC     at address "))
      << run.output;
  EXPECT_EQ(run.errors, kUtf16Refusal);
  // A run that gets past the configuration creates the game files it misses, as the strict test
  // below shows, so finding just this one name means that it stopped earlier.
  EXPECT_EQ(game.entries(), std::vector<std::string>{kConfigFile});
}

// A configuration larger than 1 MiB is refused before a byte of it is
// read, by --check and by a run, which creates no game file; 1 MiB is read.
TEST(ConfigText, OneLargerThanAMebibyteIsRefusedUnread) {
  ScratchDirectory game;
  // Pads the 62 bytes of kCrLf with 1048514 zero bytes to exactly 1048576, the largest size still
  // read. The padding follows the seventh value and must bring no warning, for the check below has
  // to give 0, while left-over text there, as in the CommentLine case, gives 1.
  const std::string mebibyte = kCrLf + std::string((1U << 20) - kCrLf.size(), '\0');
  {
    // Kept in a directory of its own, since `game` may hold nothing but the configuration until
    // the last line of the test.
    ScratchDirectory whole;
    whole.write(kConfigFile, mebibyte);
    whole.writeMissingGameFiles();
    EXPECT_EQ(runProgram(whole, {"--check"}).exitStatus, 0);
  }

  // One byte more, 1048577 in all, is the smallest size refused, so the two files together fix the
  // limit from both sides.
  game.write(kConfigFile, mebibyte + " ");
  // Shared by the check and the run. The size in the text is that of the file written above and
  // must change with it.
  const std::string refusal =
      "korvalin: KORVALIN.CFG: reading the configuration: it is 1048577 bytes, more than the "
      "1048576 bytes (1 MiB) a configuration may have; it was not read. Seven values fit in a "
      "few lines: mend or replace the file and run again\n";
  const RunResult check = runProgram(game, {"--check"});
  EXPECT_EQ(check.exitStatus, 14);
  EXPECT_EQ(check.errors, refusal);
  EXPECT_TRUE(check.output.starts_with("Out of string space in module FUNC     at address "))
      << check.output;
  const RunResult run = runProgram(game);
  EXPECT_EQ(run.exitStatus, 14);
  EXPECT_EQ(run.errors, refusal);
  // Looked at after both runs, so it covers the check as well as the run.
  EXPECT_EQ(game.entries(), std::vector<std::string>{kConfigFile});
}

// With --strict a configuration that warns stops a run and a dry run
// before any game file is opened, with the status of a check that warns;
// one that does not warn, a note after its seventh value aside, is paid as
// without it.
TEST(ConfigText, StrictStopsAtAWarningBeforeAnyGameFile) {
  ScratchDirectory game;
  game.write(kConfigFile,
             "0\r\n500\r\nXP\r\n2,5\r\n100\r\nYou earned @ credits.\r\nWages paid to @\r\n");
  const std::string strictLine =
      "korvalin: --strict: KORVALIN.CFG gives the warnings above, so the run stopped before it "
      "opened any game file; nothing was changed. Mend the configuration, or run without "
      "--strict to pay as it reads\n";
  const std::string notice =
      "The configuration warns (see standard error), and --strict stops the run there: no game "
      "file was opened.\r\n";
  const RunResult check = runProgram(game, {"--check"});
  ASSERT_EQ(check.exitStatus, 1);
  // The check also names the missing game files, which a strict run never
  // gets to open.
  std::string warnings;
  std::istringstream lines(check.errors);
  for (std::string line; std::getline(lines, line);) {
    if (!line.ends_with(": missing: a run would create it empty")) warnings += line + "\n";
  }
  for (const auto& arguments :
       {std::vector<std::string>{"--strict"}, std::vector<std::string>{"--strict", "-n"}}) {
    const RunResult run = runProgram(game, arguments);
    EXPECT_EQ(run.exitStatus, 1);
    EXPECT_EQ(run.errors, warnings + strictLine);
    const bool dryRun = arguments.size() == 2;
    EXPECT_TRUE(run.output.ends_with(notice + (dryRun ? "Dry run: no file was changed.\r\n" : "")))
        << run.output;
    EXPECT_EQ(game.entries(), std::vector<std::string>{kConfigFile});
  }

  // A note after the seventh value is no warning: the run pays, and the
  // note says where notes belong.
  game.write(kConfigFile, kCrLf + "\r\nset up by the sysop\r\n");
  game.write(kPlayerFile, PlayerFile(4).set(3, {"Ann", 1, 0, 1000}).bytes());
  const RunResult run = runProgram(game, {"--strict"});
  EXPECT_EQ(run.exitStatus, 0);
  EXPECT_EQ(run.errors, "korvalin: KORVALIN.CFG: line 9: note: \"set up by the sysop\"" +
                            kAfterTheSeventh +
                            "korvalin: MIRVAULT.DAT: created empty: it was missing\n"
                            "korvalin: QZSMF.DAT: created empty: it was missing\n"
                            "korvalin: QZOPENG.DAT: created empty: it was missing\n");
  EXPECT_NE(run.output.find("Awarding Ann 2500 credits"), std::string::npos) << run.output;
  EXPECT_EQ(game.read("MIRVAULT.DAT").value_or("").size(), 18U);
}

// Two failures of the check in a directory without game files: first no configuration at all, then
// one that ends too soon. Neither may create a file.
TEST(ConfigText, CheckReadsNothingButTheConfiguration) {
  ScratchDirectory game;
  const RunResult missing = runProgram(game, {"--check"});
  EXPECT_EQ(missing.exitStatus, 53);
  EXPECT_TRUE(missing.output.starts_with("File not found in module FUNC     at address "))
      << missing.output;
  EXPECT_TRUE(game.entries().empty());

  game.write(kConfigFile, "0\r\n0\r\nSET\r\n1\r\n");
  const RunResult shortFile = runProgram(game, {"--check"});
  EXPECT_EQ(shortFile.exitStatus, 62);
  // Compared whole, though all the game files are missing here: a check that fails in the
  // configuration reports that alone, while one that reads it to the end goes on to name the
  // missing files, as in the strict test.
  EXPECT_EQ(shortFile.errors,
            "korvalin: KORVALIN.CFG: line 5: reading the least or fixed award: the file ends "
            "before this value\n");
  EXPECT_EQ(game.entries(), std::vector<std::string>{kConfigFile});
}

}  // namespace
}  // namespace korvalin::testing
