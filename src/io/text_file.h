// The configuration file, read sequentially as a stream of items and lines
// (the log, which receives whole lines at its end, is io/text_appender.h).
// Text is bytes; lines end in CR LF; the byte 1Ah ends the readable text. A file that is read may
// also be taken as editors save it (TextReader::startEditedText): LF line ends, a byte order mark.
#ifndef KORVALIN_IO_TEXT_FILE_H_
#define KORVALIN_IO_TEXT_FILE_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "base/source_location.h"
#include "io/number_text.h"
#include "platform/platform.h"

namespace korvalin {

// The longest text the system holds. The reads of an item or a line below
// stop the run with "Out of string space" as soon as its text would grow
// longer, before more of it is read.
inline constexpr std::size_t kLongestText = 32767;

// How a text that is read was saved, as its first bytes tell.
enum class TextForm : std::uint8_t {
  kPlain,
  kUtf8WithMark,  // begins with the UTF-8 byte order mark EF BB BF
  kUtf16,         // begins with FF FE or FE FF: two bytes a character, which no read can take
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
  // In a text read with LF line ends (startEditedText) each LF comes as CR
  // LF.
  std::optional<std::uint8_t> next(SourceLocation where = SourceLocation::current());
  // Makes `byte`, the byte last delivered, the next byte delivered again.
  void putBack(std::uint8_t byte);

  // Before the first read: takes the text as an editor may have saved it.
  // A UTF-8 byte order mark at its start is skipped, and a text that holds
  // no CR at all before its end (the end of the file or a 1Ah) is read as
  // if each LF were CR LF; a text with any CR in it is read as it is. Gives
  // the form the first bytes show; a UTF-16 text is the caller's to refuse.
  TextForm startEditedText(SourceLocation where = SourceLocation::current());

  // The line the byte last delivered is on, counting from 1 as an editor
  // shows them: a CR LF, a CR or an LF ends a line.
  std::int64_t line() const { return line_; }
  // The line the next byte would be on.
  std::int64_t nextLine() const;
  // The file's entry as found on disk, for the lines that name it.
  const std::string& name() const { return name_; }

  // Whether the bytes read so far end lines both with CR LF and with an LF
  // alone; the first line that ends in an LF alone, or 0. In a text that
  // holds a CR such an LF is text, not a line end (startEditedText).
  bool mixesLineEnds() const { return sawCarriageReturnLineFeed_ && firstLoneLineFeed_ != 0; }
  std::int64_t firstLoneLineFeed() const { return firstLoneLineFeed_; }

  // The file's size in bytes now; a failure to learn it stops the run as a
  // failed read does.
  std::uint64_t size(SourceLocation where = SourceLocation::current());

  // From now on, before each block is read, asks `interrupted` for the
  // signal number of a pending interrupt request and, when there is one,
  // stops the run with it (interruptRun): a file of many bytes that no item keeps (blanks,
  // 00h) takes long to read through.
  void stopOnInterrupt(std::function<int()> interrupted) { interrupted_ = std::move(interrupted); }

  // Takes a shared lock on the whole file, held until it is closed, so that
  // what is read is never a file another program is writing under a lock.
  // A lock another program holds stops the run with "Permission denied",
  // as does any other failure to lock with the failure it is.
  void lockForReading(SourceLocation where = SourceLocation::current());

  bool isOpen() const { return file_ != nullptr; }
  // Closes the file; a failure of the close stops the run as a failed read
  // does. Closing a closed reader does nothing.
  void close(SourceLocation where = SourceLocation::current());

 private:
  enum class LineEnds : std::uint8_t {
    kAsWritten,  // only a CR ends a line; an LF is text
    kUndecided,  // taken as edited: decided at the first CR or LF
    kLineFeeds,  // no CR in the text: each LF is delivered as CR LF
  };

  // Reads the next block; false at the end of the file.
  bool readBlock(SourceLocation where);
  // Reads up to `into.size()` bytes at `offset`, once the interrupt check is
  // passed; a read error stops the run.
  std::size_t readChecked(std::uint64_t offset, std::span<std::uint8_t> into, SourceLocation where);
  // At the text's first CR or LF, `byte`: whether the text holds a CR.
  void decideLineEnds(std::uint8_t byte, SourceLocation where);
  // Counts the line a byte read from the file is on.
  void countLine(std::uint8_t byte);

  std::unique_ptr<platform::File> file_;
  std::string name_;
  std::array<std::uint8_t, kBlockSize> block_{};
  std::size_t blockLength_ = 0;
  std::size_t blockPosition_ = 0;
  std::uint64_t fileOffset_ = 0;
  bool ended_ = false;
  bool lastBlockRead_ = false;  // the file's end lies in the block read
  std::optional<std::uint8_t> pushedBack_;
  std::int64_t pushedBackLine_ = 1;
  LineEnds lineEnds_ = LineEnds::kAsWritten;
  // An LF delivered as CR LF: its LF is still to come.
  bool lineFeedPending_ = false;
  std::int64_t line_ = 1;
  std::int64_t nextLine_ = 1;
  bool afterCarriageReturn_ = false;
  bool sawCarriageReturnLineFeed_ = false;
  std::int64_t firstLoneLineFeed_ = 0;
  std::function<int()> interrupted_;
};

// Opens an existing file for reading, positioned at its first byte.
TextReader openForReading(platform::FileSystem& files, std::string_view name,
                          SourceLocation where = SourceLocation::current());

// The three kinds of read, below.
enum class ItemKind : std::uint8_t { kNumber, kWord, kLine };

// An item or line as read: where it stands and the bytes it was made of.
struct TextItem {
  std::int64_t line = 0;  // the line its first byte is on
  std::string raw;        // the bytes gathered for it, 00h dropped
  std::string text;       // a word item's value or the line; empty for a number item
  double number = 0;      // a number item's value
  NumberTextShape shape;  // what a number item's text holds besides its value
};

// One read of the given kind, as the functions below do it. `what` names
// the value read, as in "the credits per point": a failure carries the line
// "NAME: line N: reading WHAT: the reason" (RunFailure::diagnostic), and,
// when the bytes read so far mix CR LF and LF alone, what that does and how
// to mend it.
TextItem readItem(TextReader& reader, ItemKind kind, std::string_view what,
                  SourceLocation where = SourceLocation::current());

// `text` for the line of a diagnostic or a warning: in quotation marks,
// every byte outside the printable ASCII range, the quotation mark and the
// backslash written as an escape (\r, \n, \t, \xNN, \", \\), and at most
// `longest` bytes of it shown, "..." after a text that is cut.
std::string quotedText(std::string_view text, std::size_t longest = 60);

}  // namespace korvalin

#endif  // KORVALIN_IO_TEXT_FILE_H_
