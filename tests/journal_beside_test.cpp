// The run journal lies beside the bank, in the directory the bank's link
// leads to, on a file system in memory: a run, its dry run and --last find
// it there and never in the directory the run was started in.
#include <gtest/gtest.h>

#include <string>

#include "game_fixture.h"
#include "memory_file_system.h"
#include "run/payday.h"
#include "run/recovery/last_run.h"
#include "test_support.h"

namespace korvalin::testing {
namespace {

// A node's directory: its own configuration, and the game's files as links
// into the shared directory.
void loadNode(MemoryFileSystem& files) {
  files.setFile(kConfigFile, configFile({"0", "0", "SET", "2", "250", "Wages of @", "Paid @"}));
  files.setFile("shared/" + kPlayerFile, PlayerFile(4).set(3, {"Ann", 1, 0, 0}).bytes());
  for (const std::string& name : {kPlayerFile, kBankFile, kMessageFile, kLogFile}) {
    files.setLink(name, "shared/" + name);
  }
}

struct Outcome {
  int status = -1;
  std::string output;
  std::string errors;
};

RunEnvironment environmentOf(MemoryFileSystem& files, Outcome& outcome) {
  RunEnvironment environment{.files = files, .streams = {}};
  environment.output = [&outcome](std::string_view text) { outcome.output += text; };
  environment.errorOutput = [&outcome](std::string_view text) { outcome.errors += text; };
  environment.clock = &fixedClock;
  return environment;
}

TEST(JournalBesideTheBank, IsKeptInTheDirectoryTheBanksLinkLeadsTo) {
  MemoryFileSystem files;
  loadNode(files);
  Outcome dryRun;
  EXPECT_EQ(runPayday(environmentOf(files, dryRun), {.dryRun = true}), 0) << dryRun.errors;
  EXPECT_FALSE(files.exists("shared/KORVALIN.JNL"));

  Outcome run;
  EXPECT_EQ(runPayday(environmentOf(files, run), {}), 0) << run.errors;
  EXPECT_FALSE(files.contents("shared/KORVALIN.JNL").empty());
  EXPECT_FALSE(files.exists("KORVALIN.JNL"));
  EXPECT_EQ(files.contents("shared/" + kLogFile), "Paid Ann\r\n");

  Outcome last;
  EXPECT_EQ(showLastRun(environmentOf(files, last), false), 0) << last.errors;
  EXPECT_NE(last.output.find("player 3 (Ann): award 250"), std::string::npos) << last.output;
  EXPECT_FALSE(files.exists("KORVALIN.JNL"));
}

}  // namespace
}  // namespace korvalin::testing
