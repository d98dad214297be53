/*
 * Pins the exact bytes of the run header and the award lines. The helpers give a ConsoleWriter a
 * callback that collects its output in a string, call the printing function and return the string
 * for comparison. Tables of cases cover redirected output, where the line breaks and the blanks
 * around numbers matter; separate tests cover the colour codes on the display and award lines that
 * follow a header on the same writer. The expected texts rest on lines of 80 columns, so a changed
 * word in the report can move a break.
 */
#include "run/pay/console_report.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "io/display.h"
#include "io/number_text.h"
#include "test_support.h"

namespace korvalin {
namespace {

// The callback holds a reference to the local string, which is declared before the writer and so
// outlives it.
std::string headerText(const PayConfig& config,
                       ConsoleDestination destination = ConsoleDestination::kRedirected) {
  std::string bytes;
  ConsoleWriter console(destination, [&bytes](std::string_view write) { bytes += write; });
  printRunHeader(console, config);
  console.flush();
  return bytes;
}

// printAwardLine does not flush, so the flush here must come before the return: text the writer
// still held would otherwise be absent from the string handed back. The award passes through
// numberText, as printAwardLine expects.
std::string awardText(std::string_view name, double award,
                      ConsoleDestination destination = ConsoleDestination::kRedirected) {
  std::string bytes;
  ConsoleWriter console(destination, [&bytes](std::string_view write) { bytes += write; });
  printAwardLine(console, name, numberText(award));
  console.flush();
  return bytes;
}

// The narrow integer parameters match thresholds such as -32000 and 32000; settings not named here
// keep the defaults of PayConfig.
PayConfig config(std::int16_t alignment, std::int16_t experience, std::string mode, double perPoint,
                 double minimum) {
  PayConfig result;
  result.alignmentThreshold = alignment;
  result.experienceThreshold = experience;
  result.modeWord = std::move(mode);
  result.creditsPerPoint = perPoint;
  result.minimumAmount = minimum;
  return result;
}

// The first three lines never change.
using testing::kReportTitle;

// The name becomes part of the test's name, so it must be unique in its table and made of letters
// and digits. The expected text leaves out the title, which the test puts in front.
struct HeaderCase {
  const char* name;
  PayConfig config;
  std::string afterTitle;
};

// The test list and failure messages show a case by its name, not its bytes.
void PrintTo(const HeaderCase& c, std::ostream* out) { *out << c.name; }

class HeaderLines : public ::testing::TestWithParam<HeaderCase> {};

TEST_P(HeaderLines, PrintsTheSettings) {
  EXPECT_EQ(headerText(GetParam().config), std::string(kReportTitle) + GetParam().afterTitle);
}

// An item that would pass column 80 starts a new line. Even with threshold 0 the first line has 41
// + 3 + 10 = 54 characters, and the 30 of the experience text make 84, so it breaks in every case.
// The mode word of 70 plus the 13 of " mode is on. " makes 83. The long rate gives 20 + 19 + 24 +
// 5 = 68, and "credits minimum." would make 84; the blank after 100 stays before the break. A
// number has a leading blank or a minus sign, hence "of-32000". Lower-case "xp" is not the
// per-point mode, so its rate of 2.5 is not shown.
INSTANTIATE_TEST_SUITE_P(
    ConsoleReport, HeaderLines,
    ::testing::Values(
        HeaderCase{"FixedAward", config(100, 500, "SET", 0, 1000),
                   "Scanning for players with an alignment of 100 or higher,\r\n"
                   "and players with experience of 500 or higher.\r\n"
                   "\r\n"
                   "SET mode is on. \r\n"
                   "Players will receive 1000 credits for their work.\r\n"
                   "\r\n"},
        HeaderCase{"PerPointAward", config(0, 500, "XP", 2.5, 100),
                   "Scanning for players with an alignment of 0 or higher,\r\n"
                   "and players with experience of 500 or higher.\r\n"
                   "\r\n"
                   "XP mode is on. \r\n"
                   "Players will receive 2.5 credits per point of xp, 100 credits minimum.\r\n"
                   "\r\n"},
        HeaderCase{"LowestThresholds", config(-32000, 0, "SET", 0, 1000),
                   "Scanning for players with an alignment of-32000 or higher,\r\n"
                   "and players with experience of 0 or higher.\r\n"
                   "\r\n"
                   "SET mode is on. \r\n"
                   "Players will receive 1000 credits for their work.\r\n"
                   "\r\n"},
        HeaderCase{"LowerCaseXpIsAFixedAward", config(100, 500, "xp", 2.5, 100),
                   "Scanning for players with an alignment of 100 or higher,\r\n"
                   "and players with experience of 500 or higher.\r\n"
                   "\r\n"
                   "xp mode is on. \r\n"
                   "Players will receive 100 credits for their work.\r\n"
                   "\r\n"},
        HeaderCase{"LongModeWordPushesTheModeTextDown",
                   config(100, 500, std::string(70, 'M'), 0, 1000),
                   "Scanning for players with an alignment of 100 or higher,\r\n"
                   "and players with experience of 500 or higher.\r\n"
                   "\r\n" +
                       std::string(70, 'M') +
                       "\r\n"
                       " mode is on. \r\n"
                       "Players will receive 1000 credits for their work.\r\n"
                       "\r\n"},
        HeaderCase{"LongRateMovesTheMinimumText", config(100, 500, "XP", 1.0 / 3.0, 100),
                   "Scanning for players with an alignment of 100 or higher,\r\n"
                   "and players with experience of 500 or higher.\r\n"
                   "\r\n"
                   "XP mode is on. \r\n"
                   "Players will receive .3333333333333333 credits per point of xp, 100 \r\n"
                   "credits minimum.\r\n"
                   "\r\n"},
        HeaderCase{"NegativeFractionalAmounts", config(32000, 32000, "XP", -0.5, -5),
                   "Scanning for players with an alignment of 32000 or higher,\r\n"
                   "and players with experience of 32000 or higher.\r\n"
                   "\r\n"
                   "XP mode is on. \r\n"
                   "Players will receive-.5 credits per point of xp,-5 credits minimum.\r\n"
                   "\r\n"}),
    [](const ::testing::TestParamInfo<HeaderCase>& testCase) { return testCase.param.name; });

// Here the expected text is the whole output, since an award line is printed without the header.
struct AwardCase {
  const char* name;
  std::string playerName;
  double award;
  std::string expected;
};

// Must stay in the namespace of AwardCase, where GoogleTest finds it by the argument's type.
void PrintTo(const AwardCase& c, std::ostream* out) { *out << c.name; }

class AwardLines : public ::testing::TestWithParam<AwardCase> {};

TEST_P(AwardLines, PrintsTheAwardLine) {
  EXPECT_EQ(awardText(GetParam().playerName, GetParam().award), GetParam().expected);
}

// The award text is 6 characters for " 1500 " and the closing text 43. A name of 22 gives 9 + 22 +
// 6 + 43 = 80, which just fits; a name of 23 gives 81, and the closing text moves down. A name of
// 75 does not fit after "Awarding " (84), and the number does not fit after the name (81), so the
// name stands alone. An empty name leaves two blanks, one from "Awarding " and one from the
// number. A negative award has its minus sign where the blank would be, so it touches the name.
INSTANTIATE_TEST_SUITE_P(
    ConsoleReport, AwardLines,
    ::testing::Values(
        AwardCase{"Plain", "Alice", 1500,
                  "Awarding Alice 1500 credits for his/her work in the Federation!\r\n"},
        AwardCase{"NameOf22StillFits", std::string(22, 'N'), 1500,
                  "Awarding " + std::string(22, 'N') +
                      " 1500 credits for his/her work in the Federation!\r\n"},
        AwardCase{"NameOf23PushesTheTextDown", std::string(23, 'N'), 1500,
                  "Awarding " + std::string(23, 'N') +
                      " 1500 \r\ncredits for his/her work in the Federation!\r\n"},
        AwardCase{"NameTooLongForTheLineStandsAlone", std::string(75, 'N'), 1500,
                  "Awarding \r\n" + std::string(75, 'N') +
                      "\r\n 1500 credits for his/her work in the Federation!\r\n"},
        AwardCase{"EmptyName", "", 1500,
                  "Awarding  1500 credits for his/her work in the Federation!\r\n"},
        AwardCase{"NegativeAward", "Bob", -50,
                  "Awarding Bob-50 credits for his/her work in the Federation!\r\n"},
        AwardCase{"FractionalAward", "Bob", 2500.5,
                  "Awarding Bob 2500.5 credits for his/her work in the Federation!\r\n"}),
    [](const ::testing::TestParamInfo<AwardCase>& testCase) { return testCase.param.name; });

// A code is expected for every colour set, even when the colour does not change: blue comes again
// before "Scanning" although "by Vessick" was already blue. "Players will receive" has no code of
// its own because it runs on in the blue of the mode line. The colour numbers are written out here
// and must follow those of the report.
TEST(ConsoleReport, HeaderOnTheDisplayCarriesItsColours) {
  const std::string blue = displayColour(9);
  const std::string cyan = displayColour(11);
  const std::string red = displayColour(28);
  const std::string expected = blue + "KORVALIN " + cyan + "ver 1.2\r\n" + blue +
                               "by Vessick\r\n"
                               "\r\n" +
                               blue + "Scanning for players with an alignment of" + cyan + " 100 " +
                               blue + "or higher,\r\n" + "and players with experience of" + cyan +
                               " 500 " + blue + "or higher.\r\n" + cyan + "\r\nXP" + blue +
                               " mode is on. \r\n" + "Players will receive" + red + " 2.5 " + blue +
                               "credits per point of xp," + red + " 100 " + blue +
                               "credits minimum.\r\n"
                               "\r\n";
  EXPECT_EQ(headerText(config(100, 500, "XP", 2.5, 100), ConsoleDestination::kDisplay), expected);
}

// The blanks around 1500 belong to the number's item, so they lie inside the red part.
TEST(ConsoleReport, AwardLineOnTheDisplayCarriesItsColours) {
  EXPECT_EQ(awardText("Alice", 1500, ConsoleDestination::kDisplay),
            displayColour(9) + "Awarding " + displayColour(11) + "Alice" + displayColour(28) +
                " 1500 " + displayColour(9) + "credits for his/her work in the Federation!\r\n");
}

TEST(ConsoleReport, AwardLinesFollowTheHeader) {
  std::string bytes;
  {
    // One writer serves all three calls, and the inner scope ends its life before the bytes are
    // compared. No flush is called after the award lines, so the test also expects them to be out
    // once the writer is gone.
    ConsoleWriter console(ConsoleDestination::kRedirected,
                          [&bytes](std::string_view write) { bytes += write; });
    printRunHeader(console, config(100, 500, "SET", 0, 1000));
    printAwardLine(console, "Alice", numberText(1000.0));
    printAwardLine(console, "Bob", numberText(1000.0));
  }
  EXPECT_EQ(bytes, std::string(kReportTitle) +
                       "Scanning for players with an alignment of 100 or higher,\r\n"
                       "and players with experience of 500 or higher.\r\n"
                       "\r\n"
                       "SET mode is on. \r\n"
                       "Players will receive 1000 credits for their work.\r\n"
                       "\r\n"
                       "Awarding Alice 1000 credits for his/her work in the Federation!\r\n"
                       "Awarding Bob 1000 credits for his/her work in the Federation!\r\n");
}

}  // namespace
}  // namespace korvalin
