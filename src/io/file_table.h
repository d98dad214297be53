// The run's open files, each on its channel number. A channel holds a file
// open for byte-positioned access, for sequential reading or for appending,
// or nothing.
#ifndef KORVALIN_IO_FILE_TABLE_H_
#define KORVALIN_IO_FILE_TABLE_H_

#include <array>
#include <memory>
#include <variant>

#include "base/source_location.h"
#include "io/text_file.h"
#include "platform/platform.h"

namespace korvalin {

using Channel = int;

// A file open for reading and writing at explicit byte positions, with no
// buffer of its own.
struct BinaryFile {
  std::unique_ptr<platform::File> file;
};

class FileTable {
 public:
  static constexpr Channel kLastChannel = 15;

  using Slot = std::variant<std::monostate, BinaryFile, TextReader, TextAppender>;

  FileTable() = default;
  FileTable(const FileTable&) = delete;
  FileTable& operator=(const FileTable&) = delete;
  ~FileTable() = default;

  // Puts an open file on a free channel (1 to kLastChannel).
  void put(Channel channel, Slot file);
  // The slot of a channel; nullptr for a channel number out of range.
  Slot* slot(Channel channel);

  TextReader& textReader(Channel channel);
  TextAppender& textAppender(Channel channel);

  bool isOpen(Channel channel);

  // Closes one channel. What was written through it is forced to the medium
  // first; a failure of that or of the close itself stops the run as a
  // failed write does. The channel is free afterwards in every case.
  void close(Channel channel, SourceLocation where = SourceLocation::current());

  // Marks the channel whose file holds the run's lock: it is closed last,
  // so that the lock is held until every other file is on the medium.
  void holdLockOn(Channel channel) { lockChannel_ = channel; }

  // The channels in the order they are closed: ascending, the one holding
  // the run's lock last.
  std::array<Channel, kLastChannel> closingOrder() const;

  // Closes every open channel in closingOrder().
  void closeAll(SourceLocation where = SourceLocation::current());

 private:
  std::array<Slot, kLastChannel + 1> slots_{};
  Channel lockChannel_ = 0;
};

}  // namespace korvalin

#endif  // KORVALIN_IO_FILE_TABLE_H_
