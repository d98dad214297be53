// The identity a run as root takes on POSIX systems. Root may write any
// file, so a run as root must never write one that another user could have
// put in a game file's place: it looks at every directory on the way to a
// game file, through the links among them, and finds the users other than
// root who may replace an entry there, from each directory's owner,
// permission bits and access control list. With none it stays root; with
// one it becomes that user, with that user's groups, so that whatever the
// user placed reaches only what the user may reach; with more, or a list
// that cannot be read, it is refused.
#include "platform/posix_identity.h"

#include <dirent.h>
#include <grp.h>
#include <pwd.h>
#include <sys/auxv.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/ascii.h"
#include "platform/platform.h"
#include "platform/posix_acl.h"
#include "platform/posix_calls.h"

namespace korvalin::platform {
namespace {

using posix::systemCalls;

// How many links are followed from one game file: as many as the system
// follows in one path, so that a longer chain, or a loop, is one the open
// refuses too.
constexpr int kLinkDepth = 40;

// The group that stands for none, "nogroup" or "nobody".
constexpr gid_t kNoGroup = 65534;

// Who other than root may replace a game file.
struct Writers {
  std::set<uid_t> users;
  bool everyone = false;
  // The group of a directory each user owns, for a user without an account.
  std::map<uid_t, gid_t> groupOf;
  // The first directory that let in a second user or every user, or whose
  // access control list could not be read (`unreadable`, and why).
  std::string place;
  mode_t mode = 0;
  bool unreadable = false;
  std::string reason;

  bool tooMany() const { return everyone || users.size() > 1 || unreadable; }

  void add(uid_t user, gid_t group) {
    if (user == 0) return;
    users.insert(user);
    groupOf.emplace(user, group);
  }
};

// `name` in `directory`.
std::string joined(const std::string& directory, std::string_view name) {
  std::string path = directory;
  if (!path.ends_with('/')) path += '/';
  path += name;
  return path;
}

// The users other than root whose primary or supplementary group is `groupId`.
std::set<uid_t> membersOf(gid_t groupId) {
  std::set<uid_t> members;
  ::setpwent();
  while (const passwd* account = ::getpwent()) {
    if (account->pw_gid == groupId && account->pw_uid != 0) members.insert(account->pw_uid);
  }
  ::endpwent();
  if (const struct group* entry = ::getgrgid(groupId); entry != nullptr) {
    std::vector<std::string> names;
    for (char** name = entry->gr_mem; name != nullptr && *name != nullptr; ++name) {
      names.emplace_back(*name);
    }
    for (const std::string& name : names) {
      const passwd* account = ::getpwnam(name.c_str());
      if (account != nullptr && account->pw_uid != 0) members.insert(account->pw_uid);
    }
  }
  return members;
}

// Whether a sticky directory's existing entry is its owner's alone to remove; adds the owner.
bool onlyEntryOwnerMay(const std::string& directory, const std::string& name,
                       const struct stat& status, Writers& writers) {
  if ((status.st_mode & S_ISVTX) == 0) return false;
  struct stat entry {};
  if (::lstat(joined(directory, name).c_str(), &entry) != 0) return false;
  writers.add(entry.st_uid, entry.st_gid);
  return true;
}

// Adds each user the bits and access list let write there: none is held to one entry's owner.
void addAllowedWriters(const struct stat& status, const posix::AccessList& list, bool groupMayWrite,
                       bool othersMayWrite, Writers& writers) {
  if (othersMayWrite) writers.everyone = true;
  if (groupMayWrite) {
    for (const uid_t member : membersOf(status.st_gid)) writers.add(member, status.st_gid);
  }
  for (const uid_t user : list.users) writers.add(user, status.st_gid);
  for (const gid_t group : list.groups) {
    for (const uid_t member : membersOf(group)) writers.add(member, group);
  }
}

// What a directory's status and access control list say, asked once for
// all of its entries that one look at the game goes through.
struct DirectoryLook {
  bool found = false;  // false when the stat failed: the directory counts nobody
  struct stat status {};
  posix::ReadAccessList list;
};

// The looks taken so far, by the path they were taken by. A path names the
// same directory for the whole look, as it would for each of its entries
// asked in turn.
using DirectoryLooks = std::map<std::string, DirectoryLook>;

const DirectoryLook& lookAt(const std::string& directory, DirectoryLooks& looks) {
  const auto [at, added] = looks.try_emplace(directory);
  DirectoryLook& look = at->second;
  if (!added) return look;
  look.found = systemCalls().stat(directory.c_str(), &look.status) == 0;
  if (look.found) look.list = posix::accessListOf(directory.c_str());
  return look;
}

// Adds who may replace the entry `name` of `directory` ("." for the one the
// program runs in): its owner, who may always give itself the right; its
// group's members and every user as its permission bits allow; and in a
// sticky directory (/tmp), where only an entry's owner may remove it, that
// owner, or anybody allowed to write there when the entry does not exist.
void addWhoMayReplace(const std::string& directory, const std::string& name, Writers& writers,
                      DirectoryLooks& looks) {
  const DirectoryLook& look = lookAt(directory, looks);
  if (!look.found) return;
  const struct stat& status = look.status;
  const bool hadTooMany = writers.tooMany();
  writers.add(status.st_uid, status.st_gid);
  // With an access control list, the group's bits of the mode are its
  // mask: the owning group's own entry says whether it may write, and the
  // named users and groups that may are writers as the group is.
  const posix::ReadAccessList& list = look.list;
  if (list.kind == posix::ReadAccessList::Kind::kUnreadable) {
    writers.unreadable = true;
    if (!hadTooMany) {
      writers.place = directory;
      writers.mode = status.st_mode & 07777U;
      writers.reason = list.reason;
    }
    return;
  }
  const bool listed = list.kind == posix::ReadAccessList::Kind::kList;
  const bool groupMayWrite = listed ? list.list.groupMayWrite : (status.st_mode & S_IWGRP) != 0;
  const bool othersMayWrite = (status.st_mode & S_IWOTH) != 0;
  const bool namedMayWrite = !list.list.users.empty() || !list.list.groups.empty();
  const bool anyoneAllowedMay = groupMayWrite || othersMayWrite || namedMayWrite;
  if (anyoneAllowedMay && !onlyEntryOwnerMay(directory, name, status, writers)) {
    addAllowedWriters(status, list.list, groupMayWrite, othersMayWrite, writers);
  }
  if (!hadTooMany && writers.tooMany()) {
    writers.place = directory;
    writers.mode = status.st_mode & 07777U;
  }
}

std::vector<std::string> componentsOf(std::string_view path) {
  std::vector<std::string> components;
  while (!path.empty()) {
    const std::size_t slash = path.find('/');
    const std::string_view component = path.substr(0, slash);
    if (!component.empty() && component != ".") components.emplace_back(component);
    if (slash == std::string_view::npos) break;
    path.remove_prefix(slash + 1);
  }
  return components;
}

std::optional<std::string> linkTarget(const std::string& path) {
  std::array<char, 4096> target{};
  const ssize_t length = ::readlink(path.c_str(), target.data(), target.size());
  if (length < 0 || static_cast<std::size_t>(length) >= target.size()) return std::nullopt;
  return std::string(target.data(), static_cast<std::size_t>(length));
}

bool isLink(const std::string& path) {
  struct stat entry {};
  return ::lstat(path.c_str(), &entry) == 0 && S_ISLNK(entry.st_mode);
}

// What a directory's listing says an entry is. A kind the listing does not
// give (a file system that leaves it out) is asked of the entry itself.
enum class EntryKind : std::uint8_t { kAbsent, kLink, kNoLink, kUnknown };

// Whether the entry of `path`, of the kind `kind`, is a symbolic link.
bool isLink(const std::string& path, EntryKind kind) {
  return kind == EntryKind::kLink || (kind == EntryKind::kUnknown && isLink(path));
}

// Adds who may replace `name` in `directory` or anything on the way from
// there to the file it leads to, through every link. `kind` is what the
// directory's listing says the entry is.
void addWhoMayReplacePath(std::string directory, const std::string& name, EntryKind kind,
                          Writers& writers, DirectoryLooks& looks, int depth) {
  addWhoMayReplace(directory, name, writers, looks);
  // Whoever may change the link has been counted: only they could make it
  // lead elsewhere between this look and the open. So an entry that was no
  // link when the directory was listed needs no look of its own.
  const std::string path = joined(directory, name);
  if (depth >= kLinkDepth || !isLink(path, kind)) return;
  const std::optional<std::string> target = linkTarget(path);
  if (!target) return;
  if (target->starts_with('/')) directory = "/";
  const std::vector<std::string> components = componentsOf(*target);
  for (std::size_t i = 0; i < components.size(); ++i) {
    const std::string& component = components[i];
    const bool last = i + 1 == components.size();
    if (component != "..") {
      if (last) {
        addWhoMayReplacePath(directory, component, EntryKind::kUnknown, writers, looks, depth + 1);
      } else if (isLink(joined(directory, component))) {
        addWhoMayReplacePath(directory, component, EntryKind::kLink, writers, looks, depth + 1);
      } else {
        addWhoMayReplace(directory, component, writers, looks);
      }
    }
    directory = joined(directory, component);
  }
}

// The entries of a directory that some names stand for, ignoring case, with
// the kind the listing gives each.
struct Listing {
  bool listed = false;  // false when the directory could not be read
  std::map<std::string, EntryKind> entries;
};

Listing listingOf(const std::string& directory, std::span<const std::string_view> names) {
  Listing found;
  DIR* listing = ::opendir(directory.c_str());
  if (listing == nullptr) return found;
  found.listed = true;
  while (const dirent* entry = ::readdir(listing)) {
    for (const std::string_view name : names) {
      if (!equalIgnoringAsciiCase(entry->d_name, name)) continue;
      EntryKind kind = EntryKind::kNoLink;
      if (entry->d_type == DT_LNK) kind = EntryKind::kLink;
      if (entry->d_type == DT_UNKNOWN) kind = EntryKind::kUnknown;
      found.entries.emplace(entry->d_name, kind);
      break;
    }
  }
  ::closedir(listing);
  return found;
}

// The entries of `listing` that `names` stand for: each name as given and
// every entry that matches one ignoring case, so that a "Korvalin.jnl"
// planted beside "KORVALIN.JNL" is counted too. A name as given that the
// listing does not hold is absent, unless the directory could not be read.
std::map<std::string, EntryKind> entriesOf(const Listing& listing,
                                           std::span<const std::string_view> names) {
  std::map<std::string, EntryKind> entries;
  for (const auto& [entry, kind] : listing.entries) {
    for (const std::string_view name : names) {
      if (equalIgnoringAsciiCase(entry, name)) {
        entries.emplace(entry, kind);
        break;
      }
    }
  }
  const EntryKind unlisted = listing.listed ? EntryKind::kAbsent : EntryKind::kUnknown;
  for (const std::string_view name : names) entries.emplace(name, unlisted);
  return entries;
}

// The directory where the file `name` of the directory the program runs in
// really is, after its links ("." when there is no such file or it is no
// link): where the files beside it are (FileSystem::openBeside). `here` is
// the listing of the directory the program runs in, `name` among its names.
std::string directoryBeside(const Listing& here, std::string_view name) {
  const std::span<const std::string_view> asked(&name, 1);
  for (const auto& [entry, kind] : entriesOf(here, asked)) {
    // An entry that is no link is a file here; one that is not there
    // leads nowhere.
    if (kind == EntryKind::kNoLink) return ".";
    if (kind == EntryKind::kAbsent) continue;
    std::array<char, PATH_MAX> resolved{};
    struct stat status {};
    if (systemCalls().stat(entry.c_str(), &status) != 0 ||
        ::realpath(entry.c_str(), resolved.data()) == nullptr) {
      continue;
    }
    const std::string path(resolved.data());
    const std::size_t slash = path.rfind('/');
    return slash == 0 ? std::string("/") : path.substr(0, slash);
  }
  return ".";
}

// Who may replace a game file of the directory the program runs in, or a
// file beside `anchor`, by the name as given or by any entry that matches
// it ignoring case. The directory the program runs in is listed once for
// all of these, and each directory's owner, mode and list are asked once.
Writers whoMayReplace(std::span<const std::string_view> names, std::string_view anchor,
                      std::span<const std::string_view> besideAnchor) {
  Writers writers;
  DirectoryLooks looks;
  std::vector<std::string_view> asked(names.begin(), names.end());
  asked.push_back(anchor);
  asked.insert(asked.end(), besideAnchor.begin(), besideAnchor.end());
  const Listing here = listingOf(".", asked);
  for (const auto& [entry, kind] : entriesOf(here, names)) {
    addWhoMayReplacePath(".", entry, kind, writers, looks, 0);
  }
  const std::string beside = directoryBeside(here, anchor);
  const Listing there = beside == "." ? Listing{} : listingOf(beside, besideAnchor);
  for (const auto& [entry, kind] : entriesOf(beside == "." ? here : there, besideAnchor)) {
    addWhoMayReplacePath(beside, entry, kind, writers, looks, 0);
  }
  return writers;
}

// `path` from the root, for the operator.
std::string absolutePath(const std::string& path) {
  std::array<char, PATH_MAX> resolved{};
  return ::realpath(path.c_str(), resolved.data()) != nullptr ? std::string(resolved.data()) : path;
}

std::string nameOf(uid_t user) { return posix::userName(user); }

std::optional<std::string> actingUserName;

// Whether this process has tried to switch its identity.
bool switchTried = false;

// Whether the process now is `user` and `group` through and through, and
// can never become root again.
bool became(uid_t user, gid_t group) {
  uid_t real = 0;
  uid_t effective = 0;
  uid_t saved = 0;
  gid_t realGroup = 0;
  gid_t effectiveGroup = 0;
  gid_t savedGroup = 0;
  if (::getresuid(&real, &effective, &saved) != 0 ||
      ::getresgid(&realGroup, &effectiveGroup, &savedGroup) != 0) {
    return false;
  }
  return real == user && effective == user && saved == user && realGroup == group &&
         effectiveGroup == group && savedGroup == group && ::setuid(0) != 0;
}

}  // namespace

std::optional<std::string> posix::actingUser() { return actingUserName; }

uid_t posix::effectiveUser() {
  // The auxiliary vector holds the user the program was started as (no
  // system call), which is the effective one until a switch is tried.
  if (!switchTried) {
    errno = 0;
    const unsigned long started = ::getauxval(AT_EUID);
    if (errno == 0) return static_cast<uid_t>(started);
  }
  return ::geteuid();
}

std::string posix::userName(uid_t user) {
  const passwd* account = ::getpwuid(user);
  return account != nullptr ? std::string(account->pw_name) : std::to_string(user);
}

std::set<uid_t> posix::groupMembers(gid_t group) { return membersOf(group); }

OwnerIdentity takeGameOwnersIdentity(std::span<const std::string_view> gameFiles,
                                     std::string_view anchor,
                                     std::span<const std::string_view> besideAnchor) {
  using Outcome = OwnerIdentity::Outcome;
  OwnerIdentity identity;
  if (posix::effectiveUser() != 0) return identity;
  const Writers writers = whoMayReplace(gameFiles, anchor, besideAnchor);
  if (writers.tooMany()) {
    identity.outcome = Outcome::kSharedWriters;
    identity.place = absolutePath(writers.place);
    identity.mode = writers.mode;
    identity.everyone = writers.everyone;
    identity.unreadableList = writers.unreadable && writers.users.size() <= 1 && !writers.everyone;
    if (identity.unreadableList) identity.reason = writers.reason;
    for (const uid_t user : writers.users) identity.writers.push_back(nameOf(user));
    return identity;
  }
  // Nobody but root may replace a game file: the run stays root's.
  if (writers.users.empty()) return identity;

  const uid_t user = *writers.users.begin();
  identity.user = user;
  identity.userName = nameOf(user);
  const passwd* account = ::getpwuid(user);
  std::optional<std::string> accountName;
  if (account != nullptr) {
    accountName = account->pw_name;
    identity.group = account->pw_gid;
  } else {
    // A user without an account has the group of a directory of the user's,
    // unless that is root's: then the group that stands for none.
    identity.group = writers.groupOf.at(user);
    if (identity.group == 0) identity.group = kNoGroup;
  }
  // The groups first, while the process may still change them; then the
  // user, after which it can never become root again, which is checked.
  identity.outcome = Outcome::kNotTaken;
  const gid_t group = identity.group;
  switchTried = true;
  const int groupsSet = accountName ? systemCalls().initgroups(accountName->c_str(), group)
                                    : systemCalls().setgroups(0, nullptr);
  if (groupsSet != 0 || systemCalls().setresgid(group, group, group) != 0 ||
      systemCalls().setresuid(user, user, user) != 0) {
    identity.reason = std::strerror(errno);
    return identity;
  }
  if (!became(user, group)) {
    identity.reason = "the identity did not change as asked";
    return identity;
  }
  actingUserName = identity.userName;
  identity.outcome = Outcome::kTaken;
  return identity;
}

}  // namespace korvalin::platform
