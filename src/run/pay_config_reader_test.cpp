// Reading the pay run's settings from the configuration stream.
#include "run/pay_config_reader.h"

#include <gtest/gtest.h>

#include <string>

#include "base/failure.h"
#include "io/text_file.h"
#include "memory_file_system.h"
#include "test_support.h"

namespace korvalin {
namespace {

PayConfig readFrom(const std::string& bytes) {
  testing::MemoryFileSystem disk;
  disk.setFile("KORVALIN.CFG", bytes);
  TextReader reader = openForReading(disk, "KORVALIN.CFG");
  return readPayConfig(reader);
}

std::string lines(const std::string& first, const std::string& second) {
  return first + "\r\n" + second + "\r\nXP\r\n2.5\r\n100\r\nm\r\nl\r\n";
}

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

TEST(PayConfigReader, StopsWhenTheStreamEndsBeforeTheSeventhValue) {
  try {
    readFrom("1\r\n2\r\nXP\r\n2.5\r\n100\r\nm\r\n");
    FAIL() << "six lines were read as seven values";
  } catch (const RunFailure& failure) {
    EXPECT_EQ(failure.code(), FailureCode::kInputPastEndOfFile);
  }
  // A seventh line without a line end is read.
  EXPECT_EQ(readFrom("1\r\n2\r\nXP\r\n2.5\r\n100\r\nm\r\nlast").logTemplate, "last");
}

}  // namespace
}  // namespace korvalin
