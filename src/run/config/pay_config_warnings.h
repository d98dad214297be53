// The warnings about a configuration: what it holds that a run takes as
// written but that is most likely not meant.
#ifndef KORVALIN_RUN_CONFIG_PAY_CONFIG_WARNINGS_H_
#define KORVALIN_RUN_CONFIG_PAY_CONFIG_WARNINGS_H_

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "run/config/pay_config_reader.h"

namespace korvalin {

// What the settings hold that a run takes as written but that is most
// likely not meant, each as "FILE: line N: warning: what", in the order of
// the values: an empty line where a value belongs; an LF alone inside a
// number or a line, in a file whose lines end in CR LF; a value that a comma or
// blank ended, so that the rest of its line became the next value; a number
// item without a digit, or with text after its number; a mode word that is
// XP but for its case, blanks or tabs; a fixed award of 0; awards the bank
// cannot hold (too large for a balance, or too small to be anything but 0
// on a balance of 0); a template without "@", or a log template that
// starts with it; a template that can grow past kLongestText once the
// award's longest text or the longest name takes the place of its "@".
std::vector<std::string> payConfigWarnings(const PayConfigItems& read, std::string_view fileName);

// Text after the seventh value, which is never read: "FILE: line N: note:
// ...", which says where notes belong (after a 1Ah byte). A note is not a
// warning: it stops no run with --strict and leaves --check's status as it
// is. Nothing when there is no such text.
std::optional<std::string> payConfigNote(const PayConfigItems& read, std::string_view fileName);

}  // namespace korvalin

#endif  // KORVALIN_RUN_CONFIG_PAY_CONFIG_WARNINGS_H_
