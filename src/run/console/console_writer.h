// The run's console: places text and number items on 80-column lines in a
// foreground colour, on the terminal's display or, when standard output is
// redirected, as plain bytes with CR LF line ends. On the display every byte
// of a text shows as its code page 437 glyph in one character cell.
#ifndef KORVALIN_RUN_CONSOLE_CONSOLE_WRITER_H_
#define KORVALIN_RUN_CONSOLE_CONSOLE_WRITER_H_

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "io/display.h"
#include "platform/platform.h"

namespace korvalin {

enum class ConsoleDestination : std::uint8_t {
  kDisplay,     // standard output is a terminal: colours, clearing, wrapping, glyphs
  kRedirected,  // a file, pipe or device: the items' bytes and CR LF only
};

// The display when standard output is a terminal, redirected otherwise.
ConsoleDestination consoleDestination(const platform::Streams& streams);

// Whether the line goes on after an item or ends with it.
enum class Ending : std::uint8_t { kRunOn, kEndLine };

class ConsoleWriter {
 public:
  // Receives the bytes of one whole line (or of what flush() hands over).
  using Sink = std::function<void(std::string_view)>;

  static constexpr std::size_t kLineWidth = 80;

  // `settings` applies to the display only; the run passes
  // displaySettingsFromEnvironment(). The default sends every sequence and
  // shows "?" for each byte whose glyph is not printable ASCII.
  ConsoleWriter(ConsoleDestination destination, Sink sink, DisplaySettings settings = {});
  ConsoleWriter(const ConsoleWriter&) = delete;
  ConsoleWriter& operator=(const ConsoleWriter&) = delete;
  // Hands over whatever is still buffered.
  ~ConsoleWriter();

  // Display: clears it and puts the cursor at line 1, column 1, at once
  // (not on a terminal that takes no control sequences). Redirected: writes
  // nothing.
  void clearConsole();

  // Sets the foreground colour (0 to 31; 16 and above blink) for what
  // follows. Shown only on a display that takes colours; it takes no
  // column.
  void setColour(int colour);

  // Places one item: a line end comes first when the line already holds
  // something and the item would end beyond column 80. Redirected, the
  // text's bytes go out unchanged but for the control bytes 00h to 1Fh,
  // each written as "?", so that no ESC or CR of a name reaches whoever
  // reads the report later; on the display each byte takes one column and
  // shows its code page 437 glyph, so that no byte of a text ever reaches
  // the terminal as a control character.
  void printItem(std::string_view text, Ending ending);
  // A number item is the number's text form followed by one blank.
  void printItem(std::int16_t number, Ending ending);
  void printItem(double number, Ending ending);

  // Hands the buffered bytes (an unfinished line, or the lines held) to the
  // sink, and ends holding.
  void flush();

  // Keeps the lines that end from now on until the next flush, which hands
  // them to the sink together: lines made together go out in one write.
  void holdLines();

  // Display: when a colour has been set, gives the terminal back its default
  // attributes, so that what follows the run is not shown in the report's
  // colour. Called once the run's last output, a failure report included,
  // is written; a later setColour takes effect again.
  void restoreTerminal();

 private:
  void endLine();
  void writeCharacters(std::string_view text);
  void emitDisplayText(std::string_view text);

  ConsoleDestination destination_;
  Sink sink_;
  DisplaySettings settings_;
  bool coloured_ = false;  // a colour has been sent since the last restore
  bool holding_ = false;   // lines that end wait for flush
  std::string pending_;
  // Where the next character goes, 1 at the start of a line. On redirected
  // output it can pass 81: a long item at column 1 is never wrapped there.
  std::size_t column_ = 1;
};

}  // namespace korvalin

#endif  // KORVALIN_RUN_CONSOLE_CONSOLE_WRITER_H_
