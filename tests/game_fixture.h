// Builders for the game's files, for the end-to-end tests.
#ifndef KORVALIN_TESTS_GAME_FIXTURE_H_
#define KORVALIN_TESTS_GAME_FIXTURE_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace korvalin::testing {

struct PlayerFields {
  std::string name;  // stored with its own length as the length byte
  std::int16_t payFlag = 0;
  std::int16_t alignment = 0;
  std::int16_t experience = 0;
};

// A player file of `records` records, all zero bytes but for the fields put
// in with `set`.
class PlayerFile {
 public:
  explicit PlayerFile(int records) : bytes_(static_cast<std::size_t>(records) * 126, '\0') {}

  PlayerFile& set(int player, const PlayerFields& fields);
  // The raw name field: the length byte and up to 41 bytes after it.
  PlayerFile& setNameField(int player, std::uint8_t length, std::string_view area);
  const std::string& bytes() const { return bytes_; }

 private:
  void put(std::size_t offset, std::string_view bytes);
  std::string bytes_;
};

// Little-endian 16-bit word.
std::string word(std::int16_t value);

// A bank file of `slots` slots; slot n (1-based) of player n.
class BankFile {
 public:
  explicit BankFile(int slots) : bytes_(static_cast<std::size_t>(slots) * 6, '\0') {}
  BankFile& set(int player, std::string_view sixBytes);
  const std::string& bytes() const { return bytes_; }
  // The six bytes of player n's slot.
  static std::string slotOf(const std::string& bank, int player);

 private:
  std::string bytes_;
};

// A message file of `slots` slots, 0 to slots - 1; every byte 'z' but for the
// recipient words put in with `setRecipient`, so that a test sees which
// bytes a run rewrote.
class MessageFile {
 public:
  explicit MessageFile(int slots, char filler = 'z')
      : bytes_(static_cast<std::size_t>(slots) * 186, filler) {}
  MessageFile& setRecipient(int slot, std::int16_t recipient);
  std::string& bytes() { return bytes_; }

 private:
  std::string bytes_;
};

// The fields of one message slot as a run writes them.
struct PostedMessage {
  std::uint8_t length = 0;
  std::string text;  // the 160 bytes of the text area
  std::int16_t recipient = 0;
  std::int16_t status = 0;
  std::string timeStamp;  // 12 bytes
  std::string dateStamp;  // 9 bytes
};
PostedMessage messageAt(const std::string& messageFile, int slot);

// A configuration file of one value per line, CR LF line ends.
std::string configFile(const std::vector<std::string>& lines);

}  // namespace korvalin::testing

#endif  // KORVALIN_TESTS_GAME_FIXTURE_H_
