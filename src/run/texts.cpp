/*
 * Puts a value into a template text in place of one character, failing the run when the result
 * would exceed the longest text allowed.
 */
#include "run/texts.h"

#include "base/failure.h"

namespace korvalin {

std::string replaceAt(std::string_view templateText, std::size_t at, std::string_view value,
                      SourceLocation where) {
  // The replaced character drops out of the count: "Pay @" with "100" gives 5 - 1 + 3 = 7, a text
  // of exactly kLongestText still passing.
  const std::size_t length = templateText.size() - 1 + value.size();
  if (length > kLongestText) failRun(FailureCode::kIllegalFunctionCall, where);
  std::string text;
  text.reserve(length);
  text.append(templateText.substr(0, at));
  text.append(value);
  text.append(templateText.substr(at + 1));
  return text;
}

}  // namespace korvalin
