// The three kinds of item of the configuration read one at a time, each as
// the run's reading takes it (readItem), for the tests of the reading.
#ifndef KORVALIN_TESTS_TEXT_ITEMS_H_
#define KORVALIN_TESTS_TEXT_ITEMS_H_

#include <string>

#include "base/source_location.h"
#include "io/text_file.h"

namespace korvalin::testing {

// One number item: blanks skipped, gathered up to a blank, comma, CR or the
// end, then converted by convertNumberText (io/number_text.h).
inline double readNumberItem(TextReader& reader, SourceLocation where = SourceLocation::current()) {
  return readItem(reader, ItemKind::kNumber, "a number item", where).number;
}

// One word item: like a number item, but only a comma, CR or the end ends it
// unless it is quoted; trailing blanks of an unquoted word are removed.
inline std::string readWordItem(TextReader& reader,
                                SourceLocation where = SourceLocation::current()) {
  return readItem(reader, ItemKind::kWord, "a word item", where).text;
}

// The rest of the current line, up to its CR, byte for byte.
inline std::string readWholeLine(TextReader& reader,
                                 SourceLocation where = SourceLocation::current()) {
  return readItem(reader, ItemKind::kLine, "a line", where).text;
}

}  // namespace korvalin::testing

#endif  // KORVALIN_TESTS_TEXT_ITEMS_H_
