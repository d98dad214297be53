// The refusal of a run as root, in the run and in its words. The real
// identity change is tried by the end-to-end tests run as root.
#include "run/game/game_owner.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "game_fixture.h"
#include "memory_file_system.h"
#include "run/payday.h"

namespace korvalin {
namespace {

using Outcome = platform::OwnerIdentity::Outcome;

// Sets the outcome alone; each test then fills in just the members that the text for that outcome
// reads.
platform::OwnerIdentity withOutcome(Outcome outcome) {
  platform::OwnerIdentity identity;
  identity.outcome = outcome;
  return identity;
}

// Compares whole texts, so a change to a word, the mode's octal form or the punctuation of a
// refusal has to be made here too.
TEST(OwnerRefusal, SaysWhyAndWhatToDo) {
  EXPECT_EQ(ownerRefusalText(withOutcome(Outcome::kUnchanged)), "");
  EXPECT_EQ(ownerRefusalText(withOutcome(Outcome::kTaken)), "");

  const std::string advice =
      ", and whoever can write there could make the run write any file. Run korvalin as the user "
      "who owns the game's files, or let only that user write there (chmod go-w)";
  platform::OwnerIdentity shared = withOutcome(Outcome::kSharedWriters);
  shared.place = "/tmp";
  shared.mode = 01777;
  // Set together with a name in `writers` to show that "every user" takes the place of the list
  // and is not added to it.
  shared.everyone = true;
  shared.writers = {"ann"};
  EXPECT_EQ(ownerRefusalText(shared),
            "not run as root where more than one user could replace the game's files: /tmp "
            "(mode 01777) may be written by every user" +
                advice);
  // Two names need only " and ", three need ", " as well. A writer may also be a bare number,
  // which is printed as it stands.
  const std::pair<std::vector<std::string>, std::string> lists[] = {
      {{"ann", "bob"}, "ann and bob"},
      {{"ann", "bob", "1234"}, "ann, bob and 1234"},
  };
  shared.place = "/srv/door";
  shared.mode = 0775;
  // `shared` is used again from the case above; left true, this would give "every user" for both
  // lists.
  shared.everyone = false;
  for (const auto& [writers, text] : lists) {
    shared.writers = writers;
    EXPECT_EQ(ownerRefusalText(shared),
              "not run as root where more than one user could replace the game's files: "
              "/srv/door (mode 0775) may be written by " +
                  text + advice);
  }

  // The identity that could not be taken: user, group and name all appear in the text, with the
  // system's reason before the advice.
  platform::OwnerIdentity notTaken = withOutcome(Outcome::kNotTaken);
  notTaken.user = 1000;
  notTaken.group = 100;
  notTaken.userName = "ann";
  notTaken.reason = "Operation not permitted";
  EXPECT_EQ(ownerRefusalText(notTaken),
            "cannot act as ann (user 1000, group 100), who could replace the game's files: "
            "Operation not permitted. Run korvalin as that user");
}

// A refused run stops with 70 before it opens or creates any file, for the
// run and the dry run alike, and says why on standard error.
TEST(OwnerRefusal, StopsTheRunBeforeAnyFileIsOpened) {
  // Each pass builds its own file system and environment, so a file made by the first could not be
  // mistaken for one made by the second.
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
    // Stands in for the real identity change, so the test needs no root. Its text should reach
    // standard error unaltered, behind "korvalin: ".
    environment.actAsOwner = [] { return std::optional<std::string>("refused"); };
    const int status = runPayday(environment, {.dryRun = dryRun});

    EXPECT_EQ(status, 70);
    // Only the start is compared, up to the address, whose value the test leaves open.
    EXPECT_TRUE(output.starts_with("\r\nPermission denied in module FUNC     at address "))
        << output;
    // Compared with `dryRun` rather than with true, this checks both ways: the dry run ends with
    // the line, and the real run must not.
    EXPECT_EQ(output.ends_with("Dry run: no file was changed.\r\n"), dryRun) << output;
    EXPECT_EQ(errors, "korvalin: refused\n");
    // A run creates these files when they are missing, so their absence shows that the refusal
    // came before the files were opened.
    EXPECT_FALSE(files.exists("QZDATA.DAT"));
    EXPECT_FALSE(files.exists("QZOPENG.DAT"));
    EXPECT_EQ(files.contents("KORVALIN.CFG"), config);
    EXPECT_EQ(files.openFiles(), 0);
  }
}

// Allowed to go on, the run pays as ever.
TEST(OwnerRefusal, NoRefusalLetsTheRunGoOn) {
  testing::MemoryFileSystem files;
  files.setFile("KORVALIN.CFG", testing::configFile({"0", "0", "SET", "2", "250", "m", "l @"}));
  files.setFile("QZDATA.DAT", testing::PlayerFile(4).set(3, {"Ann", 1, 0, 0}).bytes());
  RunEnvironment environment{.files = files, .streams = {}};
  environment.output = [](std::string_view) {};
  // Set by the step itself: without it the test would also pass if the run never asked.
  bool asked = false;
  environment.actAsOwner = [&asked] {
    asked = true;
    return std::optional<std::string>();
  };

  EXPECT_EQ(runPayday(environment), 0);
  EXPECT_TRUE(asked);
  // The log line is the configuration's "l @" with the name of player 3 in place of the "@".
  EXPECT_EQ(files.contents("QZOPENG.DAT"), "l Ann\r\n");
}

}  // namespace
}  // namespace korvalin
