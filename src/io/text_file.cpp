#include "io/text_file.h"

#include <algorithm>
#include <cstdint>
#include <span>
#include <string>
#include <utility>

#include "base/bytes.h"
#include "base/failure.h"
#include "io/file_errors.h"
#include "io/number_text.h"

namespace korvalin {
namespace {

using platform::Access;
using platform::FileError;

constexpr std::uint8_t kNul = 0x00;
constexpr std::uint8_t kLineFeed = 0x0A;
constexpr std::uint8_t kCarriageReturn = 0x0D;
constexpr std::uint8_t kEndOfText = 0x1A;
constexpr std::uint8_t kBlank = 0x20;
constexpr std::uint8_t kQuote = 0x22;
constexpr std::uint8_t kComma = 0x2C;

// The write position is looked for only this far back from the end.
constexpr std::size_t kEndMarkSearch = 128;

// Adds one byte to the text of an item or line being read; the first
// `marks` bytes of `text` (a quoted item's opening mark) are not its own.
void addByte(std::string& text, std::uint8_t byte, SourceLocation where, std::size_t marks = 0) {
  if (text.size() - marks == kLongestText) failRun(FailureCode::kOutOfStringSpace, where);
  text.push_back(static_cast<char>(byte));
}

// The first byte of an item or line, after leading blanks when `skipBlanks`
// is set. Nothing left is "Input past end of file".
std::uint8_t firstByte(TextReader& reader, bool skipBlanks, SourceLocation where) {
  std::optional<std::uint8_t> byte = reader.next(where);
  while (byte && skipBlanks && *byte == kBlank) byte = reader.next(where);
  if (!byte) failRun(FailureCode::kInputPastEndOfFile, where);
  return *byte;
}

// After the CR that ended an item or line: one LF directly after it belongs
// to the line end; any other byte is the next read's.
void finishLineEnd(TextReader& reader, SourceLocation where) {
  const std::optional<std::uint8_t> byte = reader.next(where);
  if (byte && *byte != kLineFeed) reader.putBack(*byte);
}

// Taken after an item that ended on a blank or a closing quotation mark:
// further blanks, then one comma or one line end, belong to this item.
void skipSeparator(TextReader& reader, SourceLocation where) {
  std::optional<std::uint8_t> byte = reader.next(where);
  while (byte && *byte == kBlank) byte = reader.next(where);
  if (!byte || *byte == kComma) return;
  if (*byte == kCarriageReturn) {
    finishLineEnd(reader, where);
    return;
  }
  reader.putBack(*byte);
}

// What an unquoted item does with a blank and with the LFs inside it.
struct ItemRules {
  bool blankEnds;
  bool keepLineFeeds;
};

// Gathers an unquoted item from `byte` on and takes what follows its end.
std::string gatherItem(TextReader& reader, std::uint8_t byte, ItemRules rules,
                       SourceLocation where) {
  std::string raw;
  std::optional<std::uint8_t> current = byte;
  while (current) {
    const std::uint8_t b = *current;
    if (b == kCarriageReturn) {
      finishLineEnd(reader, where);
      return raw;
    }
    if (b == kComma) return raw;
    if (b == kBlank && rules.blankEnds) {
      skipSeparator(reader, where);
      return raw;
    }
    if (b == kLineFeed) {
      // A run of LFs is text, not a line end; a CR right after the run
      // belongs to it and is dropped.
      while (current && *current == kLineFeed) {
        if (rules.keepLineFeeds) addByte(raw, kLineFeed, where);
        current = reader.next(where);
      }
      if (current && *current == kCarriageReturn) current = reader.next(where);
      continue;
    }
    if (b != kNul) addByte(raw, b, where);
    current = reader.next(where);
  }
  return raw;
}

// A quoted item: everything up to the closing quotation mark, which is
// followed by the separator step. The opening mark heads the raw text.
std::string gatherQuoted(TextReader& reader, SourceLocation where) {
  std::string raw(1, static_cast<char>(kQuote));
  for (std::optional<std::uint8_t> byte = reader.next(where); byte; byte = reader.next(where)) {
    if (*byte == kQuote) {
      skipSeparator(reader, where);
      return raw;
    }
    if (*byte != kNul) addByte(raw, *byte, where, 1);
  }
  return raw;
}

}  // namespace

TextReader::TextReader(std::unique_ptr<platform::File> file, std::string name)
    : file_(std::move(file)), name_(std::move(name)) {}

std::optional<std::uint8_t> TextReader::next(SourceLocation where) {
  if (pushedBack_) return std::exchange(pushedBack_, std::nullopt);
  if (ended_) return std::nullopt;
  if (blockPosition_ == blockLength_) {
    if (!file_) failRun(FailureCode::kBadFileNameOrNumber, where);
    if (interrupted_) {
      if (const int signal = interrupted_(); signal != 0) throw ReadInterrupted(signal);
    }
    const platform::Transfer read = file_->readAt(fileOffset_, block_);
    if (read.error != FileError::kNone) {
      failTransfer(read.error, *file_, name_, "reading " + byteRange(fileOffset_, block_.size()),
                   where);
    }
    fileOffset_ += read.bytes;
    blockLength_ = read.bytes;
    blockPosition_ = 0;
    if (blockLength_ == 0) {
      ended_ = true;
      return std::nullopt;
    }
  }
  const std::uint8_t byte = block_[blockPosition_++];
  if (byte == kEndOfText) {
    ended_ = true;
    return std::nullopt;
  }
  return byte;
}

void TextReader::putBack(std::uint8_t byte) { pushedBack_ = byte; }

bool TextReader::lockForRun(SourceLocation where) {
  if (!file_) failRun(FailureCode::kBadFileNameOrNumber, where);
  const FileError error = file_->lockForRun();
  if (error == FileError::kLockViolation) return false;
  if (error != FileError::kNone) {
    failFileOperation(openFailure(error), name_, "locking it for the run",
                      reasonFor(error, file_->errorReason()), where);
  }
  return true;
}

void TextReader::close(SourceLocation where) {
  if (!file_) return;
  const std::unique_ptr<platform::File> file = std::move(file_);
  if (const FileError error = file->close(); error != FileError::kNone) {
    failTransfer(error, *file, name_, "closing", where);
  }
}

TextAppender::TextAppender(std::unique_ptr<platform::File> file, std::string name,
                           std::uint64_t writePosition, std::uint64_t size)
    : file_(std::move(file)),
      name_(std::move(name)),
      writePosition_(writePosition),
      sizeSeen_(size) {}

void TextAppender::appendLine(std::string_view text, SourceLocation where) {
  if (!file_) failRun(FailureCode::kBadFileNameOrNumber, where);
  std::string line(text);
  line += "\r\n";

  const std::string doing = "appending a line";
  std::uint64_t size = 0;
  if (const FileError error = file_->size(size); error != FileError::kNone) {
    failTransfer(error, *file_, name_, doing, where);
  }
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

TextReader openForReading(platform::FileSystem& files, std::string_view name,
                          SourceLocation where) {
  platform::Opened opened = files.open(name, Access::kReadOnly);
  switch (opened.error) {
    case FileError::kNone: {
      std::string found = opened.name.empty() ? std::string(name) : std::move(opened.name);
      return TextReader(std::move(opened.file), std::move(found));
    }
    case FileError::kPathNotFound:
    case FileError::kLockViolation:
    case FileError::kAccessDenied:
    case FileError::kWriteProtected:
    case FileError::kAmbiguousName:  // several names differing only in case: never guess
    case FileError::kDeviceError:
    case FileError::kNotRegularFile:
      failOpening(opened, name, "opening for reading", where);
    default:
      // A file that cannot be read for any other reason counts as absent.
      failFileOperation(FailureCode::kFileNotFound, opened.name.empty() ? name : opened.name,
                        "opening for reading", reasonFor(opened.error, opened.reason), where);
  }
}

TextAppender openForAppending(platform::FileSystem& files, std::string_view name,
                              SourceLocation where) {
  // Reading and writing both: the end mark has to be looked for. A file
  // that grants writing only is refused like any other.
  platform::Opened opened = files.open(name, Access::kReadWrite);
  std::string_view doing = "opening for reading and writing";
  if (opened.error == FileError::kNotFound) {
    opened = files.create(name);
    doing = "creating";
  }
  if (opened.error != FileError::kNone) failOpening(opened, name, doing, where);
  const std::string found = opened.name.empty() ? std::string(name) : opened.name;

  std::uint64_t size = 0;
  if (const FileError error = opened.file->size(size); error != FileError::kNone) {
    failFileOperation(openFailure(error), found, "finding its end",
                      reasonFor(error, opened.file->errorReason()), where);
  }
  std::uint64_t position = size;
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
    }
  }
  return TextAppender(std::move(opened.file), found, position, size);
}

double readNumberItem(TextReader& reader, SourceLocation where) {
  const std::uint8_t first = firstByte(reader, true, where);
  const std::string raw =
      gatherItem(reader, first, {.blankEnds = true, .keepLineFeeds = true}, where);
  return convertNumberText(raw, where);
}

std::string readWordItem(TextReader& reader, SourceLocation where) {
  const std::uint8_t first = firstByte(reader, true, where);
  const std::string raw =
      first == kQuote
          ? gatherQuoted(reader, where)
          : gatherItem(reader, first, {.blankEnds = false, .keepLineFeeds = false}, where);
  std::string_view value = raw;
  const std::size_t start = value.find_first_not_of(" \t\n");
  if (start == std::string_view::npos) return {};
  value.remove_prefix(start);
  if (value.front() == static_cast<char>(kQuote)) return std::string(value.substr(1));
  return std::string(value.substr(0, value.find_last_not_of(' ') + 1));
}

std::string readWholeLine(TextReader& reader, SourceLocation where) {
  std::string line;
  std::optional<std::uint8_t> byte = firstByte(reader, false, where);
  while (byte) {
    if (*byte == kCarriageReturn) {
      finishLineEnd(reader, where);
      return line;
    }
    if (*byte == kLineFeed) {
      // LFs and one CR right after them stay in the line.
      while (byte && *byte == kLineFeed) {
        addByte(line, kLineFeed, where);
        byte = reader.next(where);
      }
      if (byte && *byte == kCarriageReturn) {
        addByte(line, kCarriageReturn, where);
        byte = reader.next(where);
      }
      continue;
    }
    if (*byte != kNul) addByte(line, *byte, where);
    byte = reader.next(where);
  }
  return line;
}

}  // namespace korvalin
