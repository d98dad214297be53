// The terminal's display: what it can be sent, and the control sequences the
// program sends to it: clearing, the foreground colour, and the reset at the
// end of the run. These are the only sequences it ever sends.
#ifndef KORVALIN_IO_DISPLAY_H_
#define KORVALIN_IO_DISPLAY_H_

#include <cstdint>
#include <string>

namespace korvalin {

// Which control sequences the terminal is sent.
enum class DisplaySequences : std::uint8_t {
  kAll,       // clearing and colours
  kNoColour,  // clearing only: NO_COLOR is set and not empty
  kNone,      // none at all: TERM is "dumb"
};

struct DisplaySettings {
  DisplaySequences sequences = DisplaySequences::kAll;
  // Texts show the glyphs of code page 437 in UTF-8; otherwise every byte
  // whose glyph is not printable ASCII shows as "?".
  bool utf8 = false;
};

// The settings for the terminal this process runs in, from TERM, NO_COLOR
// and the character set of the terminal (platform.h).
DisplaySettings displaySettingsFromEnvironment();

// Clears the display and puts the cursor at line 1, column 1.
std::string displayClear();

// Sets the foreground colour: 0 to 15 of the 16-colour text palette, 16 to
// 31 the same colours blinking. The background is left as it is.
std::string displayColour(int colour);

// Gives the terminal back its own default attributes.
std::string displayReset();

}  // namespace korvalin

#endif  // KORVALIN_IO_DISPLAY_H_
