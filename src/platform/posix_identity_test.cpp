// The identity a run as root takes, tried in a child process so that the
// test keeps its own: the groups come from the account database, and a
// switch that fails or does not happen is a refusal.
#include <errno.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstring>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"
#include "platform/posix_calls.h"
#include "scratch.h"

namespace korvalin::platform {
namespace {

constexpr std::array<std::string_view, 2> kGameFiles = {"KORVALIN.CFG", "QZDATA.DAT"};
constexpr std::array<std::string_view, 1> kBesideBank = {"KORVALIN.JNL"};

// What `act` gives, run in a child process in `directory`.
std::string inChild(const testing::ScratchDirectory& directory,
                    const std::function<std::string()>& act) {
  int channel[2];
  if (::pipe(channel) != 0) return "no pipe";
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(channel[0]);
    std::string result = ::chdir(directory.path().c_str()) == 0 ? act() : "no directory";
    const bool written =
        ::write(channel[1], result.data(), result.size()) == static_cast<ssize_t>(result.size());
    ::_exit(written ? 0 : 1);
  }
  ::close(channel[1]);
  std::string result;
  std::array<char, 512> buffer{};
  for (ssize_t got = 0; (got = ::read(channel[0], buffer.data(), buffer.size())) > 0;) {
    result.append(buffer.data(), static_cast<std::size_t>(got));
  }
  ::close(channel[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  return result;
}

// An account other than root that the group database names as a member of
// a group other than its own.
struct Member {
  uid_t user;
  gid_t primary;
  gid_t supplementary;
};

std::optional<Member> memberOfAnotherGroup() {
  std::optional<Member> found;
  ::setgrent();
  while (const group* entry = ::getgrent()) {
    for (char** name = entry->gr_mem; name != nullptr && *name != nullptr && !found; ++name) {
      const passwd* account = ::getpwnam(*name);
      if (account != nullptr && account->pw_uid != 0 && account->pw_gid != entry->gr_gid) {
        found = Member{account->pw_uid, account->pw_gid, entry->gr_gid};
      }
    }
    if (found) break;
  }
  ::endgrent();
  return found;
}

std::string groupsNow() {
  std::vector<gid_t> groups(static_cast<std::size_t>(::getgroups(0, nullptr)));
  if (::getgroups(static_cast<int>(groups.size()), groups.data()) < 0) return std::string("?");
  std::string text;
  for (const gid_t group : groups) text += std::to_string(group) + " ";
  return text;
}

#define SKIP_UNLESS_ROOT() \
  if (::geteuid() != 0) GTEST_SKIP() << "needs root: the identity of a run as root is tested"

// Root, with a supplementary group of its own, runs in the directory of a
// user whom the group database puts in another group: the run has the
// user's groups, and root's are gone.
TEST(RootIdentity, HasTheOwnersGroupsFromTheAccountDatabase) {
  SKIP_UNLESS_ROOT();
  const std::optional<Member> member = memberOfAnotherGroup();
  if (!member) GTEST_SKIP() << "needs an account that is a member of another group";
  testing::ScratchDirectory game;
  ASSERT_EQ(::chown(game.path().c_str(), member->user, member->primary), 0);
  const std::string groups = inChild(game, [] {
    const gid_t rootsOwn = 4242;
    if (::setgroups(1, &rootsOwn) != 0) return std::string("no groups");
    const OwnerIdentity identity = takeGameOwnersIdentity(kGameFiles, "MIRVAULT.DAT", kBesideBank);
    if (identity.outcome != OwnerIdentity::Outcome::kTaken) return "not taken: " + identity.reason;
    return std::to_string(::getuid()) + ":" + std::to_string(::getgid()) + " " + groupsNow();
  });

  EXPECT_TRUE(groups.starts_with(std::to_string(member->user) + ":" +
                                 std::to_string(member->primary) + " "))
      << groups;
  EXPECT_NE(groups.find(" " + std::to_string(member->supplementary) + " "), std::string::npos)
      << groups;
  EXPECT_EQ(groups.find(" 4242 "), std::string::npos) << groups;
  EXPECT_EQ(groups.find(" 0 "), std::string::npos) << groups;
}

// Each step of the switch made to fail, or to succeed without doing
// anything: the run is refused, and the process has not become the user.
struct Switch {
  const char* step;
  void (*fault)(posix::SystemCalls& calls);
  const char* reason;
};

void PrintTo(const Switch& change, std::ostream* out) { *out << change.step; }

const Switch kSwitches[] = {
    {"GroupsRefused",
     [](posix::SystemCalls& calls) {
       calls.initgroups = [](const char*, gid_t) {
         errno = EPERM;
         return -1;
       };
     },
     "Operation not permitted"},
    {"GroupRefused",
     [](posix::SystemCalls& calls) {
       calls.setresgid = [](gid_t, gid_t, gid_t) {
         errno = EAGAIN;
         return -1;
       };
     },
     "Resource temporarily unavailable"},
    {"UserRefused",
     [](posix::SystemCalls& calls) {
       calls.setresuid = [](uid_t, uid_t, uid_t) {
         errno = EAGAIN;
         return -1;
       };
     },
     "Resource temporarily unavailable"},
    {"UserUnchanged",
     [](posix::SystemCalls& calls) { calls.setresuid = [](uid_t, uid_t, uid_t) { return 0; }; },
     "the identity did not change as asked"},
    {"GroupUnchanged",
     [](posix::SystemCalls& calls) { calls.setresgid = [](gid_t, gid_t, gid_t) { return 0; }; },
     "the identity did not change as asked"},
};

class FailedSwitch : public ::testing::TestWithParam<Switch> {};

TEST_P(FailedSwitch, IsARefusal) {
  SKIP_UNLESS_ROOT();
  const passwd* nobody = ::getpwnam("nobody");
  if (nobody == nullptr) GTEST_SKIP() << "needs the account nobody";
  testing::ScratchDirectory game;
  ASSERT_EQ(::chown(game.path().c_str(), nobody->pw_uid, nobody->pw_gid), 0);
  static const Switch* change = nullptr;
  change = &GetParam();
  const std::string result = inChild(game, [] {
    change->fault(posix::systemCalls());
    const OwnerIdentity identity = takeGameOwnersIdentity(kGameFiles, "MIRVAULT.DAT", kBesideBank);
    const bool refused = identity.outcome == OwnerIdentity::Outcome::kNotTaken;
    return std::string(refused ? "refused: " : "not refused: ") + identity.reason;
  });
  EXPECT_EQ(result, std::string("refused: ") + GetParam().reason);
}

INSTANTIATE_TEST_SUITE_P(Steps, FailedSwitch, ::testing::ValuesIn(kSwitches),
                         [](const auto& test) { return std::string(test.param.step); });

// A directory of root's whose access control list cannot be read (the
// system refuses it, or gives bytes that are no list): who may write it is
// not known, and a run as root is refused there, naming it, and stays root.
TEST(RootIdentity, ADirectoryWhoseAccessListCannotBeReadIsRefused) {
  SKIP_UNLESS_ROOT();
  const struct {
    const char* what;
    ssize_t (*getxattr)(const char*, const char*, void*, std::size_t);
    const char* reason;
  } cases[] = {
      {"refused",
       [](const char*, const char*, void*, std::size_t) -> ssize_t {
         errno = EIO;
         return -1;
       },
       "Input/output error"},
      {"no list",
       [](const char*, const char*, void* value, std::size_t size) -> ssize_t {
         if (size >= 4) std::memcpy(value, "\x09\0\0\0", 4);
         return 4;
       },
       "its access control list is not one this program knows"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    testing::ScratchDirectory game;
    static decltype(c.getxattr) fake = nullptr;
    fake = c.getxattr;
    const std::string result = inChild(game, [] {
      posix::systemCalls().getxattr = fake;
      const OwnerIdentity identity =
          takeGameOwnersIdentity(kGameFiles, "MIRVAULT.DAT", kBesideBank);
      return std::string(identity.outcome == OwnerIdentity::Outcome::kSharedWriters &&
                                 identity.unreadableList
                             ? "refused: "
                             : "not refused: ") +
             identity.reason + (::geteuid() == 0 ? " as root" : " as another user");
    });
    EXPECT_EQ(result, std::string("refused: ") + c.reason + " as root");
  }
}

}  // namespace
}  // namespace korvalin::platform
