#include "io/display.h"

namespace korvalin {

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
