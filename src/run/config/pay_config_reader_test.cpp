// Reading the pay run's settings from the configuration stream.
#include "run/config/pay_config_reader.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/failure.h"
#include "io/text_file.h"
#include "memory_file_system.h"
#include "run/config/pay_config_warnings.h"
#include "test_support.h"

namespace korvalin {
namespace {

// Runs the bytes through an in-memory disk and a real TextReader, and keeps the settings alone. It
// makes no call to startPayConfig, and a RunFailure passes through to the test.
PayConfig readFrom(const std::string& bytes) {
  testing::MemoryFileSystem disk;
  disk.setFile("KORVALIN.CFG", bytes);
  TextReader reader = openForReading(disk, "KORVALIN.CFG");
  return readPayConfigItems(reader).settings;
}

// Only the two thresholds vary; the other five values are fixed and valid, so that the reading
// reaches its end.
std::string lines(const std::string& first, const std::string& second) {
  return first + "\r\n" + second + "\r\nXP\r\n2.5\r\n100\r\nm\r\nl\r\n";
}

// The rows go past each limit on both sides and then try ties: -12.5 goes to -12, 99.5 to 100 and
// 0.5 to 0. The value 32767.6 shows why the limit comes first: rounded it would be 32768, which an
// int16_t cannot hold, while limited it is 32000. "&HFFFF" reads as -1, so it stays within the
// alignment's range.
TEST(PayConfigReader, LimitsThenRoundsTheThresholdsTiesToEven) {
  const struct {
    const char* alignment;
    const char* experience;
    std::int16_t expectedAlignment;
    std::int16_t expectedExperience;
  } cases[] = {
      {"-40000", "40000", -32000, 32000},
      {"40000", "-5", 32000, 0},
      {"-12.5", "32767.6", -12, 32000},
      {"99.5", "100.5", 100, 100},
      {"-99.5", "0.5", -100, 0},
      {"-32000.4", "32000.3", -32000, 32000},
      {"0", "-0.2", 0, 0},
      {"&HFFFF", "1E3", -1, 1000},
  };
  for (const auto& c : cases) {
    const PayConfig config = readFrom(lines(c.alignment, c.experience));
    EXPECT_EQ(config.alignmentThreshold, c.expectedAlignment) << c.alignment;
    EXPECT_EQ(config.experienceThreshold, c.expectedExperience) << c.experience;
  }
}

// Blanks around a bare word are dropped and blanks inside quotes are kept, so "  XP " in quotes
// stays a word of five characters and is not the per-point mode. Case is kept as well: "xp" comes
// back as "xp".
TEST(PayConfigReader, ModeWordAsWrittenOrSetWhenEmpty) {
  const struct {
    const char* line;
    const char* expected;
  } cases[] = {
      {"", "SET"}, {"   ", "SET"}, {"  XP  ", "XP"}, {"xp", "xp"}, {"\"  XP \"", "  XP "},
  };
  for (const auto& c : cases) {
    // The word sits on the third line, after two numbers that each fill a line of their own.
    const PayConfig config =
        readFrom(std::string("1\r\n2\r\n") + c.line + "\r\n2.5\r\n100\r\nm\r\nl\r\n");
    EXPECT_EQ(config.modeWord, c.expected) << c.line;
  }
}

// Both parts compare whole PayConfig values, so a value that slid into its neighbour's place shows
// up in some field. In the first, the message keeps its outer blanks, comma and quotes because it
// is read as a whole line, and the eighth value, "x", is left over. In the second, "points" takes
// the place of the experience, "abc" becomes the message and "m" the log line, and "l" is never
// read.
TEST(PayConfigReader, ReadsOneStreamOfItemsAndLines) {
  // Two numbers on the first line move every later value up a line.
  EXPECT_EQ(readFrom("100, 200\r\nXP\r\n2.5\r\n100\r\n Pay: @, \"now\" \r\nLog @\r\nx\r\n"),
            (PayConfig{.alignmentThreshold = 100,
                       .experienceThreshold = 200,
                       .modeWord = "XP",
                       .creditsPerPoint = 2.5,
                       .minimumAmount = 100,
                       .messageTemplate = " Pay: @, \"now\" ",
                       .logTemplate = "Log @"}));

  // Text where a number belongs reads as 0 and takes that item's place.
  EXPECT_EQ(readFrom("100 points\r\nXP\r\n2.5\r\n100\r\nabc\r\nm\r\nl"),
            (PayConfig{.alignmentThreshold = 100,
                       .experienceThreshold = 0,
                       .modeWord = "XP",
                       .creditsPerPoint = 2.5,
                       .minimumAmount = 100,
                       .messageTemplate = "abc",
                       .logTemplate = "m"}));
}

// Six lines give six values, so the reading of the log line meets the end of the stream. The
// failure must carry that code, and a last line that merely lacks its line end must not cause it.
TEST(PayConfigReader, StopsWhenTheStreamEndsBeforeTheSeventhValue) {
  try {
    readFrom("1\r\n2\r\nXP\r\n2.5\r\n100\r\nm\r\n");
    // Reached only when nothing was thrown; without it the test would pass in silence if the
    // reader accepted six values.
    FAIL() << "six lines were read as seven values";
  } catch (const RunFailure& failure) {
    EXPECT_EQ(failure.code(), FailureCode::kInputPastEndOfFile);
  }
  // A seventh line without a line end is read.
  EXPECT_EQ(readFrom("1\r\n2\r\nXP\r\n2.5\r\n100\r\nm\r\nlast").logTemplate, "last");
}

// Calls payConfigWarnings directly, so the texts come back without the "korvalin: " that
// readPayConfig puts before them, and text after the seventh value does not appear.
std::vector<std::string> warningsOf(const std::string& bytes) {
  testing::MemoryFileSystem disk;
  disk.setFile("KORVALIN.CFG", bytes);
  TextReader reader = openForReading(disk, "KORVALIN.CFG");
  return payConfigWarnings(readPayConfigItems(reader), reader.name());
}

using Warnings = std::vector<std::string>;

// The seven lines of a configuration that gives no warning, with the
// lines given (1 to 7) replaced.
std::string quietWith(const std::vector<std::pair<std::size_t, std::string>>& changes) {
  // These values keep every check quiet: XP is exact, both templates hold an "@", the log line
  // does not start with one, and the awards from 100 up to 81917.5 fit a balance.
  std::vector<std::string> values = {"0", "500", "XP", "2.5", "100", "Pay @", "Paid @"};
  // Lines count from 1. A line of 0 or above 7 makes `at` throw instead of writing outside the
  // list. The text goes in as it is, so a replacement may itself hold an LF or a tab.
  for (const auto& [line, text] : changes) values.at(line - 1) = text;
  std::string config;
  for (const std::string& value : values) config += value + "\r\n";
  return config;
}

// For the common case of one changed line; it builds a list of one pair for the overload above.
std::string quietWith(std::size_t line, const std::string& text) {
  return quietWith({{line, text}});
}

// Each warning and note starts with the name the reader was opened under, so this must match the
// name given to setFile.
const std::string kFile = "KORVALIN.CFG: ";

// Each row compares the full list, so an extra warning fails as surely as a missing one, and the
// order counts: by line, then by value. A minimum of 0 is quiet in the first row because the mode
// is XP; the last row warns because there 0 is the fixed award. Quoted "XP" is quiet because the
// quotes are no part of the word. The mode warnings show the raw text instead, which is why the
// quoted row starts with an escaped quotation mark.
TEST(PayConfigWarnings, WhatARunTakesAsWrittenButIsLikelyNotMeant) {
  const struct {
    const char* what;
    std::string config;
    Warnings expected;
  } cases[] = {
      {"none, blank lines after the seventh", quietWith(5, "0") + "\r\n  \t\r\n\n", {}},
      {"per point mode in any quotes", "1\r\n2\r\n\"XP\"\r\n2.5#\r\n&H10\r\nm @\r\nl @\r\n", {}},
      {"mode in other letters",
       quietWith(3, " Xp "),
       {kFile + "line 3: warning: the award mode \"Xp \" is XP in other letters, which pays a "
                "fixed award; only XP in capitals pays per point of experience"}},
      {"mode with a tab",
       quietWith(3, "XP\t"),
       {kFile + "line 3: warning: the award mode \"XP\\t\" is XP with tabs, which pays a fixed "
                "award; only XP alone, in capitals, pays per point of experience"}},
      {"mode in quotes, with blanks and in other letters",
       quietWith(3, "\" x P\""),
       {kFile + "line 3: warning: the award mode \"\\\" x P\" is XP in other letters and with "
                "blanks, which pays a fixed award; only XP alone, in capitals, pays per point "
                "of experience"}},
      {"other words are modes", quietWith(3, "SET"), {}},
      {"number without a digit",
       quietWith(4, "."),
       {kFile + "line 4: warning: the credits per point \".\" has no digits and reads as 0; a "
                "line that is not a number moves every later value"}},
      {"empty lines where values belong",
       "1\r\n\r\n  \r\n2.5\r\n100\r\n\r\nl @\r\n",
       {kFile + "line 2: warning: the experience threshold is an empty line, which reads as 0; "
                "an empty line left by mistake moves every later value",
        kFile + "line 3: warning: the award mode is an empty line, which reads as SET, a fixed "
                "award; an empty line left by mistake moves every later value",
        kFile + "line 6: warning: the message is an empty line, so the message is empty; an "
                "empty line left by mistake moves every later value"}},
      {"an LF alone among CR LF lines",
       quietWith(6, "Pay @\nmore"),
       {kFile + "line 6: warning: the message \"Pay @\\nmore\" holds an LF alone, which is text "
                "and not a line end in a file whose lines end in CR LF; save the file with one "
                "kind of line end, all CR LF or all LF"}},
      {"text after the number",
       quietWith(1, "12abc"),
       {kFile + "line 1: warning: the alignment threshold \"12abc\" has text after its number, "
                "which is ignored: it reads as 12"}},
      {"templates without \"@\"",
       quietWith({{6, "You are paid."}, {7, "In the bank"}}),
       {kFile + "line 6: warning: the message \"You are paid.\" has no \"@\", so no message "
                "shows the award",
        kFile + "line 7: warning: the log line \"In the bank\" has no \"@\", so no log line "
                "names the player"}},
      {"log line opened by the name",
       quietWith(7, "@ was paid"),
       {kFile + "line 7: warning: the log line \"@ was paid\" starts with \"@\", so it is logged "
                "as it is, without the player's name"}},
      {"fixed award of 0",
       "1\r\n2\r\nSET\r\n2.5\r\n0.0\r\nm @\r\nl @\r\n",
       {kFile + "line 5: warning: the fixed award is 0: the players who qualify are paid "
                "nothing"}},
  };
  for (const auto& c : cases) EXPECT_EQ(warningsOf(c.config), c.expected) << c.what;
}

// A comma or blank ends a number, and the rest of its line becomes the next
// value: every later value moves along, and the last line is never read.
TEST(PayConfigWarnings, AValueSplitBySeparatorMovesTheOthers) {
  // "2,5" gives 2 credits per point and a minimum of 5, so "100" becomes the message, which has no
  // "@". "You earned @ credits." becomes the log line and is quiet, as its "@" is not at the
  // start. The seventh line is left unread, which is no matter for a warning.
  EXPECT_EQ(
      warningsOf("0\r\n500\r\nXP\r\n2,5\r\n100\r\nYou earned @ credits.\r\nWages paid to @\r\n"),
      (Warnings{
          kFile + "line 4: warning: the credits per point is read as 2, and 5 became the next "
                  "value, the least or fixed award: a comma or a blank ends a value, so every "
                  "later value moves along by one",
          kFile + "line 5: warning: the message \"100\" has no \"@\", so no message shows the "
                  "award"}));
  EXPECT_EQ(
      warningsOf("100 points\r\nXP\r\n2.5\r\n100\r\nPay @\r\nPaid @\r\n"),
      (Warnings{
          kFile + "line 1: warning: the alignment threshold is read as 100, and points became "
                  "the next value, the experience threshold: a comma or a blank ends a value, so "
                  "every later value moves along by one",
          kFile + "line 1: warning: the experience threshold \"points\" has no digits and reads "
                  "as 0; a line that is not a number moves every later value"}));
  // Six lines still make seven values here, since the third holds two. Each value lands in its
  // right place, so the split is the only thing to warn about.
  EXPECT_EQ(
      warningsOf("0\r\n500\r\nXP, 2.5\r\n100\r\nPay @\r\nPaid @\r\n"),
      (Warnings{kFile + "line 3: warning: the award mode is read as \"XP\", and 2.5 became the "
                        "next value, the credits per point: a comma or a blank ends a value, so "
                        "every later value moves along by one"}));
}

// An award the six-byte balance cannot take: too large for any balance, or
// so small that a balance of 0 plus it is not a balance.
TEST(PayConfigWarnings, AwardsTheBankCannotHold) {
  // The number is 2^127 as plainNumberText writes it, the first magnitude past what a balance
  // holds.
  const std::string tooLarge =
      " is too large for the bank: a balance holds less than 1.701411834604692D+38, so a run "
      "stops at the player it would pay";
  // The number is 2^-129. This ending is for awards that have no six-byte form at all; an award
  // whose six bytes are those of 0 gets another ending, which its row spells out.
  const std::string tooSmall =
      " is too small for the bank: a balance of 0 plus it is no further from 0 than "
      "1.469367938527859D-39, which a balance cannot hold, so a run stops at a player whose "
      "balance is 0";
  const struct {
    const char* what;
    std::string config;
    Warnings expected;
  } cases[] = {
      {"fixed, too large",
       quietWith({{3, "SET"}, {5, "1E308"}}),
       {kFile + "line 5: warning: the fixed award 1D+308" + tooLarge}},
      // The number's own text: 10^-40 is not a double.
      {"fixed, too small",
       quietWith({{3, "SET"}, {5, "-1E-40"}}),
       {kFile + "line 5: warning: the fixed award -9.999999999999999D-41" + tooSmall}},
      {"fixed, held as 0",
       quietWith({{3, "SET"}, {5, "1.46936793852785938585E-39"}}),
       {kFile + "line 5: warning: the fixed award 1.469367938527859D-39 is too small for the "
                "bank: a balance of 0 plus it is no further from 0 than 1.469367938527859D-39, "
                "which a balance holds as 0, so a player whose balance is 0 is paid nothing"}},
      {"fixed, the largest a balance holds", quietWith({{3, "SET"}, {5, "1.7E38"}}), {}},
      {"per point, too large at the top",
       quietWith(4, "1E34"),
       {kFile + "line 4: warning: the award for an experience of 32767, 3.2767D+38," + tooLarge}},
      // Below an experience of 14694 the award is too small.
      {"per point, too small below the top",
       quietWith({{2, "0"}, {4, "1E-43"}, {5, "0"}}),
       {kFile + "line 4: warning: the award for an experience of 14693, 1.4693D-39," + tooSmall}},
      {"per point, the threshold keeps them out",
       quietWith({{2, "14694"}, {4, "1E-43"}, {5, "0"}}),
       {}},
      {"per point, the least award too large",
       quietWith(5, "1E300"),
       {kFile + "line 5: warning: the least award 1D+300" + tooLarge}},
      {"per point, the least award lifts small ones", quietWith(4, "1E-60"), {}},
  };
  for (const auto& c : cases) EXPECT_EQ(warningsOf(c.config), c.expected) << c.what;
}

// A template whose "@" can give way to a text long enough to pass the
// longest text: the award's longest text, or a name as long as the name
// field holds.
TEST(PayConfigWarnings, TemplatesThatCanPassTheLongestText) {
  // The length counts the "@". It stands at the end because a log line that starts with "@" gets a
  // different warning and is not measured.
  const auto withAt = [](std::size_t length) { return std::string(length - 1, 'x') + "@"; };
  // The mode decides how the longest award is found: from the one fixed amount, or by trying each
  // experience from the threshold, here 0, up to 32767.
  const auto message = [&](std::size_t length, const std::string& mode) {
    return "0\r\n0\r\n" + mode + "\r\n2.5\r\n100\r\n" + withAt(length) + "\r\nPaid @\r\n";
  };
  const auto log = [&](std::size_t length) { return quietWith(7, withAt(length)); };
  // `length` is the size of the template before the "@" is replaced, and `longest` the size of the
  // text that replaces it.
  const auto warning = [](int line, const std::string& what, std::size_t length,
                          const std::string& with, int longest) {
    return kFile + "line " + std::to_string(line) + ": warning: " + what + " is " +
           std::to_string(length) + " bytes long: with " + with + " (" + std::to_string(longest) +
           " bytes) in place of its \"@\" it can pass the longest text, 32767 bytes, and a run "
           "stops at the player whose text it would be";
  };
  // A fixed award of 100: three bytes in place of the one "@".
  EXPECT_EQ(warningsOf(message(32765, "SET")), Warnings{});
  // The "@" gives up its own byte: 32766 - 1 + 3 is 32768, one too many, while 32765 above comes
  // to 32767 exactly and is allowed.
  EXPECT_EQ(warningsOf(message(32766, "SET")),
            Warnings{warning(6, "the message", 32766, "the award's longest text", 3)});
  // Per point, 2.5 times an experience of up to 32767: "81917.5" is the
  // longest.
  EXPECT_EQ(warningsOf(message(32761, "XP")), Warnings{});
  // 32762 - 1 + 7 is 32768, again one past the limit; 32761 just fits.
  EXPECT_EQ(warningsOf(message(32762, "XP")),
            Warnings{warning(6, "the message", 32762, "the award's longest text", 7)});
  EXPECT_EQ(warningsOf(log(32727)), Warnings{});
  // The longest name is the name field less its length byte, 41 bytes: 32728 - 1 + 41 is 32768.
  // The name's own length in a given player record plays no part.
  EXPECT_EQ(warningsOf(log(32728)),
            Warnings{warning(7, "the log line", 32728, "the longest name", 41)});
}

// Text after the seventh value is a note and no warning, the text shown
// with escapes and cut; a 1Ah before it ends what is read, and then there
// is neither.
TEST(PayConfigWarnings, TextAfterTheSeventhValueIsANoteThatSaysWhereNotesGo) {
  // Follows the shown text in every note, so the rows below differ only in line number and text.
  const std::string where =
      " comes after the seventh value and is never read; notes belong after a 1Ah byte "
      "(Ctrl-Z), which ends what a run reads, as the sample configuration keeps them. If it is a "
      "value, a value split in two or a line too many above it moved the values";
  const struct {
    const char* what;
    std::string config;
    std::optional<std::string> note;
  } cases[] = {
      {"a note with a tab, after empty lines and a 00h",
       quietWith(5, "100") + "\r\n" + std::string(1, '\0') + "  x\tmore\r\nand more",
       kFile + "line 9: note: \"x\\tmore\"" + where},
      {"a long note, cut", quietWith(5, "100") + std::string(70, 'y'),
       kFile + "line 8: note: \"" + std::string(60, 'y') + "\"..." + where},
      {"notes after 1Ah", quietWith(5, "100") + "\r\n\x1A\r\nnotes", std::nullopt},
      {"blanks and line ends alone", quietWith(5, "100") + "\r\n \t\r\n", std::nullopt},
  };
  for (const auto& c : cases) {
    // Both expectations below share the row, so the trace names it for whichever one fails.
    SCOPED_TRACE(c.what);
    testing::MemoryFileSystem disk;
    disk.setFile("KORVALIN.CFG", c.config);
    TextReader reader = openForReading(disk, "KORVALIN.CFG");
    // Read once and kept, as the warnings and the note must come from the same items; the stream
    // is used up after one reading.
    const PayConfigItems read = readPayConfigItems(reader);
    // Leftover text must not count as a warning, since a run with --strict would then stop for it.
    EXPECT_EQ(payConfigWarnings(read, reader.name()), Warnings{});
    EXPECT_EQ(payConfigNote(read, reader.name()), c.note);
  }
}

TEST(PayConfigWarnings, ARunWritesThemAsLinesOfStandardErrorAndTheNoteApart) {
  testing::MemoryFileSystem disk;
  disk.setFile("KORVALIN.CFG", "1\r\n2\r\nxp\r\n2.5\r\n100\r\nm @\r\n@\r\nnote\r\n");
  TextReader reader = openForReading(disk, "KORVALIN.CFG");
  std::string errors;
  std::string notes;
  // Separate strings show which callback got each line. As they are joined with nothing between,
  // they also prove the order and that each line brings its own line end.
  const PayConfig config = readPayConfig(
      reader, [&](std::string_view line) { errors += line; },
      [&](std::string_view line) { notes += line; });
  // A warning changes nothing in the settings: the word stays "xp", which pays the fixed award.
  EXPECT_EQ(config.modeWord, "xp");
  EXPECT_EQ(errors,
            "korvalin: KORVALIN.CFG: line 3: warning: the award mode \"xp\" is XP in other "
            "letters, which pays a fixed award; only XP in capitals pays per point of "
            "experience\n"
            "korvalin: KORVALIN.CFG: line 7: warning: the log line \"@\" starts with \"@\", so "
            "it is logged as it is, without the player's name\n");
  // Only the start is compared, for the prefix and the line number; the full wording is checked in
  // the test before this one.
  EXPECT_TRUE(notes.starts_with("korvalin: KORVALIN.CFG: line 8: note: \"note\" comes after"))
      << notes;
}

}  // namespace
}  // namespace korvalin
