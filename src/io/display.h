// The control sequences the program sends to a terminal: clearing, the
// foreground colour, and the reset at the end of the run. These are the only
// sequences it ever sends.
#ifndef KORVALIN_IO_DISPLAY_H_
#define KORVALIN_IO_DISPLAY_H_

#include <string>

namespace korvalin {

// Clears the display and puts the cursor at line 1, column 1.
std::string displayClear();

// Sets the foreground colour: 0 to 15 of the 16-colour text palette, 16 to
// 31 the same colours blinking. The background is left as it is.
std::string displayColour(int colour);

// Leaves the terminal's attributes as they were before the run.
std::string displayReset();

}  // namespace korvalin

#endif  // KORVALIN_IO_DISPLAY_H_
