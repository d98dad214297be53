#include "run/show.h"

#include <algorithm>
#include <array>
#include <memory>
#include <nlohmann/json.hpp>
#include <string_view>
#include <vector>

#include "base/ascii.h"
#include "base/digits.h"
#include "base/failure.h"
#include "io/code_page_437.h"
#include "io/exact_decimal.h"
#include "io/file_errors.h"
#include "run/console/endings.h"
#include "run/game/game_files.h"
#include "run/game/game_owner.h"

namespace korvalin {
namespace {

std::string hexBytes(const SixByteReal& bytes) {
  std::string text;
  for (const std::uint8_t byte : bytes) {
    if (!text.empty()) text += ' ';
    text += kHexDigits[byte >> 4U];
    text += kHexDigits[byte & 0xFU];
  }
  return text;
}

// A player asked for by number is shown even with an empty name; in the full listing, records
// without a name are left out. The pointers lead into `state`, which must outlive them.
std::vector<const PlayerState*> shownPlayers(const GameState& state, const ShowOptions& options) {
  std::vector<const PlayerState*> shown;
  for (const PlayerState& player : state.players) {
    if (options.player ? player.number == *options.player : !player.name.empty()) {
      shown.push_back(&player);
    }
  }
  return shown;
}

// Messages are listed only for a single player; without one the result is empty.
std::vector<const MessageState*> shownMessages(const GameState& state, const ShowOptions& options) {
  std::vector<const MessageState*> shown;
  if (!options.player) return shown;
  for (const MessageState& message : state.messages) {
    if (message.recipient == *options.player) shown.push_back(&message);
  }
  return shown;
}

// The table's columns: number, name, pay flag, alignment, experience,
// messages waiting, then the balance, whose exact digits may be many. Each
// column is as wide as its widest cell (the number's as wide as 150), two
// blanks between two columns and one after the name, whose padding keeps it
// apart, so that the table keeps to 80 columns unless a long name meets a
// long balance: the longest name, 41 bytes, leaves seven columns for the
// balance, a name of 20 bytes 28.
constexpr std::size_t kColumns = 7;
using TableRow = std::array<std::string, kColumns>;
TableRow headings() { return {"no", "name", "pay", "align", "exp", "msgs", "balance"}; }
// The columns whose cells stand to the left: the name and the balance,
// which is last and not padded.
constexpr std::array<bool, kColumns> kLeftAligned{false, true, false, false, false, false, true};

TableRow rowOf(const PlayerState& player) {
  return {std::to_string(player.number),     printableAscii(player.name),
          std::to_string(player.payFlag),    std::to_string(player.alignment),
          std::to_string(player.experience), std::to_string(player.messagesWaiting),
          exactDecimal(player.balance)};
}

std::string table(const std::vector<TableRow>& rows) {
  std::array<std::size_t, kColumns> widths{3};
  for (const TableRow& row : rows) {
    for (std::size_t i = 0; i < kColumns; ++i) widths[i] = std::max(widths[i], row[i].size());
  }
  std::string text;
  for (const TableRow& row : rows) {
    std::string line;
    for (std::size_t i = 0; i < kColumns; ++i) {
      const std::string padding(widths[i] - row[i].size(), ' ');
      if (i > 0) line += i == 2 ? " " : "  ";
      if (kLeftAligned[i]) {
        line += row[i];
        if (i + 1 < kColumns) line += padding;
      } else {
        line += padding + row[i];
      }
    }
    text += line + "\n";
  }
  return text;
}

// The balance is given as decimal text, so a reader that parses JSON numbers as floating point
// cannot round it. Every entry must stay a pair that starts with a string, or the library builds
// an array in place of an object.
nlohmann::ordered_json playerJson(const PlayerState& player) {
  return {{"number", player.number},
          {"name", codePage437ToUtf8(player.name)},
          {"payFlag", player.payFlag},
          {"alignment", player.alignment},
          {"experience", player.experience},
          {"balance", exactDecimal(player.balance)},
          {"balanceBytes", hexBytes(player.balanceBytes)},
          {"messagesWaiting", player.messagesWaiting}};
}

// The files of a show, each open for reading or missing.
struct OpenedForShow {
  // Owns the files that each GameFileReading points to. Growing the vector moves only the owning
  // pointers, so the readings stay valid.
  std::vector<std::unique_ptr<platform::File>> files;
};

// A missing file is not a failure: the reading then has a null file and the name asked for. Any
// other error stops the show.
GameFileReading openForShow(platform::FileSystem& fileSystem, std::string_view name,
                            OpenedForShow& opened) {
  platform::Opened file = fileSystem.open(name, platform::Access::kReadOnly);
  if (file.error == platform::FileError::kNotFound) return {nullptr, std::string(name)};
  if (file.error != platform::FileError::kNone) {
    failOpening(file, name, "opening for reading", SourceLocation::current());
  }
  // The plain pointer and the name are taken before the next line moves the file out of `file`.
  GameFileReading reading{file.file.get(), std::string(foundName(file, name))};
  opened.files.push_back(std::move(file.file));
  return reading;
}

// The run's lock on the bank, held shared while the files are read, so that
// what is shown is the state between two runs: a run in progress keeps the
// show out, a run cannot start while it reads, and shows do not keep each
// other out. No bank, no run has paid anyone: nothing to hold.
}  // namespace

std::string showText(const GameState& state, const ShowOptions& options) {
  std::vector<TableRow> rows{headings()};
  for (const PlayerState* player : shownPlayers(state, options)) rows.push_back(rowOf(*player));
  std::string text = table(rows);
  if (!options.player) return text;
  const std::vector<const MessageState*> messages = shownMessages(state, options);
  text += "\nMessages waiting for player " + std::to_string(*options.player) + ": " +
          (messages.empty() ? "none" : std::to_string(messages.size())) + "\n";
  for (const MessageState* message : messages) {
    text += "  slot " + std::to_string(message->slot) + "  status " +
            std::to_string(message->status) + "  " + printableAscii(message->time) + " " +
            printableAscii(message->date) + "  " + printableAscii(message->text) + "\n";
  }
  return text;
}

std::string showJson(const GameState& state, const ShowOptions& options) {
  nlohmann::ordered_json document;
  if (options.player) {
    const std::vector<const PlayerState*> shown = shownPlayers(state, options);
    document["player"] = shown.empty() ? nlohmann::ordered_json() : playerJson(*shown.front());
    nlohmann::ordered_json messages = nlohmann::ordered_json::array();
    for (const MessageState* message : shownMessages(state, options)) {
      messages.push_back({{"slot", message->slot},
                          {"status", message->status},
                          {"time", codePage437ToUtf8(message->time)},
                          {"date", codePage437ToUtf8(message->date)},
                          {"text", codePage437ToUtf8(message->text)}});
    }
    document["messages"] = std::move(messages);
  } else {
    nlohmann::ordered_json players = nlohmann::ordered_json::array();
    for (const PlayerState* player : shownPlayers(state, options)) {
      players.push_back(playerJson(*player));
    }
    document["players"] = std::move(players);
  }
  // The texts are converted from code page 437 and so UTF-8 already; a
  // byte that is not would become U+FFFD rather than an exception.
  return document.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + "\n";
}

int showGame(const RunEnvironment& environment, const ShowOptions& options) {
  bool noPlayerFile = false;
  try {
    actAsOwnerOrRefuse(environment);
    OpenedForShow opened;
    const GameFileReading bank = openForShow(environment.files, kBankFileName, opened);
    if (bank.file != nullptr) holdRunLockShared(*bank.file, bank.name);
    const GameFileReading players = openForShow(environment.files, kPlayerFileName, opened);
    // A typo in -C would otherwise look like a game without players.
    noPlayerFile = players.file == nullptr;
    const GameFileReading messages = openForShow(environment.files, kMessageFileName, opened);
    const GameState state =
        readGameState(players, bank, messages,
                      [&options](std::int16_t recipient) { return options.player == recipient; });
    environment.output(options.json ? showJson(state, options) : showText(state, options));
  } catch (const RunFailure& failure) {
    environment.errorOutput(failureLine(failure, "the game's files"));
    return statusOf(failure.code());
  }
  if (noPlayerFile) environment.errorOutput(errorLine(noPlayerFileText(kPlayerFileName)));
  if (const std::optional<std::string> loss = environment.outputLoss()) {
    environment.errorOutput(listingLostLine(*loss));
    return kOutputLostStatus;
  }
  return noPlayerFile ? kNoPlayerFileStatus : kSuccessStatus;
}

}  // namespace korvalin
