// Standard output that takes no bytes: a full disk behind a redirection, a
// pipe whose reader has gone. The help and the version fail; a pay run
// makes every payment all the same, and says on standard error and in its
// exit status that its report is lost.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "child_run.h"
#include "game_fixture.h"
#include "scratch.h"
#include "test_support.h"

namespace korvalin::testing {
namespace {

#ifndef _WIN32
struct Unwritable {
  const char* name;
  OutputTarget output;
  const char* reason;  // the system's, as strerror gives it
};

void PrintTo(const Unwritable& target, std::ostream* out) { *out << target.name; }

class UnwritableOutput : public ::testing::TestWithParam<Unwritable> {};

TEST_P(UnwritableOutput, HelpAndVersionFailWithALineOnStandardError) {
  const struct {
    std::vector<std::string> arguments;
    const char* what;
  } cases[] = {{{"--help"}, "help"}, {{"-V"}, "version"}};
  for (const auto& test : cases) {
    SCOPED_TRACE(test.what);
    ScratchDirectory directory;
    const RunResult run = runChild(directory, test.arguments, {.output = GetParam().output});
    EXPECT_EQ(run.exitStatus, 1);
    EXPECT_EQ(run.errors, std::string("korvalin: cannot write the ") + test.what +
                              " to standard output: " + GetParam().reason + "\n");
  }
}

// A configuration without slips: the listing alone is lost, and says so.
TEST_P(UnwritableOutput, CheckFailsWithALineOnStandardError) {
  ScratchDirectory directory;
  directory.write("KORVALIN.CFG",
                  configFile({"0", "0", "SET", "2", "10", "Wages of @ credits", "Paid @."}));
  directory.writeMissingGameFiles();
  const RunResult run = runChild(directory, {"--check"}, {.output = GetParam().output});
  EXPECT_EQ(run.exitStatus, 1);
  EXPECT_EQ(run.errors, std::string("korvalin: the listing could not be written to standard "
                                    "output: ") +
                            GetParam().reason + "\n");
}

// Ann and Bob are paid; Cy's balance cannot take his award, which stops the
// run after them.
void putGame(const ScratchDirectory& game, bool failAtTheThirdPlayer) {
  game.write("QZDATA.DAT", PlayerFile(5)
                               .set(2, {"Ann", 1, 0, 0})
                               .set(3, {"Bob", 1, 0, 0})
                               .set(4, {"Cy", 1, 0, 0})
                               .bytes());
  std::string bank(24, '\0');
  if (failAtTheThirdPlayer) bank.replace(18, 6, "\xFF\xFF\xFF\xFF\xFF\x7F");
  game.write("MIRVAULT.DAT", bank);
  game.write("KORVALIN.CFG",
             configFile({"0", "0", "SET", "2", "1E37", "Wages of @ credits", "Paid @."}));
  game.writeMissingGameFiles();
}

// The same payments as a run whose report is read; the status is 1 only
// where it would have been 0.
TEST_P(UnwritableOutput, RunMakesEveryPaymentAndSaysTheReportIsLost) {
  const struct {
    const char* name;
    bool fails;
    int status;
  } cases[] = {{"normal end", false, 1}, {"failure", true, 5}};
  for (const auto& test : cases) {
    SCOPED_TRACE(test.name);
    ScratchDirectory expected;
    putGame(expected, test.fails);
    const RunResult reference = runChild(expected, {}, {});
    ASSERT_EQ(reference.exitStatus, test.fails ? 5 : 0) << reference.output;
    ASSERT_EQ(reference.errors.empty(), !test.fails) << reference.errors;

    ScratchDirectory game;
    putGame(game, test.fails);
    const RunResult run = runChild(game, {}, {.output = GetParam().output});

    EXPECT_EQ(run.exitStatus, test.status);
    // The failure's own lines come first, as when the report is read.
    EXPECT_EQ(run.errors, reference.errors +
                              "korvalin: the report could not be written in full to "
                              "standard output: " +
                              GetParam().reason +
                              (test.fails ? "" : "; the run itself ended normally") + "\n");
    for (const char* name : {"QZDATA.DAT", "MIRVAULT.DAT", "KORVALIN.CFG", "QZOPENG.DAT"}) {
      EXPECT_EQ(game.read(name), expected.read(name)) << name;
    }
    EXPECT_EQ(game.read("QZOPENG.DAT"),
              std::string(test.fails ? "Paid Ann.\r\nPaid Bob.\r\n"
                                     : "Paid Ann.\r\nPaid Bob.\r\nPaid Cy.\r\n"));
    EXPECT_EQ(withoutStamps(game.read("QZSMF.DAT").value()),
              withoutStamps(expected.read("QZSMF.DAT").value()));
  }
}

INSTANTIATE_TEST_SUITE_P(Output, UnwritableOutput,
                         ::testing::Values(Unwritable{"FullDevice", OutputTarget::kFullDevice,
                                                      "No space left on device"},
                                           Unwritable{"ClosedPipe", OutputTarget::kClosedPipe,
                                                      "Broken pipe"}),
                         [](const auto& test) { return std::string(test.param.name); });
#endif

}  // namespace
}  // namespace korvalin::testing
