/*
 * Lays writes held in memory over files that another file system opens. overlay() wraps a
 * successfully opened file in an OverlayFile, which records writes, merges them with the
 * underlying bytes on a read and works out its size from both. Creation opens an existing file, or
 * gives an overlay with nothing beneath it once the check underneath raises no refusal. Locks,
 * identity and close pass through to the underlying file, while writes, appends and truncation
 * change only the overlay. Each opened overlay has its own writes, so two opens of one name share
 * none.
 */
#include "io/dry_run_file_system.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace korvalin {
namespace {

using platform::FileError;
using platform::Transfer;

// A file as the underlying one holds it, with the writes made since laid
// over it in the order they were made.
class OverlayFile final : public platform::File {
 public:
  explicit OverlayFile(std::unique_ptr<platform::File> underlying)
      : underlying_(std::move(underlying)) {}

  // Builds the result in three layers: zeros, then the underlying bytes, then the recorded writes.
  // With "abcdefgh" beneath and writes "XY" at 2, "q" at 3 and "Z" at 10, a read from 0 gives
  // "abXqefgh", two zeros and "Z".
  Transfer readAt(std::uint64_t offset, std::span<std::uint8_t> into) override {
    const platform::FileSize sized = size();
    if (sized.error != FileError::kNone) return {0, sized.error};
    const std::uint64_t end = sized.bytes;
    // Reading at or past the end gives zero bytes and no error; returning here also keeps `end -
    // offset` below from wrapping.
    if (offset >= end) return {};
    const auto count = static_cast<std::size_t>(std::min<std::uint64_t>(into.size(), end - offset));
    // Zeros stay visible in a gap between the underlying end and a later write, and where a
    // truncation cut bytes off.
    std::fill_n(into.begin(), count, std::uint8_t{0});
    if (underlying_ != nullptr && offset < cutTo_) {
      // Bytes from cutTo_ on must not come back, even when a later write makes the file longer
      // again.
      const auto kept = static_cast<std::size_t>(std::min<std::uint64_t>(count, cutTo_ - offset));
      const Transfer read = underlying_->readAt(offset, into.first(kept));
      if (read.error != FileError::kNone) return read;
    }
    // Goes in the order the writes were made, so that the later of two overlapping writes wins.
    for (const auto& [start, bytes] : writes_) {
      const std::uint64_t from = std::max(start, offset);
      const std::uint64_t to = std::min(start + bytes.size(), offset + count);
      // No overlap with the range read; this also passes over writes that truncate() emptied.
      if (from >= to) continue;
      std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(from - start), to - from,
                  into.begin() + static_cast<std::ptrdiff_t>(from - offset));
    }
    return {count, FileError::kNone};
  }

  Transfer writeAt(std::uint64_t offset, std::span<const std::uint8_t> from) override {
    // Copies the bytes, since the caller's span need not outlive the call.
    writes_.emplace_back(offset, std::vector<std::uint8_t>(from.begin(), from.end()));
    writtenEnd_ = std::max(writtenEnd_, offset + from.size());
    return {from.size(), FileError::kNone};
  }

  // The end is taken afresh from size(), so an append lands after earlier writes made through this
  // overlay: 3 bytes appended to an 8-byte file go to offset 8 and appendedEnd_ becomes 11. If the
  // size can't be had, nothing is recorded.
  Transfer append(std::span<const std::uint8_t> from) override {
    const platform::FileSize end = size();
    if (end.error != FileError::kNone) return {0, end.error};
    appendedEnd_ = end.bytes + from.size();
    return writeAt(end.bytes, from);
  }

  platform::FileSize appendedEnd() override { return {appendedEnd_, FileError::kNone}; }

  platform::FileSize size() override {
    std::uint64_t underlyingSize = 0;
    if (underlying_ != nullptr) {
      const platform::FileSize underlying = underlying_->size();
      if (underlying.error != FileError::kNone) return underlying;
      underlyingSize = underlying.bytes;
    }
    // The larger of what is left of the underlying file and the end of the writes: 8 bytes cut to
    // 3, then one byte written at 6, give max(min(8, 3), 7) = 7.
    return {std::max(std::min(underlyingSize, cutTo_), writtenEnd_), FileError::kNone};
  }

  // Trims the recorded writes as well as the underlying bytes. Cutting to 4 leaves one byte of a
  // two-byte write at 3 and empties a write at 4.
  FileError truncate(std::uint64_t bytes) override {
    for (auto& [start, written] : writes_) {
      if (start >= bytes) {
        written.clear();
      } else if (start + written.size() > bytes) {
        written.resize(static_cast<std::size_t>(bytes - start));
      }
    }
    // Only ever falls, so a later, larger truncation doesn't bring cut bytes back.
    cutTo_ = std::min(cutTo_, bytes);
    writtenEnd_ = std::min(writtenEnd_, bytes);
    return FileError::kNone;
  }

  // The run's lock is the real one: a dry run and a pay run of the same
  // game never overlap.
  FileError lockForRun(platform::LockKind kind) override {
    return underlying_ != nullptr ? underlying_->lockForRun(kind) : FileError::kNone;
  }
  // The range locks too, so that another program's lock stops the dry run
  // where it would stop the run. Nothing is written under them.
  FileError lockRange(std::uint64_t offset, std::uint64_t length,
                      platform::LockKind kind) override {
    return underlying_ != nullptr ? underlying_->lockRange(offset, length, kind) : FileError::kNone;
  }
  void unlockRange(std::uint64_t offset, std::uint64_t length) override {
    if (underlying_ != nullptr) underlying_->unlockRange(offset, length);
  }
  FileError askForLock(std::uint64_t offset, std::uint64_t length) override {
    return underlying_ != nullptr ? underlying_->askForLock(offset, length) : FileError::kNone;
  }
  // A file that does not exist yet has no identity: the dry run writes no
  // journal that would keep one.
  platform::FileIdentity identity() override {
    return underlying_ != nullptr ? underlying_->identity() : platform::FileIdentity{};
  }
  FileError sync() override { return FileError::kNone; }
  void startWriteback() override {}

  FileError close() override {
    // The writes exist nowhere else and are dropped here.
    writes_.clear();
    return underlying_ != nullptr ? underlying_->close() : FileError::kNone;
  }

  std::string errorReason() const override {
    return underlying_ != nullptr ? underlying_->errorReason() : std::string();
  }

 private:
  std::unique_ptr<platform::File> underlying_;  // null for a file that does not exist
  // Offset and bytes of each write; the order is significant and must be kept.
  std::vector<std::pair<std::uint64_t, std::vector<std::uint8_t>>> writes_;
  std::uint64_t writtenEnd_ = 0;
  std::uint64_t appendedEnd_ = 0;
  // The underlying bytes from here on are cut off.
  std::uint64_t cutTo_ = std::numeric_limits<std::uint64_t>::max();
};

platform::Opened overlay(platform::Opened opened) {
  // A failed open keeps its error, name and reason for the caller.
  if (opened.error != FileError::kNone) return opened;
  // The overlay takes ownership of the underlying file.
  opened.file = std::make_unique<OverlayFile>(std::move(opened.file));
  return opened;
}

}  // namespace

platform::Opened DryRunFileSystem::open(std::string_view name, platform::Access access) {
  return overlay(underlying_.open(name, access));
}

platform::Opened DryRunFileSystem::create(std::string_view name) {
  platform::Opened opened = underlying_.open(name, platform::Access::kReadWrite);
  // Only a missing file goes on to be made in memory; an existing one is wrapped, and other errors
  // are returned as they are.
  if (opened.error != FileError::kNotFound) return overlay(std::move(opened));
  // A missing file becomes one in memory, where the run could make it.
  if (platform::Status refusal = underlying_.checkCreate(name); refusal.error != FileError::kNone) {
    return {nullptr, refusal.error, std::string(name), std::move(refusal.reason)};
  }
  return {std::make_unique<OverlayFile>(nullptr), FileError::kNone, std::string(name), {}};
}

platform::FileIdentity DryRunFileSystem::identityOfName(std::string_view name) {
  const platform::FileIdentity found = underlying_.identityOfName(name);
  // Gives the same default identity as OverlayFile::identity() does for a file with nothing
  // beneath it, so the name and the open file agree.
  if (found.error == FileError::kNotFound) return {};
  return found;
}

platform::Status DryRunFileSystem::checkCreate(std::string_view name) {
  return underlying_.checkCreate(name);
}

platform::Opened DryRunFileSystem::openBeside(std::string_view anchor, std::string_view name,
                                              platform::Access access) {
  return overlay(underlying_.openBeside(anchor, name, access));
}

platform::Opened DryRunFileSystem::createBeside(std::string_view anchor, std::string_view name) {
  platform::Opened opened = underlying_.openBeside(anchor, name, platform::Access::kReadWrite);
  if (opened.error != FileError::kNotFound) return overlay(std::move(opened));
  if (platform::Status refusal = underlying_.checkCreateBeside(anchor, name);
      refusal.error != FileError::kNone) {
    // The name comes from the failed open, which was given the anchor, rather than from the bare
    // `name`.
    return {nullptr, refusal.error, std::move(opened.name), std::move(refusal.reason)};
  }
  return {std::make_unique<OverlayFile>(nullptr), FileError::kNone, std::move(opened.name), {}};
}

platform::Status DryRunFileSystem::checkCreateBeside(std::string_view anchor,
                                                     std::string_view name) {
  return underlying_.checkCreateBeside(anchor, name);
}

}  // namespace korvalin
