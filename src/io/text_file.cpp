#include "io/text_file.h"

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <utility>

#include "base/ascii.h"
#include "base/bytes.h"
#include "base/digits.h"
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
constexpr std::uint8_t kBlank = 0x20;
constexpr std::uint8_t kQuote = 0x22;
constexpr std::uint8_t kComma = 0x2C;

// One read of an item or line: the reader, what the value read is, the
// line it starts on and the call that asked for it, for the line a failure
// leaves for standard error.
struct ItemRead {
  TextReader& reader;
  std::string_view what;
  SourceLocation where;
  std::int64_t line = 0;

  std::optional<std::uint8_t> next() const { return reader.next(where); }

  [[noreturn]] void fail(FailureCode code, std::string_view reason) const {
    std::string diagnostic = reader.name();
    diagnostic += ": line ";
    diagnostic += std::to_string(line);
    diagnostic += ": reading ";
    diagnostic += what;
    diagnostic += ": ";
    diagnostic += reason;
    if (reader.mixesLineEnds()) {
      diagnostic += "; the file mixes CR LF line ends with LF alone (line ";
      diagnostic += std::to_string(reader.firstLoneLineFeed());
      diagnostic +=
          " ends in LF alone), and where lines end in CR LF an LF alone is read as text, not as "
          "a line end: save the file with one kind of line end, all CR LF or all LF, and run "
          "again";
    }
    failRun(code, std::move(diagnostic), where);
  }
};

// Adds one byte to the text of an item or line being read; the first
// `marks` bytes of `text` (a quoted item's opening mark) are not its own.
void addByte(const ItemRead& read, std::string& text, std::uint8_t byte, std::size_t marks = 0) {
  if (text.size() - marks == kLongestText) {
    read.fail(FailureCode::kOutOfStringSpace, quotedText(std::string_view(text).substr(marks), 20) +
                                                  " is longer than the longest text, 32767 bytes");
  }
  text.push_back(static_cast<char>(byte));
}

// The first byte of an item or line, after leading blanks when `skipBlanks`
// is set, and the line it is on. Nothing left is "Input past end of file".
std::uint8_t firstByte(ItemRead& read, bool skipBlanks) {
  std::optional<std::uint8_t> byte = read.next();
  while (byte && skipBlanks && *byte == kBlank) byte = read.next();
  if (!byte) {
    read.line = read.reader.nextLine();
    read.fail(FailureCode::kInputPastEndOfFile, "the file ends before this value");
  }
  read.line = read.reader.line();
  return *byte;
}

// After the CR that ended an item or line: one LF directly after it belongs
// to the line end; any other byte is the next read's.
void finishLineEnd(const ItemRead& read) {
  const std::optional<std::uint8_t> byte = read.next();
  if (byte && *byte != kLineFeed) read.reader.putBack(*byte);
}

// Taken after an item that ended on a blank or a closing quotation mark:
// further blanks, then one comma or one line end, belong to this item.
void skipSeparator(const ItemRead& read) {
  std::optional<std::uint8_t> byte = read.next();
  while (byte && *byte == kBlank) byte = read.next();
  if (!byte || *byte == kComma) return;
  if (*byte == kCarriageReturn) {
    finishLineEnd(read);
    return;
  }
  read.reader.putBack(*byte);
}

// What an unquoted item does with a blank and with the LFs inside it.
struct ItemRules {
  bool blankEnds;
  bool keepLineFeeds;
};

// Gathers an unquoted item from `byte` on and takes what follows its end.
std::string gatherItem(const ItemRead& read, std::uint8_t byte, ItemRules rules) {
  std::string raw;
  std::optional<std::uint8_t> current = byte;
  while (current) {
    const std::uint8_t b = *current;
    if (b == kCarriageReturn) {
      finishLineEnd(read);
      return raw;
    }
    if (b == kComma) return raw;
    if (b == kBlank && rules.blankEnds) {
      skipSeparator(read);
      return raw;
    }
    if (b == kLineFeed) {
      // A run of LFs is text, not a line end; a CR right after the run
      // belongs to it and is dropped.
      while (current && *current == kLineFeed) {
        if (rules.keepLineFeeds) addByte(read, raw, kLineFeed);
        current = read.next();
      }
      if (current && *current == kCarriageReturn) current = read.next();
      continue;
    }
    if (b != kNul) addByte(read, raw, b);
    current = read.next();
  }
  return raw;
}

// A quoted item: everything up to the closing quotation mark, which is
// followed by the separator step. The opening mark heads the raw text.
std::string gatherQuoted(const ItemRead& read) {
  std::string raw(1, static_cast<char>(kQuote));
  for (std::optional<std::uint8_t> byte = read.next(); byte; byte = read.next()) {
    if (*byte == kQuote) {
      skipSeparator(read);
      return raw;
    }
    if (*byte != kNul) addByte(read, raw, *byte, 1);
  }
  return raw;
}

// The value of a word item's raw text.
std::string wordValue(std::string_view raw) {
  const std::size_t start = raw.find_first_not_of(" \t\n");
  if (start == std::string_view::npos) return {};
  raw.remove_prefix(start);
  if (raw.front() == static_cast<char>(kQuote)) return std::string(raw.substr(1));
  return std::string(raw.substr(0, raw.find_last_not_of(' ') + 1));
}

std::string wholeLine(ItemRead& read) {
  std::string line;
  std::optional<std::uint8_t> byte = firstByte(read, false);
  while (byte) {
    if (*byte == kCarriageReturn) {
      finishLineEnd(read);
      return line;
    }
    if (*byte == kLineFeed) {
      // LFs and one CR right after them stay in the line.
      while (byte && *byte == kLineFeed) {
        addByte(read, line, kLineFeed);
        byte = read.next();
      }
      if (byte && *byte == kCarriageReturn) {
        addByte(read, line, kCarriageReturn);
        byte = read.next();
      }
      continue;
    }
    if (*byte != kNul) addByte(read, line, *byte);
    byte = read.next();
  }
  return line;
}

// Why a number's text fails to convert, for the failure's line.
std::string_view conversionReason(FailureCode code) {
  return code == FailureCode::kOverflow
             ? "the number is beyond the largest a double holds"
             : "a \"%\" or \"&\" after it needs a whole number within 16 or 32 bits";
}

}  // namespace

TextReader::TextReader(std::unique_ptr<platform::File> file, std::string name)
    : file_(std::move(file)), name_(std::move(name)) {}

std::optional<std::uint8_t> TextReader::next(SourceLocation where) {
  if (pushedBack_) {
    line_ = pushedBackLine_;
    return std::exchange(pushedBack_, std::nullopt);
  }
  if (lineFeedPending_) {
    lineFeedPending_ = false;
    return kLineFeed;
  }
  if (ended_) return std::nullopt;
  if (blockPosition_ == blockLength_ && !readBlock(where)) return std::nullopt;
  const std::uint8_t byte = block_[blockPosition_++];
  if (byte == kEndOfText) {
    ended_ = true;
    return std::nullopt;
  }
  countLine(byte);
  if (lineEnds_ == LineEnds::kUndecided && (byte == kCarriageReturn || byte == kLineFeed)) {
    decideLineEnds(byte, where);
  }
  if (byte == kLineFeed && lineEnds_ == LineEnds::kLineFeeds) {
    lineFeedPending_ = true;
    return kCarriageReturn;
  }
  return byte;
}

bool TextReader::readBlock(SourceLocation where) {
  // A block read short ended at the end of the file: no read past it.
  blockLength_ = lastBlockRead_ ? 0 : readChecked(fileOffset_, block_, where);
  fileOffset_ += blockLength_;
  blockPosition_ = 0;
  lastBlockRead_ = blockLength_ < block_.size();
  if (blockLength_ == 0) ended_ = true;
  return blockLength_ != 0;
}

std::size_t TextReader::readChecked(std::uint64_t offset, std::span<std::uint8_t> into,
                                    SourceLocation where) {
  if (!file_) failRun(FailureCode::kBadFileNameOrNumber, where);
  if (interrupted_) {
    if (const int signal = interrupted_(); signal != 0) interruptRun(signal);
  }
  const platform::Transfer read = file_->readAt(offset, into);
  if (read.error != FileError::kNone) {
    failTransfer(read.error, *file_, name_, "reading " + byteRange(offset, into.size()), where);
  }
  return read.bytes;
}

void TextReader::countLine(std::uint8_t byte) {
  // The LF of a CR LF is on the line the CR ends.
  if (byte == kLineFeed && afterCarriageReturn_) {
    line_ = nextLine_ - 1;
    sawCarriageReturnLineFeed_ = true;
  } else {
    line_ = nextLine_;
    if (byte == kCarriageReturn || byte == kLineFeed) ++nextLine_;
    if (byte == kLineFeed && firstLoneLineFeed_ == 0) firstLoneLineFeed_ = line_;
  }
  afterCarriageReturn_ = byte == kCarriageReturn;
}

std::int64_t TextReader::nextLine() const {
  if (pushedBack_) return pushedBackLine_;
  return lineFeedPending_ ? line_ : nextLine_;
}

void TextReader::putBack(std::uint8_t byte) {
  pushedBack_ = byte;
  pushedBackLine_ = line_;
}

TextForm TextReader::startEditedText(SourceLocation where) {
  lineEnds_ = LineEnds::kUndecided;
  if (ended_ || !readBlock(where)) return TextForm::kPlain;
  const auto startsWith = [this](std::initializer_list<std::uint8_t> mark) {
    return blockLength_ >= mark.size() && std::equal(mark.begin(), mark.end(), block_.begin());
  };
  if (startsWith({0xFF, 0xFE}) || startsWith({0xFE, 0xFF})) return TextForm::kUtf16;
  if (startsWith({0xEF, 0xBB, 0xBF})) {
    blockPosition_ = 3;
    return TextForm::kUtf8WithMark;
  }
  return TextForm::kPlain;
}

void TextReader::decideLineEnds(std::uint8_t byte, SourceLocation where) {
  lineEnds_ = LineEnds::kAsWritten;
  if (byte == kCarriageReturn) return;
  // The first line end is an LF: look ahead, up to the end of the readable
  // text, for a CR. The rest of the block is at hand; further blocks are
  // read ahead only for a text longer than one block, and the reads take
  // them again afterwards.
  const auto decided = [this](std::span<const std::uint8_t> bytes) {
    for (const std::uint8_t b : bytes) {
      if (b == kCarriageReturn) return true;
      if (b == kEndOfText) {
        lineEnds_ = LineEnds::kLineFeeds;
        return true;
      }
    }
    return false;
  };
  if (decided(std::span(block_).subspan(blockPosition_, blockLength_ - blockPosition_))) return;
  // A block read short ended at the end of the file.
  std::size_t length = blockLength_;
  std::array<std::uint8_t, kBlockSize> ahead{};
  for (std::uint64_t offset = fileOffset_; length == kBlockSize; offset += length) {
    length = readChecked(offset, ahead, where);
    if (decided(std::span(ahead).first(length))) return;
  }
  lineEnds_ = LineEnds::kLineFeeds;
}

std::uint64_t TextReader::size(SourceLocation where) {
  if (!file_) failRun(FailureCode::kBadFileNameOrNumber, where);
  const platform::FileSize size = file_->size();
  if (size.error != FileError::kNone)
    failTransfer(size.error, *file_, name_, "finding its size", where);
  return size.bytes;
}

void TextReader::lockForReading(SourceLocation where) {
  if (!file_) failRun(FailureCode::kBadFileNameOrNumber, where);
  const FileError error = file_->lockRange(0, platform::kToAnyEnd, platform::LockKind::kShared);
  if (error != FileError::kNone) {
    failFileOperation(openFailure(error), name_, "locking it for reading",
                      reasonFor(error, file_->errorReason()), where);
  }
}

void TextReader::close(SourceLocation where) {
  if (!file_) return;
  const std::unique_ptr<platform::File> file = std::move(file_);
  if (const FileError error = file->close(); error != FileError::kNone) {
    failTransfer(error, *file, name_, "closing", where);
  }
}

TextReader openForReading(platform::FileSystem& files, std::string_view name,
                          SourceLocation where) {
  platform::Opened opened = files.open(name, Access::kReadOnly);
  switch (opened.error) {
    case FileError::kNone: {
      std::string found(foundName(opened, name));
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
      failFileOperation(FailureCode::kFileNotFound, foundName(opened, name), "opening for reading",
                        reasonFor(opened.error, opened.reason), where);
  }
}

TextItem readItem(TextReader& reader, ItemKind kind, std::string_view what, SourceLocation where) {
  ItemRead read{reader, what, where};
  TextItem item;
  if (kind == ItemKind::kLine) {
    item.raw = wholeLine(read);
    item.text = item.raw;
  } else {
    const std::uint8_t first = firstByte(read, true);
    if (kind == ItemKind::kNumber) {
      item.raw = gatherItem(read, first, {.blankEnds = true, .keepLineFeeds = true});
    } else {
      item.raw = first == kQuote
                     ? gatherQuoted(read)
                     : gatherItem(read, first, {.blankEnds = false, .keepLineFeeds = false});
      item.text = wordValue(item.raw);
    }
  }
  item.line = read.line;
  if (kind == ItemKind::kNumber) {
    try {
      const NumberItemText number = readNumberText(item.raw, where);
      item.number = number.value;
      item.shape = number.shape;
    } catch (const RunFailure& failure) {
      // The same failure, with the line that names the item.
      read.fail(failure.code(),
                quotedText(item.raw) + ": " + std::string(conversionReason(failure.code())));
    }
  }
  return item;
}

std::string quotedText(std::string_view text, std::size_t longest) {
  std::string quoted = "\"";
  for (const char c : text.substr(0, longest)) {
    const auto byte = static_cast<std::uint8_t>(c);
    if (byte == '"' || byte == '\\') {
      quoted += '\\';
      quoted += c;
    } else if (byte == kCarriageReturn) {
      quoted += "\\r";
    } else if (byte == kLineFeed) {
      quoted += "\\n";
    } else if (byte == '\t') {
      quoted += "\\t";
    } else if (byte < kBlank || byte > 0x7E) {
      quoted += "\\x";
      quoted += kHexDigits[byte >> 4];
      quoted += kHexDigits[byte & 0xFU];
    } else {
      quoted += c;
    }
  }
  quoted += '"';
  if (text.size() > longest) quoted += "...";
  return quoted;
}

}  // namespace korvalin
