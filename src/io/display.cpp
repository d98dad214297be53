#include "io/display.h"

#include "platform/platform.h"

namespace korvalin {

DisplaySettings displaySettingsFromEnvironment() {
  DisplaySettings settings;
  // A dumb terminal shows escape sequences as text; colours are left out
  // when the operator has asked for no colour (NO_COLOR, set and not empty).
  const auto terminal = platform::environmentVariable("TERM");
  const auto noColour = platform::environmentVariable("NO_COLOR");
  if (terminal == "dumb") {
    settings.sequences = DisplaySequences::kNone;
  } else if (noColour.has_value() && !noColour->empty()) {
    settings.sequences = DisplaySequences::kNoColour;
  }
  settings.utf8 = platform::terminalUsesUtf8();
  return settings;
}

std::string displayClear() { return "\x1b[2J\x1b[H"; }

std::string displayColour(int colour) {
  // The text palette counts blue, green, red; the terminal red, green, blue.
  static constexpr char kTerminalColour[8] = {'0', '4', '2', '6', '1', '5', '3', '7'};
  const bool blinking = (colour & 0x10) != 0;
  const int base = colour & 0x0F;
  std::string sequence = blinking ? "\x1b[5;" : "\x1b[25;";
  sequence += base >= 8 ? '9' : '3';
  sequence += kTerminalColour[base & 0x07];
  sequence += 'm';
  return sequence;
}

std::string displayReset() { return "\x1b[0m"; }

}  // namespace korvalin
