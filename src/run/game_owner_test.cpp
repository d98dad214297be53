// The refusal of a run as root, in the run and in its words. The real
// identity change is tried by the end-to-end tests run as root.
#include "run/game_owner.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "game_fixture.h"
#include "memory_file_system.h"
#include "run/payday.h"

namespace korvalin {
namespace {

using Outcome = platform::OwnerIdentity::Outcome;

TEST(OwnerRefusal, SaysWhyAndWhatToDo) {
  EXPECT_EQ(ownerRefusalText({Outcome::kUnchanged, 0, 0, 0755, ""}), "");
  EXPECT_EQ(ownerRefusalText({Outcome::kTaken, 1000, 1000, 0700, ""}), "");
  EXPECT_EQ(ownerRefusalText({Outcome::kSharedDirectory, 0, 0, 01777, ""}),
            "not run as root in a directory that its group or others may write (mode "
            "01777): whoever can write there could make the run write any file. Run korvalin as "
            "the user who owns the game's files, or let only root write the directory (chmod "
            "go-w)");
  EXPECT_EQ(ownerRefusalText({Outcome::kNotTaken, 1000, 100, 0700, "Operation not permitted"}),
            "cannot act as the owner of this directory (user 1000, group 100): "
            "Operation not permitted. Run korvalin as that user");
}

// A refused run stops with 70 before it opens or creates any file, for the
// run and the dry run alike, and says why on standard error.
TEST(OwnerRefusal, StopsTheRunBeforeAnyFileIsOpened) {
  for (const bool dryRun : {false, true}) {
    SCOPED_TRACE(dryRun ? "dry run" : "run");
    testing::MemoryFileSystem files;
    const std::string config = testing::configFile({"0", "0", "SET", "2", "250", "m", "l"});
    files.setFile("KORVALIN.CFG", config);
    std::string output;
    std::string errors;
    RunEnvironment environment{.files = files, .streams = {}};
    environment.output = [&output](std::string_view text) { output += text; };
    environment.errorOutput = [&errors](std::string_view text) { errors += text; };
    // Stands in for the real identity change, so the test needs no root rights and the refusal's
    // text is known.
    environment.actAsOwner = [] { return std::optional<std::string>("refused"); };
    const int status = runPayday(environment, {.dryRun = dryRun});

    EXPECT_EQ(status, 70);
    // The address that follows is left out of the comparison.
    EXPECT_TRUE(output.starts_with("\r\nPermission denied in module FUNC     at address "))
        << output;
    // Comparing with dryRun checks both ways: the closing line must be there in a dry run and must
    // be missing in a plain one.
    EXPECT_EQ(output.ends_with("Dry run: no file was changed.\r\n"), dryRun) << output;
    EXPECT_EQ(errors, "korvalin: refused\n");
    // Neither file was on the disk beforehand, so finding one here would mean that the refused run
    // had created it.
    EXPECT_FALSE(files.exists("QZDATA.DAT"));
    EXPECT_FALSE(files.exists("QZOPENG.DAT"));
    EXPECT_EQ(files.contents("KORVALIN.CFG"), config);
    EXPECT_EQ(files.openFiles(), 0);
  }
}

// Allowed to go on, the run pays as ever.
TEST(OwnerRefusal, NoRefusalLetsTheRunGoOn) {
  testing::MemoryFileSystem files;
  // The "@" in the log text stands for the player's name, which is why the log is expected to read
  // "l Ann".
  files.setFile("KORVALIN.CFG", testing::configFile({"0", "0", "SET", "2", "250", "m", "l @"}));
  files.setFile("QZDATA.DAT", testing::PlayerFile(4).set(3, {"Ann", 1, 0, 0}).bytes());
  RunEnvironment environment{.files = files, .streams = {}};
  environment.output = [](std::string_view) {};
  // Shows that the run really asked. Without it the test would also pass if the callback were
  // never called.
  bool asked = false;
  environment.actAsOwner = [&asked] {
    asked = true;
    return std::optional<std::string>();
  };

  EXPECT_EQ(runPayday(environment), 0);
  EXPECT_TRUE(asked);
  // The whole log is compared, so a second paid player or a repeated line would fail here too.
  EXPECT_EQ(files.contents("QZOPENG.DAT"), "l Ann\r\n");
}

}  // namespace
}  // namespace korvalin
