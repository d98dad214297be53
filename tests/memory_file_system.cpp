/*
 * Plays a file system in memory for tests, with faults, locks and power cuts that a test sets up
 * beforehand. A name leads to a shared Node, which holds the bytes that reads see, the bytes
 * already forced to the medium, and the list of changes made since. An open MemoryFile passes its
 * reads and writes to the MemoryFileSystem that made it; sync() turns the node's current bytes
 * into forced ones, and syncDirectory() does the same for the names. The methods ending in
 * Elsewhere act as another process would. diskState() works out what a power cut would leave, and
 * powerCut() makes that the new contents and ends the files still open.
 */
#include "memory_file_system.h"

#include <algorithm>
#include <memory>

namespace korvalin::testing {

using platform::Access;
using platform::FileError;
using platform::LockKind;
using platform::Opened;
using platform::Transfer;

using Operation = MemoryFileSystem::Operation;
using When = MemoryFileSystem::When;

// Hands a call to the hook as it begins and, when it goes out of scope, as
// it has ended.
class MemoryFileSystem::Notice {
 public:
  Notice(MemoryFileSystem& owner, Call call) : owner_(owner), call_(std::move(call)) {
    owner_.notify(call_);
  }
  // A copy would report the end of the same call a second time from its own destructor.
  Notice(const Notice&) = delete;
  Notice& operator=(const Notice&) = delete;
  ~Notice() {
    call_.when = When::kAfter;
    owner_.notify(call_);
  }
  void setOffset(std::uint64_t offset) { call_.offset = offset; }

 private:
  MemoryFileSystem& owner_;
  Call call_;
};

// An open file. It shares its Node with the other files open under the same name and keeps a
// reference to the owner, which must outlive it: destroying a file that was not closed still reads
// and changes the owner's state.
class MemoryFileSystem::MemoryFile : public platform::File {
 public:
  MemoryFile(MemoryFileSystem& owner, std::string name, std::shared_ptr<Node> node, Access access)
      : owner_(owner),
        name_(std::move(name)),
        node_(std::move(node)),
        access_(access),
        generation_(owner.generation_),
        identity_(owner.identityOf(name_)) {
    ++owner_.openFiles_;
  }
  // After an explicit close() this does nothing more, because close() returns at once when alive()
  // is false, so openFiles_ goes down once per file.
  ~MemoryFile() override { close(); }

  Transfer readAt(std::uint64_t offset, std::span<std::uint8_t> into) override {
    if (!alive()) return {0, FileError::kOther};
    // The notice comes after the alive() test and before the access test. The hook therefore hears
    // of calls that are then denied, but not of calls on a closed file or one from before a power
    // cut.
    const Notice notice(owner_, {name_, Operation::kRead, When::kBefore, offset, into.size()});
    if (access_ == Access::kWriteOnly) return {0, FileError::kAccessDenied};
    return owner_.read(name_, *node_, offset, into);
  }

  Transfer writeAt(std::uint64_t offset, std::span<const std::uint8_t> from) override {
    if (!alive()) return {0, FileError::kOther};
    const Notice notice(owner_, {name_, Operation::kWrite, When::kBefore, offset, from.size()});
    if (access_ == Access::kReadOnly) return {0, FileError::kAccessDenied};
    const Transfer written = owner_.write(name_, *node_, offset, from, false);
    written_ = written_ || written.bytes > 0;
    return written;
  }

  Transfer append(std::span<const std::uint8_t> from) override {
    if (!alive()) return {0, FileError::kOther};
    Notice notice(owner_,
                  {name_, Operation::kAppend, When::kBefore, node_->bytes.size(), from.size()});
    if (access_ == Access::kReadOnly) return {0, FileError::kAccessDenied};
    const std::uint64_t end = node_->bytes.size();
    // The hook ran when the notice was built and may have made the file longer, for instance
    // through appendElsewhere(). The end is therefore read again after it, and the notice
    // corrected, so that the closing call carries the offset really used.
    notice.setOffset(end);
    const Transfer written = owner_.write(name_, *node_, end, from, true);
    written_ = written_ || written.bytes > 0;
    // Where this file's own last append ended, which need not be the end of the file later on. A
    // short write counts only the bytes that went in: 3 of 10 bytes appended at 100 give 103.
    appendedEnd_ = end + written.bytes;
    return written;
  }

  platform::FileSize appendedEnd() override {
    if (!alive()) return {0, FileError::kOther};
    return {appendedEnd_, FileError::kNone};
  }

  platform::FileSize size() override {
    if (!alive()) return {0, FileError::kOther};
    const Notice notice(owner_, {name_, Operation::kSize});
    return {node_->bytes.size(), FileError::kNone};
  }

  FileError truncate(std::uint64_t bytes) override {
    if (!alive()) return FileError::kOther;
    const Notice notice(owner_, {name_, Operation::kTruncate, When::kBefore, bytes, 0});
    if (access_ == Access::kReadOnly) return FileError::kAccessDenied;
    // Past the kill point a truncation claims success and changes nothing, as write() does. It is
    // not counted as a write itself: with writesBeforeKill_ at 3, the third write still takes
    // effect, but a truncation after it does not.
    if (owner_.writesAsked_ >= owner_.writesBeforeKill_) return FileError::kNone;
    if (node_->bytes.size() > bytes) node_->bytes.resize(static_cast<std::size_t>(bytes));
    // For a truncation the offset field carries the new size. The flag tells onDisk() to shorten
    // the bytes instead of writing into them.
    node_->unforced.push_back({0, bytes, {}, true});
    written_ = true;
    return FileError::kNone;
  }

  // The kind is ignored: the answer depends only on what holdRunLockElsewhere() set for the name,
  // so two files opened here do not keep each other out.
  FileError lockForRun(LockKind) override {
    if (!alive()) return FileError::kOther;
    const Notice notice(owner_, {name_, Operation::kRunLock});
    const auto held = owner_.runLocksElsewhere_.find(name_);
    return held != owner_.runLocksElsewhere_.end() ? held->second : FileError::kNone;
  }

  FileError lockRange(std::uint64_t offset, std::uint64_t length, LockKind kind) override {
    if (!alive()) return FileError::kOther;
    // Runs before the conflict test, so a test can place or lift a foreign lock here and still
    // change the outcome of this very call. It is not covered by the inHook_ guard of notify().
    if (owner_.rangeLockHook_) owner_.rangeLockHook_(name_, offset, length);
    const Notice notice(owner_, {name_, Operation::kLock, When::kBefore, offset, length});
    // A shared lock needs a file open for reading and an exclusive one a file open for writing, so
    // the access that is refused depends on the kind.
    if (access_ == (kind == LockKind::kShared ? Access::kWriteOnly : Access::kReadOnly)) {
      return FileError::kAccessDenied;
    }
    // Only foreign locks can conflict, and only if at least one side is exclusive. Locks of the
    // files opened here are recorded in ownLocks_ but do not block one another.
    const bool conflict = std::any_of(
        owner_.foreignLocks_.begin(), owner_.foreignLocks_.end(), [&](const Range& lock) {
          return lock.overlaps(node_->id, offset, length) &&
                 (lock.kind == LockKind::kExclusive || kind == LockKind::kExclusive);
        });
    if (conflict) return FileError::kLockViolation;
    owner_.ownLocks_.push_back({node_->id, offset, length, kind});
    return FileError::kNone;
  }

  void unlockRange(std::uint64_t offset, std::uint64_t length) override {
    if (!alive()) return;
    const Range released{node_->id, offset, length, LockKind::kExclusive};
    // A lock goes only if it lies wholly inside the released range; one that sticks out on either
    // side stays as it was and is not split. The kind given to released plays no part.
    std::erase_if(owner_.ownLocks_, [&](const Range& lock) {
      return lock.node == node_->id && released.offset <= lock.offset &&
             lock.end() <= released.end();
    });
  }

  FileError askForLock(std::uint64_t offset, std::uint64_t length) override {
    if (!alive()) return FileError::kOther;
    const Notice notice(owner_, {name_, Operation::kAsk, When::kBefore, offset, length});
    // Only an exclusive foreign lock counts, since the question is whether a shared lock could be
    // had. Nothing is added to ownLocks_.
    const bool locked = std::any_of(
        owner_.foreignLocks_.begin(), owner_.foreignLocks_.end(), [&](const Range& lock) {
          return lock.kind == LockKind::kExclusive && lock.overlaps(node_->id, offset, length);
        });
    return locked ? FileError::kLockViolation : FileError::kNone;
  }

  platform::FileIdentity identity() override {
    if (!alive()) return {0, 0, FileError::kOther};
    return {1, identity_, FileError::kNone};
  }

  // Nothing reaches the medium before it is forced here.
  void startWriteback() override {}

  // A file that has written nothing since its last sync returns early, so it neither meets a sync
  // fault nor appears in the syncs_ log.
  FileError sync() override {
    if (!alive()) return FileError::kOther;
    const Notice notice(owner_, {name_, Operation::kSync});
    if (!written_) return FileError::kNone;
    // Returns with written_ still set and the unforced changes still listed, so a later sync()
    // tries again and a power cut can still lose them.
    if (const auto fault = owner_.syncFaults_.find(name_); fault != owner_.syncFaults_.end()) {
      return fault->second;
    }
    // With the power off the caller is told that the sync worked, while the node keeps its changes
    // as unforced. That is how a test sees what a write believed to be safe turns into.
    if (owner_.powerOff()) return FileError::kNone;
    if (owner_.counted(name_)) {
      owner_.syncs_.push_back(name_);
      owner_.syncsAndCloses_.push_back("sync " + name_);
    }
    // Forcing one open file forces the file: what every other open file of
    // it wrote too.
    node_->forced = node_->bytes;
    node_->unforced.clear();
    written_ = false;
    return FileError::kNone;
  }

  // Locks are recorded by node, so closing one file also drops those taken through another open
  // file of the same node, as POSIX record locks do.
  FileError close() override {
    if (!alive()) return FileError::kOther;
    const Notice notice(owner_, {name_, Operation::kClose});
    open_ = false;
    --owner_.openFiles_;
    owner_.syncsAndCloses_.push_back("close " + name_);
    // The file's own range locks go with it.
    std::erase_if(owner_.ownLocks_, [&](const Range& lock) { return lock.node == node_->id; });
    // The fault is only reported: by now the file is closed, counted out and without its locks,
    // and a second close() gives kOther.
    if (const auto fault = owner_.closeFaults_.find(name_); fault != owner_.closeFaults_.end()) {
      return fault->second;
    }
    return FileError::kNone;
  }

  std::string errorReason() const override { return owner_.reason_; }

 private:
  // Neither closed nor left open across a power cut.
  bool alive() const { return open_ && generation_ == owner_.generation_; }

  MemoryFileSystem& owner_;
  std::string name_;
  // Shared ownership keeps the old bytes readable here after replaceElsewhere() has put another
  // node under the name.
  std::shared_ptr<Node> node_;
  Access access_;
  // Compared with the owner's counter, which powerCut() raises, so that files opened before the
  // cut stop working without the owner keeping a list of them.
  std::uint64_t generation_;
  std::uint64_t identity_;  // as it was when opened
  bool open_ = true;
  bool written_ = false;  // since the last sync
  std::uint64_t appendedEnd_ = 0;
};

namespace {

// Overwrites in place and never shortens. Writing "XY" at 5 into "abc" gives seven bytes: "abc",
// two zeros, then "XY".
void apply(std::string& bytes, std::uint64_t offset, std::string_view written) {
  const auto start = static_cast<std::size_t>(offset);
  // Writing past the end leaves a gap of zeros, as a sparse file reads.
  if (bytes.size() < start + written.size()) bytes.resize(start + written.size(), '\0');
  std::copy(written.begin(), written.end(), bytes.begin() + static_cast<std::ptrdiff_t>(start));
}

void cut(std::string& bytes, std::uint64_t size) {
  if (bytes.size() > size) bytes.resize(static_cast<std::size_t>(size));
}

// splitmix64: a small generator whose sequence is the same on every
// standard library, unlike the distributions of <random>.
std::uint64_t nextRandom(std::uint64_t& state) {
  std::uint64_t z = (state += 0x9E3779B97F4A7C15U);
  z = (z ^ (z >> 30U)) * 0xBF58476D1CE4E5B9U;
  z = (z ^ (z >> 27U)) * 0x94D049BB133111EBU;
  return z ^ (z >> 31U);
}

}  // namespace

std::shared_ptr<MemoryFileSystem::Node> MemoryFileSystem::newNode(std::string bytes) {
  auto node = std::make_shared<Node>();
  node->id = nextNode_++;
  // The copy must come before the move below. A new node starts with its contents forced and no
  // change outstanding.
  node->forced = bytes;
  node->bytes = std::move(bytes);
  return node;
}

// A file made here gets its name into forcedNames_ at once and so survives a power cut. One that
// create() made earlier is returned as it is, and its name still waits for syncDirectory().
MemoryFileSystem::Node& MemoryFileSystem::fileElsewhere(std::string_view name) {
  auto found = files_.find(name);
  if (found == files_.end()) {
    found = files_.emplace(std::string(name), newNode({})).first;
    forcedNames_.insert_or_assign(std::string(name), found->second);
  }
  return *found->second;
}

std::uint64_t MemoryFileSystem::nodeOf(std::string_view name) const {
  const auto found = files_.find(name);
  return found == files_.end() ? 0 : found->second->id;
}

// Keeps the node, so files already open see the new bytes. The contents count as forced, and
// clearing the list keeps older changes from being laid over them after a power cut.
void MemoryFileSystem::setFile(std::string_view name, std::string_view bytes) {
  Node& node = fileElsewhere(name);
  node.bytes = bytes;
  node.forced = node.bytes;
  node.unforced.clear();
}

std::uint64_t MemoryFileSystem::identityOf(const std::string& name) const {
  // Made from the name, so that the files a test loads into another file
  // system in memory are the same files there, and a replacement's count.
  std::uint64_t hash = 0xCBF29CE484222325U;
  // The cast keeps the result the same whether char is signed or not; a negative value would
  // otherwise be widened with ones in its upper bits.
  for (const char c : name) hash = (hash ^ static_cast<std::uint8_t>(c)) * 0x100000001B3U;
  const auto replaced = replacements_.find(name);
  return hash + (replaced != replacements_.end() ? replaced->second : 0);
}

bool MemoryFileSystem::exists(std::string_view name) const { return files_.contains(name); }

std::string MemoryFileSystem::contents(std::string_view name) const {
  const auto found = files_.find(name);
  return found == files_.end() ? std::string() : found->second->bytes;
}

void MemoryFileSystem::failOpen(std::string_view name, FileError error,
                                std::optional<Access> access) {
  openFaults_.emplace(std::string(name), OpenFault{access, error});
}

void MemoryFileSystem::failCreate(std::string_view name, FileError error) {
  createFaults_.insert_or_assign(std::string(name), error);
}

void MemoryFileSystem::failReads(std::string_view name, FileError error) {
  readFaults_.insert_or_assign(std::string(name), error);
}

void MemoryFileSystem::failWrite(std::size_t nth, WriteFault fault) {
  writeFaults_.insert_or_assign(nth, fault);
}

void MemoryFileSystem::lockRangeElsewhere(std::string_view name, std::uint64_t offset,
                                          std::uint64_t length, LockKind kind) {
  foreignLocks_.push_back({fileElsewhere(name).id, offset, length, kind});
}

void MemoryFileSystem::unlockElsewhere(std::string_view name) {
  const std::uint64_t node = nodeOf(name);
  std::erase_if(foreignLocks_, [&](const Range& lock) { return lock.node == node; });
}

bool MemoryFileSystem::lockedByOwnFiles(std::string_view name, std::uint64_t offset,
                                        std::uint64_t length) const {
  const std::uint64_t node = nodeOf(name);
  return std::any_of(ownLocks_.begin(), ownLocks_.end(),
                     [&](const Range& lock) { return lock.overlaps(node, offset, length); });
}

// Going through setFile() forces the whole contents, including what open files wrote and have not
// synced yet. writeElsewhere() and truncateElsewhere() do the same.
void MemoryFileSystem::appendElsewhere(std::string_view name, std::string_view bytes) {
  Node& node = fileElsewhere(name);
  setFile(name, node.bytes + std::string(bytes));
}

void MemoryFileSystem::writeElsewhere(std::string_view name, std::uint64_t offset,
                                      std::string_view bytes) {
  std::string now = fileElsewhere(name).bytes;
  apply(now, offset, bytes);
  setFile(name, now);
}

void MemoryFileSystem::truncateElsewhere(std::string_view name, std::uint64_t size) {
  std::string now = fileElsewhere(name).bytes;
  cut(now, size);
  setFile(name, now);
}

// Puts a new node under the name, unlike setFile(). Files already open stay on the old node with
// their old identity, while identityOfName() now gives a value one higher, which is how a caller
// can notice the replacement.
void MemoryFileSystem::replaceElsewhere(std::string_view name, std::string_view bytes) {
  const std::shared_ptr<Node> node = newNode(std::string(bytes));
  files_.insert_or_assign(std::string(name), node);
  forcedNames_.insert_or_assign(std::string(name), node);
  ++replacements_[std::string(name)];
}

void MemoryFileSystem::notify(const Call& call) {
  // A hook may itself use the file system; the flag keeps those calls from being reported and from
  // entering the hook again.
  if (!hook_ || inHook_) return;
  inHook_ = true;
  hook_(call);
  inHook_ = false;
}

void MemoryFileSystem::holdRunLockElsewhere(std::string_view name, FileError error) {
  runLocksElsewhere_.insert_or_assign(std::string(name), error);
}

void MemoryFileSystem::failSync(std::string_view name, FileError error) {
  syncFaults_.insert_or_assign(std::string(name), error);
}

void MemoryFileSystem::failClose(std::string_view name, FileError error) {
  closeFaults_.insert_or_assign(std::string(name), error);
}

void MemoryFileSystem::setLink(std::string_view name, std::string_view target) {
  links_.insert_or_assign(std::string(name), std::string(target));
}

std::string MemoryFileSystem::linked(std::string_view name) const {
  const auto link = links_.find(name);
  return link == links_.end() ? std::string(name) : link->second;
}

// The link of the anchor is followed first, so the name lands beside the target and not beside the
// link. With "a/db" linked to "b/c/db", the name "log" becomes "b/c/log".
std::string MemoryFileSystem::besideName(std::string_view anchor, std::string_view name) const {
  const std::string target = linked(anchor);
  const std::size_t slash = target.rfind('/');
  return (slash == std::string::npos ? std::string() : target.substr(0, slash + 1)) +
         std::string(name);
}

Opened MemoryFileSystem::openBeside(std::string_view anchor, std::string_view name, Access access) {
  return open(besideName(anchor, name), access);
}

Opened MemoryFileSystem::createBeside(std::string_view anchor, std::string_view name) {
  return create(besideName(anchor, name));
}

platform::Status MemoryFileSystem::checkCreateBeside(std::string_view anchor,
                                                     std::string_view name) {
  return checkCreate(besideName(anchor, name));
}

Opened MemoryFileSystem::open(std::string_view asked, Access access) {
  const Notice notice(*this, {std::string(asked), Operation::kOpen});
  const std::string name = linked(asked);
  // Faults are looked up under the name the link leads to, while the hook is given the name as
  // asked. A fault without an access fits every access, and the first one that fits decides.
  const auto [first, last] = openFaults_.equal_range(name);
  for (auto fault = first; fault != last; ++fault) {
    if (!fault->second.access || *fault->second.access == access) {
      return {nullptr, fault->second.error, std::string(name), reason_};
    }
  }
  const auto found = files_.find(name);
  if (found == files_.end()) return {nullptr, FileError::kNotFound, std::string(name), reason_};
  return openFile(name, found->second, access);
}

Opened MemoryFileSystem::create(std::string_view asked) {
  const Notice notice(*this, {std::string(asked), Operation::kCreate});
  const std::string name = linked(asked);
  if (const auto fault = createFaults_.find(name); fault != createFaults_.end()) {
    return {nullptr, fault->second, std::string(name), reason_};
  }
  // A new name is not on the medium until the directory is forced.
  const auto made = files_.try_emplace(std::string(name), nullptr).first;
  // A name that already has a file keeps its node and bytes: create() does not empty it.
  if (made->second == nullptr) made->second = newNode({});
  return openFile(name, made->second, Access::kReadWrite);
}

platform::Status MemoryFileSystem::checkCreate(std::string_view name) {
  const auto fault = createFaults_.find(name);
  if (fault == createFaults_.end()) return {};
  return {fault->second, reason_};
}

platform::Status MemoryFileSystem::syncDirectory(std::string_view /*beside*/) {
  const Notice notice(*this, {{}, Operation::kSyncDirectory});
  if (directorySyncFault_ != FileError::kNone) return {directorySyncFault_, reason_};
  if (powerOff()) return {};
  syncsAndCloses_.emplace_back("sync directory");
  // Copies the names but shares the nodes, so bytes written and not synced stay unforced even when
  // their name is on the medium.
  forcedNames_ = files_;
  return {};
}

platform::FileIdentity MemoryFileSystem::identityOfName(std::string_view asked) {
  const Notice notice(*this, {std::string(asked), Operation::kIdentityOfName});
  const std::string name = linked(asked);
  if (!files_.contains(name)) return {0, 0, FileError::kNotFound};
  return {1, identityOf(name), FileError::kNone};
}

Opened MemoryFileSystem::openFile(std::string_view name, std::shared_ptr<Node> node,
                                  Access access) {
  return {std::make_unique<MemoryFile>(*this, std::string(name), std::move(node), access),
          FileError::kNone,
          std::string(name),
          {}};
}

Transfer MemoryFileSystem::read(const std::string& name, const Node& node, std::uint64_t offset,
                                std::span<std::uint8_t> into) {
  // One lock of either kind must cover the whole range; two that cover it only together do not
  // count. The call is recorded before a fault is looked up, so failed reads appear in readCalls_
  // too.
  const bool underLock = std::any_of(ownLocks_.begin(), ownLocks_.end(), [&](const Range& lock) {
    return lock.covers(node.id, offset, into.size());
  });
  readCalls_.push_back({name, offset, into.size(), underLock});
  if (const auto fault = readFaults_.find(name); fault != readFaults_.end()) {
    return {0, fault->second};
  }
  const std::string& bytes = node.bytes;
  // Must come before the subtraction below, which would wrap around for an offset past the end.
  // Reading 5 bytes at 8 from a file of 10 gives 2.
  if (offset >= bytes.size()) return {0, FileError::kNone};
  const std::size_t count = std::min(into.size(), bytes.size() - static_cast<std::size_t>(offset));
  std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(offset), count, into.begin());
  return {count, FileError::kNone};
}

Transfer MemoryFileSystem::write(const std::string& name, Node& node, std::uint64_t offset,
                                 std::span<const std::uint8_t> from, bool appended) {
  const bool underLock = std::any_of(ownLocks_.begin(), ownLocks_.end(), [&](const Range& lock) {
    return lock.kind == LockKind::kExclusive && lock.covers(node.id, offset, from.size());
  });
  Transfer outcome{from.size(), FileError::kNone};
  ++writesAsked_;
  // Later writes report full success but leave no trace in the node or in writeCalls_, as if the
  // process had already died.
  if (writesAsked_ > writesBeforeKill_) return outcome;
  if (counted(name)) {
    writeCalls_.push_back({name, offset, from.size(), std::string(from.begin(), from.end()),
                           underLock, appended, writesAsked_});
    // The call has just been added, so the size is its number counted from 1, and failWrite(1,
    // ...) meets the first recorded write. Writes to names that counted() rejects do not move this
    // number.
    if (const auto fault = writeFaults_.find(writeCalls_.size()); fault != writeFaults_.end()) {
      outcome = {std::min(fault->second.bytesWritten, from.size()), fault->second.error};
    }
  }
  // A write that put nothing down must not become lastWrite_, or kTornLast would look for a change
  // that is not in any list.
  if (outcome.bytes == 0) return outcome;
  const std::string written(from.begin(),
                            from.begin() + static_cast<std::ptrdiff_t>(outcome.bytes));
  apply(node.bytes, offset, written);
  node.unforced.push_back({writesAsked_, offset, written, false});
  lastWrite_ = writesAsked_;
  return outcome;
}

// Starts from the forced bytes and lays the unforced changes over them as the model says. The node
// itself is not touched, so several cuts can be tried on the same state.
std::string MemoryFileSystem::onDisk(const Node& node, const PowerCut& cut,
                                     std::uint64_t& random) const {
  std::string bytes = node.forced;
  const auto put = [&bytes](const Change& change) {
    if (change.truncation) {
      // Qualified because the parameter cut hides the function of that name.
      testing::cut(bytes, change.offset);
    } else {
      apply(bytes, change.offset, change.bytes);
    }
  };
  switch (cut.model) {
    case PowerCut::Model::kDropUnforced:
      break;
    case PowerCut::Model::kTornLast:
      for (const Change& change : node.unforced) {
        // lastWrite_ is counted over the whole file system, so at most one change is torn and the
        // others go on whole. If the last write has been synced it is no longer listed, and
        // nothing is torn.
        if (change.truncation || change.number != lastWrite_) {
          put(change);
          continue;
        }
        const std::uint64_t end = change.offset + change.bytes.size();
        // The first sector boundary strictly after the start of the write. With sectors of 512
        // bytes, say, a write from 100 to 1600 has its first at 512.
        const std::uint64_t first = (change.offset / kSectorSize + 1) * kSectorSize;
        if (first >= end) continue;  // within one sector: lost whole
        // Counts the boundaries before the end, leaving out the end itself so that the write never
        // survives whole. In the same example these are 512, 1024 and 1536; a choice of 4 takes
        // index 1, so the cut is at 1024 and 924 bytes remain.
        const std::uint64_t boundaries = (end - 1 - first) / kSectorSize + 1;
        const std::uint64_t at = first + (cut.choice % boundaries) * kSectorSize;
        apply(
            bytes, change.offset,
            std::string_view(change.bytes).substr(0, static_cast<std::size_t>(at - change.offset)));
      }
      break;
    case PowerCut::Model::kAnySubset: {
      std::vector<const Change*> kept;
      for (const Change& change : node.unforced) {
        if ((nextRandom(random) & 1U) != 0) kept.push_back(&change);
      }
      // Fisher-Yates, so that any order of the writes kept can come up.
      for (std::size_t i = kept.size(); i > 1; --i) {
        std::swap(kept[i - 1], kept[static_cast<std::size_t>(nextRandom(random) % i)]);
      }
      for (const Change* change : kept) put(*change);
      break;
    }
  }
  return bytes;
}

std::map<std::string, std::string> MemoryFileSystem::diskState(const PowerCut& cut) const {
  std::uint64_t random = cut.choice;
  std::map<std::string, std::string> disk;
  // Goes by the forced names: a file whose directory entry was not synced is missing here even if
  // its bytes were. The generator state runs on from file to file, so each draws its own subset.
  for (const auto& [name, node] : forcedNames_) disk.emplace(name, onDisk(*node, cut, random));
  return disk;
}

std::map<std::string, std::string> MemoryFileSystem::powerCut(const PowerCut& cut) {
  // Must come first, since it needs the old nodes, forcedNames_ and lastWrite_, which are replaced
  // or reset below. Faults, links, replacement counts and writesAsked_ are left alone and still
  // apply after the cut.
  std::map<std::string, std::string> disk = diskState(cut);
  files_.clear();
  for (const auto& [name, bytes] : disk) files_.emplace(name, newNode(bytes));
  forcedNames_ = files_;
  // Makes the files still open dead, so their later close() returns early and does not lower
  // openFiles_ below the zero set next.
  ++generation_;
  openFiles_ = 0;
  ownLocks_.clear();
  foreignLocks_.clear();
  runLocksElsewhere_.clear();
  // The largest value of the type, so the kill point is out of reach again.
  writesBeforeKill_ = static_cast<std::size_t>(-1);
  powerCutArmed_ = false;
  lastWrite_ = 0;
  return disk;
}

}  // namespace korvalin::testing
