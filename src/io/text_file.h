// Text files used sequentially: the configuration file, read as a stream of
// items and lines, and the log file, which receives whole lines at its end.
// Text is bytes; lines end in CR LF; in a file that is read, the byte 1Ah
// ends the readable text.
#ifndef KORVALIN_IO_TEXT_FILE_H_
#define KORVALIN_IO_TEXT_FILE_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/source_location.h"
#include "platform/platform.h"

namespace korvalin {

// A file open for sequential reading from its first byte, read in blocks of
// kBlockSize bytes. One byte can be put back.
class TextReader {
 public:
  static constexpr std::size_t kBlockSize = 512;

  explicit TextReader(std::unique_ptr<platform::File> file);
  TextReader(TextReader&&) noexcept = default;
  TextReader& operator=(TextReader&&) noexcept = default;
  ~TextReader() = default;

  // The next byte, or nothing at the end of the readable text (the end of
  // the file or the first 1Ah, whichever comes first; once met, always met).
  std::optional<std::uint8_t> next(SourceLocation where = SourceLocation::current());
  // Makes `byte` the next byte delivered again.
  void putBack(std::uint8_t byte);

  platform::FileError close();

 private:
  std::unique_ptr<platform::File> file_;
  std::array<std::uint8_t, kBlockSize> block_{};
  std::size_t blockLength_ = 0;
  std::size_t blockPosition_ = 0;
  std::uint64_t fileOffset_ = 0;
  bool ended_ = false;
  std::optional<std::uint8_t> pushedBack_;
};

// A file open for appending lines. Lines go into a buffer of kBufferSize
// bytes, which is written to the file whenever it is full and when the file
// is closed.
class TextAppender {
 public:
  static constexpr std::size_t kBufferSize = 512;

  TextAppender(std::unique_ptr<platform::File> file, std::uint64_t writePosition);
  TextAppender(TextAppender&&) noexcept = default;
  TextAppender& operator=(TextAppender&&) noexcept = default;
  ~TextAppender() = default;

  bool isOpen() const { return file_ != nullptr; }
  std::uint64_t writePosition() const { return writePosition_; }

  // Puts the bytes into the buffer, writing each full buffer out. A write
  // that fails stops the run and drops the buffered bytes; when the disk is
  // full the file is also closed at once and the failure is "Disk full".
  void append(std::string_view bytes, SourceLocation where = SourceLocation::current());
  // Writes out the buffer, with the failures of append, and closes the
  // file. Does nothing on a closed appender.
  void close(SourceLocation where = SourceLocation::current());

 private:
  void writeBuffer(SourceLocation where);

  std::unique_ptr<platform::File> file_;
  std::uint64_t writePosition_ = 0;
  std::array<std::uint8_t, kBufferSize> buffer_{};
  std::size_t buffered_ = 0;
};

// Opens an existing file for reading, positioned at its first byte.
TextReader openForReading(platform::FileSystem& files, std::string_view name,
                          SourceLocation where = SourceLocation::current());

// Opens a file for appending, creating it empty when it does not exist. The
// write position is the first 1Ah among the file's last 128 bytes, or its
// end when there is none.
TextAppender openForAppending(platform::FileSystem& files, std::string_view name,
                              SourceLocation where = SourceLocation::current());

// One number item: blanks skipped, gathered up to a blank, comma, CR or the
// end, then converted.
double readNumberItem(TextReader& reader, SourceLocation where = SourceLocation::current());

// One word item: like a number item, but only a comma, CR or the end ends it
// unless it is quoted; trailing blanks of an unquoted word are removed.
std::string readWordItem(TextReader& reader, SourceLocation where = SourceLocation::current());

// The rest of the current line, up to its CR, byte for byte.
std::string readWholeLine(TextReader& reader, SourceLocation where = SourceLocation::current());

// Converts the raw text of a number item to a double: the decimal form with
// an E or D exponent, the &H, &O and & octal forms, and the type characters
// #, !, % and &.
double convertNumberText(std::string_view raw, SourceLocation where = SourceLocation::current());

// Appends the text's bytes followed by CR LF.
void appendLine(TextAppender& log, std::string_view text,
                SourceLocation where = SourceLocation::current());

}  // namespace korvalin

#endif  // KORVALIN_IO_TEXT_FILE_H_
