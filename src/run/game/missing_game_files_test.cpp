// The game files a run creates, named on standard error by the run, the dry
// run and --check.
#include "run/game/missing_game_files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "game_fixture.h"
#include "memory_file_system.h"
#include "run/config_check.h"
#include "run/payday.h"
#include "test_support.h"

namespace korvalin::testing {
namespace {

// The two streams are kept apart, so that the lines naming files can be compared without the run's
// own output.
struct Captured {
  std::string output;
  std::string errors;
};

// The environment refers to `files` and `captured` and does not copy them, so both must outlive
// it.
RunEnvironment environmentFor(MemoryFileSystem& files, Captured& captured) {
  RunEnvironment environment{.files = files, .streams = {}};
  environment.output = [&captured](std::string_view text) { captured.output += text; };
  environment.errorOutput = [&captured](std::string_view text) { captured.errors += text; };
  environment.clock = fixedClock;
  return environment;
}

// A game of the configuration and the files named, player 3 payable.
void putGame(MemoryFileSystem& files, const std::vector<std::string>& present) {
  files.setFile(kConfigFile, configFile({"0", "0", "SET", "2", "250", "Wages of @", "Paid @"}));
  for (const std::string& name : present) {
    // Only the player file gets contents; the others named are present but empty, which must not
    // count as missing.
    files.setFile(name, name == kPlayerFile ? PlayerFile(4).set(3, {"Ann", 1, 0, 0}).bytes() : "");
  }
}

// In the order a run opens them.
const std::vector<std::string> kGameFiles = {kBankFile, kPlayerFile, kMessageFile, kLogFile};

// Runs the check, the dry run and the real run over the same four starting states: nothing but the
// configuration, the bank missing, two files missing, and none missing. In each case `created`
// holds the game files not in `present`, in the order of opening, as the expected lines are built
// from it in that order.
TEST(MissingGameFiles, EachOneTheRunCreatesIsNamedInTheOrderOfOpening) {
  const struct {
    std::vector<std::string> present;
    std::vector<std::string> created;
  } cases[] = {
      {{}, kGameFiles},
      {{kPlayerFile, kMessageFile, kLogFile}, {kBankFile}},
      {{kPlayerFile, kBankFile}, {kMessageFile, kLogFile}},
      {kGameFiles, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.present));
    // These stay empty when `created` is empty, so the last case demands that nothing at all is
    // written to standard error.
    std::string run;
    std::string dryRun;
    std::string check;
    for (const std::string& name : c.created) {
      const std::string prefix = "korvalin: " + name + ": ";
      run += prefix + "created empty: it was missing\n";
      dryRun += prefix + "would be created empty: it is missing\n";
      check += prefix + "missing: a run would create it empty\n";
    }

    {
      MemoryFileSystem files;
      putGame(files, c.present);
      Captured captured;
      // The check gives 1 as soon as one file is missing, although a run would create it and end
      // with 0.
      EXPECT_EQ(checkPayConfig(environmentFor(files, captured)), c.created.empty() ? 0 : 1);
      EXPECT_EQ(captured.errors, check);
      // Exactly the files present before are there afterwards, and no write was tried: the check
      // only looks.
      EXPECT_EQ(files.writeCalls().size(), 0U);
      for (const std::string& name : kGameFiles) {
        EXPECT_EQ(files.exists(name), std::ranges::count(c.present, name) == 1) << name;
      }
    }
    {
      MemoryFileSystem files;
      putGame(files, c.present);
      Captured captured;
      // The dry run names the same files and ends with 0, but the file system beneath it must gain
      // none of them.
      EXPECT_EQ(runPayday(environmentFor(files, captured), {.dryRun = true}), 0);
      EXPECT_EQ(captured.errors, dryRun);
      for (const std::string& name : kGameFiles) {
        EXPECT_EQ(files.exists(name), std::ranges::count(c.present, name) == 1) << name;
      }
    }
    {
      MemoryFileSystem files;
      putGame(files, c.present);
      Captured captured;
      EXPECT_EQ(runPayday(environmentFor(files, captured)), 0);
      EXPECT_EQ(captured.errors, run);
      // Only the real run leaves all four files behind, whichever of them were there at the start.
      for (const std::string& name : kGameFiles) EXPECT_TRUE(files.exists(name)) << name;
    }
  }
}

// A creation refused is the failure's to report: only the files made
// before it are named.
TEST(MissingGameFiles, ARefusedCreationIsNotNamedAsCreated) {
  MemoryFileSystem files;
  putGame(files, {kPlayerFile});
  // The bank is missing too and is opened before the message file, so its creation succeeds and is
  // named before this one is refused.
  files.failCreate(kMessageFile, platform::FileError::kAccessDenied);
  Captured captured;
  EXPECT_EQ(runPayday(environmentFor(files, captured)), 75);
  // The bank's line comes first, then the failure's own line about the message file. The player
  // file was present and has no line.
  EXPECT_TRUE(
      captured.errors.starts_with("korvalin: MIRVAULT.DAT: created empty: it was missing\n"
                                  "korvalin: QZSMF.DAT: creating: "))
      << captured.errors;
  // The failure's line says "creating", which does not contain "created", so this search finds
  // only a false report of success.
  EXPECT_EQ(captured.errors.find("QZSMF.DAT: created"), std::string::npos);
}

}  // namespace
}  // namespace korvalin::testing
