/*
 * Checks how the console writer turns items into bytes: where lines break, which sequences and
 * control bytes go out, and how the output is divided into sink calls. The sink of CapturedOutput
 * stores each call apart, so a test compares either the joined bytes or the list of writes. Line
 * breaks run as a table of cases through one parameterised test; number items, holding, colours,
 * glyphs and restoring have tests of their own. Since the writer buffers until a line ends, a test
 * that looks for an unfinished line has to flush, restore or destroy the console first.
 */
#include "run/console/console_writer.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "io/display.h"

namespace korvalin {
namespace {

// Keeps every write the console hands over, in order.
struct CapturedOutput {
  std::vector<std::string> writes;

  // The sink keeps a pointer to this object, which must therefore neither move nor die before the
  // console: the console's destructor may still call it. The bytes are copied because the writer
  // clears its buffer right after the call.
  ConsoleWriter::Sink sink() {
    return [this](std::string_view bytes) { writes.emplace_back(bytes); };
  }
  // Joining hides how the bytes were divided into writes; tests about that division compare
  // `writes` instead.
  std::string bytes() const {
    std::string all;
    for (const std::string& write : writes) all += write;
    return all;
  }
};

struct Item {
  // A std::string keeps its length, so a case can hold 00h bytes.
  std::string text;
  Ending ending;
};

struct PlacementCase {
  // Becomes part of the test's name, where GoogleTest takes letters, digits and underscores, and
  // must differ from case to case.
  const char* name;
  ConsoleDestination destination;
  std::vector<Item> items;
  std::string expected;
};

// The test list and failure messages show a case by its name, not its bytes.
void PrintTo(const PlacementCase& c, std::ostream* out) { *out << c.name; }

class ItemPlacement : public ::testing::TestWithParam<PlacementCase> {};

TEST_P(ItemPlacement, WritesTheItemsWithTheirLineBreaks) {
  const PlacementCase& test = GetParam();
  CapturedOutput output;
  {
    // The inner block destroys the console before the comparison, so that a case ending with
    // kRunOn would have its last line handed over too.
    ConsoleWriter console(test.destination, output.sink());
    for (const Item& item : test.items) console.printItem(item.text, item.ending);
  }
  EXPECT_EQ(output.bytes(), test.expected);
}

const std::string k79(79, 'a');
const std::string k80(80, 'b');
// The letter changes at the 81st character, so an expected text shows exactly where the display
// wrapped.
const std::string k100 = std::string(80, 'c') + std::string(20, 'd');

// The limit is (column_ - 1) + size <= 80: after k79, "x" gives 80 and stays, "xy" gives 81 and
// moves down. After a redirected k100 column_ is 101, so "x" needs a line end first, while an
// empty text fits at any column. The display wraps when the next character arrives, not when
// column 80 fills, hence one CR LF after k80. The control byte case passes its length, 13, because
// its first byte is 00h; 13 + 67 fills the line and "g" breaks it.
INSTANTIATE_TEST_SUITE_P(
    ConsoleWriter, ItemPlacement,
    ::testing::Values(
        PlacementCase{"ItemEndingInColumn80StaysOnTheLine",
                      ConsoleDestination::kRedirected,
                      {{k79, Ending::kRunOn}, {"x", Ending::kEndLine}},
                      k79 + "x\r\n"},
        PlacementCase{"ItemEndingInColumn81StartsANewLine",
                      ConsoleDestination::kRedirected,
                      {{k79, Ending::kRunOn}, {"xy", Ending::kEndLine}},
                      k79 + "\r\nxy\r\n"},
        PlacementCase{"EmptyTextFitsOnAFullLine",
                      ConsoleDestination::kRedirected,
                      {{k80, Ending::kRunOn}, {"", Ending::kEndLine}, {"", Ending::kEndLine}},
                      k80 + "\r\n\r\n"},
        PlacementCase{"RedirectedLongItemIsNotWrapped",
                      ConsoleDestination::kRedirected,
                      {{k100, Ending::kRunOn}, {"x", Ending::kRunOn}, {"", Ending::kEndLine}},
                      k100 + "\r\nx\r\n"},
        PlacementCase{"RedirectedEmptyTextAfterALongItemFits",
                      ConsoleDestination::kRedirected,
                      {{k100, Ending::kRunOn}, {"", Ending::kEndLine}},
                      k100 + "\r\n"},
        PlacementCase{"DisplayWrapsTheCharacterBeyondColumn80",
                      ConsoleDestination::kDisplay,
                      {{k100, Ending::kRunOn}, {"x", Ending::kEndLine}},
                      std::string(80, 'c') + "\r\n" + std::string(20, 'd') + "x\r\n"},
        PlacementCase{"DisplayLineEndAfterColumn80IsASingleLineEnd",
                      ConsoleDestination::kDisplay,
                      {{k80, Ending::kEndLine}, {"x", Ending::kEndLine}},
                      k80 + "\r\nx\r\n"},
        PlacementCase{"DisplayItemAfterAFullLineStartsTheNextLine",
                      ConsoleDestination::kDisplay,
                      {{k80, Ending::kRunOn}, {"xy", Ending::kEndLine}},
                      k80 + "\r\nxy\r\n"},
        PlacementCase{"DisplayItemLongerThanTwoLines",
                      ConsoleDestination::kDisplay,
                      {{"z", Ending::kRunOn}, {std::string(170, 'e'), Ending::kEndLine}},
                      "z\r\n" + std::string(80, 'e') + "\r\n" + std::string(80, 'e') + "\r\n" +
                          std::string(10, 'e') + "\r\n"},
        // Only the bytes 00h to 1Fh are replaced, one for one, so that the
        // line breaks where it would have.
        PlacementCase{"RedirectedControlBytesBecomeQuestionMarks",
                      ConsoleDestination::kRedirected,
                      {{std::string("\x00\x01\r\n\x1b[2J\x1f \x7f\x80\xff", 13), Ending::kRunOn},
                       {std::string(67, 'f'), Ending::kRunOn},
                       {"g", Ending::kEndLine}},
                      "?????[2J? \x7f\x80\xff" + std::string(67, 'f') + "\r\ng\r\n"}),
    [](const ::testing::TestParamInfo<PlacementCase>& testCase) { return testCase.param.name; });

TEST(ConsoleWriter, NumberItemIsItsTextAndOneBlank) {
  CapturedOutput output;
  ConsoleWriter console(ConsoleDestination::kRedirected, output.sink());
  console.printItem("a", Ending::kRunOn);
  // The braces choose the overload: a plain int would convert equally well to int16_t and to
  // double, and the call would be ambiguous. Two blanks show between numbers because the item's
  // closing blank meets the leading blank of a number that is not negative.
  console.printItem(std::int16_t{-32000}, Ending::kRunOn);
  console.printItem(std::int16_t{500}, Ending::kRunOn);
  console.printItem(2500.5, Ending::kRunOn);
  console.printItem(0.25, Ending::kEndLine);
  EXPECT_EQ(output.bytes(), "a-32000  500  2500.5  .25 \r\n");
}

TEST(ConsoleWriter, NumberItemIsPlacedByItsLengthWithTheBlank) {
  // 76 characters, then ' 1500 ' would end in column 82 (its text alone in
  // column 81).
  CapturedOutput output;
  ConsoleWriter console(ConsoleDestination::kRedirected, output.sink());
  console.printItem(std::string(75, 'a'), Ending::kRunOn);
  // With its closing blank the item is 6 characters, and 75 + 6 = 81 passes the line width;
  // counted without that blank it would end in column 80 and stay.
  console.printItem(1500.0, Ending::kEndLine);
  EXPECT_EQ(output.bytes(), std::string(75, 'a') + "\r\n 1500 \r\n");
}

TEST(ConsoleWriter, HandsOverOneWritePerLine) {
  CapturedOutput output;
  ConsoleWriter console(ConsoleDestination::kDisplay, output.sink());
  // The colour waits in the buffer and goes out in the same write as the line after it.
  console.setColour(9);
  console.printItem("one ", Ending::kRunOn);
  console.printItem("two", Ending::kEndLine);
  console.printItem(k79, Ending::kRunOn);
  // 79 + 5 passes 80, so the line of k79 is ended and handed over, while "three" stays in the
  // buffer.
  console.printItem("three", Ending::kRunOn);
  EXPECT_EQ(output.writes,
            (std::vector<std::string>{displayColour(9) + "one two\r\n", k79 + "\r\n"}));
  console.flush();
  EXPECT_EQ(output.writes.back(), "three");
  // With nothing pending the sink is not called, so no empty write is added.
  console.flush();
  EXPECT_EQ(output.writes.size(), 3u);
}

// Held lines go out together at the flush, and the lines after it one write
// each again.
TEST(ConsoleWriter, HeldLinesGoOutInOneWriteAtTheFlush) {
  CapturedOutput output;
  ConsoleWriter console(ConsoleDestination::kRedirected, output.sink());
  console.holdLines();
  console.printItem("one", Ending::kEndLine);
  console.printItem(k79, Ending::kRunOn);
  // 79 + 7 passes 80, so printItem ends the line itself; that line end has to be held like one
  // asked for.
  console.printItem("wrapped", Ending::kEndLine);
  EXPECT_TRUE(output.writes.empty());
  console.flush();
  console.printItem("two", Ending::kEndLine);
  EXPECT_EQ(output.writes,
            (std::vector<std::string>{"one\r\n" + k79 + "\r\nwrapped\r\n", "two\r\n"}));
}

TEST(ConsoleWriter, DestructorHandsOverTheUnfinishedLine) {
  CapturedOutput output;
  {
    ConsoleWriter console(ConsoleDestination::kRedirected, output.sink());
    console.printItem("partial", Ending::kRunOn);
    EXPECT_TRUE(output.writes.empty());
  }
  // The destructor adds no line end of its own.
  EXPECT_EQ(output.writes, std::vector<std::string>{"partial"});
}

TEST(ConsoleWriter, ColourAndClearingReachOnlyTheDisplay) {
  for (const ConsoleDestination destination :
       {ConsoleDestination::kDisplay, ConsoleDestination::kRedirected}) {
    CapturedOutput output;
    ConsoleWriter console(destination, output.sink());
    console.clearConsole();
    // Copied before anything else is printed, to show that the clear did not wait for a line end.
    const std::vector<std::string> afterClear = output.writes;
    console.setColour(28);
    console.printItem("x", Ending::kRunOn);
    console.setColour(9);
    console.printItem("y", Ending::kEndLine);
    if (destination == ConsoleDestination::kDisplay) {
      // The clear goes out at once, ahead of anything else written to
      // standard output.
      EXPECT_EQ(afterClear, std::vector<std::string>{displayClear()});
      EXPECT_EQ(output.bytes(),
                displayClear() + displayColour(28) + "x" + displayColour(9) + "y\r\n");
    } else {
      EXPECT_TRUE(afterClear.empty());
      EXPECT_EQ(output.bytes(), "xy\r\n");
    }
  }
}

TEST(ConsoleWriter, ColourTakesNoColumn) {
  CapturedOutput output;
  ConsoleWriter console(ConsoleDestination::kDisplay, output.sink());
  console.setColour(11);
  console.printItem(k79, Ending::kRunOn);
  console.setColour(9);
  // k79 leaves one free column. Were the bytes of the colour sequence counted, "x" would be pushed
  // to a new line.
  console.printItem("x", Ending::kEndLine);
  EXPECT_EQ(output.bytes(), displayColour(11) + k79 + displayColour(9) + "x\r\n");
}

// The display with `settings`, its bytes kept.
struct Display {
  explicit Display(DisplaySettings settings)
      : console(ConsoleDestination::kDisplay, output.sink(), settings) {}
  // Must stay declared before `console`: members are built in this order and destroyed in reverse,
  // so the sink has its target both at construction and during the console's last flush.
  CapturedOutput output;
  ConsoleWriter console;
};

constexpr DisplaySettings kUtf8{.sequences = DisplaySequences::kAll, .utf8 = true};
constexpr DisplaySettings kAscii{.sequences = DisplaySequences::kAll, .utf8 = false};

TEST(ConsoleWriter, DisplayShowsEachByteAsItsGlyph) {
  // The length is given because the first byte is 00h, which would otherwise end the text. 7Eh and
  // 7Fh lie on either side of the limit for ASCII output: "~" passes as itself, while the glyph of
  // 7Fh becomes "?".
  const std::string dosBytes("\x00\x01\x0A\x0D\x1B[2J\x7F\x80\x82\xC9\xFF A~", 16);
  for (const bool utf8 : {true, false}) {
    Display display(utf8 ? kUtf8 : kAscii);
    display.console.printItem(dosBytes, Ending::kEndLine);
    EXPECT_EQ(display.output.bytes(), utf8 ? " ☺◙♪←[2J⌂Çé╔\u00A0 A~\r\n" : " ????[2J????? A~\r\n");
  }
}

TEST(ConsoleWriter, DisplayGlyphTakesOneColumnWhateverItsLength) {
  // 79 three-byte glyphs and one more character end in column 80; the next
  // item starts a new line, and so does the 81st character of one item.
  Display display(kUtf8);
  // These 79 bytes go out as 237 bytes of UTF-8; the column counts the bytes taken in, not those
  // sent.
  display.console.printItem(std::string(79, '\xC9'), Ending::kRunOn);
  display.console.printItem("x", Ending::kRunOn);
  display.console.printItem("y", Ending::kEndLine);
  display.console.printItem(std::string(81, '\xDB'), Ending::kEndLine);
  std::string box;
  for (int i = 0; i < 79; ++i) box += "╔";
  std::string block;
  for (int i = 0; i < 80; ++i) block += "█";
  EXPECT_EQ(display.output.bytes(), box + "x\r\ny\r\n" + block + "\r\n█\r\n");
}

TEST(ConsoleWriter, SequencesFollowTheDisplaySettings) {
  struct Case {
    DisplaySequences sequences;
    std::string expected;
  };
  const std::string colour = displayColour(28);
  // Without colours, setColour returns before it notes that one was sent, so restoreTerminal has
  // no reset to send either.
  const std::vector<Case> cases = {
      {DisplaySequences::kAll, displayClear() + colour + "x\r\n" + displayReset()},
      {DisplaySequences::kNoColour, displayClear() + "x\r\n"},
      {DisplaySequences::kNone, "x\r\n"},
  };
  for (const Case& test : cases) {
    Display display({.sequences = test.sequences, .utf8 = true});
    display.console.clearConsole();
    display.console.setColour(28);
    display.console.printItem("x", Ending::kEndLine);
    display.console.restoreTerminal();
    // The number tells which case of the loop failed.
    EXPECT_EQ(display.output.bytes(), test.expected) << int{static_cast<int>(test.sequences)};
  }
}

TEST(ConsoleWriter, RestoreResetsOnlyAfterAColour) {
  Display display(kUtf8);
  display.console.clearConsole();
  // A clear does not count as a colour, so there is nothing to reset.
  display.console.restoreTerminal();
  EXPECT_EQ(display.output.bytes(), displayClear());
  display.console.setColour(9);
  display.console.printItem("a", Ending::kRunOn);
  display.console.restoreTerminal();
  // Handed over at once, after the unfinished line; a second restore has
  // nothing left to reset.
  EXPECT_EQ(display.output.bytes(), displayClear() + displayColour(9) + "a" + displayReset());
  display.console.restoreTerminal();
  EXPECT_EQ(display.output.bytes(), displayClear() + displayColour(9) + "a" + displayReset());

  CapturedOutput redirected;
  // The settings allow every sequence, yet none goes out: the destination is checked first.
  ConsoleWriter console(ConsoleDestination::kRedirected, redirected.sink(), kUtf8);
  console.setColour(9);
  console.printItem("a", Ending::kEndLine);
  console.restoreTerminal();
  EXPECT_EQ(redirected.bytes(), "a\r\n");
}

TEST(ConsoleWriter, DestinationFollowsStandardOutput) {
  EXPECT_EQ(consoleDestination({.outputIsTerminal = true}), ConsoleDestination::kDisplay);
  EXPECT_EQ(consoleDestination({.outputIsTerminal = false}), ConsoleDestination::kRedirected);
}

}  // namespace
}  // namespace korvalin
