// A file system for a dry run: it reads the files of another one and keeps
// every write in memory, so that a run sees exactly the bytes it would see
// for real while nothing on disk is written, created or appended.
#ifndef KORVALIN_IO_DRY_RUN_FILE_SYSTEM_H_
#define KORVALIN_IO_DRY_RUN_FILE_SYSTEM_H_

#include <string>
#include <string_view>

#include "platform/platform.h"

namespace korvalin {

class DryRunFileSystem final : public platform::FileSystem {
 public:
  // `underlying` must outlive this file system and the files it opens.
  explicit DryRunFileSystem(platform::FileSystem& underlying) : underlying_(underlying) {}

  // Opens the file underneath with the access asked for, so that the dry
  // run meets every refusal the run meets; nothing is written through it.
  platform::Opened open(std::string_view name, platform::Access access) override;
  // A missing file becomes an empty one held in memory, once the file
  // system underneath has said that it could be created there.
  platform::Opened create(std::string_view name) override;
  platform::Status checkCreate(std::string_view name) override;
  // Succeeds and forces nothing: a dry run puts nothing on the medium.
  platform::Status syncDirectory(std::string_view /*beside*/) override { return {}; }
  // The name's file underneath; a file the dry run made in memory, which
  // has no identity and no name underneath, is the one its name leads to.
  platform::FileIdentity identityOfName(std::string_view name) override;

  // The same for a file beside another.
  platform::Opened openBeside(std::string_view anchor, std::string_view name,
                              platform::Access access) override;
  platform::Opened createBeside(std::string_view anchor, std::string_view name) override;
  platform::Status checkCreateBeside(std::string_view anchor, std::string_view name) override;

 private:
  platform::FileSystem& underlying_;
};

}  // namespace korvalin

#endif  // KORVALIN_IO_DRY_RUN_FILE_SYSTEM_H_
