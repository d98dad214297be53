// Byte-positioned access to the game's binary files. Positions are 1-based
// signed 32-bit values; bytes past the end of a file read as zero. 16-bit
// words are two's complement, least-significant byte first.
#ifndef KORVALIN_IO_BINARY_FILE_H_
#define KORVALIN_IO_BINARY_FILE_H_

#include <cstdint>
#include <span>
#include <string_view>

#include "io/file_table.h"
#include "base/source_location.h"
#include "platform/platform.h"

namespace korvalin {

// Opens a game file for reading and writing, creating it empty when it does
// not exist. When reading and writing is refused, writing only and then
// reading only are tried; the file stays open with the first access granted.
BinaryFile openBinaryFile(platform::FileSystem& files, std::string_view name,
                          SourceLocation where = SourceLocation::current());

// Fills `target` with the bytes at `position` onward; bytes the file does
// not hold read as zero.
void readAt(FileTable& files, Channel channel, std::int32_t position,
            std::span<std::uint8_t> target, SourceLocation where = SourceLocation::current());

std::int16_t readWordAt(FileTable& files, Channel channel, std::int32_t position,
                        SourceLocation where = SourceLocation::current());

// Writes the bytes of `source` at `position` onward, extending the file when
// they reach past its end. An empty source writes nothing once the position
// and the channel have been checked.
void writeAt(FileTable& files, Channel channel, std::int32_t position,
             std::span<const std::uint8_t> source,
             SourceLocation where = SourceLocation::current());

// The bytes of a text, for the writes above.
inline std::span<const std::uint8_t> asBytes(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

void writeWordAt(FileTable& files, Channel channel, std::int32_t position, std::int16_t value,
                 SourceLocation where = SourceLocation::current());

}  // namespace korvalin

#endif  // KORVALIN_IO_BINARY_FILE_H_
