/*
 * Turns the raw bytes of a file's access list attribute into the users and groups that may write.
 * Both accessListOf overloads wrap their system call in a lambda and hand it to readWith, which
 * fetches the bytes and passes them to decodeAccessList. Failures come back as values: a missing
 * list is the default result, while a failed read or undecodable bytes carry a reason. Nothing is
 * kept between calls.
 */
#include "platform/posix_acl.h"

#include <cerrno>
#include <cstring>
#include <functional>

#include "platform/posix_calls.h"

namespace korvalin::platform::posix {
namespace {

constexpr const char* kAccessListAttribute = "system.posix_acl_access";
constexpr std::uint32_t kVersion = 2;
constexpr std::size_t kHeaderSize = 4;
constexpr std::size_t kEntrySize = 8;

// The tags of <linux/posix_acl.h>.
constexpr std::uint16_t kUserObject = 0x01;
constexpr std::uint16_t kUser = 0x02;
constexpr std::uint16_t kGroupObject = 0x04;
constexpr std::uint16_t kGroup = 0x08;
constexpr std::uint16_t kMask = 0x10;
constexpr std::uint16_t kOther = 0x20;
constexpr std::uint16_t kWrite = 0x02;

std::uint16_t word(std::span<const std::uint8_t> bytes, std::size_t at) {
  // The low byte comes first whatever the host's byte order: E9 03 gives 0x03E9, which is 1001.
  // The caller must make sure that at + 1 is within the span.
  return static_cast<std::uint16_t>(bytes[at] | (bytes[at + 1] << 8U));
}

std::uint32_t doubleWord(std::span<const std::uint8_t> bytes, std::size_t at) {
  return static_cast<std::uint32_t>(word(bytes, at)) |
         (static_cast<std::uint32_t>(word(bytes, at + 2)) << 16U);
}

// Reads the attribute with `get` (a getxattr on a path or a descriptor):
// its size first, then its bytes, again when it grew in between.
ReadAccessList readWith(const std::function<ssize_t(void*, std::size_t)>& get) {
  using Kind = ReadAccessList::Kind;
  const auto failed = [](int error) -> ReadAccessList {
    // No list, or a file system that keeps none.
    if (error == ENODATA || error == ENOTSUP) return {};
    return {Kind::kUnreadable, {}, std::strerror(error)};
  };
  // Only ERANGE leads to another round, and the limit keeps a list that changes constantly from
  // holding the caller forever.
  for (int attempt = 0; attempt < 4; ++attempt) {
    // A size of zero makes getxattr report the length without copying anything.
    const ssize_t size = get(nullptr, 0);
    if (size < 0) return failed(errno);
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
    const ssize_t got = get(bytes.data(), bytes.size());
    if (got < 0 && errno == ERANGE) continue;
    if (got < 0) return failed(errno);
    // The list may have shrunk since its size was asked, so the unused tail is cut before
    // decoding.
    bytes.resize(static_cast<std::size_t>(got));
    const std::optional<AccessList> list = decodeAccessList(bytes);
    if (!list)
      return {Kind::kUnreadable, {}, "its access control list is not one this program knows"};
    return {Kind::kList, *list, {}};
  }
  return {Kind::kUnreadable, {}, "its access control list kept changing while it was read"};
}

}  // namespace

std::optional<AccessList> decodeAccessList(std::span<const std::uint8_t> bytes) {
  // The length test comes first because the subtraction is unsigned and would wrap below 4. A
  // length of 27 leaves 23, no multiple of 8, and is refused; a bare header passes as an empty
  // list.
  if (bytes.size() < kHeaderSize || (bytes.size() - kHeaderSize) % kEntrySize != 0 ||
      doubleWord(bytes, 0) != kVersion) {
    return std::nullopt;
  }
  std::optional<std::uint16_t> mask;
  std::uint16_t groupObject = 0;
  struct Named {
    std::uint16_t tag;
    std::uint16_t permissions;
    std::uint32_t id;
  };
  // Named entries wait here because the mask can follow them in the bytes, so none can be judged
  // until the loop ends.
  std::vector<Named> named;
  for (std::size_t at = kHeaderSize; at < bytes.size(); at += kEntrySize) {
    const std::uint16_t tag = word(bytes, at);
    const std::uint16_t permissions = word(bytes, at + 2);
    switch (tag) {
      case kUserObject:
      case kOther:
        break;
      case kGroupObject:
        groupObject = permissions;
        break;
      case kMask:
        mask = permissions;
        break;
      case kUser:
      case kGroup:
        named.push_back({tag, permissions, doubleWord(bytes, at + 4)});
        break;
      default:
        // One unknown tag rejects the whole list, so readWith reports it as unreadable instead of
        // returning a partial answer.
        return std::nullopt;
    }
  }
  // The mask limits the owning group's entry and every named one.
  const auto mayWrite = [&mask](std::uint16_t permissions) {
    // Permissions 6 under mask 5 fail, since 5 & 2 is 0; with no mask, 6 passes.
    return (permissions & kWrite) != 0 && (!mask || (*mask & kWrite) != 0);
  };
  AccessList list;
  list.groupMayWrite = mayWrite(groupObject);
  for (const Named& entry : named) {
    if (!mayWrite(entry.permissions)) continue;
    if (entry.tag == kUser) {
      list.users.push_back(static_cast<uid_t>(entry.id));
    } else {
      list.groups.push_back(static_cast<gid_t>(entry.id));
    }
  }
  return list;
}

ReadAccessList accessListOf(const char* path) {
  return readWith([path](void* value, std::size_t size) {
    return systemCalls().getxattr(path, kAccessListAttribute, value, size);
  });
}

ReadAccessList accessListOf(int descriptor) {
  return readWith([descriptor](void* value, std::size_t size) {
    return systemCalls().fgetxattr(descriptor, kAccessListAttribute, value, size);
  });
}

}  // namespace korvalin::platform::posix
