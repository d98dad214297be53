#include "run/console_writer.h"

#include <algorithm>
#include <utility>

#include "io/display.h"
#include "io/number_text.h"

namespace korvalin {
namespace {

constexpr std::string_view kLineEnd = "\r\n";

}  // namespace

ConsoleDestination consoleDestination(const platform::Streams& streams) {
  return streams.outputIsTerminal ? ConsoleDestination::kDisplay : ConsoleDestination::kRedirected;
}

ConsoleWriter::ConsoleWriter(ConsoleDestination destination, Sink sink)
    : destination_(destination), sink_(std::move(sink)) {}

ConsoleWriter::~ConsoleWriter() {
  try {
    flush();
  } catch (...) {
    // Nothing is left to report to once the console itself cannot be written.
  }
}

void ConsoleWriter::clearConsole() {
  if (destination_ != ConsoleDestination::kDisplay) return;
  pending_ += displayClear();
  column_ = 1;
  // The clear comes first in a run; a failure report written straight to
  // standard output afterwards must not be wiped by a late clear.
  flush();
}

void ConsoleWriter::setColour(int colour) {
  if (destination_ == ConsoleDestination::kDisplay) pending_ += displayColour(colour);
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
  if (pending_.empty()) return;
  // Cleared before the call so that a sink that throws does not get the same
  // bytes again from the destructor.
  const std::string bytes = std::exchange(pending_, std::string());
  sink_(bytes);
}

void ConsoleWriter::endLine() {
  pending_ += kLineEnd;
  column_ = 1;
  flush();
}

void ConsoleWriter::writeCharacters(std::string_view text) {
  if (destination_ == ConsoleDestination::kRedirected) {
    pending_ += text;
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
// and clearing sequences and line ends do not.
void ConsoleWriter::emitDisplayText(std::string_view text) { pending_ += text; }

}  // namespace korvalin
