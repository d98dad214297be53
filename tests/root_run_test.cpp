// Runs started by root in a game directory: in one that belongs to another
// user the run acts as that user (user and group 65534 here), so links that
// the user placed reach only what that user may reach, and the files the
// run creates are that user's. A directory of root's that its group or
// others may write is refused. These need root; CI runs as root.
#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "child_run.h"
#include "game_fixture.h"
#include "scratch.h"

namespace korvalin::testing {
namespace {

#ifndef _WIN32
namespace fs = std::filesystem;

constexpr unsigned kNobody = 65534;

const std::string kConfig =
    configFile({"0", "0", "SET", "2", "250", "Wages of @ credits", "Wages paid to @."});

// Ann (player 3) is paid 250.
const std::string kPlayers = PlayerFile(4).set(3, {"Ann", 1, 0, 0}).bytes();

// Gives the directory and everything in it to user and group 65534.
void giveToNobody(const ScratchDirectory& game) {
  ASSERT_EQ(::chown(game.path().c_str(), kNobody, kNobody), 0);
  for (const std::string& name : game.entries()) {
    ASSERT_EQ(::lchown((game.path() / name).c_str(), kNobody, kNobody), 0) << name;
  }
}

struct Owner {
  unsigned user = 0;
  unsigned group = 0;
  bool operator==(const Owner&) const = default;
};

Owner ownerOf(const fs::path& path) {
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0) return {~0U, ~0U};
  return {status.st_uid, status.st_gid};
}

#define SKIP_UNLESS_ROOT() \
  if (::geteuid() != 0) GTEST_SKIP() << "needs root: the run as root is what is tested"

TEST(RootRun, CreatesTheMissingFilesAsTheDirectorysOwner) {
  SKIP_UNLESS_ROOT();
  ScratchDirectory game;
  game.write("QZDATA.DAT", kPlayers);
  game.write("KORVALIN.CFG", kConfig);
  giveToNobody(game);
  const RunResult run = runChild(game, {}, {});

  EXPECT_EQ(run.exitStatus, 0) << run.output << run.errors;
  EXPECT_NE(run.output.find("Awarding Ann 250 "), std::string::npos) << run.output;
  EXPECT_EQ(game.read("QZOPENG.DAT"), "Wages paid to Ann.\r\n");
  EXPECT_EQ(BankFile::slotOf(game.read("MIRVAULT.DAT").value(), 3),
            std::string("\x88\0\0\0\0\x7A", 6));
  for (const char* name : {"MIRVAULT.DAT", "QZSMF.DAT", "QZOPENG.DAT"}) {
    EXPECT_EQ(ownerOf(game.path() / name), (Owner{kNobody, kNobody})) << name;
  }
}

// The log a link to a file in a place only root may enter: the run as the
// directory's owner cannot reach it, so nothing is made there.
TEST(RootRun, DanglingLinkIntoARootOnlyPlaceCreatesNothing) {
  SKIP_UNLESS_ROOT();
  ScratchDirectory vault;  // root's, mode 0700
  ScratchDirectory game;
  game.write("QZDATA.DAT", kPlayers);
  game.write("KORVALIN.CFG", kConfig);
  const fs::path job = vault.path() / "job";
  ASSERT_EQ(::symlink(job.c_str(), (game.path() / "QZOPENG.DAT").c_str()), 0);
  giveToNobody(game);
  const RunResult run = runChild(game, {}, {});

  EXPECT_EQ(run.exitStatus, 75) << run.output << run.errors;
  EXPECT_NE(run.output.find("\r\nPath/File access error in module FUNC"), std::string::npos)
      << run.output;
  EXPECT_FALSE(fs::exists(job));
  EXPECT_TRUE(vault.entries().empty());
}

// The message file a link to a file of root's that others may only read.
TEST(RootRun, LinkToARootFileDoesNotWriteIt) {
  SKIP_UNLESS_ROOT();
  ScratchDirectory elsewhere;
  fs::permissions(elsewhere.path(), fs::perms::others_exec | fs::perms::group_exec,
                  fs::perm_options::add);
  const std::string secret = "root:x:0:0:root:/root:/bin/bash\n";
  elsewhere.write("passwd", secret);
  ASSERT_EQ(::chmod((elsewhere.path() / "passwd").c_str(), 0644), 0);
  ScratchDirectory game;
  game.write("QZDATA.DAT", kPlayers);
  game.write("KORVALIN.CFG", kConfig);
  ASSERT_EQ(::symlink((elsewhere.path() / "passwd").c_str(), (game.path() / "QZSMF.DAT").c_str()),
            0);
  giveToNobody(game);
  const RunResult run = runChild(game, {}, {});

  // The run as the directory's owner may not write the file: it stops at
  // its opening, before anything is written or the log is created.
  EXPECT_EQ(run.exitStatus, 75) << run.output << run.errors;
  EXPECT_EQ(run.errors,
            "korvalin: MIRVAULT.DAT: created empty: it was missing\n"
            "korvalin: QZSMF.DAT: opening for reading and writing: Permission denied\n");
  EXPECT_EQ(elsewhere.read("passwd"), secret);
  EXPECT_EQ(ownerOf(elsewhere.path() / "passwd"), (Owner{0, 0}));
  EXPECT_EQ(game.read("QZOPENG.DAT"), std::nullopt);
  EXPECT_EQ(game.read("MIRVAULT.DAT"), "");
}

// Root started with a supplementary group that may write a file outside
// the game, which the message file links to: the owner is no member, so
// the run as the owner may not write it.
TEST(RootRun, LeavesRootsSupplementaryGroupsBehind) {
  SKIP_UNLESS_ROOT();
  constexpr unsigned kRootsOtherGroup = 4242;
  ScratchDirectory elsewhere;
  fs::permissions(elsewhere.path(), fs::perms::others_exec, fs::perm_options::add);
  const std::string shared = "only the group's\n";
  elsewhere.write("shared", shared);
  const fs::path target = elsewhere.path() / "shared";
  ASSERT_EQ(::chown(target.c_str(), 0, kRootsOtherGroup), 0);
  ASSERT_EQ(::chmod(target.c_str(), 0660), 0);
  ScratchDirectory game;
  game.write("QZDATA.DAT", kPlayers);
  game.write("KORVALIN.CFG", kConfig);
  ASSERT_EQ(::symlink(target.c_str(), (game.path() / "QZSMF.DAT").c_str()), 0);
  giveToNobody(game);
  const RunResult run = runChild(game, {}, {.groups = std::vector<unsigned>{kRootsOtherGroup}});

  EXPECT_EQ(run.exitStatus, 75) << run.output << run.errors;
  EXPECT_EQ(run.errors,
            "korvalin: MIRVAULT.DAT: created empty: it was missing\n"
            "korvalin: QZSMF.DAT: opening for reading and writing: Permission denied\n");
  EXPECT_EQ(elsewhere.read("shared"), shared);
}

struct DirectoryMode {
  unsigned bits;
  const char* octal;  // as the refusal writes it
};

void PrintTo(const DirectoryMode& mode, std::ostream* out) { *out << mode.octal; }

class SharedRootDirectory : public ::testing::TestWithParam<DirectoryMode> {};

TEST_P(SharedRootDirectory, IsRefusedBeforeAnyFileIsTouched) {
  SKIP_UNLESS_ROOT();
  for (const bool dryRun : {false, true}) {
    SCOPED_TRACE(dryRun ? "dry run" : "run");
    ScratchDirectory game;
    game.write("QZDATA.DAT", kPlayers);
    game.write("KORVALIN.CFG", kConfig);
    ASSERT_EQ(::chmod(game.path().c_str(), GetParam().bits), 0);
    const RunResult run =
        runChild(game, dryRun ? std::vector<std::string>{"-n"} : std::vector<std::string>{}, {});

    EXPECT_EQ(run.exitStatus, 70);
    EXPECT_TRUE(run.output.starts_with("\r\nPermission denied in module FUNC     at address "))
        << run.output;
    EXPECT_EQ(run.errors,
              "korvalin: not run as root in a directory that its group or others may write "
              "(mode " +
                  std::string(GetParam().octal) +
                  "): whoever can write there could make the run write any file. Run korvalin "
                  "as the user who owns the game's files, or let only root write the directory "
                  "(chmod go-w)\n");
    EXPECT_EQ(game.entries(), (std::vector<std::string>{"KORVALIN.CFG", "QZDATA.DAT"}));
    EXPECT_EQ(game.read("QZDATA.DAT"), kPlayers);
  }
}

INSTANTIATE_TEST_SUITE_P(Modes, SharedRootDirectory,
                         ::testing::Values(DirectoryMode{0770, "0770"}, DirectoryMode{0757, "0757"},
                                           DirectoryMode{01777, "01777"}),
                         [](const auto& test) { return "Mode" + std::string(test.param.octal); });

// Root's own directory, writable by root alone: the run stays root's.
TEST(RootRun, InRootsOwnDirectoryRunsAsRoot) {
  SKIP_UNLESS_ROOT();
  ScratchDirectory game;
  game.write("QZDATA.DAT", kPlayers);
  game.write("KORVALIN.CFG", kConfig);
  ASSERT_EQ(::chmod(game.path().c_str(), 0755), 0);
  const RunResult run = runChild(game, {}, {});

  EXPECT_EQ(run.exitStatus, 0) << run.output << run.errors;
  EXPECT_EQ(run.errors,
            "korvalin: MIRVAULT.DAT: created empty: it was missing\n"
            "korvalin: QZSMF.DAT: created empty: it was missing\n"
            "korvalin: QZOPENG.DAT: created empty: it was missing\n");
  EXPECT_EQ(ownerOf(game.path() / "QZOPENG.DAT"), (Owner{0, 0}));
}
#endif

}  // namespace
}  // namespace korvalin::testing
