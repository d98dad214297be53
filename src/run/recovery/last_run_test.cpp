// --last --json on a journal whose texts and numbers JSON cannot hold as
// they are: a directory's name that is not UTF-8 and non-finite numbers
// (a forged journal, a configuration of 1E999) still make one JSON object.
#include "run/recovery/last_run.h"

#include <gtest/gtest.h>

#include <limits>
#include <nlohmann/json.hpp>

namespace korvalin {
namespace {

TEST(LastRunJson, ReplacesWhatJsonCannotHold) {
  constexpr double kInfinity = std::numeric_limits<double>::infinity();
  DecodedJournal journal;
  journal.state = JournalState::kReadable;
  journal.version = 1;
  journal.header.directory = "/srv/k\xFF\xFEnode";
  journal.header.config.creditsPerPoint = std::numeric_limits<double>::quiet_NaN();
  journal.header.config.minimumAmount = -kInfinity;
  PlayerEntry entry;
  entry.player = 3;
  entry.name = "Ann";
  entry.award = kInfinity;
  journal.entries.push_back(entry);

  const nlohmann::json run = nlohmann::json::parse(lastRunJson(journal));
  EXPECT_EQ(run["directory"], "/srv/k\xEF\xBF\xBD\xEF\xBF\xBDnode");
  EXPECT_EQ(run["settings"]["creditsPerPoint"], "NaN");
  EXPECT_EQ(run["settings"]["minimumAmount"], "-Infinity");
  EXPECT_EQ(run["players"][0]["award"], "Infinity");
  EXPECT_EQ(run["players"][0]["balanceAfter"], "0");
}

}  // namespace
}  // namespace korvalin
