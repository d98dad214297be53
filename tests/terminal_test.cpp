// The real binary on a pseudo-terminal: the bytes it sends to the display,
// the glyphs of the game's DOS bytes, the terminal conventions, and the key
// wait after a failure with the terminal's mode left as it was found.
#include <gtest/gtest.h>

#ifdef _WIN32
TEST(Terminal, RealBinaryOnAPseudoTerminal) {
  GTEST_SKIP() << "needs a POSIX pseudo-terminal; the Windows console has none to drive";
}
#else
#include <termios.h>

#include <csignal>
#include <optional>
#include <ostream>
#include <regex>
#include <string>
#include <vector>

#include "game_fixture.h"
#include "scratch.h"
#include "terminal_run.h"
#include "test_support.h"

namespace korvalin::testing {
namespace {

using namespace std::chrono_literals;

const std::string kClear = "\x1b[2J\x1b[H";
const std::string kBlue = "\x1b[25;94m";  // 9
const std::string kCyan = "\x1b[25;96m";  // 11
const std::string kRed = "\x1b[5;91m";    // 28, blinking
const std::string kReset = "\x1b[0m";

const std::vector<std::string> kUtf8Terminal = {"TERM=xterm-256color", "LANG=en_US.UTF-8"};

// 'Ren', 82h (e acute), a blank, 01h (a face), 1Bh (ESC, an arrow), C9h (a
// box corner).
const std::string kDosName("Ren\x82 \x01\x1B\xC9", 8);
// 9 + 23 + 6 characters leave too little room for the closing text.
const std::string kLongName = "Maximilian von Habsburg";
// Longer than a line: the display breaks it at column 80 by itself.
const std::string kLongModeWord(86, 'W');

void writeTwoPlayerGame(const ScratchDirectory& game) {
  game.write("QZDATA.DAT",
             PlayerFile(4).set(2, {kDosName, 1, 10, 10}).set(3, {kLongName, 1, 10, 10}).bytes());
  game.write("KORVALIN.CFG", configFile({"0", "0", kLongModeWord, "2", "1500", "Wages of @ credits",
                                         "Wages paid to @."}));
}

// What the display is sent for the two-player game.
struct Look {
  bool clear = true;
  bool colour = true;
  bool utf8 = true;
};

std::string twoPlayerScreen(const Look& look) {
  const auto in = [&look](const std::string& colour) { return look.colour ? colour : ""; };
  const std::string name = look.utf8 ? "René ☺←╔" : "Ren? ???";
  const std::string award = in(kRed) + " 1500 " + in(kBlue);
  return (look.clear ? kClear : "") +
         // The header.
         in(kBlue) + "KORVALIN " + in(kCyan) + "ver 1.2\r\n" + in(kBlue) + "by Vessick\r\n\r\n" +
         in(kBlue) + "Scanning for players with an alignment of" + in(kCyan) + " 0 " + in(kBlue) +
         "or higher,\r\nand players with experience of" + in(kCyan) + " 0 " + in(kBlue) +
         "or higher.\r\n" + in(kCyan) + "\r\n" + std::string(80, 'W') + "\r\n" +
         std::string(6, 'W') + in(kBlue) + " mode is on. \r\nPlayers will receive" + award +
         "credits for their work.\r\n\r\n" +
         // The award lines.
         in(kBlue) + "Awarding " + in(kCyan) + name + award +
         "credits for his/her work in the Federation!\r\n" + in(kBlue) + "Awarding " + in(kCyan) +
         kLongName + award + "\r\ncredits for his/her work in the Federation!\r\n" +
         // The terminal's own attributes back.
         in(kReset);
}

struct ScreenCase {
  const char* name;
  std::vector<std::string> environment;
  Look look;
};

void PrintTo(const ScreenCase& test, std::ostream* out) { *out << test.name; }

class DisplayOfARun : public ::testing::TestWithParam<ScreenCase> {};

TEST_P(DisplayOfARun, SendsTheReportWithTheTerminalsConventions) {
  ScratchDirectory game;
  writeTwoPlayerGame(game);
  game.writeMissingGameFiles();
  TerminalRun run(game, GetParam().environment);
  ASSERT_EQ(run.waitForExit(), 0) << ::testing::PrintToString(run.output());
  EXPECT_EQ(run.output(), twoPlayerScreen(GetParam().look));
}

INSTANTIATE_TEST_SUITE_P(
    Terminal, DisplayOfARun,
    ::testing::Values(ScreenCase{"Utf8Locale", kUtf8Terminal, {}},
                      ScreenCase{"OtherLocaleShowsQuestionMarks",
                                 {"TERM=xterm", "LANG=C"},
                                 {.clear = true, .colour = true, .utf8 = false}},
                      ScreenCase{"NoColor",
                                 {"TERM=xterm", "LANG=C.UTF-8", "NO_COLOR=1"},
                                 {.clear = true, .colour = false, .utf8 = true}},
                      ScreenCase{"EmptyNoColorKeepsTheColours",
                                 {"TERM=xterm", "LANG=C.UTF-8", "NO_COLOR="},
                                 {.clear = true, .colour = true, .utf8 = true}},
                      ScreenCase{"DumbTerminalGetsNoSequenceAtAll",
                                 {"TERM=dumb", "LANG=C.UTF-8", "NO_COLOR=1"},
                                 {.clear = false, .colour = false, .utf8 = true}}),
    [](const ::testing::TestParamInfo<ScreenCase>& test) { return test.param.name; });

// A name that tries to set the window title, ring the bell, clear the
// screen and turn the text red.
const std::string kHostileName = "\x1b]0;owned\x07\x1b[2J\x1b[31m";

TEST(TerminalSafety, EscapeSequenceInANameShowsAsGlyphs) {
  for (const bool utf8 : {true, false}) {
    ScratchDirectory game;
    game.write("QZDATA.DAT", PlayerFile(3).set(2, {kHostileName, 1, 0, 0}).bytes());
    game.write("KORVALIN.CFG", configFile({"0", "0", "SET", "2", "7", "m", "l"}));
    TerminalRun run(game, {"TERM=xterm", utf8 ? "LC_ALL=C.UTF-8" : "LC_ALL=C"});
    ASSERT_EQ(run.waitForExit(), 0);
    const std::string shown = utf8 ? "←]0;owned•←[2J←[31m" : "?]0;owned??[2J?[31m";
    EXPECT_NE(run.output().find(kBlue + "Awarding " + kCyan + shown + kRed + " 7 " + kBlue +
                                "credits for his/her work in the Federation!\r\n"),
              std::string::npos)
        << ::testing::PrintToString(run.output());
  }
}

// The output less the program's own sequences and line ends.
std::string shownText(std::string output) {
  for (const std::string& sequence : {kClear, kBlue, kCyan, kRed, kReset, std::string("\r\n")}) {
    for (auto at = output.find(sequence); at != std::string::npos; at = output.find(sequence)) {
      output.erase(at, sequence.size());
    }
  }
  return output;
}

// The characters of UTF-8 text, or nothing when it is not valid UTF-8.
std::optional<std::vector<char32_t> > decodeUtf8(const std::string& text) {
  std::vector<char32_t> characters;
  for (std::size_t i = 0; i < text.size();) {
    const auto lead = static_cast<unsigned char>(text[i]);
    const std::size_t length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
    if ((lead >= 0x80 && lead < 0xC2) || lead > 0xF4 || i + length > text.size()) {
      return std::nullopt;
    }
    auto character = static_cast<char32_t>(length == 1 ? lead : lead & (0x7FU >> length));
    for (std::size_t k = 1; k < length; ++k) {
      const auto next = static_cast<unsigned char>(text[i + k]);
      if ((next & 0xC0) != 0x80) return std::nullopt;
      character = (character << 6) | (next & 0x3FU);
    }
    characters.push_back(character);
    i += length;
  }
  return characters;
}

TEST(TerminalSafety, NoByteOfTheGameReachesTheTerminalAsAControlCharacter) {
  // Seven players whose names hold every byte from 00h to FFh between them,
  // and a mode word with sequences of its own.
  PlayerFile players(9);
  for (int player = 2; player <= 8; ++player) {
    std::string name;
    for (int byte = (player - 2) * 37; byte < (player - 1) * 37 && byte < 256; ++byte) {
      name += static_cast<char>(byte);
    }
    players.set(player, {name, 1, 0, 0});
  }
  for (const bool utf8 : {true, false}) {
    ScratchDirectory game;
    game.write("QZDATA.DAT", players.bytes());
    game.writeMissingGameFiles();
    game.write("KORVALIN.CFG", configFile({"0", "0",
                                           "\x1b[2J\x1b]2;x\x07\x9b"
                                           "1m\x7f",
                                           "2", "7", "m @", "l @"}));
    TerminalRun run(game, {"TERM=xterm", utf8 ? "LANG=C.UTF-8" : "LANG=C"});
    ASSERT_EQ(run.waitForExit(), 0);
    ASSERT_NE(run.output().find("Awarding"), std::string::npos)
        << ::testing::PrintToString(run.output());

    const std::string shown = shownText(run.output());
    const std::optional<std::vector<char32_t> > characters = decodeUtf8(shown);
    ASSERT_TRUE(characters.has_value()) << ::testing::PrintToString(shown);
    for (const char32_t character : *characters) {
      // No C0 control, DEL or C1 control; nothing beyond ASCII without UTF-8.
      EXPECT_TRUE(character >= 0x20 && character != 0x7F && (character < 0x80 || character > 0x9F))
          << std::hex << static_cast<std::uint32_t>(character);
      if (!utf8) {
        EXPECT_LT(character, 0x7F);
      }
    }
  }
}

// The state of the terminal while the program waits for its key.
bool keyWaitMode(const termios& mode) { return (mode.c_lflag & (ICANON | ECHO)) == 0; }

// Standard error is the terminal too: its line comes before the report's.
const std::string kNoConfiguration =
    "\x1b\\[2J\x1b\\[Hkorvalin: KORVALIN\\.CFG: opening for reading: [^\n]*\n" +
    reportPattern("File not found");
const std::regex kFailureScreen(kNoConfiguration + "\r\nHit any key to return to system");

TEST(KeyWait, ShowsThePromptAndEndsWithOneKeyNotEchoed) {
  ScratchDirectory game;  // no configuration: File not found
  TerminalRun run(game, kUtf8Terminal);

  ASSERT_TRUE(run.waitForMode(keyWaitMode)) << ::testing::PrintToString(run.output());
  EXPECT_TRUE(std::regex_match(run.output(), kFailureScreen))
      << ::testing::PrintToString(run.output());
  const std::string screen = run.output();
  ASSERT_TRUE(run.stillRunningAfter(300ms));

  run.type("k");
  EXPECT_EQ(run.waitForExit(), 53);
  EXPECT_EQ(run.output(), screen + "\r\n");
  EXPECT_TRUE(sameMode(run.mode(), run.startingMode()));
}

TEST(KeyWait, NoneWhenOnlyStandardOutputIsATerminal) {
  ScratchDirectory game;  // no configuration: File not found
  TerminalRun run(game, kUtf8Terminal, {}, StandardInput::kNull);
  EXPECT_EQ(run.waitForExit(), 53);
  EXPECT_TRUE(std::regex_match(run.output(), std::regex(kNoConfiguration)))
      << ::testing::PrintToString(run.output());
}

TEST(KeyWait, KeyTypedBeforeThePromptDoesNotEndTheWait) {
  ScratchDirectory game;
  TerminalRun run(game, kUtf8Terminal);
  run.type("x");  // at once, while the program is still starting
  ASSERT_TRUE(run.waitForOutput("Hit any key to return to system"));
  ASSERT_TRUE(run.waitForMode(keyWaitMode));
  EXPECT_TRUE(run.stillRunningAfter(500ms));
  EXPECT_EQ(run.pendingInput(), 0);
  const std::string screen = run.output();

  run.type("y");
  EXPECT_EQ(run.waitForExit(), 53);
  EXPECT_EQ(run.output(), screen + "\r\n");
}

// A key typed as soon as the prompt shows falls into the pause, whose keys
// are dropped: it must not show either. Typed late, it ends the wait, and
// does not show then.
TEST(KeyWait, KeyTypedDuringThePauseIsNotEchoed) {
  ScratchDirectory game;
  TerminalRun run(game, kUtf8Terminal);
  ASSERT_TRUE(run.waitForOutput("Hit any key to return to system"));
  const std::string screen = run.output();
  run.type("x");
  if (run.stillRunningAfter(500ms)) run.type("y");
  EXPECT_EQ(run.waitForExit(), 53);
  EXPECT_EQ(run.output(), screen + "\r\n");
}

TEST(KeyWait, EveryWayOfEndingTheWaitRestoresTheMode) {
  struct Case {
    const char* name;
    std::string keys;  // typed, or
    int signal = 0;    // sent
  };
  const std::vector<Case> cases = {
      {"interrupt request", "", SIGINT},
      {"termination request", "", SIGTERM},
      {"hang-up", "", SIGHUP},
      // Control keys are keys here, not signals or flow control.
      {"Ctrl-C", "\x03"},
      {"Ctrl-Z", "\x1a"},
      {"Ctrl-\\", "\x1c"},
      {"Ctrl-S", "\x13"},
      // The rest of the escape sequence is not left for the shell to read.
      {"arrow key", "\x1b[A"},
      {"Enter", "\r"},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    ScratchDirectory game;
    TerminalRun run(game, kUtf8Terminal);
    if (!run.waitForMode(keyWaitMode)) {
      ADD_FAILURE() << "no key wait: " << ::testing::PrintToString(run.output());
      continue;
    }
    if (test.signal != 0) {
      ::kill(run.pid(), test.signal);
    } else {
      run.type(test.keys);
    }
    const std::optional<int> status = run.waitForExit();
    if (!status.has_value()) {
      ADD_FAILURE() << "still waiting";
      continue;
    }
    EXPECT_NE(*status, -1) << "ended by the signal, without restoring the mode";
    EXPECT_TRUE(sameMode(run.mode(), run.startingMode()));
    EXPECT_EQ(run.pendingInput(), 0);
  }
}

// Ann is paid; Bob's balance cannot take his award, which stops the run.
void writeGameFailingAtTheSecondPlayer(const ScratchDirectory& game) {
  game.write("QZDATA.DAT", PlayerFile(4).set(2, {"Ann", 1, 0, 0}).set(3, {"Bob", 1, 0, 0}).bytes());
  std::string bank(18, '\0');
  bank.replace(12, 6, "\xFF\xFF\xFF\xFF\xFF\x7F");
  game.write("MIRVAULT.DAT", bank);
  game.write("KORVALIN.CFG", configFile({"0", "0", "SET", "2", "1E38", "m", "l"}));
}

TEST(KeyWait, ReportFollowsTheAwardLinesInTheColourInForceAndTheResetComesLast) {
  ScratchDirectory game;
  writeGameFailingAtTheSecondPlayer(game);
  TerminalRun run(game, kUtf8Terminal);
  ASSERT_TRUE(run.waitForMode(keyWaitMode)) << ::testing::PrintToString(run.output());
  // No colour is set for the report: it shows in the award line's last one.
  const std::regex screen(
      "[\\s\\S]*Awarding \x1b\\[25;96mAnn\x1b\\[5;91m 1D\\+38 \x1b\\[25;94m"
      "credits for his/her work in the Federation!\r\n"
      "korvalin: MIRVAULT\\.DAT: paying player 3: [^\n]*\n"
      "korvalin: before the failure, [^\n]*\n" +
      reportPattern("Illegal function call") + "\r\nHit any key to return to system");
  EXPECT_TRUE(std::regex_match(run.output(), screen)) << ::testing::PrintToString(run.output());
  const std::string shown = run.output();
  run.type(" ");
  EXPECT_EQ(run.waitForExit(), 5);
  EXPECT_EQ(run.output(), shown + "\r\n" + kReset);
}

}  // namespace
}  // namespace korvalin::testing
#endif  // _WIN32
