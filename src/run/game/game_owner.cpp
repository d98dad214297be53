/*
 * Turns the platform's answer about whose identity the run has into a refusal text, and that text
 * into the end of the run. actAsGameOwner asks the platform for the change and hands the result to
 * ownerRefusalText, where an empty string means the run may go on. actAsOwnerOrRefuse knows only
 * the step its environment holds, so a test can put its own in place of the real one.
 */
#include "run/game/game_owner.h"

#include <array>
#include <cstddef>
#include <string_view>

#include "base/digits.h"
#include "base/failure.h"
#include "run/game/game_files.h"

namespace korvalin {
namespace {

using Outcome = platform::OwnerIdentity::Outcome;

// "every user", "ann", "ann and bob", "ann, bob and cy".
std::string writersText(const platform::OwnerIdentity& identity) {
  // Decided before the list is looked at: names in `writers` do not matter once everyone may
  // write.
  if (identity.everyone) return "every user";
  std::string text;
  for (std::size_t i = 0; i < identity.writers.size(); ++i) {
    // The separator goes before each name but the first, and is " and " only before the last: of
    // three names, i = 1 adds ", " and i = 2 adds " and ".
    if (i > 0) text += i + 1 == identity.writers.size() ? " and " : ", ";
    text += identity.writers[i];
  }
  return text;
}

}  // namespace

std::string ownerRefusalText(const platform::OwnerIdentity& identity) {
  switch (identity.outcome) {
    case Outcome::kUnchanged:
    case Outcome::kTaken:
      return {};
    case Outcome::kSharedWriters:
      // With an unreadable list the writers cannot be named, so this text gives the place, its
      // mode and the reason the reading failed instead.
      if (identity.unreadableList) {
        return "not run as root where it cannot tell who could replace the game's files: the "
               "access control list of " +
               identity.place + " (mode " + octalText(identity.mode) + ") cannot be read (" +
               identity.reason +
               "), and whoever it lets write there could make the run write any file. Run "
               "korvalin as the user who owns the game's files";
      }
      return "not run as root where more than one user could replace the game's files: " +
             identity.place + " (mode " + octalText(identity.mode) + ") may be written by " +
             writersText(identity) +
             ", and whoever can write there could make the run write any file. Run korvalin as "
             "the user who owns the game's files, or let only that user write there (chmod go-w)";
    case Outcome::kNotTaken:
      return "cannot act as " + identity.userName + " (user " + std::to_string(identity.user) +
             ", group " + std::to_string(identity.group) +
             "), who could replace the game's files: " + identity.reason +
             ". Run korvalin as that user";
  }
  return {};
}

std::optional<std::string> actAsGameOwner() {
  constexpr std::array<std::string_view, 5> kGameFiles = {
      kConfigFileName, kPlayerFileName, kBankFileName, kMessageFileName, kLogFileName};
  // The journal lies beside the bank and is the game's as much as its five
  // files are.
  constexpr std::array<std::string_view, 1> kBesideBank = {kJournalFileName};
  std::string refusal =
      ownerRefusalText(platform::takeGameOwnersIdentity(kGameFiles, kBankFileName, kBesideBank));
  if (refusal.empty()) return std::nullopt;
  return refusal;
}

void actAsOwnerOrRefuse(const RunEnvironment& environment) {
  if (!environment.actAsOwner) return;
  // A refusal is told by the optional holding a value, not by its text, which is why
  // actAsGameOwner turns an empty text into nullopt.
  if (std::optional<std::string> refusal = environment.actAsOwner()) {
    failRun(FailureCode::kPermissionDenied, std::move(*refusal));
  }
}

}  // namespace korvalin
