/*
 * Keeps open files by channel number and closes them with the lock's file last. Lookups go through
 * slot(), which checks the range; the typed accessors stop the run rather than hand out a file of
 * another kind. closeAll() passes each channel of closingOrder() to close(), which empties the
 * slot before it touches the file.
 */
#include "io/file_table.h"

#include <cassert>
#include <utility>

#include "base/failure.h"
#include "io/file_errors.h"

namespace korvalin {

void FileTable::put(Channel channel, Slot file) {
  Slot* target = slot(channel);
  assert(target != nullptr && std::holds_alternative<std::monostate>(*target));
  *target = std::move(file);
}

FileTable::Slot* FileTable::slot(Channel channel) {
  if (channel < 1 || channel > kLastChannel) return nullptr;
  return &slots_[static_cast<std::size_t>(channel)];
}

TextReader& FileTable::textReader(Channel channel) {
  if (!isOpen(channel)) failRun(FailureCode::kBadFileNameOrNumber);
  // Past the isOpen check the channel is in range and occupied, so null here means a file of
  // another kind.
  auto* reader = std::get_if<TextReader>(slot(channel));
  if (reader == nullptr) failRun(FailureCode::kBadFileMode);
  return *reader;
}

TextAppender& FileTable::textAppender(Channel channel) {
  if (!isOpen(channel)) failRun(FailureCode::kBadFileNameOrNumber);
  auto* appender = std::get_if<TextAppender>(slot(channel));
  if (appender == nullptr) failRun(FailureCode::kBadFileMode);
  return *appender;
}

bool FileTable::isOpen(Channel channel) {
  Slot* held = slot(channel);
  if (held == nullptr) return false;
  // An appender in its slot counts as open only while it says so itself.
  if (const auto* appender = std::get_if<TextAppender>(held)) return appender->isOpen();
  return !std::holds_alternative<std::monostate>(*held);
}

void FileTable::close(Channel channel, SourceLocation where) {
  Slot* held = slot(channel);
  if (held == nullptr) return;
  // Taken off the channel first, so that a close that stops the run is never
  // attempted a second time.
  Slot file = std::exchange(*held, std::monostate{});
  platform::FileError error = platform::FileError::kNone;
  if (auto* appender = std::get_if<TextAppender>(&file)) {
    appender->close(where);
  } else if (auto* binary = std::get_if<BinaryFile>(&file)) {
    error = binary->file->sync();
    // The close runs even after a failed sync, whose error is then the one kept.
    if (const platform::FileError closing = binary->file->close();
        error == platform::FileError::kNone) {
      error = closing;
    }
  } else if (auto* reader = std::get_if<TextReader>(&file)) {
    error = reader->close();
  }
  if (error != platform::FileError::kNone) failRun(transferFailure(error), where);
}

std::array<Channel, FileTable::kLastChannel> FileTable::closingOrder() const {
  std::array<Channel, kLastChannel> order{};
  std::size_t next = 0;
  for (Channel channel = 1; channel <= kLastChannel; ++channel) {
    if (channel != lockChannel_) order[next++] = channel;
  }
  // With the lock on channel 3 the loop leaves one place, and 3 follows 15; with the default 0 it
  // fills all 15 and nothing is added.
  if (next < order.size()) order[next] = lockChannel_;
  return order;
}

void FileTable::closeAll(SourceLocation where) {
  for (const Channel channel : closingOrder()) close(channel, where);
}

}  // namespace korvalin
