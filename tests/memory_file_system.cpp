#include "memory_file_system.h"

#include <algorithm>
#include <memory>

namespace korvalin::testing {

using platform::Access;
using platform::FileError;
using platform::Opened;
using platform::Transfer;

class MemoryFileSystem::MemoryFile : public platform::File {
 public:
  MemoryFile(MemoryFileSystem& owner, std::string name, Access access)
      : owner_(owner), name_(std::move(name)), access_(access) {
    ++owner_.openFiles_;
  }
  ~MemoryFile() override { close(); }

  Transfer readAt(std::uint64_t offset, std::span<std::uint8_t> into) override {
    if (!open_) return {0, FileError::kOther};
    if (access_ == Access::kWriteOnly) return {0, FileError::kAccessDenied};
    return owner_.read(name_, offset, into);
  }

  Transfer writeAt(std::uint64_t offset, std::span<const std::uint8_t> from) override {
    if (!open_) return {0, FileError::kOther};
    if (access_ == Access::kReadOnly) return {0, FileError::kAccessDenied};
    return owner_.write(name_, offset, from);
  }

  FileError size(std::uint64_t& bytes) override {
    if (!open_) return FileError::kOther;
    bytes = owner_.files_[name_].size();
    return FileError::kNone;
  }

  FileError close() override {
    if (!open_) return FileError::kOther;
    open_ = false;
    --owner_.openFiles_;
    return FileError::kNone;
  }

 private:
  MemoryFileSystem& owner_;
  std::string name_;
  Access access_;
  bool open_ = true;
};

void MemoryFileSystem::setFile(std::string_view name, std::string_view bytes) {
  files_.insert_or_assign(std::string(name), std::string(bytes));
}

bool MemoryFileSystem::exists(std::string_view name) const { return files_.contains(name); }

std::string MemoryFileSystem::contents(std::string_view name) const {
  const auto found = files_.find(name);
  return found == files_.end() ? std::string() : found->second;
}

void MemoryFileSystem::failOpen(std::string_view name, FileError error,
                                std::optional<Access> access) {
  openFaults_.emplace(std::string(name), OpenFault{access, error});
}

void MemoryFileSystem::failCreate(std::string_view name, FileError error) {
  createFaults_.insert_or_assign(std::string(name), error);
}

void MemoryFileSystem::failReads(std::string_view name, FileError error) {
  readFaults_.insert_or_assign(std::string(name), error);
}

void MemoryFileSystem::failWrite(std::size_t nth, WriteFault fault) {
  writeFaults_.insert_or_assign(nth, fault);
}

Opened MemoryFileSystem::open(std::string_view name, Access access) {
  const auto [first, last] = openFaults_.equal_range(name);
  for (auto fault = first; fault != last; ++fault) {
    if (!fault->second.access || *fault->second.access == access) {
      return {nullptr, fault->second.error};
    }
  }
  if (!exists(name)) return {nullptr, FileError::kNotFound};
  return openFile(name, access);
}

Opened MemoryFileSystem::create(std::string_view name) {
  if (const auto fault = createFaults_.find(name); fault != createFaults_.end()) {
    return {nullptr, fault->second};
  }
  files_.try_emplace(std::string(name));
  return openFile(name, Access::kReadWrite);
}

Opened MemoryFileSystem::openFile(std::string_view name, Access access) {
  return {std::make_unique<MemoryFile>(*this, std::string(name), access), FileError::kNone};
}

Transfer MemoryFileSystem::read(const std::string& name, std::uint64_t offset,
                                std::span<std::uint8_t> into) {
  if (const auto fault = readFaults_.find(name); fault != readFaults_.end()) {
    return {0, fault->second};
  }
  const std::string& bytes = files_[name];
  if (offset >= bytes.size()) return {0, FileError::kNone};
  const std::size_t count = std::min(into.size(), bytes.size() - static_cast<std::size_t>(offset));
  std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(offset), count, into.begin());
  return {count, FileError::kNone};
}

Transfer MemoryFileSystem::write(const std::string& name, std::uint64_t offset,
                                 std::span<const std::uint8_t> from) {
  writeCalls_.push_back({name, offset, from.size(), std::string(from.begin(), from.end())});
  Transfer outcome{from.size(), FileError::kNone};
  if (const auto fault = writeFaults_.find(writeCalls_.size()); fault != writeFaults_.end()) {
    outcome = {std::min(fault->second.bytesWritten, from.size()), fault->second.error};
  }
  if (outcome.bytes == 0) return outcome;
  std::string& bytes = files_[name];
  const auto start = static_cast<std::size_t>(offset);
  // Writing past the end leaves a gap of zeros, as a sparse file reads.
  if (bytes.size() < start + outcome.bytes) bytes.resize(start + outcome.bytes, '\0');
  std::copy_n(from.begin(), outcome.bytes, bytes.begin() + static_cast<std::ptrdiff_t>(start));
  return outcome;
}

}  // namespace korvalin::testing
