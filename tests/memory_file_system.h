// A file system held in memory, for tests: a flat directory of files by
// exact name, each a string of bytes, with faults that can be set up ahead
// of the code under test.
#ifndef KORVALIN_TESTS_MEMORY_FILE_SYSTEM_H_
#define KORVALIN_TESTS_MEMORY_FILE_SYSTEM_H_

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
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
  // One writeAt or append call as it was asked for, whatever its outcome.
  struct WriteCall {
    std::string name;
    std::uint64_t offset = 0;  // for an append, the end it was written at
    std::size_t size = 0;
    std::string bytes;  // all `size` bytes asked for, also those a fault kept out
    // Whether an exclusive range lock of the writing file covered all of it.
    bool underLock = false;
    bool appended = false;
  };

  // One readAt call, and whether a range lock of the reading file covered
  // all of it.
  struct ReadCall {
    std::string name;
    std::uint64_t offset = 0;
    std::size_t size = 0;
    bool underLock = false;
  };

  // A call on an open file, handed to the hook (onCall) before it is
  // carried out, so that a test can act as another program between any
  // two calls of the code under test.
  enum class Operation : std::uint8_t { kRead, kWrite, kAppend, kSize, kTruncate, kLock, kAsk };
  struct Call {
    std::string name;
    Operation operation;
  };

  // What an injected write fault does instead of the write: only the first
  // `bytesWritten` bytes reach the file, and `error` comes with the count.
  struct WriteFault {
    std::size_t bytesWritten = 0;
    platform::FileError error = platform::FileError::kNone;
  };

  // Puts a file in place, replacing the bytes of any file of that name,
  // which keeps its identity (platform::File::identity, made from the name,
  // so the same in every file system in memory).
  void setFile(std::string_view name, std::string_view bytes);
  // Puts a new file in place of any of that name, as a file saved anew and
  // renamed into place: it gets a new identity.
  void replaceFile(std::string_view name, std::string_view bytes);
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
  // Another program's lock on `length` bytes of `name` from `offset`
  // (platform::kToAnyEnd: to any end). As on POSIX systems it is advisory:
  // transfers go through, but a range lock of the code under test that
  // conflicts with it is refused with kLockViolation, and an exclusive one
  // is reported by askForLock.
  void lockRangeElsewhere(std::string_view name, std::uint64_t offset, std::uint64_t length,
                          platform::LockKind kind = platform::LockKind::kExclusive);
  // Another program lets go of its locks on `name`.
  void unlockElsewhere(std::string_view name);
  // Whether the code under test holds a lock on a byte of the range.
  bool lockedByOwnFiles(std::string_view name, std::uint64_t offset, std::uint64_t length) const;
  // Another program appends `bytes` at the end of `name`.
  void appendElsewhere(std::string_view name, std::string_view bytes);
  // Calls `hook` before each call on an open file (nothing to stop hooks).
  void onCall(std::function<void(const Call&)> hook) { hook_ = std::move(hook); }
  // Another run holds the run lock of `name`, or, with another `error`,
  // the lock cannot be taken for that reason.
  void holdRunLockElsewhere(std::string_view name,
                            platform::FileError error = platform::FileError::kLockViolation);
  // Makes forcing `name` to the medium, or closing it, fail with `error`.
  void failSync(std::string_view name, platform::FileError error);
  void failClose(std::string_view name, platform::FileError error);
  // The names of the files forced to the medium, in order; a file that
  // nothing was written to has nothing to force.
  const std::vector<std::string>& syncs() const { return syncs_; }
  // The same forcings and every close, failed or not, in the order they
  // came: "sync NAME" and "close NAME".
  const std::vector<std::string>& syncsAndCloses() const { return syncsAndCloses_; }

  // What another program does just as a range lock is asked for: `hook` is
  // called with the file's name and the range each time, before the lock
  // is granted or refused, and may change the files.
  using RangeLockHook =
      std::function<void(const std::string& name, std::uint64_t offset, std::uint64_t length)>;
  void onRangeLock(RangeLockHook hook) { rangeLockHook_ = std::move(hook); }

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
  const std::vector<ReadCall>& readCalls() const { return readCalls_; }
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
                           std::span<const std::uint8_t> from, bool appended);

  std::uint64_t identityOf(const std::string& name) const;

  std::map<std::string, std::string, std::less<>> files_;
  std::map<std::string, std::uint64_t, std::less<>> replacements_;
  std::multimap<std::string, OpenFault, std::less<>> openFaults_;
  std::map<std::string, platform::FileError, std::less<>> createFaults_;
  std::map<std::string, platform::FileError, std::less<>> readFaults_;
  std::map<std::size_t, WriteFault> writeFaults_;
  struct Range {
    std::string name;
    std::uint64_t offset;
    std::uint64_t length;  // platform::kToAnyEnd: to any end
    platform::LockKind kind;
    std::uint64_t end() const {
      return length == platform::kToAnyEnd ? platform::kToAnyEnd : offset + length;
    }
    bool overlaps(std::string_view file, std::uint64_t from, std::uint64_t count) const {
      const std::uint64_t to = count == platform::kToAnyEnd ? platform::kToAnyEnd : from + count;
      return name == file && from < end() && offset < to;
    }
    bool covers(std::string_view file, std::uint64_t from, std::uint64_t count) const {
      return name == file && offset <= from && from + count <= end();
    }
  };
  void notify(const std::string& name, Operation operation) const;
  std::vector<Range> foreignLocks_;
  std::vector<Range> ownLocks_;
  std::map<std::string, platform::FileError, std::less<>> runLocksElsewhere_;
  std::map<std::string, platform::FileError, std::less<>> syncFaults_;
  std::map<std::string, platform::FileError, std::less<>> closeFaults_;
  std::vector<std::string> syncs_;
  std::vector<std::string> syncsAndCloses_;
  RangeLockHook rangeLockHook_;
  std::vector<WriteCall> writeCalls_;
  std::vector<std::string> uncounted_;
  std::size_t writesAsked_ = 0;
  std::size_t writesBeforeKill_ = static_cast<std::size_t>(-1);
  bool counted(std::string_view name) const {
    return std::find(uncounted_.begin(), uncounted_.end(), name) == uncounted_.end();
  }
  std::vector<ReadCall> readCalls_;
  std::function<void(const Call&)> hook_;
  int openFiles_ = 0;
  std::string reason_;
};

}  // namespace korvalin::testing

#endif  // KORVALIN_TESTS_MEMORY_FILE_SYSTEM_H_
