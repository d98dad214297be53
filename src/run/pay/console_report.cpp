#include "run/pay/console_report.h"

#include <cstdint>
#include <string>
#include <string_view>

#include "run/records/messages.h"

namespace korvalin {
namespace {

// The report's three colours.
constexpr int kTextColour = 9;     // light blue: the fixed texts
constexpr int kValueColour = 11;   // light cyan: the title's version, settings, names
constexpr int kAmountColour = 28;  // blinking light red: credits

// The report's title is a fixed text of the report, kept byte for byte as
// the game's operators know it; it is not the program's version, which -V
// shows.
constexpr std::string_view kTitleName = "KORVALIN ";
constexpr std::string_view kTitleVersion = "ver 1.2";
constexpr std::string_view kTitleAuthor = "by Vessick";

void printPreview(ConsoleWriter& console, std::string line, std::string_view text) {
  for (const char byte : text) line += static_cast<unsigned char>(byte) < 0x20 ? '?' : byte;
  console.setColour(kTextColour);
  console.printItem(line, Ending::kEndLine);
}

}  // namespace

void printRunHeader(ConsoleWriter& console, const PayConfig& config) {
  // The header's lines are all made before any player is looked at: they go
  // out together.
  console.holdLines();
  console.setColour(kTextColour);
  console.printItem(kTitleName, Ending::kRunOn);
  console.setColour(kValueColour);
  console.printItem(kTitleVersion, Ending::kEndLine);
  console.setColour(kTextColour);
  console.printItem(kTitleAuthor, Ending::kEndLine);
  console.printItem("", Ending::kEndLine);

  // The line is always too full for the experience part, which therefore
  // starts the next line.
  console.setColour(kTextColour);
  console.printItem("Scanning for players with an alignment of", Ending::kRunOn);
  console.setColour(kValueColour);
  console.printItem(config.alignmentThreshold, Ending::kRunOn);
  console.setColour(kTextColour);
  console.printItem("or higher,", Ending::kRunOn);
  console.printItem("and players with experience of", Ending::kRunOn);
  console.setColour(kValueColour);
  console.printItem(config.experienceThreshold, Ending::kRunOn);
  console.setColour(kTextColour);
  console.printItem("or higher.", Ending::kEndLine);

  console.setColour(kValueColour);
  console.printItem("", Ending::kEndLine);
  console.printItem(config.modeWord, Ending::kRunOn);
  console.setColour(kTextColour);
  console.printItem(" mode is on. ", Ending::kEndLine);

  console.printItem("Players will receive", Ending::kRunOn);
  console.setColour(kAmountColour);
  if (isPerPointMode(config)) {
    console.printItem(config.creditsPerPoint, Ending::kRunOn);
    console.setColour(kTextColour);
    console.printItem("credits per point of xp,", Ending::kRunOn);
    console.setColour(kAmountColour);
    console.printItem(config.minimumAmount, Ending::kRunOn);
    console.setColour(kTextColour);
    console.printItem("credits minimum.", Ending::kEndLine);
  } else {
    console.printItem(config.minimumAmount, Ending::kRunOn);
    console.setColour(kTextColour);
    console.printItem("credits for their work.", Ending::kEndLine);
  }
  console.printItem("", Ending::kEndLine);
  console.flush();
}

void printAwardLine(ConsoleWriter& console, std::string_view playerName,
                    std::string_view awardText) {
  console.setColour(kTextColour);
  console.printItem("Awarding ", Ending::kRunOn);
  console.setColour(kValueColour);
  console.printItem(playerName, Ending::kRunOn);
  console.setColour(kAmountColour);
  // A number item: its text and one blank.
  std::string item(awardText);
  item += ' ';
  console.printItem(item, Ending::kRunOn);
  console.setColour(kTextColour);
  console.printItem("credits for his/her work in the Federation!", Ending::kEndLine);
}

void printMessagePreview(ConsoleWriter& console, double slot, std::string_view messageText) {
  // What the slot holds: the text cut to the field's width.
  printPreview(console,
               "  Message in slot " + std::to_string(static_cast<std::int64_t>(slot)) + ": ",
               messageText.substr(0, MessageSlot::kLongestStoredText));
}

void printLogPreview(ConsoleWriter& console, std::string_view logLine) {
  printPreview(console, "  Log line: ", logLine);
}

}  // namespace korvalin
