// The access control list as the system.posix_acl_access attribute holds
// it, decoded: the mask limits the owning group and the named entries, and
// bytes that are not such a list are no list.
#include "platform/posix_acl.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <vector>

namespace korvalin::platform::posix {
namespace {

struct Entry {
  std::uint16_t tag;
  std::uint16_t permissions;
  std::uint32_t id;
};

std::vector<std::uint8_t> listOf(const std::vector<Entry>& entries, std::uint32_t version = 2) {
  std::vector<std::uint8_t> bytes;
  const auto put = [&bytes](std::uint32_t value, int size) {
    for (int i = 0; i < size; ++i) bytes.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
  };
  put(version, 4);
  for (const Entry& entry : entries) {
    put(entry.tag, 2);
    put(entry.permissions, 2);
    put(entry.id, 4);
  }
  return bytes;
}

constexpr std::uint32_t kNoId = 0xFFFFFFFF;
constexpr Entry kOwner{0x01, 7, kNoId};
constexpr Entry kOthers{0x20, 5, kNoId};

TEST(AccessList, NamedWritersAreThoseTheMaskLets) {
  // setfacl -m u:1001:rwx,u:1002:r-x,g:60:rw-: mask rwx.
  const std::optional<AccessList> open = decodeAccessList(listOf({kOwner,
                                                                  {0x02, 7, 1001},
                                                                  {0x02, 5, 1002},
                                                                  {0x04, 5, kNoId},
                                                                  {0x08, 6, 60},
                                                                  {0x10, 7, kNoId},
                                                                  kOthers}));
  ASSERT_TRUE(open);
  EXPECT_EQ(open->users, (std::vector<uid_t>{1001}));
  EXPECT_EQ(open->groups, (std::vector<gid_t>{60}));
  EXPECT_FALSE(open->groupMayWrite);

  // The same after chmod g-w: the mask r-x leaves nobody named to write,
  // and a group entry rwx is cut too.
  const std::optional<AccessList> masked = decodeAccessList(listOf(
      {kOwner, {0x02, 7, 1001}, {0x04, 7, kNoId}, {0x08, 6, 60}, {0x10, 5, kNoId}, kOthers}));
  ASSERT_TRUE(masked);
  EXPECT_TRUE(masked->users.empty());
  EXPECT_TRUE(masked->groups.empty());
  EXPECT_FALSE(masked->groupMayWrite);

  // Without a mask (the three entries a mode makes) the group's entry is
  // what it says.
  const std::optional<AccessList> plain =
      decodeAccessList(listOf({kOwner, {0x04, 7, kNoId}, kOthers}));
  ASSERT_TRUE(plain);
  EXPECT_TRUE(plain->groupMayWrite);
}

TEST(AccessList, BytesThatAreNoListAreRefused) {
  std::vector<std::uint8_t> cut = listOf({kOwner, kOthers});
  cut.pop_back();
  const std::vector<std::vector<std::uint8_t>> refused = {
      {}, {2, 0, 0}, listOf({kOwner, kOthers}, 1), cut, listOf({kOwner, {0x40, 7, 5}, kOthers}),
  };
  for (const std::vector<std::uint8_t>& bytes : refused) {
    EXPECT_FALSE(decodeAccessList(bytes)) << bytes.size() << " bytes";
  }
}

}  // namespace
}  // namespace korvalin::platform::posix
