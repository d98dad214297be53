// Runs started by root in a game directory: where one user other than root
// could replace a game file (the owner of the directory, user and group
// 65534 here, or the user a link leads to) the run acts as that user, with
// that user's groups, so links that the user placed reach only what that
// user may reach, and the files the run creates are that user's. Where more
// than one could, the run is refused. These need root; CI runs as root.
#include <gtest/gtest.h>
#ifndef _WIN32
#include <pwd.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>
#endif

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <ostream>
#include <string>
#include <utility>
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

// A directory given to the user with `chown user DIR` keeps root's group:
// the run has the user's own group from the account database, not root's.
TEST(RootRun, TakesTheOwnersGroupNotTheDirectorys) {
  SKIP_UNLESS_ROOT();
  ScratchDirectory game;
  game.write("QZDATA.DAT", kPlayers);
  game.write("KORVALIN.CFG", kConfig);
  giveToNobody(game);
  ASSERT_EQ(::chown(game.path().c_str(), kNobody, 0), 0);
  const RunResult run = runChild(game, {}, {});

  EXPECT_EQ(run.exitStatus, 0) << run.output << run.errors;
  EXPECT_EQ(ownerOf(game.path() / "QZOPENG.DAT"), (Owner{kNobody, kNobody}));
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

// Every user may write root's game directory: refused, for every command
// that opens a game file, before anything is opened, with the same line.
TEST_P(SharedRootDirectory, IsRefusedBeforeAnyFileIsTouched) {
  SKIP_UNLESS_ROOT();
  const std::vector<std::vector<std::string>> commands = {
      {}, {"-n"}, {"--resume"}, {"--undo"}, {"--check"}, {"--show"}, {"--last"}};
  for (const std::vector<std::string>& command : commands) {
    SCOPED_TRACE(command.empty() ? "run" : command.front());
    ScratchDirectory game;
    game.write("QZDATA.DAT", kPlayers);
    game.write("KORVALIN.CFG", kConfig);
    ASSERT_EQ(::chmod(game.path().c_str(), GetParam().bits), 0);
    const RunResult run = runChild(game, command, {});

    EXPECT_EQ(run.exitStatus, 70);
    // The pay runs and --check put the failure into their report; --show
    // and --last put nothing on standard output.
    const bool shows =
        !command.empty() && (command.front() == "--show" || command.front() == "--last");
    if (shows) {
      EXPECT_EQ(run.output, "");
    } else {
      EXPECT_NE(run.output.find("Permission denied in module FUNC     at address "),
                std::string::npos)
          << run.output;
    }
    EXPECT_EQ(run.errors,
              "korvalin: not run as root where more than one user could replace the game's "
              "files: " +
                  fs::canonical(game.path()).string() + " (mode " + GetParam().octal +
                  ") may be written by every user, and whoever can write there could make the "
                  "run write any file. Run korvalin as the user who owns the game's files, or "
                  "let only that user write there (chmod go-w)\n");
    EXPECT_EQ(game.entries(), (std::vector<std::string>{"KORVALIN.CFG", "QZDATA.DAT"}));
    EXPECT_EQ(game.read("QZDATA.DAT"), kPlayers);
  }
}

INSTANTIATE_TEST_SUITE_P(Modes, SharedRootDirectory,
                         ::testing::Values(DirectoryMode{0757, "0757"},
                                           DirectoryMode{01777, "01777"}),
                         [](const auto& test) { return "Mode" + std::string(test.param.octal); });

// Root's node directory, whose files are links into the directory of the
// user who shares the game: that user could put a link to any file there,
// so the run acts as that user, who may not write the file it leads to.
TEST(RootRun, FollowsAUsersLinksOnlyAsThatUser) {
  SKIP_UNLESS_ROOT();
  ScratchDirectory secrets;  // root's
  fs::permissions(secrets.path(), fs::perms::others_exec, fs::perm_options::add);
  const std::string passwd = "root:x:0:0:root:/root:/bin/bash\n";
  secrets.write("passwd", passwd);
  ASSERT_EQ(::chmod((secrets.path() / "passwd").c_str(), 0644), 0);
  ScratchDirectory shared;  // the user's
  shared.write("QZDATA.DAT", kPlayers);
  shared.write("KORVALIN.CFG", kConfig);
  shared.write("MIRVAULT.DAT", "");
  shared.write("QZSMF.DAT", "");
  ASSERT_EQ(::symlink((secrets.path() / "passwd").c_str(), (shared.path() / "QZOPENG.DAT").c_str()),
            0);
  giveToNobody(shared);
  ScratchDirectory node;  // root's, mode 0755
  ASSERT_EQ(::chmod(node.path().c_str(), 0755), 0);
  for (const std::string& name : shared.entries()) {
    ASSERT_EQ(::symlink((shared.path() / name).c_str(), (node.path() / name).c_str()), 0);
  }
  const RunResult run = runChild(node, {}, {});

  EXPECT_EQ(run.exitStatus, 75) << run.output << run.errors;
  EXPECT_EQ(run.errors,
            "korvalin: QZOPENG.DAT: opening for reading and writing: Permission denied\n");
  EXPECT_EQ(secrets.read("passwd"), passwd);
  EXPECT_EQ(shared.read("MIRVAULT.DAT"), "");
}

// Root's node directory with its own configuration and links into the
// game of the user who shares it: the run acts as that user, and keeps the
// game's journal beside the bank, in the user's directory, where that user
// may create it; the node gets none.
TEST(RootRun, KeepsANodesJournalInTheSharedGameAsItsUser) {
  SKIP_UNLESS_ROOT();
  ScratchDirectory shared;  // the user's
  shared.write("QZDATA.DAT", kPlayers);
  for (const char* name : {"MIRVAULT.DAT", "QZSMF.DAT", "QZOPENG.DAT"}) shared.write(name, "");
  giveToNobody(shared);
  ScratchDirectory node;  // root's, mode 0755
  ASSERT_EQ(::chmod(node.path().c_str(), 0755), 0);
  node.write("KORVALIN.CFG", kConfig);
  for (const std::string& name : shared.entries()) {
    ASSERT_EQ(::symlink((shared.path() / name).c_str(), (node.path() / name).c_str()), 0);
  }
  const RunResult run = runChild(node, {}, {});

  EXPECT_EQ(run.exitStatus, 0) << run.output << run.errors;
  EXPECT_EQ(run.errors, "");
  EXPECT_EQ(shared.read("QZOPENG.DAT"), "Wages paid to Ann.\r\n");
  EXPECT_EQ(ownerOf(shared.path() / "KORVALIN.JNL"), (Owner{kNobody, kNobody}));
  EXPECT_FALSE(fs::exists(fs::symlink_status(node.path() / "KORVALIN.JNL")));
  const RunResult last = runChild(node, {"--last"}, {});
  EXPECT_EQ(last.exitStatus, 0) << last.errors;
  EXPECT_NE(last.output.find("player 3 (Ann): done; award 250"), std::string::npos) << last.output;
}

// A sticky directory of root's that its group may write, the game's files
// all nobody's: the run acts as nobody. Another member of the group
// (Debian's _apt) who plants a journal in another case of its name beside
// nobody's makes two users who could have written the journal: refused,
// naming both, with nothing opened.
TEST(RootRun, CountsAJournalPlantedInAnotherCase) {
  SKIP_UNLESS_ROOT();
  const passwd* apt = ::getpwnam("_apt");
  if (apt == nullptr || apt->pw_gid != kNobody) GTEST_SKIP() << "needs _apt in group 65534";
  for (const bool planted : {false, true}) {
    SCOPED_TRACE(planted ? "planted" : "not planted");
    ScratchDirectory game;
    game.write("QZDATA.DAT", kPlayers);
    game.write("KORVALIN.CFG", kConfig);
    for (const char* name : {"MIRVAULT.DAT", "QZSMF.DAT", "QZOPENG.DAT", "KORVALIN.JNL"}) {
      game.write(name, "");
    }
    giveToNobody(game);
    ASSERT_EQ(::chown(game.path().c_str(), 0, kNobody), 0);
    ASSERT_EQ(::chmod(game.path().c_str(), 01770), 0);
    if (planted) {
      game.write("Korvalin.jnl", "forged");
      ASSERT_EQ(::chown((game.path() / "Korvalin.jnl").c_str(), apt->pw_uid, kNobody), 0);
    }
    const RunResult run = runChild(game, {}, {});

    if (!planted) {
      EXPECT_EQ(run.exitStatus, 0) << run.output << run.errors;
      continue;
    }
    EXPECT_EQ(run.exitStatus, 70) << run.output << run.errors;
    EXPECT_NE(run.errors.find(fs::canonical(game.path()).string() +
                              " (mode 01770) may be written by _apt and nobody, "),
              std::string::npos)
        << run.errors;
    EXPECT_EQ(game.read("QZOPENG.DAT"), "");
    EXPECT_EQ(game.read("KORVALIN.JNL"), "");
  }
}

// A journal that another user owns, or that others may write, is refused
// for the run and for --last, naming its owner; nothing is written.
TEST(RootRun, RefusesAJournalAnotherUserCouldHaveWritten) {
  SKIP_UNLESS_ROOT();
  const passwd* daemon = ::getpwnam("daemon");
  if (daemon == nullptr) GTEST_SKIP() << "needs the account daemon";
  const struct {
    unsigned owner;
    unsigned mode;
    std::string said;
  } cases[] = {
      {daemon->pw_uid, 0644, "the journal belongs to daemon (mode 0644)"},
      {kNobody, 0666, "the journal belongs to nobody and may be written by every user (mode 0666)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.said);
    ScratchDirectory game;
    game.write("QZDATA.DAT", kPlayers);
    game.write("KORVALIN.CFG", kConfig);
    for (const char* name : {"MIRVAULT.DAT", "QZSMF.DAT", "QZOPENG.DAT"}) game.write(name, "");
    giveToNobody(game);
    game.write("KORVALIN.JNL", "forged");
    ASSERT_EQ(::chown((game.path() / "KORVALIN.JNL").c_str(), c.owner, c.owner), 0);
    ASSERT_EQ(::chmod((game.path() / "KORVALIN.JNL").c_str(), c.mode), 0);
    for (const auto& [arguments, doing] :
         {std::pair{std::vector<std::string>{}, "opening for reading and writing"},
          std::pair{std::vector<std::string>{"--last"}, "opening for reading"}}) {
      const RunResult run = runChild(game, arguments, {});
      EXPECT_EQ(run.exitStatus, 75) << run.output << run.errors;
      EXPECT_EQ(run.errors, "korvalin: KORVALIN.JNL: " + std::string(doing) + ": " + c.said +
                                ", and the run acts as nobody: a journal another user could have "
                                "written is not trusted, and nothing was written. See who wrote "
                                "it; then remove it, or make it nobody's alone (chown nobody "
                                "KORVALIN.JNL; chmod 600 KORVALIN.JNL)\n");
    }
    EXPECT_EQ(game.read("QZOPENG.DAT"), "");
    EXPECT_EQ(game.read("MIRVAULT.DAT"), "");
    EXPECT_EQ(game.read("KORVALIN.JNL"), "forged");
  }
}

// Under the file mode mask 000, in a directory whose default access
// control list lets daemon write every new file: the journal is made for
// the run's user alone, mode 0600 and no list.
TEST(RootRun, MakesTheJournalItsUsersAloneWhateverTheMaskOrTheDefaultList) {
  SKIP_UNLESS_ROOT();
  if (std::system("command -v setfacl >/dev/null") != 0) GTEST_SKIP() << "needs setfacl (acl)";
  ScratchDirectory game;
  game.write("QZDATA.DAT", kPlayers);
  game.write("KORVALIN.CFG", kConfig);
  giveToNobody(game);
  ASSERT_EQ(std::system(("setfacl -d -m u:daemon:rwx " + game.path().string()).c_str()), 0);
  const mode_t mask = ::umask(0);
  const RunResult run = runChild(game, {}, {});
  ::umask(mask);

  EXPECT_EQ(run.exitStatus, 0) << run.output << run.errors;
  const fs::path journal = game.path() / "KORVALIN.JNL";
  struct stat status {};
  ASSERT_EQ(::stat(journal.c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 07777U, 0600U);
  EXPECT_EQ(status.st_uid, kNobody);
  EXPECT_LT(::getxattr(journal.c_str(), "system.posix_acl_access", nullptr, 0), 0);
  EXPECT_EQ(errno, ENODATA);
  // The game's own files are made as they always were: the directory's
  // default list reaches them.
  EXPECT_GT(::getxattr((game.path() / "QZSMF.DAT").c_str(), "system.posix_acl_access", nullptr, 0),
            0);
}

#define SKIP_UNLESS_SETFACL() \
  if (std::system("command -v setfacl >/dev/null") != 0) GTEST_SKIP() << "needs setfacl (acl)"

bool setAccessList(const fs::path& path, const std::string& entries) {
  return std::system(("setfacl -m " + entries + " " + path.string()).c_str()) == 0;
}

// Root's game directory, mode 0755, that users may write only through its
// access control list (the mode then shows 0775, for the list's mask, with
// root's group unable to write): one such user is the one the run acts
// as, and the files it makes are that user's; two, by name or through a
// named group, refuse the run, naming them.
TEST(RootRun, CountsTheWritersAnAccessListNames) {
  SKIP_UNLESS_ROOT();
  SKIP_UNLESS_SETFACL();
  // getpwnam's answers share one buffer: the number is kept at once.
  const passwd* daemon = ::getpwnam("daemon");
  if (daemon == nullptr) GTEST_SKIP() << "needs daemon";
  const unsigned daemonUser = daemon->pw_uid;
  const passwd* apt = ::getpwnam("_apt");
  if (apt == nullptr || apt->pw_gid != kNobody) GTEST_SKIP() << "needs _apt in group 65534";
  const struct {
    std::string entries;
    int status;
    std::string writers;  // for a refusal
  } cases[] = {
      {"u:daemon:rwx", 0, ""},
      {"u:daemon:rwx,u:nobody:rwx", 70, "daemon and nobody"},
      {"u:daemon:rwx,g:nogroup:rwx", 70, "daemon, "},
      // The mask lets nobody named write: the run stays root's.
      {"u:daemon:rwx,m::r-x", 0, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.entries);
    ScratchDirectory game;
    game.write("QZDATA.DAT", kPlayers);
    game.write("KORVALIN.CFG", kConfig);
    ASSERT_EQ(::chmod(game.path().c_str(), 0755), 0);
    ASSERT_TRUE(setAccessList(game.path(), c.entries));
    const RunResult run = runChild(game, {}, {});

    EXPECT_EQ(run.exitStatus, c.status) << run.output << run.errors;
    if (c.status == 0) {
      const bool masked = c.entries.find("m::") != std::string::npos;
      EXPECT_EQ(ownerOf(game.path() / "QZOPENG.DAT").user, masked ? 0 : daemonUser);
      EXPECT_EQ(ownerOf(game.path() / "KORVALIN.JNL").user, masked ? 0 : daemonUser);
    } else {
      EXPECT_NE(run.errors.find(fs::canonical(game.path()).string() + " (mode 0775) may be " +
                                "written by " + c.writers),
                std::string::npos)
          << run.errors;
      EXPECT_EQ(game.entries(), (std::vector<std::string>{"KORVALIN.CFG", "QZDATA.DAT"}));
    }
  }
}

// Root's node directory, mode 0755 and no access control list, whose game
// files are links into a directory of root's, also mode 0755, that users
// may write through its list: the list of the directory the links lead to
// counts, not what the node's own says. One user there is the one the run
// acts as, the journal beside the bank that user's; two refuse the run,
// naming that directory.
TEST(RootRun, CountsTheAccessListOfTheDirectoryTheLinksLeadTo) {
  SKIP_UNLESS_ROOT();
  SKIP_UNLESS_SETFACL();
  const passwd* daemon = ::getpwnam("daemon");
  if (daemon == nullptr) GTEST_SKIP() << "needs daemon";
  const Owner user{daemon->pw_uid, daemon->pw_gid};
  const struct {
    std::string entries;
    int status;
  } cases[] = {{"u:daemon:rwx", 0}, {"u:daemon:rwx,u:nobody:rwx", 70}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.entries);
    ScratchDirectory shared;  // root's
    shared.write("QZDATA.DAT", kPlayers);
    for (const char* name : {"MIRVAULT.DAT", "QZSMF.DAT", "QZOPENG.DAT"}) shared.write(name, "");
    for (const std::string& name : shared.entries()) {
      ASSERT_EQ(::chown((shared.path() / name).c_str(), user.user, user.group), 0) << name;
    }
    ASSERT_EQ(::chmod(shared.path().c_str(), 0755), 0);
    ASSERT_TRUE(setAccessList(shared.path(), c.entries));
    ScratchDirectory node;  // root's
    ASSERT_EQ(::chmod(node.path().c_str(), 0755), 0);
    node.write("KORVALIN.CFG", kConfig);
    for (const std::string& name : shared.entries()) {
      ASSERT_EQ(::symlink((shared.path() / name).c_str(), (node.path() / name).c_str()), 0);
    }
    const RunResult run = runChild(node, {}, {});

    EXPECT_EQ(run.exitStatus, c.status) << run.output << run.errors;
    if (c.status == 0) {
      EXPECT_EQ(shared.read("QZOPENG.DAT"), "Wages paid to Ann.\r\n");
      EXPECT_EQ(ownerOf(shared.path() / "KORVALIN.JNL"), user);
    } else {
      EXPECT_NE(run.errors.find(fs::canonical(shared.path()).string() +
                                " (mode 0775) may be written by daemon and nobody"),
                std::string::npos)
          << run.errors;
      EXPECT_EQ(shared.read("QZOPENG.DAT"), "");
      EXPECT_FALSE(fs::exists(shared.path() / "KORVALIN.JNL"));
    }
  }
}

// In such a directory, the user the list lets write links the
// configuration and the player file to files of root's that only root may
// read: --check and --show, acting as that user, show neither.
TEST(RootRun, TheCheckAndTheShowActAsTheUserAnAccessListNames) {
  SKIP_UNLESS_ROOT();
  SKIP_UNLESS_SETFACL();
  ScratchDirectory secrets;
  fs::permissions(secrets.path(), fs::perms::others_exec, fs::perm_options::add);
  secrets.write("shadow", configFile({"0", "0", "SET", "2", "250", "secret", "secret"}));
  secrets.write("players", PlayerFile(4).set(3, {"secret", 1, 0, 0}).bytes());
  for (const char* name : {"shadow", "players"}) {
    ASSERT_EQ(::chmod((secrets.path() / name).c_str(), 0600), 0);
  }
  ScratchDirectory game;
  ASSERT_EQ(::chmod(game.path().c_str(), 0755), 0);
  ASSERT_TRUE(setAccessList(game.path(), "u:daemon:rwx"));
  ASSERT_EQ(::symlink((secrets.path() / "shadow").c_str(), (game.path() / "KORVALIN.CFG").c_str()),
            0);
  ASSERT_EQ(::symlink((secrets.path() / "players").c_str(), (game.path() / "QZDATA.DAT").c_str()),
            0);
  for (const char* task : {"--check", "--show"}) {
    SCOPED_TRACE(task);
    const RunResult run = runChild(game, {task}, {});
    EXPECT_NE(run.exitStatus, 0) << run.output << run.errors;
    EXPECT_EQ(run.output.find("secret"), std::string::npos) << run.output;
    EXPECT_NE(run.errors.find("Permission denied"), std::string::npos) << run.errors;
  }
}

// A journal of the run's user that its access control list lets another
// user write is refused as one the mode lets others write.
TEST(RootRun, RefusesAJournalAnAccessListLetsAnotherUserWrite) {
  SKIP_UNLESS_ROOT();
  SKIP_UNLESS_SETFACL();
  ScratchDirectory game;
  game.write("QZDATA.DAT", kPlayers);
  game.write("KORVALIN.CFG", kConfig);
  for (const char* name : {"MIRVAULT.DAT", "QZSMF.DAT", "QZOPENG.DAT", "KORVALIN.JNL"}) {
    game.write(name, "");
  }
  giveToNobody(game);
  ASSERT_EQ(::chmod((game.path() / "KORVALIN.JNL").c_str(), 0600), 0);
  ASSERT_TRUE(setAccessList(game.path() / "KORVALIN.JNL", "u:daemon:rw"));
  const RunResult run = runChild(game, {}, {});

  EXPECT_EQ(run.exitStatus, 75) << run.output << run.errors;
  EXPECT_NE(run.errors.find("korvalin: KORVALIN.JNL: opening for reading and writing: the journal "
                            "belongs to nobody and may be written by daemon (mode 0660)"),
            std::string::npos)
      << run.errors;
  EXPECT_EQ(game.read("QZOPENG.DAT"), "");
}

// The one user who may write root's game directory through its group is the
// one the run acts as.
TEST(RootRun, ActsAsTheOneUserWhoseGroupMayWriteTheDirectory) {
  SKIP_UNLESS_ROOT();
  // Debian's daemon account, alone in its group.
  const passwd* daemon = ::getpwnam("daemon");
  if (daemon == nullptr) GTEST_SKIP() << "needs the account daemon";
  const Owner user{daemon->pw_uid, daemon->pw_gid};
  ScratchDirectory game;
  game.write("QZDATA.DAT", kPlayers);
  game.write("KORVALIN.CFG", kConfig);
  ASSERT_EQ(::chown(game.path().c_str(), 0, user.group), 0);
  ASSERT_EQ(::chmod(game.path().c_str(), 0770), 0);
  const RunResult run = runChild(game, {}, {});

  EXPECT_EQ(run.exitStatus, 0) << run.output << run.errors;
  EXPECT_EQ(ownerOf(game.path() / "QZOPENG.DAT"), user);
}

// More than one user may write it through its group (nobody and Debian's
// _apt, and sync where it has that group too): refused, naming them.
TEST(RootRun, IsRefusedWhereTwoUsersMayWriteTheDirectory) {
  SKIP_UNLESS_ROOT();
  const passwd* apt = ::getpwnam("_apt");
  if (apt == nullptr || apt->pw_gid != kNobody) GTEST_SKIP() << "needs _apt in group 65534";
  ScratchDirectory game;
  game.write("QZDATA.DAT", kPlayers);
  game.write("KORVALIN.CFG", kConfig);
  ASSERT_EQ(::chown(game.path().c_str(), 0, kNobody), 0);
  ASSERT_EQ(::chmod(game.path().c_str(), 0770), 0);
  const RunResult run = runChild(game, {}, {});

  EXPECT_EQ(run.exitStatus, 70) << run.output << run.errors;
  const std::string named = fs::canonical(game.path()).string() + " (mode 0770) may be written by ";
  ASSERT_NE(run.errors.find(named), std::string::npos) << run.errors;
  const std::string writers = run.errors.substr(run.errors.find(named) + named.size());
  EXPECT_TRUE(writers.starts_with("sync, _apt and nobody, ") ||
              writers.starts_with("_apt and nobody, "))
      << writers;
  EXPECT_EQ(game.entries(), (std::vector<std::string>{"KORVALIN.CFG", "QZDATA.DAT"}));
}

// An owner without an account: the run takes the owner's number and the
// directory's group, or the group that stands for none in place of root's.
TEST(RootRun, AnOwnerWithoutAnAccountIsActedAsWithNoOtherGroup) {
  SKIP_UNLESS_ROOT();
  constexpr unsigned kNoAccount = 43210;
  ASSERT_EQ(::getpwuid(kNoAccount), nullptr);
  for (const unsigned group : {kNoAccount, 0U}) {
    SCOPED_TRACE(group);
    ScratchDirectory game;
    game.write("QZDATA.DAT", kPlayers);
    game.write("KORVALIN.CFG", kConfig);
    for (const std::string& name : game.entries()) {
      ASSERT_EQ(::chown((game.path() / name).c_str(), kNoAccount, group), 0);
    }
    ASSERT_EQ(::chown(game.path().c_str(), kNoAccount, group), 0);
    const RunResult run = runChild(game, {}, {});

    EXPECT_EQ(run.exitStatus, 0) << run.output << run.errors;
    EXPECT_EQ(ownerOf(game.path() / "QZOPENG.DAT"),
              (Owner{kNoAccount, group == 0 ? kNobody : group}));
  }
}

// A bank file that an earlier run as root made in the user's game: the run
// as the user may not write it, and says whose it is and how to mend it.
TEST(RootRun, NamesAFileOfRootsInAUsersGameAndTheMend) {
  SKIP_UNLESS_ROOT();
  ScratchDirectory game;
  game.write("QZDATA.DAT", kPlayers);
  game.write("KORVALIN.CFG", kConfig);
  giveToNobody(game);
  game.write("MIRVAULT.DAT", "");
  ASSERT_EQ(::chmod((game.path() / "MIRVAULT.DAT").c_str(), 0644), 0);
  const RunResult run = runChild(game, {}, {});

  EXPECT_EQ(run.exitStatus, 75) << run.output << run.errors;
  EXPECT_EQ(run.errors,
            "korvalin: MIRVAULT.DAT: opening for reading and writing: Permission denied; the file "
            "belongs to root, and the run acts as nobody, who owns the game: chown nobody "
            "MIRVAULT.DAT mends it\n");
}

// No one may write the bank file: root, who could, does not either.
TEST(RootRun, RefusesAFileNobodyMayWrite) {
  SKIP_UNLESS_ROOT();
  ScratchDirectory game;
  game.write("QZDATA.DAT", kPlayers);
  game.write("KORVALIN.CFG", kConfig);
  const std::string bank = BankFile(4).bytes();
  game.write("MIRVAULT.DAT", bank);
  ASSERT_EQ(::chmod((game.path() / "MIRVAULT.DAT").c_str(), 0444), 0);
  const RunResult run = runChild(game, {}, {});

  EXPECT_EQ(run.exitStatus, 75) << run.output << run.errors;
  EXPECT_EQ(run.errors,
            "korvalin: MIRVAULT.DAT: opening for reading and writing: nobody has the right to "
            "write it (mode 0444)\n");
  EXPECT_EQ(game.read("MIRVAULT.DAT"), bank);
}

// The check of the configuration reads it as the run would: as the user,
// who may not read the file of root's that the configuration links to.
TEST(RootRun, TheCheckActsAsTheUserToo) {
  SKIP_UNLESS_ROOT();
  ScratchDirectory secrets;
  fs::permissions(secrets.path(), fs::perms::others_exec, fs::perm_options::add);
  secrets.write("shadow", configFile({"0", "0", "SET", "2", "250", "secret", "secret"}));
  ASSERT_EQ(::chmod((secrets.path() / "shadow").c_str(), 0600), 0);
  ScratchDirectory game;
  ASSERT_EQ(::symlink((secrets.path() / "shadow").c_str(), (game.path() / "KORVALIN.CFG").c_str()),
            0);
  giveToNobody(game);
  const RunResult run = runChild(game, {"--check"}, {});

  EXPECT_NE(run.exitStatus, 0) << run.output << run.errors;
  EXPECT_EQ(run.output.find("secret"), std::string::npos) << run.output;
  EXPECT_EQ(run.errors, "korvalin: KORVALIN.CFG: opening for reading: Permission denied\n");
}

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
