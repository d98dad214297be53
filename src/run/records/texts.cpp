/*
 * Puts a value in place of one character of a template, either as a new string or at the end of an
 * existing one. Both forms work out the resulting length first and stop the run if it is too long,
 * so no part of an overlong text is ever built.
 */
#include "run/records/texts.h"

#include <string>
#include <utility>

#include "base/failure.h"

namespace korvalin {

namespace {

[[noreturn]] void failTooLong(std::size_t length, std::string_view what, SourceLocation where) {
  std::string line = "KORVALIN.CFG: making ";
  line += what;
  line += ": with its \"@\" filled in it would be " + std::to_string(length) +
          " bytes, more than the " + std::to_string(kLongestText) +
          " a text may hold; nothing was written for this player. Shorten the template";
  failRun(FailureCode::kIllegalFunctionCall, std::move(line), where);
}

}  // namespace

std::string replaceAt(std::string_view templateText, std::size_t at, std::string_view value,
                      std::string_view what, SourceLocation where) {
  // The character at `at` goes and the value comes in: "Pay @." with "2500" gives 6 - 1 + 4 = 9.
  // `at` must lie inside the template, which also keeps the subtraction from wrapping on an empty
  // one.
  const std::size_t length = templateText.size() - 1 + value.size();
  if (length > kLongestText) failTooLong(length, what, where);
  std::string text;
  text.reserve(length);
  text.append(templateText.substr(0, at));
  text.append(value);
  text.append(templateText.substr(at + 1));
  return text;
}

void appendReplacedAt(std::string& text, std::string_view templateText, std::size_t at,
                      std::string_view value, std::string_view what, SourceLocation where) {
  // The limit applies to the appended part alone; what `text` already holds is not counted.
  const std::size_t length = templateText.size() - 1 + value.size();
  if (length > kLongestText) failTooLong(length, what, where);
  text.reserve(text.size() + length);
  text.append(templateText.substr(0, at));
  text.append(value);
  text.append(templateText.substr(at + 1));
}

}  // namespace korvalin
