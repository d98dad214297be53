// The log file, which receives whole lines at its end. Text is bytes;
// lines end in CR LF; the byte 1Ah marks where the readable text ends, and
// the next line is written there.
#ifndef KORVALIN_IO_TEXT_APPENDER_H_
#define KORVALIN_IO_TEXT_APPENDER_H_

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/source_location.h"
#include "platform/platform.h"

namespace korvalin {

// A file open for appending lines. Each line reaches the file in one write
// as soon as it is appended, at the write position. When another program
// has changed the file's size since the run's last line (appended a line of
// its own, say), the write position is looked for anew as at the opening:
// the first 1Ah among the last 128 bytes, else the end. The run holds an
// exclusive lock on the file from its write position on while it looks and
// writes, so that a program that locks before it appends waits for the line
// or is waited for; a line that goes at the end is written with an
// appending write, so that a program that appends without locking just
// before it is not overwritten either. A line is never left torn by the
// run: when the system takes only part of it, the file is put back as it
// was before the line, as long as nothing after the line's bytes is another
// program's.
class TextAppender {
 public:
  // Called with the position a line is about to be written at, the file's
  // size then and the bytes the line overwrites there, before anything of
  // the line is written; it may stop the run, and then nothing is written.
  using BeforeLine =
      std::function<void(std::uint64_t position, std::uint64_t size, std::string_view overwritten)>;

  // An appender that holds no file: closed. `name` as for a TextReader.
  TextAppender() = default;
  TextAppender(std::unique_ptr<platform::File> file, std::string name, std::uint64_t writePosition,
               std::uint64_t size, std::string tailAtOpening = {});
  TextAppender(TextAppender&&) noexcept = default;
  TextAppender& operator=(TextAppender&&) noexcept = default;
  ~TextAppender() = default;

  bool isOpen() const { return file_ != nullptr; }
  // The file's entry as found on disk.
  const std::string& name() const { return name_; }

  // Writes the text's bytes followed by CR LF. A write that fails stops the
  // run; when the disk is full the file is also closed at once and the
  // failure is "Disk full". A lock another program holds on the file's end
  // stops the run with "Permission denied" before anything is written.
  void appendLine(std::string_view text, SourceLocation where = SourceLocation::current());
  void appendLine(std::string_view text, const BeforeLine& beforeLine,
                  SourceLocation where = SourceLocation::current());

  // Where the next line goes and the size the file had after the last line
  // or at opening, as long as no other program changes the file meanwhile.
  std::uint64_t writePosition() const { return writePosition_; }
  std::uint64_t sizeSeen() const { return sizeSeen_; }
  // The bytes from the write position to the end as found at opening (an
  // end mark and what follows it; at most 128 bytes).
  const std::string& tailAtOpening() const { return tailAtOpening_; }
  // Makes the next line go at `position`, as long as the file keeps the
  // size `sizeSeen`: where an earlier run's next line would have gone.
  void continueAt(std::uint64_t position, std::uint64_t sizeSeen) {
    writePosition_ = position;
    sizeSeen_ = sizeSeen;
  }
  // Takes the lock appendLine takes, from the write position to any end
  // (from further back when another program changed the size since), and
  // holds it until releaseTail or the close, so that a writer can have it
  // before writes of its own elsewhere that the line follows. A lock
  // another program holds there stops the run with "Permission denied".
  // The size it finds serves the next line when that goes at the end: a
  // program that locks before it appends cannot change it while the lock
  // is held, and one that appends without a lock is not overwritten by an
  // appending write, though the position the next line's BeforeLine is
  // handed is then short of where the line lands.
  void holdTail(SourceLocation where = SourceLocation::current());
  void releaseTail();

  // The file's size and at most `length` of its bytes from `position` on,
  // read under a shared lock from `position` to any end: a line another
  // program writes there under a lock is never caught half written, and
  // one that holds an exclusive lock there stops the run with "Permission
  // denied".
  struct Read {
    std::uint64_t size = 0;
    std::string bytes;
  };
  Read readFrom(std::uint64_t position, std::size_t length,
                SourceLocation where = SourceLocation::current());

  // Takes the line `line` at `position` out of the file: `restored` (the
  // bytes it overwrote, at most as many as the line's) goes back in its
  // place and what follows it moves up. Under the exclusive lock a line is
  // written under, from `position` to any end: the size is taken under it,
  // and nothing moves unless the bytes there are the line (false, nothing
  // changed, when they are not). Bytes that a program appending without a
  // lock adds meanwhile move up too. A lock another program holds from
  // `position` on stops the run with "Permission denied" before anything
  // is written.
  //
  // Right before its first write, and again before it moves bytes another
  // program appended meanwhile, `beforeMove` is handed the whole of what it
  // is about to do: the bytes from `position + line.size()` up to
  // `sizeBefore` go to `position`, `restored` before them, so that the
  // `bytes` given are what the file holds from `position` on once the file
  // is cut to `position + bytes.size()`. A caller records that where it
  // survives a stop (finishMove), or gives false to leave the line where
  // it is: takeOutLine then gives false, having changed nothing.
  using BeforeMove = std::function<bool(std::uint64_t sizeBefore, std::string_view bytes)>;
  bool takeOutLine(std::uint64_t position, std::string_view line, std::string_view restored,
                   const BeforeMove& beforeMove = {},
                   SourceLocation where = SourceLocation::current());

  // Finishes a takeOutLine that a kill or a power loss stopped, from what
  // its beforeMove was handed: `line`, taken out at `position`, the file's
  // size `sizeBefore` then, and `bytes`. Each byte from `position` up to
  // the new end must hold what it held before the move or what the move
  // writes there (a write torn anywhere leaves no other); then the bytes
  // are written, and the file is cut to its new end, keeping whatever
  // another program appended since, past the old end or past the new one.
  // False, nothing changed, when a byte holds something else. Under the
  // exclusive lock from `position` on.
  bool finishMove(std::uint64_t position, std::string_view line, std::uint64_t sizeBefore,
                  std::string_view bytes, SourceLocation where = SourceLocation::current());

  // Forces the lines to the medium and closes the file; a failure of either
  // stops the run as a failed write does. Does nothing on a closed appender.
  void close(SourceLocation where = SourceLocation::current());
  // Starts writing the lines out to the medium without waiting
  // (platform::File::startWriteback); nothing on a closed appender.
  void startWriteback() {
    if (file_ != nullptr) file_->startWriteback();
  }

 private:
  // Puts back the bytes a line cut short overwrote at `start` and cuts off
  // the part of it that landed past `sizeBefore`, unless the file no longer
  // ends where the line's `landed` bytes left it: then what follows them is
  // another program's, and it all stays.
  void undoLine(std::uint64_t start, std::size_t landed, std::string_view overwritten,
                std::uint64_t sizeBefore);
  // The file's size for the next line (from holdTail's look when that
  // serves); a failure stops the run.
  std::uint64_t sizeForLine(std::string_view doing, SourceLocation where);
  // The transfers of takeOutLine and finishMove; a failure stops the run.
  std::uint64_t sizeNow(SourceLocation where);
  std::string readSpan(std::uint64_t from, std::uint64_t to, SourceLocation where);
  void writeSpan(std::uint64_t at, std::string_view bytes, SourceLocation where);
  void cutTo(std::uint64_t size, SourceLocation where);

  // A size no file has: the next line looks for its position anew.
  static constexpr std::uint64_t kSizeUnknown = ~std::uint64_t{0};

  std::unique_ptr<platform::File> file_;
  std::string name_;
  std::uint64_t writePosition_ = 0;
  // The file's size after the run's last write, or at opening.
  std::uint64_t sizeSeen_ = 0;
  std::string tailAtOpening_;
  // Where the lock holdTail took begins, while it is held.
  std::optional<std::uint64_t> tailHeldFrom_;
  // The size holdTail found under that lock, until the next line.
  std::optional<std::uint64_t> sizeWhenHeld_;
};

// Opens a file for appending, creating it empty when it does not exist. The
// write position is the first 1Ah among the file's last 128 bytes, or its
// end when there is none.
TextAppender openForAppending(platform::FileSystem& files, std::string_view name,
                              SourceLocation where = SourceLocation::current());

// Appends the text's bytes followed by CR LF (TextAppender::appendLine).
inline void appendLine(TextAppender& log, std::string_view text,
                       SourceLocation where = SourceLocation::current()) {
  log.appendLine(text, where);
}

}  // namespace korvalin

#endif  // KORVALIN_IO_TEXT_APPENDER_H_
