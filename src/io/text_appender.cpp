#include "io/text_appender.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <utility>

#include "base/ascii.h"
#include "base/bytes.h"
#include "base/failure.h"
#include "io/file_errors.h"

namespace korvalin {
namespace {

using platform::FileError;

// The write position is looked for only this far back from the end.
constexpr std::size_t kEndMarkSearch = 128;

// Where the look for the write position of a file of `size` bytes begins.
std::uint64_t endMarkSearchStart(std::uint64_t size) {
  return size > kEndMarkSearch ? size - kEndMarkSearch : 0;
}

// The write position of a file of `size` bytes: the first 1Ah among its
// last 128 bytes, or its end when there is none. The caller holds a lock on
// the bytes looked at.
FileError findWritePosition(platform::File& file, std::uint64_t size, std::uint64_t& position,
                            std::string* tailFound = nullptr) {
  position = size;
  if (size == 0) return FileError::kNone;
  const std::uint64_t start = endMarkSearchStart(size);
  std::array<std::uint8_t, kEndMarkSearch> tail{};
  const platform::Transfer read = file.readAt(
      start, std::span<std::uint8_t>(tail.data(), static_cast<std::size_t>(size - start)));
  if (read.error != FileError::kNone) return read.error;
  const auto readEnd = tail.begin() + static_cast<std::ptrdiff_t>(read.bytes);
  if (const auto mark = std::find(tail.begin(), readEnd, kEndOfText); mark != readEnd) {
    position = start + static_cast<std::uint64_t>(mark - tail.begin());
    if (tailFound != nullptr) tailFound->assign(mark, readEnd);
  }
  return FileError::kNone;
}

// A lock on a file from some offset on, however far the file grows, for as
// long as it lives; it goes with the file when the file is closed first.
// Bytes from `held` on that the appender holds already (holdTail) stay
// held when it goes.
class TailLock {
 public:
  explicit TailLock(const std::unique_ptr<platform::File>& file,
                    platform::LockKind kind = platform::LockKind::kExclusive,
                    std::optional<std::uint64_t> held = std::nullopt)
      : file_(file), kind_(kind), from_(held), held_(held) {}
  TailLock(const TailLock&) = delete;
  TailLock& operator=(const TailLock&) = delete;
  ~TailLock() {
    if (!file_ || !from_) return;
    if (!held_) {
      file_->unlockRange(*from_, platform::kToAnyEnd);
    } else if (*from_ < *held_) {
      file_->unlockRange(*from_, *held_ - *from_);
    }
  }

  // Keeps the lock when this goes: the appender holds it from now on.
  std::optional<std::uint64_t> keep() {
    held_ = from_;
    return from_;
  }

  // Makes the lock reach back to `offset`. Only the bytes not yet held are
  // locked: a system may refuse a lock that overlaps one of the same file.
  FileError reachBackTo(std::uint64_t offset) {
    if (from_ && *from_ <= offset) return FileError::kNone;
    const std::uint64_t length = from_ ? *from_ - offset : platform::kToAnyEnd;
    const FileError error = file_->lockRange(offset, length, kind_);
    if (error == FileError::kNone) from_ = offset;
    return error;
  }

 private:
  const std::unique_ptr<platform::File>& file_;
  platform::LockKind kind_;
  std::optional<std::uint64_t> from_;
  std::optional<std::uint64_t> held_;
};

std::string lockingFrom(std::uint64_t offset) {
  return "locking it from byte " + std::to_string(offset + 1);
}

}  // namespace

TextAppender::TextAppender(std::unique_ptr<platform::File> file, std::string name,
                           std::uint64_t writePosition, std::uint64_t size,
                           std::string tailAtOpening)
    : file_(std::move(file)),
      name_(std::move(name)),
      writePosition_(writePosition),
      sizeSeen_(size),
      tailAtOpening_(std::move(tailAtOpening)) {}

void TextAppender::appendLine(std::string_view text, SourceLocation where) {
  appendLine(text, BeforeLine{}, where);
}

void TextAppender::appendLine(std::string_view text, const BeforeLine& beforeLine,
                              SourceLocation where) {
  if (!file_) failRun(FailureCode::kBadFileNameOrNumber, where);
  std::string line;
  line.reserve(text.size() + 2);
  line.append(text).append("\r\n");

  const std::string doing = "appending a line";
  // Held from the write position on while the end is looked for and the
  // line written: a program that locks before it appends cannot slip a
  // line in between, and one that holds such a lock now stops the run here.
  TailLock tail(file_, platform::LockKind::kExclusive, tailHeldFrom_);
  if (const FileError error = tail.reachBackTo(writePosition_); error != FileError::kNone) {
    failTransfer(error, *file_, name_, lockingFrom(writePosition_), where);
  }
  const std::uint64_t size = sizeForLine(doing, where);
  if (size != sizeSeen_) {
    // Another program wrote to the log since this run's last line: its
    // bytes are kept, and this line goes where a reader of the file as it
    // is now expects the next one, as at the opening. The look may begin
    // before the lock does.
    const std::uint64_t from = endMarkSearchStart(size);
    if (const FileError error = tail.reachBackTo(from); error != FileError::kNone) {
      failTransfer(error, *file_, name_, lockingFrom(from), where);
    }
    if (const FileError error = findWritePosition(*file_, size, writePosition_);
        error != FileError::kNone) {
      failTransfer(error, *file_, name_, "finding its end", where);
    }
  }

  // The bytes the line will overwrite (the end mark and what follows it),
  // to put back should the line not fit.
  std::string overwritten;
  if (writePosition_ < size) {
    overwritten.resize(
        static_cast<std::size_t>(std::min<std::uint64_t>(size - writePosition_, line.size())));
    const platform::Transfer read = file_->readAt(writePosition_, asWritableBytes(overwritten));
    if (read.error != FileError::kNone) failTransfer(read.error, *file_, name_, doing, where);
    overwritten.resize(read.bytes);
  }
  if (beforeLine) beforeLine(writePosition_, size, overwritten);

  // At the end the line is appended rather than written at the size found:
  // a program that appends without a lock may have done so a moment ago.
  const bool atEnd = writePosition_ >= size;
  const platform::Transfer written =
      atEnd ? file_->append(asBytes(line)) : file_->writeAt(writePosition_, asBytes(line));
  if (written.bytes == line.size()) {
    writePosition_ += line.size();
    sizeSeen_ = std::max(size, writePosition_);
    return;
  }
  // The write's own reason, before the undo's calls can replace it.
  const std::string reason = written.error == FileError::kNone
                                 ? "the disk took " + std::to_string(written.bytes) + " of the " +
                                       std::to_string(line.size()) + " bytes"
                                 : reasonFor(written.error, file_->errorReason());
  const std::string writing = "appending a line at " + byteRange(writePosition_, line.size());
  if (written.bytes > 0) {
    // An appended line begins wherever the end was at the moment of the
    // write; when the system cannot say where that was, nothing is undone.
    if (!atEnd) {
      undoLine(writePosition_, written.bytes, overwritten, size);
    } else if (const platform::FileSize end = file_->appendedEnd();
               end.error == FileError::kNone && end.bytes >= written.bytes) {
      const std::uint64_t start = end.bytes - written.bytes;
      undoLine(start, written.bytes, {}, std::max(size, start));
    }
  }
  if (written.error == FileError::kNone || written.error == FileError::kNoSpace) {
    file_->close();
    file_.reset();
    failFileOperation(FailureCode::kDiskFull, name_, writing, reason, where);
  }
  failFileOperation(transferFailure(written.error), name_, writing, reason, where);
}

std::uint64_t TextAppender::sizeForLine(std::string_view doing, SourceLocation where) {
  // The size holdTail found under the lock held since serves when nothing
  // had changed and the line goes at the end: the appending write puts it
  // after whatever a program that appends without a lock added meanwhile,
  // overwriting nothing. Otherwise the size is asked now.
  const std::optional<std::uint64_t> held = std::exchange(sizeWhenHeld_, std::nullopt);
  if (held && *held == sizeSeen_ && writePosition_ >= *held) return *held;
  const platform::FileSize found = file_->size();
  if (found.error != FileError::kNone) {
    failTransfer(found.error, *file_, name_, doing, where);
  }
  return found.bytes;
}

void TextAppender::undoLine(std::uint64_t start, std::size_t landed, std::string_view overwritten,
                            std::uint64_t sizeBefore) {
  // Best effort: the run stops with the write's own failure either way.
  // The lock on the file's end is still held, but a program that appends
  // without one may have written after the line's bytes.
  const platform::FileSize now = file_->size();
  if (now.error != FileError::kNone || now.bytes != std::max(sizeBefore, start + landed)) return;
  if (!overwritten.empty()) {
    file_->writeAt(start, asBytes(overwritten.substr(0, std::min(overwritten.size(), landed))));
  }
  if (start + landed > sizeBefore) file_->truncate(sizeBefore);
}

void TextAppender::holdTail(SourceLocation where) {
  if (!file_) failRun(FailureCode::kBadFileNameOrNumber, where);
  TailLock tail(file_, platform::LockKind::kExclusive, tailHeldFrom_);
  if (const FileError error = tail.reachBackTo(writePosition_); error != FileError::kNone) {
    failTransfer(error, *file_, name_, lockingFrom(writePosition_), where);
  }
  const platform::FileSize found = file_->size();
  if (found.error != FileError::kNone) {
    failTransfer(found.error, *file_, name_, "finding its end", where);
  }
  // Another program changed the log since: the next line is looked for
  // from here, as appendLine will look.
  if (found.bytes != sizeSeen_) {
    const std::uint64_t from = endMarkSearchStart(found.bytes);
    if (const FileError error = tail.reachBackTo(from); error != FileError::kNone) {
      failTransfer(error, *file_, name_, lockingFrom(from), where);
    }
  }
  tailHeldFrom_ = tail.keep();
  sizeWhenHeld_ = found.bytes;
}

void TextAppender::releaseTail() {
  if (file_ && tailHeldFrom_) file_->unlockRange(*tailHeldFrom_, platform::kToAnyEnd);
  tailHeldFrom_.reset();
  sizeWhenHeld_.reset();
}

TextAppender::Read TextAppender::readFrom(std::uint64_t position, std::size_t length,
                                          SourceLocation where) {
  if (!file_) failRun(FailureCode::kBadFileNameOrNumber, where);
  TailLock tail(file_, platform::LockKind::kShared);
  if (const FileError error = tail.reachBackTo(position); error != FileError::kNone) {
    failTransfer(error, *file_, name_, lockingFrom(position), where);
  }
  const platform::FileSize found = file_->size();
  if (found.error != FileError::kNone) {
    failTransfer(found.error, *file_, name_, "finding its size", where);
  }
  Read read{found.bytes, {}};
  if (position < found.bytes) {
    read.bytes.resize(
        static_cast<std::size_t>(std::min<std::uint64_t>(found.bytes - position, length)));
    const platform::Transfer got = file_->readAt(position, asWritableBytes(read.bytes));
    if (got.error != FileError::kNone) {
      failTransfer(got.error, *file_, name_, "reading " + byteRange(position, read.bytes.size()),
                   where);
    }
    read.bytes.resize(got.bytes);
  }
  return read;
}

std::uint64_t TextAppender::sizeNow(SourceLocation where) {
  const platform::FileSize found = file_->size();
  if (found.error != FileError::kNone) {
    failTransfer(found.error, *file_, name_, "finding its size", where);
  }
  return found.bytes;
}

std::string TextAppender::readSpan(std::uint64_t from, std::uint64_t to, SourceLocation where) {
  std::string bytes(static_cast<std::size_t>(to - from), '\0');
  const platform::Transfer got = file_->readAt(from, asWritableBytes(bytes));
  if (got.error != FileError::kNone) {
    failTransfer(got.error, *file_, name_, "reading " + byteRange(from, bytes.size()), where);
  }
  bytes.resize(got.bytes);
  return bytes;
}

void TextAppender::writeSpan(std::uint64_t at, std::string_view bytes, SourceLocation where) {
  if (bytes.empty()) return;
  const platform::Transfer written = file_->writeAt(at, asBytes(bytes));
  if (written.bytes == bytes.size() && written.error == FileError::kNone) return;
  const std::string doing = "moving its lines up at " + byteRange(at, bytes.size());
  if (written.error == FileError::kNone || written.error == FileError::kNoSpace) {
    failFileOperation(FailureCode::kDiskFull, name_, doing,
                      "the disk took " + std::to_string(written.bytes) + " of the " +
                          std::to_string(bytes.size()) + " bytes",
                      where);
  }
  failTransfer(written.error, *file_, name_, doing, where);
}

void TextAppender::cutTo(std::uint64_t size, SourceLocation where) {
  if (const FileError error = file_->truncate(size); error != FileError::kNone) {
    failTransfer(error, *file_, name_, "cutting it to " + std::to_string(size) + " bytes", where);
  }
}

bool TextAppender::takeOutLine(std::uint64_t position, std::string_view line,
                               std::string_view restored, const BeforeMove& beforeMove,
                               SourceLocation where) {
  if (!file_) failRun(FailureCode::kBadFileNameOrNumber, where);
  if (restored.size() > line.size()) return false;
  // Held from the line on, as a line is written: a program that locks
  // before it appends waits until the lines after it have moved up.
  TailLock tail(file_);
  if (const FileError error = tail.reachBackTo(position); error != FileError::kNone) {
    failTransfer(error, *file_, name_, lockingFrom(position), where);
  }

  // The size taken under the lock, and the line's bytes checked before
  // anything moves: what is there now is the line or it stays.
  std::uint64_t end = sizeNow(where);
  if (end < position + line.size()) return false;
  std::string found = readSpan(position, end, where);
  if (found.size() != end - position || found.compare(0, line.size(), line) != 0) return false;
  const std::uint64_t shrink = line.size() - restored.size();
  // What the file holds from the line's position on once it is out.
  std::string moved = std::string(restored) + found.substr(line.size());
  if (beforeMove && !beforeMove(end, moved)) return false;
  if (shrink == 0) {
    writeSpan(position, restored, where);
    sizeSeen_ = kSizeUnknown;
    return true;
  }
  writeSpan(position, moved, where);
  // A program that appends without a lock may have done so meanwhile: its
  // bytes move up too, until the end stays where it was last seen. Only
  // one that appends between that last look and the cut can lose its bytes;
  // no system call closes that window.
  for (std::uint64_t now = sizeNow(where); now > end; now = sizeNow(where)) {
    const std::string appended = readSpan(end, now, where);
    moved += appended;
    // Past the first look, the move has begun: it goes on, recorded or not.
    if (beforeMove) (void)beforeMove(now, moved);
    writeSpan(end - shrink, appended, where);
    end = now;
  }
  cutTo(end - shrink, where);
  // The next line, if any, looks for the write position anew.
  sizeSeen_ = kSizeUnknown;
  return true;
}

bool TextAppender::finishMove(std::uint64_t position, std::string_view line,
                              std::uint64_t sizeBefore, std::string_view bytes,
                              SourceLocation where) {
  if (!file_) failRun(FailureCode::kBadFileNameOrNumber, where);
  const std::uint64_t newEnd = position + bytes.size();
  if (sizeBefore < position + line.size() || newEnd > sizeBefore) return false;
  // What the file held from `position` to `sizeBefore` before the move: the
  // line, then the bytes that move up, which end `bytes`.
  const std::uint64_t tailSize = sizeBefore - position - line.size();
  if (tailSize > bytes.size()) return false;
  const std::string before = std::string(line) + std::string(bytes.substr(bytes.size() - tailSize));
  TailLock tail(file_);
  if (const FileError error = tail.reachBackTo(position); error != FileError::kNone) {
    failTransfer(error, *file_, name_, lockingFrom(position), where);
  }
  const std::uint64_t size = sizeNow(where);
  const std::string now = size > position ? readSpan(position, size, where) : std::string();
  // The move writes only up to the new end: each byte there is as before or
  // as the move writes it, whatever part of it reached the disk.
  const std::size_t written = static_cast<std::size_t>(bytes.size());
  for (std::size_t i = 0; i < std::min(now.size(), written); ++i) {
    if (now[i] != before[i] && now[i] != bytes[i]) return false;
  }
  // Past the new end: the old bytes up to the old end while the cut has
  // not been made; whatever follows them, or follows the new end once it
  // has, another program appended since.
  std::string kept;
  if (now.size() > written) {
    const std::string_view past = std::string_view(now).substr(written);
    const std::string_view oldPast = std::string_view(before).substr(written);
    kept = std::string(past.starts_with(oldPast) ? past.substr(oldPast.size()) : past);
  }
  writeSpan(position, std::string(bytes) + kept, where);
  cutTo(newEnd + kept.size(), where);
  sizeSeen_ = kSizeUnknown;
  return true;
}

void TextAppender::close(SourceLocation where) {
  if (!file_) return;
  tailHeldFrom_.reset();
  sizeWhenHeld_.reset();
  const std::unique_ptr<platform::File> file = std::move(file_);
  syncAndClose(*file, name_, where);
}

TextAppender openForAppending(platform::FileSystem& files, std::string_view name,
                              SourceLocation where) {
  // Reading and writing both: the end mark has to be looked for. A file
  // that grants writing only is refused like any other.
  auto [opened, doing] = openOrCreate(files, name);
  if (opened.error != FileError::kNone) failOpening(opened, name, doing, where);
  const std::string found(foundName(opened, name));
  platform::File& file = *opened.file;

  const platform::FileSize end = file.size();
  if (end.error != FileError::kNone) {
    failFileOperation(openFailure(end.error), found, "finding its end",
                      reasonFor(end.error, file.errorReason()), where);
  }
  const std::uint64_t size = end.bytes;
  // The bytes looked at under a shared lock, so that a line another
  // program is appending under a lock is not caught half written.
  const std::uint64_t start = endMarkSearchStart(size);
  FileError error = size > 0 ? file.lockRange(start, size - start, platform::LockKind::kShared)
                             : FileError::kNone;
  std::uint64_t position = size;
  std::string tailText;
  if (error == FileError::kNone) {
    error = findWritePosition(file, size, position, &tailText);
    if (size > 0) file.unlockRange(start, size - start);
  }
  if (error != FileError::kNone) {
    failFileOperation(openFailure(error), found, "reading its end",
                      reasonFor(error, file.errorReason()), where);
  }
  return TextAppender(std::move(opened.file), found, position, size, std::move(tailText));
}

}  // namespace korvalin
