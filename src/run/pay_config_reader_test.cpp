// Reading the pay run's settings from the configuration stream.
#include "run/pay_config_reader.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "base/failure.h"
#include "io/text_file.h"
#include "memory_file_system.h"
#include "test_support.h"

namespace korvalin {
namespace {

// The settings are returned by value, so they outlast the disk and the reader made here.
// startPayConfig is not called, so the text is read as it stands, with its CR LF line ends.
PayConfig readFrom(const std::string& bytes) {
  testing::MemoryFileSystem disk;
  disk.setFile("KORVALIN.CFG", bytes);
  TextReader reader = openForReading(disk, "KORVALIN.CFG");
  return readPayConfig(reader);
}

// Only the two thresholds vary, the alignment first; the five values after them are fixed and
// valid, so the reading always reaches its end.
std::string lines(const std::string& first, const std::string& second) {
  return first + "\r\n" + second + "\r\nXP\r\n2.5\r\n100\r\nm\r\nl\r\n";
}

// The halves show the ties: -12.5 gives -12, 99.5 and 100.5 both give 100, and 0.5 gives 0.
// 32767.6 shows why the limit comes first: rounded, it would be 32768, which a 16-bit integer
// cannot hold. -32000.4 and 32000.3 lie just outside the limits, and &HFFFF is read as -1.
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

// Blanks around a bare word are dropped, but those inside quotes are kept, so the last case is not
// the word XP. "xp" must come through unchanged, because the warning about its letters compares
// the word as written.
TEST(PayConfigReader, ModeWordAsWrittenOrSetWhenEmpty) {
  const struct {
    const char* line;
    const char* expected;
  } cases[] = {
      {"", "SET"}, {"   ", "SET"}, {"  XP  ", "XP"}, {"xp", "xp"}, {"\"  XP \"", "  XP "},
  };
  for (const auto& c : cases) {
    const PayConfig config =
        readFrom(std::string("1\r\n2\r\n") + c.line + "\r\n2.5\r\n100\r\nm\r\nl\r\n");
    EXPECT_EQ(config.modeWord, c.expected) << c.line;
  }
}

// In the first text the message keeps its outer blanks, comma and quotes, as a whole line is
// taken, and the eighth line is never read. In the second the blank ends the number 100, so
// "points" becomes the experience threshold, 0; the message is then "abc", the log line "m", and
// "l" is left over.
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

// The text ends right after the sixth line's CR LF, so the log line finds nothing to read. The
// same text with "last" after it is complete, which shows that the end of the file also ends a
// line.
TEST(PayConfigReader, StopsWhenTheStreamEndsBeforeTheSeventhValue) {
  try {
    readFrom("1\r\n2\r\nXP\r\n2.5\r\n100\r\nm\r\n");
    FAIL() << "six lines were read as seven values";
  } catch (const RunFailure& failure) {
    // The code is checked too, so that a RunFailure of another kind does not pass for this one.
    EXPECT_EQ(failure.code(), FailureCode::kInputPastEndOfFile);
  }
  // A seventh line without a line end is read.
  EXPECT_EQ(readFrom("1\r\n2\r\nXP\r\n2.5\r\n100\r\nm\r\nlast").logTemplate, "last");
}

// Goes through readPayConfigItems, since the warnings need the items and their lines and not the
// settings alone. The results lack the "korvalin: " and the line end that readPayConfig adds.
std::vector<std::string> warningsOf(const std::string& bytes) {
  testing::MemoryFileSystem disk;
  disk.setFile("KORVALIN.CFG", bytes);
  TextReader reader = openForReading(disk, "KORVALIN.CFG");
  return payConfigWarnings(readPayConfigItems(reader), reader.name());
}

using Warnings = std::vector<std::string>;

// Whole lists are compared, so an extra warning or a changed order fails as well. The first case
// has an amount of 0 but pays per point, so it gives no warning. "12abc" has no blank and stays
// one item, with text after its number. "Xp " is quoted with the blank after it, although the mode
// word is compared without it. An empty mode becomes SET, a fixed award, so its amount of 0 is
// reported.
TEST(PayConfigWarnings, WhatARunTakesAsWrittenButIsLikelyNotMeant) {
  const struct {
    const char* what;
    std::string config;
    Warnings expected;
  } cases[] = {
      {"none", "-100\r\n500\r\nXP\r\n2.5\r\n0\r\nm\r\nWages paid to @\r\n", {}},
      {"per point mode in any quotes", "1\r\n2\r\n\"XP\"\r\n2.5#\r\n&H10\r\nm\r\nl\r\n", {}},
      {"mode in other letters",
       "1\r\n2\r\n Xp \r\n2.5\r\n100\r\nm\r\nl\r\n",
       {"KORVALIN.CFG: line 3: warning: the award mode \"Xp \" is XP in other letters, which "
        "pays a fixed award; only XP in capitals pays per point of experience"}},
      {"other words are modes", "1\r\n2\r\nSET\r\n2.5\r\n100\r\nm\r\nl\r\n", {}},
      {"number without a digit",
       "1\r\n\r\nXP\r\n.\r\n100\r\nm\r\nl\r\n",
       {"KORVALIN.CFG: line 2: warning: the experience threshold \"\" has no digits and reads "
        "as 0; a line that is not a number moves every later value",
        "KORVALIN.CFG: line 4: warning: the credits per point \".\" has no digits and reads as "
        "0; a line that is not a number moves every later value"}},
      {"text after the number",
       "12abc\r\n2\r\nXP\r\n2.5\r\n100\r\nm\r\nl\r\n",
       {"KORVALIN.CFG: line 1: warning: the alignment threshold \"12abc\" has text after its "
        "number, which is ignored: it reads as 12"}},
      {"log line opened by the name",
       "1\r\n2\r\nXP\r\n2.5\r\n100\r\nm\r\n@ was paid\r\n",
       {"KORVALIN.CFG: line 7: warning: the log line \"@ was paid\" starts with \"@\", so it is "
        "logged as it is, without the player's name"}},
      {"fixed award of 0",
       "1\r\n2\r\nSET\r\n2.5\r\n0.0\r\nm\r\nl\r\n",
       {"KORVALIN.CFG: line 5: warning: the fixed award is 0: the players who qualify are paid "
        "nothing"}},
      {"empty mode is a fixed award",
       "1\r\n2\r\n\r\n2.5\r\n0\r\nm\r\nl\r\n",
       {"KORVALIN.CFG: line 5: warning: the fixed award is 0: the players who qualify are paid "
        "nothing"}},
  };
  // The case's name is shown on a failure, as the texts look much alike.
  for (const auto& c : cases) EXPECT_EQ(warningsOf(c.config), c.expected) << c.what;
}

TEST(PayConfigWarnings, ARunWritesThemAsLinesOfStandardError) {
  testing::MemoryFileSystem disk;
  disk.setFile("KORVALIN.CFG", "1\r\n2\r\nxp\r\n2.5\r\n100\r\nm\r\n@\r\n");
  TextReader reader = openForReading(disk, "KORVALIN.CFG");
  std::string errors;
  // Appending copies each line while its view is still valid, and keeps the order in which the
  // lines arrive.
  const PayConfig config = readPayConfig(reader, [&](std::string_view line) { errors += line; });
  // The warning leaves the setting alone: the word stays "xp" and is not turned into the per point
  // mode.
  EXPECT_EQ(config.modeWord, "xp");
  EXPECT_EQ(errors,
            "korvalin: KORVALIN.CFG: line 3: warning: the award mode \"xp\" is XP in other "
            "letters, which pays a fixed award; only XP in capitals pays per point of "
            "experience\n"
            "korvalin: KORVALIN.CFG: line 7: warning: the log line \"@\" starts with \"@\", so "
            "it is logged as it is, without the player's name\n");
}

}  // namespace
}  // namespace korvalin
