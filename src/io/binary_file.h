// Byte-positioned access to the game's binary files. Positions are 1-based
// signed 32-bit values; bytes past the end of a file read as zero. 16-bit
// words are two's complement, least-significant byte first.
#ifndef KORVALIN_IO_BINARY_FILE_H_
#define KORVALIN_IO_BINARY_FILE_H_

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "base/bytes.h"
#include "base/source_location.h"
#include "platform/platform.h"

namespace korvalin {

// A file open for reading and writing at explicit byte positions, with no
// buffer of its own; closed when it holds no file.
class BinaryFile {
 public:
  BinaryFile() = default;
  // `name` is the file's entry as found on disk, for the lines that tell the
  // operator which file failed.
  BinaryFile(std::unique_ptr<platform::File> file, std::string name)
      : file_(std::move(file)), name_(std::move(name)) {}
  BinaryFile(BinaryFile&&) noexcept = default;
  BinaryFile& operator=(BinaryFile&&) noexcept = default;
  ~BinaryFile() = default;

  bool isOpen() const { return file_ != nullptr; }
  const std::string& name() const { return name_; }

  // Takes the run's lock on the file (platform::File::lockForRun). Gives
  // false when another run holds it; any other failure to lock stops the
  // run with the failure it is.
  bool lockForRun(SourceLocation where = SourceLocation::current());

  // Forces what was written to the medium and closes the file; a failure of
  // either stops the run as a failed write does. The file is closed
  // afterwards in every case; closing a closed file does nothing.
  void close(SourceLocation where = SourceLocation::current());
  // Closes the file without forcing what was written to the medium first:
  // for bytes whose loss a power cut may bring and nothing needs.
  void closeUnforced(SourceLocation where = SourceLocation::current());

 private:
  friend platform::File& checkedFile(BinaryFile& file, std::int32_t position, std::size_t length,
                                     SourceLocation where);
  friend class RangeLock;
  friend std::uint64_t sizeOf(BinaryFile& file, SourceLocation where);
  friend void truncateAt(BinaryFile& file, std::uint64_t size, SourceLocation where);
  friend void forceToMedium(BinaryFile& file, SourceLocation where);
  friend void writeForcedAt(BinaryFile& file, std::int32_t position,
                            std::span<const std::uint8_t> source, SourceLocation where);
  friend void startWriteback(BinaryFile& file);
  friend platform::FileIdentity identityOf(BinaryFile& file, SourceLocation where);

  std::unique_ptr<platform::File> file_;
  std::string name_;
};

// What a binary file is opened for: a file the run writes must grant
// reading and writing; one it only reads is opened with the best access
// granted, reading and writing, else writing only, else reading only.
enum class BinaryAccess : std::uint8_t { kReadWrite, kBestGranted };

// Opens a game file, creating it empty when it does not exist. A refusal
// stops the run, with the file, the open and the system's reason for
// standard error.
BinaryFile openBinaryFile(platform::FileSystem& files, std::string_view name, BinaryAccess access,
                          SourceLocation where = SourceLocation::current());

// Fills `target` with the bytes at `position` onward; bytes the file does
// not hold read as zero. It asks for no lock: bytes whose value decides what
// is written are read under a RangeLock the caller holds.
void readAt(BinaryFile& file, std::int32_t position, std::span<std::uint8_t> target,
            SourceLocation where = SourceLocation::current());

// Reads the bytes at `position` onward into `target`, once the system has
// been asked whether another process holds an exclusive lock on part of the
// range: then nothing is read and the result is empty. Gives the bytes read,
// fewer than asked where the file ends; the rest of `target` is left as it
// was. For reads that only propose (the search for a free slot): the answer
// may be out of date by the time the bytes are read, so what they propose is
// read again under a lock before it is used.
std::optional<std::size_t> readUnlessLocked(BinaryFile& file, std::int32_t position,
                                            std::span<std::uint8_t> target,
                                            SourceLocation where = SourceLocation::current());

// As readAt, once the system has been asked as readUnlessLocked asks; a lock
// another process holds on the range stops the run with "Permission denied".
void readAskingFirst(BinaryFile& file, std::int32_t position, std::span<std::uint8_t> target,
                     SourceLocation where = SourceLocation::current());

std::int16_t readWordAt(BinaryFile& file, std::int32_t position,
                        SourceLocation where = SourceLocation::current());

// Writes the bytes of `source` at `position` onward, extending the file when
// they reach past its end. An empty source writes nothing once the position
// and the file have been checked. A full disk closes the file before the
// run stops with "Disk full".
void writeAt(BinaryFile& file, std::int32_t position, std::span<const std::uint8_t> source,
             SourceLocation where = SourceLocation::current());

// Writes as writeAt does and forces what was written to the file to the
// medium, in one system call where the system has one
// (platform::File::writeAtForced); a failure of the forcing stops the run
// as forceToMedium's does.
void writeForcedAt(BinaryFile& file, std::int32_t position, std::span<const std::uint8_t> source,
                   SourceLocation where = SourceLocation::current());

void writeWordAt(BinaryFile& file, std::int32_t position, std::int16_t value,
                 SourceLocation where = SourceLocation::current());

// The file's size in bytes. A failure stops the run as a failed read does.
std::uint64_t sizeOf(BinaryFile& file, SourceLocation where = SourceLocation::current());
// Which file it is (platform::File::identity); a failure stops the run.
platform::FileIdentity identityOf(BinaryFile& file,
                                  SourceLocation where = SourceLocation::current());

// Cuts the file back to `size` bytes. A failure stops the run as a failed
// write does.
void truncateAt(BinaryFile& file, std::uint64_t size,
                SourceLocation where = SourceLocation::current());

// Forces what was written to the file so far to the medium, the file left
// open. A failure stops the run as a failed write does.
void forceToMedium(BinaryFile& file, SourceLocation where = SourceLocation::current());

// Starts writing what was written to the file out to the medium, without
// waiting (platform::File::startWriteback); nothing for a closed file.
void startWriteback(BinaryFile& file);

// The two bytes of a 16-bit word as the files hold it, and back.
std::array<std::uint8_t, 2> wordBytes(std::int16_t value);
std::int16_t wordFrom(std::span<const std::uint8_t, 2> bytes);

// Holds a lock on `length` bytes from `position` for as long as it lives:
// exclusive (the default) around an update, so that a program that locks
// before it reads or updates those bytes never sees them half written, or
// shared around a read, so that no program that locks before it writes is
// in the middle of writing them. A lock that another process holds there
// and that this one conflicts with stops the run with "Permission denied".
// The position and the file are checked as for a write. The lock is
// released at the end of the holder's scope, or with the file when it is
// closed first.
class RangeLock {
 public:
  RangeLock(BinaryFile& file, std::int32_t position, std::size_t length,
            platform::LockKind kind = platform::LockKind::kExclusive,
            SourceLocation where = SourceLocation::current());
  RangeLock(const RangeLock&) = delete;
  RangeLock& operator=(const RangeLock&) = delete;
  ~RangeLock();

 private:
  BinaryFile& file_;
  std::uint64_t offset_;
  std::uint64_t length_;
};

}  // namespace korvalin

#endif  // KORVALIN_IO_BINARY_FILE_H_
