// The game files a run creates because they are missing, named for the
// operator: a directory that holds only a copied KORVALIN.CFG, or has lost
// its bank file, would otherwise be paid into empty files without a word.
#ifndef KORVALIN_RUN_GAME_MISSING_GAME_FILES_H_
#define KORVALIN_RUN_GAME_MISSING_GAME_FILES_H_

#include <functional>
#include <string>
#include <string_view>

#include "platform/platform.h"

namespace korvalin {

// A file system that passes every call on to `underlying` and, each time a
// game file is created there, writes the line "korvalin: NAME: created
// empty: it was missing" to `errorOutput` (for a dry run, whose file system
// only makes the file in memory, "would be created empty: it is missing").
// A file is only ever created after an open found it missing.
class CreatedFilesNamed final : public platform::FileSystem {
 public:
  // `underlying` must outlive this file system and the files it opens.
  CreatedFilesNamed(platform::FileSystem& underlying,
                    std::function<void(std::string_view)> errorOutput, bool dryRun)
      : underlying_(underlying), errorOutput_(std::move(errorOutput)), dryRun_(dryRun) {}

  platform::Opened open(std::string_view name, platform::Access access) override;
  platform::Opened create(std::string_view name) override;
  platform::Status checkCreate(std::string_view name) override;
  platform::Status syncDirectory(std::string_view beside) override {
    return underlying_.syncDirectory(beside);
  }
  platform::FileIdentity identityOfName(std::string_view name) override {
    return underlying_.identityOfName(name);
  }

  // Files beside another are the run's own, not the game's: passed on
  // without a line.
  platform::Opened openBeside(std::string_view anchor, std::string_view name,
                              platform::Access access) override;
  platform::Opened createBeside(std::string_view anchor, std::string_view name) override;
  platform::Status checkCreateBeside(std::string_view anchor, std::string_view name) override;

 private:
  platform::FileSystem& underlying_;
  std::function<void(std::string_view)> errorOutput_;
  bool dryRun_;
};

// Writes to `errorOutput` one line for each game file that `files` does not
// hold ("korvalin: NAME: missing: a run would create it empty"), opening
// each for reading only and creating nothing. Gives whether any was missing.
bool sayMissingGameFiles(platform::FileSystem& files,
                         const std::function<void(std::string_view)>& errorOutput);

}  // namespace korvalin

#endif  // KORVALIN_RUN_GAME_MISSING_GAME_FILES_H_
