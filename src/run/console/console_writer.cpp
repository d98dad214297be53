#include "run/console/console_writer.h"

#include <algorithm>
#include <utility>

#include "io/code_page_437.h"
#include "io/display.h"
#include "io/number_text.h"

namespace korvalin {
namespace {

constexpr std::string_view kLineEnd = "\r\n";

}  // namespace

ConsoleDestination consoleDestination(const platform::Streams& streams) {
  return streams.outputIsTerminal ? ConsoleDestination::kDisplay : ConsoleDestination::kRedirected;
}

ConsoleWriter::ConsoleWriter(ConsoleDestination destination, Sink sink, DisplaySettings settings)
    : destination_(destination), sink_(std::move(sink)), settings_(settings) {}

ConsoleWriter::~ConsoleWriter() {
  try {
    flush();
  } catch (...) {
    // Nothing is left to report to once the console itself cannot be written.
  }
}

void ConsoleWriter::clearConsole() {
  if (destination_ != ConsoleDestination::kDisplay) return;
  if (settings_.sequences != DisplaySequences::kNone) pending_ += displayClear();
  column_ = 1;
  // The clear comes first in a run; a failure report written straight to
  // standard output afterwards must not be wiped by a late clear.
  flush();
}

void ConsoleWriter::setColour(int colour) {
  if (destination_ != ConsoleDestination::kDisplay) return;
  if (settings_.sequences != DisplaySequences::kAll) return;
  pending_ += displayColour(colour);
  coloured_ = true;
}

void ConsoleWriter::printItem(std::string_view text, Ending ending) {
  const bool fits = text.empty() || column_ == 1 || (column_ - 1) + text.size() <= kLineWidth;
  if (!fits) endLine();
  writeCharacters(text);
  if (ending == Ending::kEndLine) endLine();
}

void ConsoleWriter::printItem(std::int16_t number, Ending ending) {
  printItem(numberText(number) + ' ', ending);
}

void ConsoleWriter::printItem(double number, Ending ending) {
  printItem(numberText(number) + ' ', ending);
}

void ConsoleWriter::flush() {
  holding_ = false;
  if (pending_.empty()) return;
  // Cleared also when the sink throws, so that the destructor does not hand
  // it the same bytes again; the buffer keeps its room for the next line.
  try {
    sink_(pending_);
  } catch (...) {
    pending_.clear();
    throw;
  }
  pending_.clear();
}

void ConsoleWriter::holdLines() { holding_ = true; }

void ConsoleWriter::restoreTerminal() {
  if (coloured_) pending_ += displayReset();
  coloured_ = false;
  flush();
}

void ConsoleWriter::endLine() {
  pending_ += kLineEnd;
  column_ = 1;
  if (!holding_) flush();
}

void ConsoleWriter::writeCharacters(std::string_view text) {
  if (destination_ == ConsoleDestination::kRedirected) {
    // A redirected report is read later with cat, less or tail -f, on a
    // terminal after all: a name's ESC or CR must not reach it as such. The
    // report's own line ends do not pass here.
    const std::size_t start = pending_.size();
    pending_ += text;
    std::replace_if(
        pending_.begin() + static_cast<std::ptrdiff_t>(start), pending_.end(),
        [](char byte) { return static_cast<std::uint8_t>(byte) < 0x20; }, '?');
    column_ += text.size();
    return;
  }
  // The display wraps a character that would go beyond the last column onto
  // the next line; the cursor may rest just past it until then.
  while (!text.empty()) {
    if (column_ > kLineWidth) endLine();
    const std::size_t room = kLineWidth + 1 - column_;
    const std::size_t count = std::min(room, text.size());
    emitDisplayText(text.substr(0, count));
    column_ += count;
    text.remove_prefix(count);
  }
}

// Every character shown on the display passes here, and only those: colour
// and clearing sequences and line ends do not. The texts are DOS bytes, and
// the players choose their names: passed on as they are, an ESC or another
// control byte could clear the operator's screen, move the cursor or set the
// window title. As glyphs they are only characters.
void ConsoleWriter::emitDisplayText(std::string_view text) {
  for (const char byte : text) {
    const char16_t glyph = codePage437Glyph(static_cast<std::uint8_t>(byte));
    if (settings_.utf8) {
      appendUtf8(glyph, pending_);
    } else {
      pending_ += glyph < 0x7F ? static_cast<char>(glyph) : '?';
    }
  }
}

}  // namespace korvalin
