#include "io/text_appender.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <span>
#include <string>
#include <utility>

#include "base/bytes.h"
#include "base/failure.h"
#include "io/file_errors.h"

namespace korvalin {
namespace {

using platform::FileError;

constexpr std::uint8_t kEndOfText = 0x1A;

// The write position is looked for only this far back from the end.
constexpr std::size_t kEndMarkSearch = 128;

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
  std::string line(text);
  line += "\r\n";

  const std::string doing = "appending a line";
  const platform::FileSize found = file_->size();
  if (found.error != FileError::kNone) failTransfer(found.error, *file_, name_, doing, where);
  const std::uint64_t size = found.bytes;
  // Another program wrote to the log since this run's last line: its bytes
  // are kept and this line follows them.
  if (size != sizeSeen_) writePosition_ = size;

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

  const platform::Transfer written = file_->writeAt(writePosition_, asBytes(line));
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
  if (written.bytes > 0) undoLine(writePosition_, overwritten, size);
  if (written.error == FileError::kNone || written.error == FileError::kNoSpace) {
    file_->close();
    file_.reset();
    failFileOperation(FailureCode::kDiskFull, name_, writing, reason, where);
  }
  failFileOperation(transferFailure(written.error), name_, writing, reason, where);
}

void TextAppender::undoLine(std::uint64_t position, std::string_view overwritten,
                            std::uint64_t sizeBefore) {
  // Best effort: the run stops with the write's own failure either way.
  if (!overwritten.empty()) {
    file_->writeAt(position, asBytes(overwritten));
  }
  file_->truncate(sizeBefore);
}

void TextAppender::close(SourceLocation where) {
  if (!file_) return;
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

  const platform::FileSize end = opened.file->size();
  if (end.error != FileError::kNone) {
    failFileOperation(openFailure(end.error), found, "finding its end",
                      reasonFor(end.error, opened.file->errorReason()), where);
  }
  const std::uint64_t size = end.bytes;
  std::uint64_t position = size;
  std::string tailText;
  if (size > 0) {
    const std::uint64_t start = size > kEndMarkSearch ? size - kEndMarkSearch : 0;
    std::array<std::uint8_t, kEndMarkSearch> tail{};
    const platform::Transfer read = opened.file->readAt(
        start, std::span<std::uint8_t>(tail.data(), static_cast<std::size_t>(size - start)));
    if (read.error != FileError::kNone) {
      failFileOperation(openFailure(read.error), found, "reading its end",
                        reasonFor(read.error, opened.file->errorReason()), where);
    }
    const auto readEnd = tail.begin() + static_cast<std::ptrdiff_t>(read.bytes);
    if (const auto mark = std::find(tail.begin(), readEnd, kEndOfText); mark != readEnd) {
      position = start + static_cast<std::uint64_t>(mark - tail.begin());
      tailText.assign(mark, readEnd);
    }
  }
  return TextAppender(std::move(opened.file), found, position, size, std::move(tailText));
}

}  // namespace korvalin
