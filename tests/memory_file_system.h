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
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/platform.h"

namespace korvalin::testing {

// The files it opens refer back to it: it must outlive them.
//
// Each name leads to a file's bytes as an inode holds them, so that a file
// the code under test holds open keeps its bytes when another program puts
// a new file under its name (replaceElsewhere). For power cuts it keeps, as
// leveldb's fault injection test does, what the medium holds beside what
// the readers see: each file's bytes as of its last forced write
// (File::sync) and the writes since, and the names as of the directory's
// last forcing (syncDirectory). What another program does (setFile and the
// *Elsewhere calls) reaches the medium at once, as if it forced the file,
// which forces the code under test's writes before it too.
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
    // Its place among all writes asked, of every file, counted or not,
    // from 1: the count killAfterWrites and cutPowerAfterWrites take.
    std::size_t number = 0;
  };

  // One readAt call, and whether a range lock of the reading file covered
  // all of it.
  struct ReadCall {
    std::string name;
    std::uint64_t offset = 0;
    std::size_t size = 0;
    bool underLock = false;
  };

  // A call of the code under test, handed to the hook (onCall) right before
  // it is carried out and right after, so that a test can act as another
  // program between any two calls. kOpen, kCreate and kIdentityOfName are
  // calls on the file system, kSyncDirectory too (with an empty name), the
  // others on an open file; a call on a closed file is not handed on.
  enum class Operation : std::uint8_t {
    kOpen,
    kCreate,
    kRead,
    kWrite,
    kAppend,
    kSize,
    kTruncate,
    kRunLock,
    kLock,
    kAsk,
    kSync,
    kClose,
    kSyncDirectory,
    kIdentityOfName,
  };
  enum class When : std::uint8_t { kBefore, kAfter };
  struct Call {
    std::string name;  // as the code under test named the file
    Operation operation = Operation::kOpen;
    When when = When::kBefore;
    // kRead, kWrite, kLock, kAsk: the range asked for; kAppend: the file's
    // end (before: as it is then, after: where the bytes went) and their
    // count; kTruncate: the size asked for. 0 otherwise.
    std::uint64_t offset = 0;
    std::uint64_t length = 0;
  };

  // What an injected write fault does instead of the write: only the first
  // `bytesWritten` bytes reach the file, and `error` comes with the count.
  struct WriteFault {
    std::size_t bytesWritten = 0;
    platform::FileError error = platform::FileError::kNone;
  };

  // How a power cut treats what was not forced to the medium. In every
  // model a file's forced bytes stay, and a name the directory did not hold
  // when it was last forced is lost with its file.
  struct PowerCut {
    enum class Model : std::uint8_t {
      // Every write and truncation since the file's last forced write is
      // lost: the file has the bytes and size of that forced write.
      kDropUnforced,
      // The writes reach the medium in the order they were made, and the
      // last write made before the cut is torn: kept up to a boundary of the
      // file's 512-byte sectors inside it (all of it lost when it lies in
      // one sector).
      kTornLast,
      // Each unforced write and truncation is kept or lost on its own, and
      // those kept reach the medium in any order.
      kAnySubset,
    };
    Model model = Model::kDropUnforced;
    // kTornLast: which boundary the last write is cut at, from its first
    // (0), modulo their number. kAnySubset: the seed that picks the writes
    // kept and their order; the same seed picks the same after the same
    // calls.
    std::uint64_t choice = 0;
  };
  static constexpr std::uint64_t kSectorSize = 512;

  // Puts a file in place, as another program would: an existing file of
  // that name gets the bytes (its open files see them), a new name a file.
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
  // Another program's lock on `length` bytes of `name` from `offset`
  // (platform::kToAnyEnd: to any end). As on POSIX systems it is advisory:
  // transfers go through, but a range lock of the code under test that
  // conflicts with it is refused with kLockViolation, and an exclusive one
  // is reported by askForLock. It is a lock on the file the name leads to
  // now, and stays with that file.
  void lockRangeElsewhere(std::string_view name, std::uint64_t offset, std::uint64_t length,
                          platform::LockKind kind = platform::LockKind::kExclusive);
  // Another program lets go of its locks on `name`.
  void unlockElsewhere(std::string_view name);
  // Whether the code under test holds a lock on a byte of the range.
  bool lockedByOwnFiles(std::string_view name, std::uint64_t offset, std::uint64_t length) const;
  // Another program appends `bytes` at the end of `name` (making it when
  // there is none), writes them at `offset`, or cuts the file to `size`.
  void appendElsewhere(std::string_view name, std::string_view bytes);
  void writeElsewhere(std::string_view name, std::uint64_t offset, std::string_view bytes);
  void truncateElsewhere(std::string_view name, std::uint64_t size);
  // Another program saves a new file under `name` by renaming it over the
  // old one: the name leads to `bytes` from now on, and a file of the code
  // under test that holds the old one open keeps reading and writing it.
  void replaceElsewhere(std::string_view name, std::string_view bytes);
  // Calls `hook` before and after each call of the code under test on the
  // file system and its open files (nothing to stop hooks). The hook must
  // not throw; calls it makes itself are not handed to it again.
  void onCall(std::function<void(const Call&)> hook) { hook_ = std::move(hook); }
  // Another run holds the run lock of `name`, or, with another `error`,
  // the lock cannot be taken for that reason.
  void holdRunLockElsewhere(std::string_view name,
                            platform::FileError error = platform::FileError::kLockViolation);
  // Makes forcing `name` to the medium, or closing it, fail with `error`.
  void failSync(std::string_view name, platform::FileError error);
  void failClose(std::string_view name, platform::FileError error);
  // Makes syncDirectory fail with `error`, forcing nothing.
  void failDirectorySync(platform::FileError error) { directorySyncFault_ = error; }
  // The names of the files forced to the medium, in order; a file that
  // nothing was written to has nothing to force.
  const std::vector<std::string>& syncs() const { return syncs_; }
  // The same forcings and every close, failed or not, in the order they
  // came: "sync NAME" and "close NAME"; the directory's: "sync directory".
  const std::vector<std::string>& syncsAndCloses() const { return syncsAndCloses_; }

  // What another program does just as a range lock is asked for: `hook` is
  // called with the file's name and the range each time, before the lock
  // is granted or refused, and may change the files. (onCall sees the same
  // moment as a kLock call.)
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
  // As if the power went off right after the first `writes` writes: later
  // writes, truncations and forcings, of files and of the directory, change
  // nothing though they are reported done. powerCut then gives the disk.
  void cutPowerAfterWrites(std::size_t writes) {
    writesBeforeKill_ = writes;
    powerCutArmed_ = true;
  }
  // The writes asked so far, of all files.
  std::size_t writesAsked() const { return writesAsked_; }
  const std::vector<ReadCall>& readCalls() const { return readCalls_; }
  // Files opened or created and not yet closed or destroyed.
  int openFiles() const { return openFiles_; }
  // The files by name as the medium would hold them after a power loss at
  // this moment (or at the cutPowerAfterWrites point), under `cut`.
  std::map<std::string, std::string> diskState(const PowerCut& cut) const;
  // The power loss and the machine after it: the files become
  // diskState(cut), which it gives; no file is open any more (one still
  // held answers every call with kOther and closes as nothing), nobody
  // holds a lock, and a kill or cut set before is lifted. The faults and
  // hooks set up stay, and so do the records of the calls.
  std::map<std::string, std::string> powerCut(const PowerCut& cut);

  // Makes `name` a symbolic link to the file `target`, a name with its
  // directory before it ("shared/MIRVAULT.DAT"): opening or creating `name`
  // reaches `target`, and the files beside `name` (openBeside) are those of
  // the target's directory ("shared/KORVALIN.JNL").
  void setLink(std::string_view name, std::string_view target);

  platform::Opened open(std::string_view name, platform::Access access) override;
  platform::Opened create(std::string_view name) override;
  // Refused as `create` of the name would be (failCreate).
  platform::Status checkCreate(std::string_view name) override;
  // The names of the files at this moment become those the medium holds.
  // One directory holds every name here: forcing it forces them all.
  platform::Status syncDirectory(std::string_view beside) override;
  // The identity a file of that name opened now would have (after the
  // links a test set), so that a file replaced since it was opened
  // (replaceElsewhere) is another file; kNotFound for a missing name.
  platform::FileIdentity identityOfName(std::string_view name) override;
  // The same for the file `name` of the directory `anchor` is in, after its
  // link: a file of that directory's name ("shared/KORVALIN.JNL").
  platform::Opened openBeside(std::string_view anchor, std::string_view name,
                              platform::Access access) override;
  platform::Opened createBeside(std::string_view anchor, std::string_view name) override;
  platform::Status checkCreateBeside(std::string_view anchor, std::string_view name) override;

 private:
  class MemoryFile;
  class Notice;

  struct OpenFault {
    std::optional<platform::Access> access;
    platform::FileError error;
  };

  // A change not yet forced to the medium: a write, or a truncation to
  // `offset` bytes.
  struct Change {
    std::size_t number = 0;  // a write's number among all writes; 0 for a truncation
    std::uint64_t offset = 0;
    std::string bytes;
    bool truncation = false;
  };
  struct Node {
    std::uint64_t id = 0;
    std::string bytes;   // as readers see them
    std::string forced;  // as the medium holds them
    std::vector<Change> unforced;
  };
  using Names = std::map<std::string, std::shared_ptr<Node>, std::less<>>;

  platform::Opened openFile(std::string_view name, std::shared_ptr<Node> node,
                            platform::Access access);
  platform::Transfer read(const std::string& name, const Node& node, std::uint64_t offset,
                          std::span<std::uint8_t> into);
  platform::Transfer write(const std::string& name, Node& node, std::uint64_t offset,
                           std::span<const std::uint8_t> from, bool appended);
  std::shared_ptr<Node> newNode(std::string bytes);
  // The file of `name`, made on the medium by another program when missing.
  Node& fileElsewhere(std::string_view name);
  std::uint64_t nodeOf(std::string_view name) const;
  bool powerOff() const { return powerCutArmed_ && writesAsked_ >= writesBeforeKill_; }
  std::string onDisk(const Node& node, const PowerCut& cut, std::uint64_t& random) const;

  // The identity (platform::File::identity) a file of `name` opened now
  // has: made from the name, so that the files a test loads into another
  // file system in memory are the same files there, and the count of the
  // files put in its place by replaceElsewhere.
  std::uint64_t identityOf(const std::string& name) const;
  std::map<std::string, std::uint64_t, std::less<>> replacements_;

  Names files_;
  Names forcedNames_;  // the directory as the medium holds it
  std::uint64_t nextNode_ = 1;
  std::map<std::string, std::string, std::less<>> links_;
  std::string linked(std::string_view name) const;
  std::string besideName(std::string_view anchor, std::string_view name) const;
  std::multimap<std::string, OpenFault, std::less<>> openFaults_;
  std::map<std::string, platform::FileError, std::less<>> createFaults_;
  std::map<std::string, platform::FileError, std::less<>> readFaults_;
  std::map<std::size_t, WriteFault> writeFaults_;
  struct Range {
    std::uint64_t node;
    std::uint64_t offset;
    std::uint64_t length;  // platform::kToAnyEnd: to any end
    platform::LockKind kind;
    std::uint64_t end() const {
      return length == platform::kToAnyEnd ? platform::kToAnyEnd : offset + length;
    }
    bool overlaps(std::uint64_t file, std::uint64_t from, std::uint64_t count) const {
      const std::uint64_t to = count == platform::kToAnyEnd ? platform::kToAnyEnd : from + count;
      return node == file && from < end() && offset < to;
    }
    bool covers(std::uint64_t file, std::uint64_t from, std::uint64_t count) const {
      return node == file && offset <= from && from + count <= end();
    }
  };
  void notify(const Call& call);
  std::vector<Range> foreignLocks_;
  std::vector<Range> ownLocks_;
  std::map<std::string, platform::FileError, std::less<>> runLocksElsewhere_;
  std::map<std::string, platform::FileError, std::less<>> syncFaults_;
  std::map<std::string, platform::FileError, std::less<>> closeFaults_;
  platform::FileError directorySyncFault_ = platform::FileError::kNone;
  std::vector<std::string> syncs_;
  std::vector<std::string> syncsAndCloses_;
  RangeLockHook rangeLockHook_;
  std::vector<WriteCall> writeCalls_;
  std::vector<std::string> uncounted_;
  std::size_t writesAsked_ = 0;
  std::size_t writesBeforeKill_ = static_cast<std::size_t>(-1);
  bool powerCutArmed_ = false;
  std::size_t lastWrite_ = 0;  // the number of the last write carried out
  bool counted(std::string_view name) const {
    return std::find(uncounted_.begin(), uncounted_.end(), name) == uncounted_.end();
  }
  std::vector<ReadCall> readCalls_;
  std::function<void(const Call&)> hook_;
  bool inHook_ = false;
  int openFiles_ = 0;
  // Raised by a power cut: files opened before it are dead.
  std::uint64_t generation_ = 0;
  std::string reason_;
};

}  // namespace korvalin::testing

#endif  // KORVALIN_TESTS_MEMORY_FILE_SYSTEM_H_
