// Who is paid, and how much.
#include "run/records/player.h"

#include <gtest/gtest.h>

#include <string>

#include "game_fixture.h"
#include "io/binary_file.h"
#include "memory_file_system.h"
#include "run/game/game_files.h"

namespace korvalin {
namespace {

// A player file whose record 4 holds the given fields.
class PlayerTest : public ::testing::Test {
 protected:
  // Four records of filler come first, so record 4 starts at byte offset 504. A read at the wrong
  // record would find "x" bytes instead of these fields.
  PlayerAssessment assess(std::int16_t payFlag, std::int16_t alignment, std::int16_t experience) {
    std::string record(126, '\0');
    // The length byte and the name are separate literals because a hex escape takes in every hex
    // digit after it, and the "A" of "Alice" is one.
    record.replace(0, 6,
                   "\x05"
                   "Alice");
    record.replace(110, 2, testing::word(payFlag));
    record.replace(116, 2, testing::word(alignment));
    record.replace(118, 2, testing::word(experience));
    disk.setFile("QZDATA.DAT", std::string(4 * 126, 'x') + record);
    BinaryFile players = openBinaryFile(disk, "QZDATA.DAT", BinaryAccess::kBestGranted);
    return assessPlayer(players, config, 4);
  }

  testing::MemoryFileSystem disk;
  PayConfig config{.alignmentThreshold = -500,
                   .experienceThreshold = 100,
                   .modeWord = "XP",
                   .creditsPerPoint = 2.5,
                   .minimumAmount = 100,
                   .messageTemplate = "Pay @.",
                   .logTemplate = ""};
};

// A field is refused only when its threshold is greater, so -500 and 100 pass exactly. Either
// field alone can refuse the player, however high the other is. An experience of -1 must stay
// signed: read as 65535 it would pass the threshold of 100.
TEST_F(PlayerTest, ThresholdsAdmitFieldsEqualToThemAndSignedValues) {
  EXPECT_EQ(assess(1, -500, 100).outcome, Assessment::kPayable);
  EXPECT_EQ(assess(1, -501, 32767).outcome, Assessment::kNotEligible);
  EXPECT_EQ(assess(1, 32767, 99).outcome, Assessment::kNotEligible);
  EXPECT_EQ(assess(1, 0, -1).outcome, Assessment::kNotEligible);
}

// The value 257 has 1 in its low byte, so it catches a comparison that looks at one byte of the
// word instead of both.
TEST_F(PlayerTest, OnlyThePayFlagOneIsPaid) {
  for (const std::int16_t flag : std::initializer_list<std::int16_t>{0, 2, -1, 257}) {
    const PlayerAssessment eligible = assess(flag, 0, 1000);
    EXPECT_EQ(eligible.outcome, Assessment::kNotPayable) << flag;
    EXPECT_EQ(eligible.award, 2500) << flag;  // computed all the same
  }
}

// In mode "XP" the award is experience times the rate, but not below the minimum: 10 * 2.5 = 25 is
// raised to 100, and 500 * -3 is raised to 0. Other mode words, "xp" and "XP " with its blank
// among them, give the minimum as a fixed award, which may be negative.
TEST_F(PlayerTest, AwardPerPointWithAMinimumOrFixed) {
  const struct {
    const char* mode;
    double perPoint;
    double minimum;
    std::int16_t experience;
    double award;
    const char* message;
  } cases[] = {
      {"XP", 2.5, 100, 1000, 2500, "Pay 2500."},
      {"XP", 2.5, 100, 10, 100, "Pay 100."},
      {"XP", 2.5, 300, 120, 300, "Pay 300."},
      {"XP", 2.5, 250, 100, 250, "Pay 250."},
      {"XP", -3, 0, 500, 0, "Pay 0."},
      {"XP", 2.5, 0, 103, 257.5, "Pay 257.5."},
      {"SET", 2.5, 1500, 32000, 1500, "Pay 1500."},
      {"xp", 2.5, 75, 1000, 75, "Pay 75."},
      {"XP ", 2.5, 75, 1000, 75, "Pay 75."},
      {"SET", 0, -25, 100, -25, "Pay -25."},
  };
  // The row with 10 points would not be eligible under the fixture's threshold of 100, and its
  // award and message would stay unset.
  config.experienceThreshold = 0;
  for (const auto& c : cases) {
    config.modeWord = c.mode;
    config.creditsPerPoint = c.perPoint;
    config.minimumAmount = c.minimum;
    const PlayerAssessment result = assess(1, 0, c.experience);
    EXPECT_EQ(result.award, c.award) << c.mode << " " << c.experience;
    EXPECT_EQ(result.messageText, c.message) << c.mode << " " << c.experience;
  }
}

// The length byte decides how much is taken: 7 takes two padding blanks along with "Alice", 0
// gives an empty name, and 200 is cut to the 41 bytes the field can hold.
TEST_F(PlayerTest, NameIsTakenAsStored) {
  const struct {
    std::string field;
    std::string name;
  } cases[] = {
      {"\x05"
       "Alice",
       "Alice"},
      {"\x07"
       "Alice",
       "Alice  "},
      {std::string(1, '\0') + "Alice", ""},
      {"\xC8" + std::string(41, 'n'), std::string(41, 'n')},
  };
  for (const auto& c : cases) {
    std::string record = c.field;
    // The file ends with the name field, at byte 420, so the thresholds have no stored words to go
    // by. The name is still there to compare because assessPlayer sets it before it tests them.
    record.resize(42, ' ');
    disk.setFile("QZDATA.DAT", std::string(3 * 126, 'x') + record);
    BinaryFile players = openBinaryFile(disk, "QZDATA.DAT", BinaryAccess::kBestGranted);
    EXPECT_EQ(assessPlayer(players, config, 3).name, c.name);
    EXPECT_EQ(assessPlayer(players, config, 9).name, "");  // past the end of the file
  }
}

}  // namespace
}  // namespace korvalin
