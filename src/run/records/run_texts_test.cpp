// The texts a paid player's message and log line are built from.
#include <gtest/gtest.h>

#include <string>

#include "base/failure.h"
#include "run/records/activity_log.h"
#include "run/records/player.h"

namespace korvalin {
namespace {

struct Filling {
  const char* templateText;
  const char* value;
  const char* expected;
};

// The search runs once over the template, so a second "@" stays as text. A template without one,
// the empty one included, comes back unchanged.
TEST(AwardPlaceholder, ReplacesOnlyTheFirstAtSign) {
  const Filling cases[] = {
      {"Your pay of @ credits is in the bank.", "1500", "Your pay of 1500 credits is in the bank."},
      {"Pay: @ credits. Use @ wisely.", "200", "Pay: 200 credits. Use @ wisely."},
      {"@", "-25", "-25"},
      {"@ first", "7.5", "7.5 first"},
      {"no placeholder", "500", "no placeholder"},
      {"", "500", ""},
  };
  for (const Filling& filling : cases) {
    EXPECT_EQ(fillAwardPlaceholder(filling.templateText, filling.value), filling.expected)
        << filling.templateText;
  }
}

// An "@" at offset 0 turns filling off for the whole template, so "@@" stays as it is, while one
// blank before the "@" is enough to have it filled. An empty name still removes the "@".
TEST(LogLine, ReplacesTheFirstAtSignUnlessItOpensTheTemplate) {
  const Filling cases[] = {
      {"Wages paid to @.", "Alice", "Wages paid to Alice."},
      {"@ got paid.", "Alice", "@ got paid."},
      {" @ got paid.", "Alice", " Alice got paid."},
      {"Paid: @ and @", "Alice", "Paid: Alice and @"},
      {"@@", "Alice", "@@"},
      {"x@@", "Alice", "xAlice@"},
      {"Wages paid.", "Alice", "Wages paid."},
      {"", "Alice", ""},
      {"Wages paid to @.", "", "Wages paid to ."},
      {"Wages paid to @.", "Alice  ", "Wages paid to Alice  ."},
      // A name's line ends and the end mark anywhere go out as "?".
      {"Paid \x1A@.", "A\rl\ni\x1A", "Paid ?A?l?i?."},
      {"Paid\x1A", "Alice", "Paid?"},
  };
  for (const Filling& filling : cases) {
    EXPECT_EQ(buildLogLine(filling.templateText, filling.value), filling.expected)
        << filling.templateText;
    // Both builders run on the same rows, so the two can differ only in the line end.
    EXPECT_EQ(buildEndedLogLine(filling.templateText, filling.value),
              std::string(filling.expected) + "\r\n")
        << filling.templateText;
  }
}

// The template has 32761 bytes and loses its "@": seven bytes of name give 32760 + 7 = 32767, the
// longest text allowed, and an eighth goes over.
TEST(JoinedTexts, StopTheRunBeyondTheLongestText) {
  const std::string templateText = std::string(32760, 'x') + "@";
  EXPECT_EQ(buildLogLine(templateText, "Alice!!").size(), 32767U);
  // The failure is caught by hand so that its code and its diagnostic can both be checked; FAIL
  // covers the case where nothing is thrown.
  try {
    buildLogLine(templateText, "Alice!!!");
    FAIL() << "a line of 32768 bytes was built";
  } catch (const RunFailure& failure) {
    EXPECT_EQ(failure.code(), FailureCode::kIllegalFunctionCall);
    EXPECT_EQ(failure.diagnostic(),
              "KORVALIN.CFG: making the log line: with its \"@\" filled in it would be 32768 "
              "bytes, more than the 32767 a text may hold; nothing was written for this player. "
              "Shorten the template");
  }
}

}  // namespace
}  // namespace korvalin
