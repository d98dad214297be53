#include "run/console/endings.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace korvalin {
namespace {

// Every way the program ends other than a normal run has its line on
// standard error, in the one form "korvalin: ..." with a line end.
TEST(Endings, EachEndingHasItsLine) {
  const RunFailure explained(FailureCode::kDiskFull, {},
                             "QZOPENG.DAT: writing bytes 1 to 9: No space left on device");
  const RunFailure bare(FailureCode::kIllegalFunctionCall, {});
  const struct {
    std::string line;
    std::string expected;
  } cases[] = {
      {usageErrorLines("unexpected argument 'x'"),
       "korvalin: unexpected argument 'x'\nTry 'korvalin --help' for more information.\n"},
      {cannotEnterDirectoryLine("game", "No such file or directory"),
       "korvalin: cannot enter directory 'game': No such file or directory\n"},
      {nullDeviceLine(),
       "korvalin: cannot open the null device in place of a closed standard stream\n"},
      {outputLostLine("help", "Broken pipe"),
       "korvalin: cannot write the help to standard output: Broken pipe\n"},
      {listingLostLine("Broken pipe"),
       "korvalin: the listing could not be written to standard output: Broken pipe\n"},
      {reportLostLine("Broken pipe", true),
       "korvalin: the report could not be written in full to standard output: Broken pipe; the "
       "run itself ended normally\n"},
      {reportLostLine("Broken pipe", false),
       "korvalin: the report could not be written in full to standard output: Broken pipe\n"},
      // A failure's own explanation, or its text after the subject; a run and
      // a check differ only in the subject.
      {failureLine(explained, "the run stopped"),
       "korvalin: QZOPENG.DAT: writing bytes 1 to 9: No space left on device\n"},
      {failureLine(bare, "the run stopped"), "korvalin: the run stopped: Illegal function call\n"},
      {failureLine(bare, "KORVALIN.CFG"), "korvalin: KORVALIN.CFG: Illegal function call\n"},
      // An interrupt request names the way on once the run had written.
      {interruptedLine(7, 150, true),
       "korvalin: interrupted before player 7; players 7 to 150 were not handled: korvalin "
       "--resume finishes the run, korvalin --undo takes it back\n"},
      {interruptedLine(2, 150, false),
       "korvalin: interrupted before player 2; players 2 to 150 were not handled: nothing was "
       "written, and a new run pays them\n"},
      {interruptedReportLine(7, 150, true),
       "Interrupted before player 7: the files are closed; players 7 to 150 were not handled: "
       "korvalin --resume finishes the run, korvalin --undo takes it back.\r\n"},
      // A failure while paying names the player, with its name when known.
      {failureAtPlayerLine(explained, 7, "Gus"),
       "korvalin: QZOPENG.DAT: writing bytes 1 to 9: No space left on device; the run stopped at "
       "player 7 (Gus)\n"},
      {failureAtPlayerLine(bare, 7, ""),
       "korvalin: the run stopped: Illegal function call; the run stopped at player 7\n"},
      {internalErrorLine("vector"),
       "korvalin: internal error: vector; whatever the run wrote before it stays\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.line, c.expected);
}

TEST(Endings, ProgressLineSaysWhatWasWrittenForWhom) {
  const std::vector<PlayerProgress> paid{{3, "Ann", true, true}, {5, "B\x1B[2Jb", true, true}};
  EXPECT_EQ(progressLine({}, std::nullopt), std::nullopt);
  // A player whose deposit was not made yet had nothing written.
  EXPECT_EQ(progressLine({}, PlayerProgress{4, "Cy", false, false}), std::nullopt);
  EXPECT_EQ(progressLine(paid, std::nullopt),
            "korvalin: before the failure, paid in full (deposit, message and log line): player "
            "3 (Ann), player 5 (B?[2Jb). korvalin --resume finishes the run, korvalin --undo takes "
            "it back.\n");
  EXPECT_EQ(progressLine({}, PlayerProgress{4, "Cy", true, false}),
            "korvalin: before the failure, paid in full (deposit, message and log line): none; "
            "player 4 (Cy) in progress: deposit made, no message, no log line. korvalin --resume "
            "finishes the run, korvalin --undo takes it back.\n");
  EXPECT_EQ(progressLine(std::span(paid).first(1), PlayerProgress{4, "Cy", true, true}),
            "korvalin: before the failure, paid in full (deposit, message and log line): player "
            "3 (Ann); player 4 (Cy) in progress: deposit made, message posted, no log line. "
            "korvalin --resume finishes the run, korvalin --undo takes it back.\n");
}

}  // namespace
}  // namespace korvalin
