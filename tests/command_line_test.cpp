// The operator's command line and dry runs, on the real binary.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "game_fixture.h"
#include "run/version.h"
#include "scratch.h"

namespace korvalin::testing {
namespace {

using Arguments = std::vector<std::string>;

TEST(CommandLine, HelpAndVersionOpenNoFile) {
  const struct {
    Arguments arguments;
    std::string expectedStart;
  } cases[] = {
      {{"--help"}, "Usage: korvalin [OPTION]...\n"},
      {{"-h"}, "Usage: korvalin [OPTION]...\n"},
      {{"-n", "--help"}, "Usage: korvalin [OPTION]...\n"},
      {{"--version"}, "korvalin " + std::string(kProgramVersion) + "\n"},
      {{"-V"}, "korvalin " + std::string(kProgramVersion) + "\n"},
      // The help wins over the version, whichever comes first.
      {{"--version", "--help"}, "Usage: korvalin [OPTION]...\n"},
      {{"-h", "-V"}, "Usage: korvalin [OPTION]...\n"},
      // Short options joined in one argument, in any order.
      {{"-nh"}, "Usage: korvalin [OPTION]...\n"},
      {{"-Vh"}, "Usage: korvalin [OPTION]...\n"},
      {{"-nV"}, "korvalin " + std::string(kProgramVersion) + "\n"},
      {{"-V", "--"}, "korvalin " + std::string(kProgramVersion) + "\n"},
      // Both win over --check, which reads the configuration.
      {{"--check", "--help"}, "Usage: korvalin [OPTION]...\n"},
      {{"--check", "-V"}, "korvalin " + std::string(kProgramVersion) + "\n"},
#ifdef _WIN32
      {{"/?"}, "Usage: korvalin [OPTION]...\n"},
#endif
  };
  for (const auto& c : cases) {
    ScratchDirectory game;
    const RunResult run = runProgram(game, c.arguments);
    EXPECT_EQ(run.exitStatus, 0) << c.arguments[0];
    EXPECT_TRUE(run.output.starts_with(c.expectedStart)) << run.output;
    EXPECT_EQ(run.errors, "");
    EXPECT_TRUE(game.entries().empty()) << c.arguments[0];
  }
}

TEST(CommandLine, UsageErrorsChangeNothing) {
  const struct {
    Arguments arguments;
    std::string error;
  } cases[] = {
      {{"--pay-everyone"}, "korvalin: unrecognized option '--pay-everyone'\n"},
      {{"-x"}, "korvalin: unrecognized option '-x'\n"},
      {{"QZDATA.DAT"}, "korvalin: unexpected argument 'QZDATA.DAT'\n"},
      {{"--help", "stray"}, "korvalin: unexpected argument 'stray'\n"},
      {{"-C"}, "korvalin: option '-C' requires a directory\n"},
      {{"--directory="}, "korvalin: an empty directory name was given\n"},
      {{"--directory"}, "korvalin: option '--directory' requires a directory\n"},
      // An unknown letter anywhere in a bundle; -C last with nothing after it.
      {{"-nx"}, "korvalin: unrecognized option '-x'\n"},
      {{"-hxn"}, "korvalin: unrecognized option '-x'\n"},
      {{"-nC"}, "korvalin: option '-C' requires a directory\n"},
      {{"--dry-run=yes"}, "korvalin: unrecognized option '--dry-run=yes'\n"},
      // After -- every word is an operand, and the program takes none.
      {{"--", "-n"}, "korvalin: unexpected argument '-n'\n"},
      {{"-n", "--", "--"}, "korvalin: unexpected argument '--'\n"},
      {{"-"}, "korvalin: unexpected argument '-'\n"},
#ifndef _WIN32
      // The Windows help request is a stray word elsewhere.
      {{"/?"}, "korvalin: unexpected argument '/?'\n"},
#endif
  };
  for (const auto& c : cases) {
    ScratchDirectory game;
    game.write("KORVALIN.CFG", configFile({"0", "0", "SET", "1", "1", "m", "l"}));
    const RunResult run = runProgram(game, c.arguments);
    EXPECT_EQ(run.exitStatus, 2) << c.arguments[0];
    EXPECT_EQ(run.errors, c.error + "Try 'korvalin --help' for more information.\n");
    EXPECT_EQ(run.output, "");
    EXPECT_EQ(game.entries(), Arguments{"KORVALIN.CFG"});
  }
}

TEST(CommandLine, DirectoryOptionRunsInThatDirectory) {
  ScratchDirectory game;
  const std::string directory = game.path().string();
  // Apart, joined to the short option, bundled after -n (a dry run stops
  // the same way), the long option with "=" and apart, and before --.
  for (const Arguments& arguments :
       {Arguments{"-C", directory}, Arguments{"-C" + directory}, Arguments{"-nC", directory},
        Arguments{"-nC" + directory}, Arguments{"--directory=" + directory},
        Arguments{"--directory", directory}, Arguments{"-C", directory, "--"}}) {
    ScratchDirectory here;
    const RunResult run = runProgram(here, arguments);
    // The game directory holds no configuration: the run stops there
    // before it creates anything.
    EXPECT_EQ(run.exitStatus, 53) << arguments[0];
    EXPECT_EQ(run.output.find("File not found"), 2U) << run.output;
    EXPECT_TRUE(here.entries().empty());
    EXPECT_TRUE(game.entries().empty());
  }
}

TEST(CommandLine, DirectoryThatCannotBeEnteredIsAnErrorBeforeAnyFile) {
  ScratchDirectory here;
  here.write("not-a-directory", "");
  for (const std::string directory : {"missing", "not-a-directory"}) {
    const RunResult run = runProgram(here, {"-C", directory});
    EXPECT_EQ(run.exitStatus, 2);
    EXPECT_TRUE(run.errors.starts_with("korvalin: cannot enter directory '" + directory + "': "))
        << run.errors;
    EXPECT_EQ(run.output, "");
    EXPECT_EQ(here.entries(), Arguments{"not-a-directory"});
  }
}

void writeGame(const ScratchDirectory& game) {
  PlayerFile players(12);
  players.set(3, {"Ann", 1, 10, 40}).set(4, {"Dora", 0, 10, 50}).set(11, {"Bob", 1, 0, 3});
  game.write("QZDATA.DAT", players.bytes());
  game.write("MIRVAULT.DAT", BankFile(4).set(3, std::string("\x89\0\0\0\0\x7A", 6)).bytes());
  MessageFile messages(3);
  messages.setRecipient(1, 9).setRecipient(2, 0);
  game.write("QZSMF.DAT", messages.bytes());
  game.write("QZOPENG.DAT", std::string("old line\r\n\x1A", 11));
  game.write("KORVALIN.CFG", configFile({"0", "0", "XP", "2.5", "5", "Pay @", "Paid @"}));
}

// The dry run's report is the real run's with, under each award line, the
// message and the slot it would go into and the log line.
TEST(DryRun, ChangesNoByteAndPrintsTheRealRunsReportWithAPreview) {
  ScratchDirectory dry;
  ScratchDirectory real;
  writeGame(dry);
  writeGame(real);
  const Arguments before = dry.entries();
  std::vector<std::string> contents;
  for (const auto& name : before) contents.push_back(dry.read(name).value());

  const RunResult dryRun = runProgram(dry, {"--dry-run"});
  const RunResult realRun = runProgram(real);

  EXPECT_EQ(dryRun.exitStatus, 0);
  EXPECT_EQ(realRun.exitStatus, 0);
  EXPECT_NE(realRun.output.find("Awarding Bob 7.5 "), std::string::npos) << realRun.output;
  std::string expected = realRun.output;
  for (const auto& [award, preview] :
       {std::pair{"Awarding Ann 100 credits for his/her work in the Federation!\r\n",
                  "  Message in slot 2: Pay 100\r\n  Log line: Paid Ann\r\n"},
        std::pair{"Awarding Bob 7.5 credits for his/her work in the Federation!\r\n",
                  "  Message in slot 3: Pay 7.5\r\n  Log line: Paid Bob\r\n"}}) {
    const std::size_t at = expected.find(award);
    ASSERT_NE(at, std::string::npos) << award;
    expected.insert(at + std::string_view(award).size(), preview);
  }
  EXPECT_EQ(dryRun.output, expected + "Dry run: no file was changed.\r\n");
  EXPECT_EQ(dry.entries(), before);
  for (std::size_t i = 0; i < before.size(); ++i) {
    EXPECT_EQ(dry.read(before[i]), contents[i]) << before[i];
  }
  EXPECT_NE(real.read("QZOPENG.DAT"), contents[3]);  // the real run did change the files
}

TEST(DryRun, CreatesNoMissingFileAndStopsAsTheRealRunWould) {
  ScratchDirectory game;
  game.write("KORVALIN.CFG", configFile({"0", "0", "SET", "1", "1", "m"}));
  const RunResult run = runProgram(game, {"-n"});
  EXPECT_EQ(run.exitStatus, 62);
  EXPECT_NE(run.output.find("Input past end of file in module FUNC"), std::string::npos);
  EXPECT_TRUE(run.output.ends_with("\r\nDry run: no file was changed.\r\n")) << run.output;
  EXPECT_EQ(game.entries(), Arguments{"KORVALIN.CFG"});
}

}  // namespace
}  // namespace korvalin::testing
