// Who a run acts as. A run started by root where one other user could
// replace a game file (the owner of the game directory, say) acts as that
// user: it reaches only the files that user may reach, and the files it
// creates are that user's, as the game's own are. Where more than one could,
// it is refused.
#ifndef KORVALIN_RUN_GAME_GAME_OWNER_H_
#define KORVALIN_RUN_GAME_GAME_OWNER_H_

#include <optional>
#include <string>

#include "platform/platform.h"
#include "run/console/run_environment.h"

namespace korvalin {

// Why a run as root was refused and what to do instead, for its line on
// standard error; empty when the run may go on.
std::string ownerRefusalText(const platform::OwnerIdentity& identity);

// Takes the identity of the one user who could replace a game file, when
// the program runs as root (platform::takeGameOwnersIdentity); to be done
// before any file is opened or created. Gives the refusal (ownerRefusalText)
// when the run may not go on (the run then stops with 70
// "Permission denied"), or nothing.
std::optional<std::string> actAsGameOwner();

// The first step of every command that opens a game file (a run, a dry run,
// --check, --show, --last, --undo, --resume): takes the identity the
// environment's `actAsOwner` gives, or stops (failRun) with "Permission
// denied" and the refusal as its line on standard error. Does nothing when
// the environment sets no such step.
void actAsOwnerOrRefuse(const RunEnvironment& environment);

}  // namespace korvalin

#endif  // KORVALIN_RUN_GAME_GAME_OWNER_H_
