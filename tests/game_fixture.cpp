/*
 * Builds a game's files as byte strings in memory and cuts single records back out of them. Player
 * records start at index 0 and bank slots at player 1. The setters return their object so that
 * calls chain, and a later call overwrites the same bytes. Player and bank files grow with zero
 * bytes when set past their end, while a message file keeps its constructed size.
 */
#include "game_fixture.h"

#include <stdexcept>

// The layouts are spelled here with their own numbers (126-byte records, the
// pay flag at 110, 186-byte slots, the recipient at 161, ...) and never with
// the program's constants, on purpose: fixtures built from the code's own
// offsets would agree with any mistake in them.

namespace korvalin::testing {

std::string word(std::int16_t value) {
  // Unsigned first, so that a negative value splits cleanly: -1 gives FF FF, 300 gives 2C 01.
  const auto bits = static_cast<std::uint16_t>(value);
  return {static_cast<char>(bits & 0xFFU), static_cast<char>(bits >> 8)};
}

void PlayerFile::put(std::size_t offset, std::string_view bytes) {
  if (offset + bytes.size() > bytes_.size()) bytes_.resize(offset + bytes.size(), '\0');
  bytes_.replace(offset, bytes.size(), bytes);
}

PlayerFile& PlayerFile::set(int player, const PlayerFields& fields) {
  // Checked here because setNameField cuts silently, which would leave a length byte larger than
  // the stored text.
  if (fields.name.size() > 41) throw std::invalid_argument("name longer than 41 bytes");
  setNameField(player, static_cast<std::uint8_t>(fields.name.size()), fields.name);
  const auto record = static_cast<std::size_t>(player) * 126;
  put(record + 110, word(fields.payFlag));
  put(record + 116, word(fields.alignment));
  put(record + 118, word(fields.experience));
  return *this;
}

PlayerFile& PlayerFile::setNameField(int player, std::uint8_t length, std::string_view area) {
  std::string field(1, static_cast<char>(length));
  // The length is not checked against the area, so a test can store a pair that disagrees. Cut and
  // padded to 42 bytes, the field always replaces the whole old name.
  field += area.substr(0, 41);
  field.resize(42, ' ');
  put(static_cast<std::size_t>(player) * 126, field);
  return *this;
}

BankFile& BankFile::set(int player, std::string_view sixBytes) {
  if (sixBytes.size() != 6) throw std::invalid_argument("a balance is six bytes");
  const auto offset = static_cast<std::size_t>(player - 1) * 6;
  if (offset + 6 > bytes_.size()) bytes_.resize(offset + 6, '\0');
  bytes_.replace(offset, 6, sixBytes);
  return *this;
}

std::string BankFile::slotOf(const std::string& bank, int player) {
  return bank.substr(static_cast<std::size_t>(player - 1) * 6, 6);
}

MessageFile& MessageFile::setRecipient(int slot, std::int16_t recipient) {
  bytes_.replace(static_cast<std::size_t>(slot) * 186 + 161, 2, word(recipient));
  return *this;
}

PostedMessage messageAt(const std::string& messageFile, int slot) {
  // At exactly the end of the file substr returns an empty string instead of throwing, hence the
  // size check.
  const std::string bytes = messageFile.substr(static_cast<std::size_t>(slot) * 186, 186);
  if (bytes.size() != 186) throw std::out_of_range("no such message slot");
  const auto wordAt = [&](std::size_t offset) {
    // Through uint8_t because a signed char of 80h or more would extend its sign over the high
    // byte.
    return static_cast<std::int16_t>(static_cast<std::uint8_t>(bytes[offset]) |
                                     (static_cast<std::uint8_t>(bytes[offset + 1]) << 8));
  };
  return {static_cast<std::uint8_t>(bytes[0]),
          bytes.substr(1, 160),
          wordAt(161),
          wordAt(163),
          bytes.substr(165, 12),
          bytes.substr(177, 9)};
}

std::string configFile(const std::vector<std::string>& lines) {
  std::string text;
  // The last line gets its CR LF too; an empty list gives an empty file.
  for (const auto& line : lines) text += line + "\r\n";
  return text;
}

}  // namespace korvalin::testing
