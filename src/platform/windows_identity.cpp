// The identity of a run on Windows.
#include "platform/platform.h"

namespace korvalin::platform {

// Windows has no administrator identity to give up for a directory's
// owner: the files' access control lists decide.
OwnerIdentity takeGameOwnersIdentity(std::span<const std::string_view> /*gameFiles*/,
                                     std::string_view /*anchor*/,
                                     std::span<const std::string_view> /*besideAnchor*/) {
  return {};
}

}  // namespace korvalin::platform
