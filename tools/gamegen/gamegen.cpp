// korvalin-gamegen: writes game directories for trying out and timing a pay
// run, and prints a directory's game files decoded. It builds every byte with
// the program's own encodings and record layouts, so the files it writes are
// laid out exactly as the pay run reads them.
//
//   korvalin-gamegen demo DIR   a small game with a few players of each kind
//   korvalin-gamegen bench DIR [SLOTS [PAID]]
//                               149 players, of whom PAID (149 unless given)
//                               are payable, and SLOTS (20,000) occupied
//                               message slots ahead of the first free one
//   korvalin-gamegen show DIR   players, balances, messages and log, decoded
//                               by the reader `korvalin --show` uses
//
// The output is deterministic: no clock and no randomness.
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/failure.h"
#include "encodings/short_string.h"
#include "encodings/six_byte_real.h"
#include "io/exact_decimal.h"
#include "platform/platform.h"
#include "run/game/game_files.h"
#include "run/game/game_state.h"
#include "run/records/bank.h"
#include "run/records/messages.h"
#include "run/records/player.h"

namespace korvalin {
namespace {

using Bytes = std::string;  // file contents, byte for byte

struct Player {
  int number;
  std::string_view name;
  std::int16_t alignment;
  std::int16_t experience;
  std::int16_t payFlag;
  double balance;
};

struct Message {
  int slot;
  std::int16_t recipient;
  std::int16_t status;
  std::string text;
};

// Stamps of messages posted before the run, fixed so that output repeats.
constexpr std::string_view kOldTime = "08:15:00";
constexpr std::string_view kOldDate = "03/07/06";

[[noreturn]] void die(const std::string& why) {
  std::fprintf(stderr, "korvalin-gamegen: %s\n", why.c_str());
  std::exit(1);
}

std::string pathIn(const std::string& dir, std::string_view name) {
  return dir + "/" + std::string(name);
}

void writeFile(const std::string& path, const Bytes& bytes) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) die("cannot create " + path);
  const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  if (std::fclose(file) != 0 || !ok) die("cannot write " + path);
}

// The whole file, or nothing when it does not exist.
Bytes readFile(const std::string& path) {
  Bytes bytes;
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return bytes;
  char buffer[65536];
  std::size_t got = 0;
  while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) bytes.append(buffer, got);
  std::fclose(file);
  return bytes;
}

// Grows `bytes` with zeros so that it holds `size` bytes.
void reach(Bytes& bytes, std::size_t size) {
  if (bytes.size() < size) bytes.resize(size, '\0');
}

void putWord(Bytes& bytes, std::size_t at, std::int16_t value) {
  const auto bits = static_cast<std::uint16_t>(value);
  bytes[at] = static_cast<char>(bits & 0xFFu);
  bytes[at + 1] = static_cast<char>(bits >> 8);
}

void putField(Bytes& bytes, std::size_t at, std::string_view text, std::size_t width) {
  const auto length = static_cast<std::uint8_t>(text.size() < width ? text.size() : width - 1);
  bytes.replace(at, width, makeShortString(text, width, length));
}

std::size_t playerOffset(int n) { return static_cast<std::size_t>(PlayerRecord::kSize * n); }
std::size_t bankOffset(int n) { return static_cast<std::size_t>(BankSlot::kSize * (n - 1)); }
std::size_t slotOffset(int k) {
  return static_cast<std::size_t>(MessageSlot::kSize) * std::size_t(k);
}

// One value per line, CR LF line ends, as an operator would type them.
Bytes configText() {
  return "0\r\n500\r\nXP\r\n2.5\r\n100\r\n"
         "Your wages of @ credits are in the bank.\r\n"
         "Wages paid to @\r\n";
}

void writeGame(const std::string& dir, const std::vector<Player>& players,
               const std::vector<Message>& messages, const Bytes& log) {
  std::error_code error;
  std::filesystem::create_directories(dir, error);
  if (error) die("cannot create " + dir + ": " + error.message());
  Bytes playerFile;
  Bytes bankFile;
  for (const Player& p : players) {
    const std::size_t at = playerOffset(p.number);
    reach(playerFile, at + PlayerRecord::kSize);
    putField(playerFile, at + PlayerRecord::kNameOffset, p.name, PlayerRecord::kNameWidth);
    putWord(playerFile, at + PlayerRecord::kPayFlagOffset, p.payFlag);
    putWord(playerFile, at + PlayerRecord::kAlignmentOffset, p.alignment);
    putWord(playerFile, at + PlayerRecord::kExperienceOffset, p.experience);
    reach(bankFile, bankOffset(p.number) + BankSlot::kSize);
    const SixByteReal balance = encodeSixByteReal(p.balance);
    for (std::size_t i = 0; i < balance.size(); ++i)
      bankFile[bankOffset(p.number) + i] = static_cast<char>(balance[i]);
  }
  Bytes messageFile;
  for (const Message& m : messages) {
    const std::size_t at = slotOffset(m.slot);
    reach(messageFile, at + MessageSlot::kSize);
    putField(messageFile, at + MessageSlot::kTextOffset, m.text, MessageSlot::kTextWidth);
    putWord(messageFile, at + MessageSlot::kRecipientOffset, m.recipient);
    putWord(messageFile, at + MessageSlot::kStatusOffset, m.status);
    // Both stamps have the length byte 8; the time field ends in three blanks.
    putField(messageFile, at + MessageSlot::kTimeStampOffset, kOldTime,
             MessageSlot::kTimeStampWidth);
    putField(messageFile, at + MessageSlot::kDateStampOffset, kOldDate,
             MessageSlot::kDateStampWidth);
  }
  writeFile(pathIn(dir, kConfigFileName), configText());
  writeFile(pathIn(dir, kPlayerFileName), playerFile);
  writeFile(pathIn(dir, kBankFileName), bankFile);
  writeFile(pathIn(dir, kMessageFileName), messageFile);
  writeFile(pathIn(dir, kLogFileName), log);
}

void writeDemo(const std::string& dir) {
  // Player 1 is never walked by a run; players 9 to 150 lie past the end of
  // the player file and read as zeros.
  const std::vector<Player> players = {
      {1, "Sysop Merrow", 500, 9000, 1, 1000000}, {2, "Arkady Voss", 300, 1000, 1, 500},
      {3, "Brenna Kol", 50, 521, 1, 0},           {4, "Cyril Dane", -20, 5000, 1, 250},
      {5, "Dagny Thorsen", 100, 499, 1, 75},      {6, "Eamon Reyes", 0, 500, 0, 40},
      {7, "Farah Qadir", 1200, 30000, 1, 12345},  {8, "Hollis Crane", 10, 800, 1, -200},
  };
  const std::vector<Message> messages = {
      {1, 3, 1, "Welcome to the Federation, Brenna."},
      {2, MessageSlot::kNoRecipient, 2, "Old news: the spaceport is closed."},
      {3, 7, 1, "Your ship is repaired and waiting in bay 4."},
      {4, MessageSlot::kDeletedRecipient, 2, "This message was deleted."},
      {5, 2, 1, "Meet me at the bar. -- Farah"},
  };
  writeGame(dir, players, messages, "Wages paid to Arkady Voss\r\nWages paid to Farah Qadir\r\n");
}

// Players 2 to PAID + 1 have the pay flag; the others qualify but are not paid.
void writeBench(const std::string& dir, int occupiedSlots, int paid) {
  std::vector<std::string> names;
  for (int n = kFirstPlayer; n <= kLastPlayer; ++n) names.push_back("Player " + std::to_string(n));
  std::vector<Player> players;
  for (int n = kFirstPlayer; n <= kLastPlayer; ++n) {
    players.push_back({n, names[static_cast<std::size_t>(n - kFirstPlayer)],
                       static_cast<std::int16_t>(n * 10), static_cast<std::int16_t>(500 + n * 100),
                       static_cast<std::int16_t>(n - kFirstPlayer < paid ? 1 : 0), 1000.0 * n});
  }
  std::vector<Message> messages;
  for (int k = 1; k <= occupiedSlots; ++k) {
    const int recipient = kFirstPlayer + (k - 1) % (kLastPlayer - kFirstPlayer + 1);
    messages.push_back(
        {k, static_cast<std::int16_t>(recipient), 1, "Bench message " + std::to_string(k)});
  }
  writeGame(dir, players, messages, "");
}

// Bytes as they are, except those a terminal would act on.
std::string printable(std::string_view text) {
  std::string out;
  for (const char c : text) {
    const auto byte = static_cast<unsigned>(static_cast<std::uint8_t>(c));
    if (byte >= 0x20 && byte < 0x7F) {
      out += c;
    } else {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
      out += escaped;
    }
  }
  return out;
}

// One game file open for reading, or none when it is missing.
GameFileReading openForReading(const std::string& name,
                               std::vector<std::unique_ptr<platform::File>>& open) {
  platform::Opened opened = platform::hostFileSystem().open(name, platform::Access::kReadOnly);
  if (opened.error == platform::FileError::kNotFound) return {nullptr, name};
  if (opened.error != platform::FileError::kNone) die("cannot open " + name + ": " + opened.reason);
  GameFileReading reading{opened.file.get(), name};
  open.push_back(std::move(opened.file));
  return reading;
}

// The game's files decoded by the program's own reader (run/game_state.h),
// the one `korvalin --show` uses, with the bank's bytes and the log beside.
void show(const std::string& dir) {
  if (const platform::Status entered = platform::changeDirectory(dir);
      entered.error != platform::FileError::kNone) {
    die("cannot enter " + dir + ": " + entered.reason);
  }
  const std::size_t playerSize = readFile(std::string(kPlayerFileName)).size();
  const std::size_t bankSize = readFile(std::string(kBankFileName)).size();
  const std::size_t messageSize = readFile(std::string(kMessageFileName)).size();
  const Bytes log = readFile(std::string(kLogFileName));
  std::vector<std::unique_ptr<platform::File>> open;
  GameState state;
  try {
    const GameFileReading players = openForReading(std::string(kPlayerFileName), open);
    const GameFileReading bank = openForReading(std::string(kBankFileName), open);
    const GameFileReading messages = openForReading(std::string(kMessageFileName), open);
    state = readGameState(players, bank, messages, [](std::int16_t) { return true; });
  } catch (const RunFailure& failure) {
    die(failure.diagnostic());
  }

  std::printf("Players (%s %zu bytes, %s %zu bytes)\n", kPlayerFileName.data(), playerSize,
              kBankFileName.data(), bankSize);
  std::printf("  %3s  %-20s %6s %6s %4s  %-20s %s\n", "no", "name", "align", "exp", "pay",
              "balance", "bank bytes");
  for (const PlayerState& player : state.players) {
    if (player.name.empty() && player.balance == 0) continue;
    const SixByteReal& bytes = player.balanceBytes;
    std::printf("  %3d  %-20s %6d %6d %4d  %-20s %02X %02X %02X %02X %02X %02X\n", player.number,
                printable(player.name).c_str(), player.alignment, player.experience, player.payFlag,
                exactDecimal(player.balance).c_str(), bytes[0], bytes[1], bytes[2], bytes[3],
                bytes[4], bytes[5]);
  }

  std::printf("\nOccupied message slots (%s %zu bytes)\n", kMessageFileName.data(), messageSize);
  for (const MessageState& message : state.messages) {
    std::printf("  slot %5d  to %3d  status %d  %s %s  \"%s\"\n", message.slot, message.recipient,
                message.status, printable(message.time).c_str(), printable(message.date).c_str(),
                printable(message.text).c_str());
  }
  std::printf("  (%zu occupied)\n", state.messages.size());

  std::printf("\nLog lines (%s %zu bytes)\n", kLogFileName.data(), log.size());
  std::size_t start = 0;
  int line = 0;
  while (start < log.size()) {
    std::size_t end = log.find("\r\n", start);
    const bool ended = end != Bytes::npos;
    if (!ended) end = log.size();
    std::printf("  %3d  %s%s\n", ++line, printable(log.substr(start, end - start)).c_str(),
                ended ? "" : "  (no line end)");
    start = ended ? end + 2 : end;
  }
}

}  // namespace
}  // namespace korvalin

namespace {

constexpr int kBenchSlots = 20000;
constexpr int kBenchPaid = korvalin::kLastPlayer - korvalin::kFirstPlayer + 1;
// The slots that fit a message file whose positions all fit the program's
// 32-bit file positions.
constexpr int kMostBenchSlots = 11'000'000;

// A count given on the command line, from `lowest` to `highest`; nothing
// when it is not one.
std::optional<int> countArgument(const char* text, int lowest, int highest) {
  const std::string_view digits(text);
  int value = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (error != std::errc() || end != digits.data() + digits.size() || value < lowest ||
      value > highest) {
    return std::nullopt;
  }
  return value;
}

int usage() {
  std::fprintf(stderr, "usage: korvalin-gamegen demo DIR | bench DIR [SLOTS [PAID]] | show DIR\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string_view command = argc >= 3 ? argv[1] : "";
  if (command == "bench" && argc <= 5) {
    const std::optional<int> slots =
        argc > 3 ? countArgument(argv[3], 0, kMostBenchSlots) : kBenchSlots;
    const std::optional<int> paid = argc > 4 ? countArgument(argv[4], 0, kBenchPaid) : kBenchPaid;
    if (!slots || !paid) return usage();
    korvalin::writeBench(argv[2], *slots, *paid);
  } else if (argc != 3) {
    return usage();
  } else if (command == "demo") {
    korvalin::writeDemo(argv[2]);
  } else if (command == "show") {
    korvalin::show(argv[2]);
  } else {
    return usage();
  }
  return 0;
}
