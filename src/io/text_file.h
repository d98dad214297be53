// Text files used sequentially: the configuration file, read as a stream of
// items and lines, and the log file, which receives whole lines at its end.
// Text is bytes; lines end in CR LF; in a file that is read, the byte 1Ah
// ends the readable text.
#ifndef KORVALIN_IO_TEXT_FILE_H_
#define KORVALIN_IO_TEXT_FILE_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "base/source_location.h"
#include "platform/platform.h"

namespace korvalin {

// The longest text the system holds. The reads of an item or a line below
// stop the run with "Out of string space" as soon as its text would grow
// longer, before more of it is read.
inline constexpr std::size_t kLongestText = 32767;

// Thrown by a read that an interrupt request stopped (TextReader::stopOnInterrupt).
class ReadInterrupted : public std::exception {
 public:
  explicit ReadInterrupted(int signal) : signal_(signal) {}
  int signal() const { return signal_; }
  const char* what() const noexcept override { return "reading interrupted"; }

 private:
  int signal_;
};

// A file open for sequential reading from its first byte, read in blocks of
// kBlockSize bytes. One byte can be put back.
class TextReader {
 public:
  static constexpr std::size_t kBlockSize = 512;

  // A reader that holds no file: closed. `name` is the file's entry as
  // found on disk, for the lines that tell the operator which file failed.
  TextReader() = default;
  TextReader(std::unique_ptr<platform::File> file, std::string name);
  TextReader(TextReader&&) noexcept = default;
  TextReader& operator=(TextReader&&) noexcept = default;
  ~TextReader() = default;

  // The next byte, or nothing at the end of the readable text (the end of
  // the file or the first 1Ah, whichever comes first; once met, always met).
  std::optional<std::uint8_t> next(SourceLocation where = SourceLocation::current());
  // Makes `byte` the next byte delivered again.
  void putBack(std::uint8_t byte);
  // From now on, before each block is read, asks `interrupted` for the
  // signal number of a pending interrupt request and, when there is one,
  // throws ReadInterrupted: a file of many bytes that no item keeps (blanks,
  // 00h) takes long to read through.
  void stopOnInterrupt(std::function<int()> interrupted) { interrupted_ = std::move(interrupted); }

  // Takes the run's lock on the file (platform::File::lockForRun). Gives
  // false when another run holds it; any other failure to lock stops the
  // run.
  bool lockForRun(SourceLocation where = SourceLocation::current());

  bool isOpen() const { return file_ != nullptr; }
  const std::string& name() const { return name_; }
  // Closes the file; a failure of the close stops the run as a failed read
  // does. Closing a closed reader does nothing.
  void close(SourceLocation where = SourceLocation::current());

 private:
  std::unique_ptr<platform::File> file_;
  std::string name_;
  std::array<std::uint8_t, kBlockSize> block_{};
  std::size_t blockLength_ = 0;
  std::size_t blockPosition_ = 0;
  std::uint64_t fileOffset_ = 0;
  bool ended_ = false;
  std::optional<std::uint8_t> pushedBack_;
  std::function<int()> interrupted_;
};

// A file open for appending lines. Each line reaches the file in one write
// as soon as it is appended, at the write position; when another program
// has changed the file's size since the last line (appended a line of its
// own, say), the line goes at the file's new end instead. A line is never
// left torn: when the system takes only part of it, the file is put back
// as it was before the line.
class TextAppender {
 public:
  // An appender that holds no file: closed. `name` as for a TextReader.
  TextAppender() = default;
  TextAppender(std::unique_ptr<platform::File> file, std::string name, std::uint64_t writePosition,
               std::uint64_t size);
  TextAppender(TextAppender&&) noexcept = default;
  TextAppender& operator=(TextAppender&&) noexcept = default;
  ~TextAppender() = default;

  bool isOpen() const { return file_ != nullptr; }

  // Writes the text's bytes followed by CR LF. A write that fails stops the
  // run; when the disk is full the file is also closed at once and the
  // failure is "Disk full".
  void appendLine(std::string_view text, SourceLocation where = SourceLocation::current());
  // Forces the lines to the medium and closes the file; a failure of either
  // stops the run as a failed write does. Does nothing on a closed appender.
  void close(SourceLocation where = SourceLocation::current());

 private:
  // Puts back the bytes a line that did not fit overwrote and cuts off the
  // part of it that landed past the file's former end.
  void undoLine(std::uint64_t position, std::string_view overwritten, std::uint64_t sizeBefore);

  std::unique_ptr<platform::File> file_;
  std::string name_;
  std::uint64_t writePosition_ = 0;
  // The file's size after the run's last write, or at opening.
  std::uint64_t sizeSeen_ = 0;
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
// end, then converted by convertNumberText (io/number_text.h).
double readNumberItem(TextReader& reader, SourceLocation where = SourceLocation::current());

// One word item: like a number item, but only a comma, CR or the end ends it
// unless it is quoted; trailing blanks of an unquoted word are removed.
std::string readWordItem(TextReader& reader, SourceLocation where = SourceLocation::current());

// The rest of the current line, up to its CR, byte for byte.
std::string readWholeLine(TextReader& reader, SourceLocation where = SourceLocation::current());

// Appends the text's bytes followed by CR LF (TextAppender::appendLine).
inline void appendLine(TextAppender& log, std::string_view text,
                       SourceLocation where = SourceLocation::current()) {
  log.appendLine(text, where);
}

}  // namespace korvalin

#endif  // KORVALIN_IO_TEXT_FILE_H_
