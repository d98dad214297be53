// Texts built by the run from a template and a value.
#ifndef KORVALIN_RUN_RECORDS_TEXTS_H_
#define KORVALIN_RUN_RECORDS_TEXTS_H_

#include <cstddef>
#include <string>
#include <string_view>

#include "base/source_location.h"
#include "io/text_file.h"

namespace korvalin {

// The template with the "@" at byte offset `at` replaced by `value`. A
// result longer than kLongestText (io/text_file.h) stops the run with
// "Illegal function call", and a line for standard error that names
// `what` the text is ("the message") and its length.
std::string replaceAt(std::string_view templateText, std::size_t at, std::string_view value,
                      std::string_view what, SourceLocation where = SourceLocation::current());

// The same text appended to `text`, which the caller may have reserved room
// in (for what it appends after it).
void appendReplacedAt(std::string& text, std::string_view templateText, std::size_t at,
                      std::string_view value, std::string_view what, SourceLocation where);

}  // namespace korvalin

#endif  // KORVALIN_RUN_RECORDS_TEXTS_H_
