#include "run/game_owner.h"

namespace korvalin {
namespace {

using Outcome = platform::OwnerIdentity::Outcome;

// Takes three bits at a time from the low end and puts each digit in front: 0775 gives 5, then 7,
// then 7, and with the leading zero "0775". The loop body runs at least once, so mode 0 still has
// a digit.
std::string octal(std::uint32_t mode) {
  std::string digits;
  do {
    digits.insert(digits.begin(), static_cast<char>('0' + (mode & 7U)));
    mode >>= 3;
  } while (mode != 0);
  return "0" + digits;
}

}  // namespace

std::string ownerRefusalText(const platform::OwnerIdentity& identity) {
  switch (identity.outcome) {
    case Outcome::kUnchanged:
    case Outcome::kTaken:
      return {};
    case Outcome::kSharedDirectory:
      return "not run as root in a directory that its group or others may write (mode " +
             octal(identity.mode) +
             "): whoever can write there could make the run write any file. Run korvalin as the "
             "user who owns the game's files, or let only root write the directory (chmod go-w)";
    case Outcome::kNotTaken:
      return "cannot act as the owner of this directory (user " + std::to_string(identity.user) +
             ", group " + std::to_string(identity.group) + "): " + identity.reason +
             ". Run korvalin as that user";
  }
  return {};
}

std::optional<std::string> actAsGameOwner() {
  std::string refusal = ownerRefusalText(platform::takeDirectoryOwnersIdentity());
  if (refusal.empty()) return std::nullopt;
  return refusal;
}

}  // namespace korvalin
