// A file system held in memory, for tests: a flat directory of files by
// exact name, each a string of bytes, with faults that can be set up ahead
// of the code under test.
#ifndef KORVALIN_TESTS_MEMORY_FILE_SYSTEM_H_
#define KORVALIN_TESTS_MEMORY_FILE_SYSTEM_H_

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/platform.h"

namespace korvalin::testing {

// The files it opens refer back to it: it must outlive them.
class MemoryFileSystem : public platform::FileSystem {
 public:
  // One writeAt call as it was asked for, whatever its outcome.
  struct WriteCall {
    std::string name;
    std::uint64_t offset = 0;
    std::size_t size = 0;
    std::string bytes;  // all `size` bytes asked for, also those a fault kept out
    // Whether a range lock of the writing file covered all of it.
    bool underLock = false;
  };

  // What an injected write fault does instead of the write: only the first
  // `bytesWritten` bytes reach the file, and `error` comes with the count.
  struct WriteFault {
    std::size_t bytesWritten = 0;
    platform::FileError error = platform::FileError::kNone;
  };

  // Puts a file in place, replacing any file of that name.
  void setFile(std::string_view name, std::string_view bytes);
  bool exists(std::string_view name) const;
  // The file's bytes; empty for a file that does not exist.
  std::string contents(std::string_view name) const;

  // Makes `open` of `name` fail with `error`: for every access, or only for
  // `access` when it is given. Several faults can stand for one name.
  void failOpen(std::string_view name, platform::FileError error,
                std::optional<platform::Access> access = std::nullopt);
  // Makes `create` of `name` fail with `error`, and checkCreate say so.
  void failCreate(std::string_view name, platform::FileError error);
  // The system's words that the faults above come with (Opened::reason,
  // File::errorReason); none by default.
  void setReason(std::string reason) { reason_ = std::move(reason); }
  // Makes every read of `name` fail with `error`, delivering nothing.
  void failReads(std::string_view name, platform::FileError error);
  // Makes the `nth` write (counting from 1 all writeAt calls of every file
  // since the file system was made) behave as `fault` says.
  void failWrite(std::size_t nth, WriteFault fault);
  // Another program's lock on `length` bytes of `name` from `offset`: reads
  // and writes that overlap it, and range locks asked for there, are
  // refused with kLockViolation.
  void lockRangeElsewhere(std::string_view name, std::uint64_t offset, std::uint64_t length);
  // Another run holds the run lock of `name`.
  void holdRunLockElsewhere(std::string_view name);
  // Makes forcing `name` to the medium, or closing it, fail with `error`.
  void failSync(std::string_view name, platform::FileError error);
  void failClose(std::string_view name, platform::FileError error);
  // The names of the files forced to the medium, in order; a file that
  // nothing was written to has nothing to force.
  const std::vector<std::string>& syncs() const { return syncs_; }

  const std::vector<WriteCall>& writeCalls() const { return writeCalls_; }
  // Leaves the writes and forcings of `name` out of writeCalls, syncs and
  // the numbering of failWrite, for tests about the other files' writes
  // alone (the run journal's, say). They are carried out all the same.
  void leaveUncounted(std::string_view name) { uncounted_.emplace_back(name); }
  // As if the process were killed after its first `writes` writes (of all
  // files, counted or not): later writes and truncations change nothing,
  // though they are reported done, so that the files end as the kill left
  // them.
  void killAfterWrites(std::size_t writes) { writesBeforeKill_ = writes; }
  // The writes asked for so far, of all files.
  std::size_t writesAsked() const { return writesAsked_; }
  // Files opened or created and not yet closed or destroyed.
  int openFiles() const { return openFiles_; }

  platform::Opened open(std::string_view name, platform::Access access) override;
  platform::Opened create(std::string_view name) override;
  // Refused as `create` of the name would be (failCreate).
  platform::Status checkCreate(std::string_view name) override;

 private:
  class MemoryFile;

  struct OpenFault {
    std::optional<platform::Access> access;
    platform::FileError error;
  };

  platform::Opened openFile(std::string_view name, platform::Access access);
  platform::Transfer read(const std::string& name, std::uint64_t offset,
                          std::span<std::uint8_t> into);
  platform::Transfer write(const std::string& name, std::uint64_t offset,
                           std::span<const std::uint8_t> from);

  std::map<std::string, std::string, std::less<>> files_;
  std::multimap<std::string, OpenFault, std::less<>> openFaults_;
  std::map<std::string, platform::FileError, std::less<>> createFaults_;
  std::map<std::string, platform::FileError, std::less<>> readFaults_;
  std::map<std::size_t, WriteFault> writeFaults_;
  struct Range {
    std::string name;
    std::uint64_t offset;
    std::uint64_t length;
    bool overlaps(std::string_view file, std::uint64_t from, std::uint64_t count) const {
      return name == file && from < offset + length && offset < from + count;
    }
  };
  bool lockedElsewhere(std::string_view name, std::uint64_t offset, std::uint64_t length) const;
  std::vector<Range> foreignLocks_;
  std::vector<Range> ownLocks_;
  std::vector<std::string> runLocksElsewhere_;
  std::map<std::string, platform::FileError, std::less<>> syncFaults_;
  std::map<std::string, platform::FileError, std::less<>> closeFaults_;
  std::vector<std::string> syncs_;
  std::vector<WriteCall> writeCalls_;
  std::vector<std::string> uncounted_;
  std::size_t writesAsked_ = 0;
  std::size_t writesBeforeKill_ = static_cast<std::size_t>(-1);
  bool counted(std::string_view name) const {
    return std::find(uncounted_.begin(), uncounted_.end(), name) == uncounted_.end();
  }
  int openFiles_ = 0;
  std::string reason_;
};

}  // namespace korvalin::testing

#endif  // KORVALIN_TESTS_MEMORY_FILE_SYSTEM_H_
