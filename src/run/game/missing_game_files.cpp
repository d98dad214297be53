#include "run/game/missing_game_files.h"

#include <array>
#include <utility>

#include "run/console/endings.h"
#include "run/game/game_files.h"

namespace korvalin {
namespace {

// The files a run creates when they are missing, in the order it opens
// them (the bank first, as it holds the run's lock); only the configuration
// must exist.
constexpr std::array<std::string_view, 4> kCreatedWhenMissing = {kBankFileName, kPlayerFileName,
                                                                 kMessageFileName, kLogFileName};

bool isCreatedWhenMissing(std::string_view name) {
  for (const std::string_view created : kCreatedWhenMissing) {
    if (created == name) return true;
  }
  return false;
}

std::string lineFor(std::string_view name, std::string_view what) {
  std::string text(name);
  text += ": ";
  text += what;
  return errorLine(text);
}

}  // namespace

platform::Opened CreatedFilesNamed::open(std::string_view name, platform::Access access) {
  return underlying_.open(name, access);
}

platform::Opened CreatedFilesNamed::create(std::string_view name) {
  platform::Opened opened = underlying_.create(name);
  if (opened.error == platform::FileError::kNone && isCreatedWhenMissing(name)) {
    errorOutput_(lineFor(
        opened.name.empty() ? name : std::string_view(opened.name),
        dryRun_ ? "would be created empty: it is missing" : "created empty: it was missing"));
  }
  return opened;
}

platform::Status CreatedFilesNamed::checkCreate(std::string_view name) {
  return underlying_.checkCreate(name);
}

platform::Opened CreatedFilesNamed::openBeside(std::string_view anchor, std::string_view name,
                                               platform::Access access) {
  return underlying_.openBeside(anchor, name, access);
}

platform::Opened CreatedFilesNamed::createBeside(std::string_view anchor, std::string_view name) {
  return underlying_.createBeside(anchor, name);
}

platform::Status CreatedFilesNamed::checkCreateBeside(std::string_view anchor,
                                                      std::string_view name) {
  return underlying_.checkCreateBeside(anchor, name);
}

bool sayMissingGameFiles(platform::FileSystem& files,
                         const std::function<void(std::string_view)>& errorOutput) {
  bool missing = false;
  for (const std::string_view name : kCreatedWhenMissing) {
    // The file is closed again at once; anything but "not found" is for the
    // run to meet and report.
    if (files.open(name, platform::Access::kReadOnly).error == platform::FileError::kNotFound) {
      errorOutput(lineFor(name, "missing: a run would create it empty"));
      missing = true;
    }
  }
  return missing;
}

}  // namespace korvalin
