// The bytes of the run journal, KORVALIN.JNL: what a run is about to change
// in the game's files, written before the change, so that a stopped run can
// be finished or taken back by comparing the files with it.
//
// The file starts with the eight bytes "KORVJNL" 1Ah and the format version,
// a 32-bit word. Records follow, each framed as
//   length (32 bits) | kind (1 byte) | fields | CRC-32 of everything before it (32 bits)
// where the length counts the kind and the fields. Numbers are
// least-significant byte first; a double is its IEEE 754 bits as a 64-bit
// word; a text is its length as a 32-bit word and its bytes. The first
// record is the header; then one record per player, a later one for the same
// player taking the place of the earlier; end records say how the run, or an
// undo of it, ended. No byte here is converted or interpreted: the fields
// are the game's own bytes.
#ifndef KORVALIN_RUN_JOURNAL_JOURNAL_FORMAT_H_
#define KORVALIN_RUN_JOURNAL_JOURNAL_FORMAT_H_

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/clock.h"
#include "encodings/six_byte_real.h"
#include "run/config/pay_config.h"

namespace korvalin {

inline constexpr std::string_view kJournalMagic{"KORVJNL\x1A", 8};
inline constexpr std::uint32_t kJournalVersion = 1;

struct JournalHeader {
  ClockReading started;
  PayConfig config;
  // The directory the run ran in, as the system named it; for the operator.
  std::string directory;
  // The sizes of the bank and message files when the run began: a run that
  // pays past their ends makes them longer, and an undo cuts them back.
  std::uint64_t bankSize = 0;
  std::uint64_t messagesSize = 0;
};

inline constexpr std::size_t kJournalSlotSize = 186;
using SlotBytes = std::array<std::uint8_t, kJournalSlotSize>;

// A balance: its 1-based position in the bank file and its six bytes.
struct BankChange {
  std::int32_t position = 0;
  SixByteReal before{};
  SixByteReal after{};
};

// A message slot and its 186 bytes.
struct MessageChange {
  std::int64_t slot = 0;
  SlotBytes before{};
  SlotBytes after{};
};

// A log line: the 0-based offset it is written at, the log's size just
// before, the bytes it overwrites there (an end mark and what follows it;
// fewer than the line's when it reaches past the end) and the line as
// written, CR LF included.
struct LogChange {
  std::uint64_t position = 0;
  std::uint64_t sizeBefore = 0;
  std::string before;
  std::string line;
};

// What a run writes for one paid player. The player's name, as the player
// file held it, is what ties the journal to its game: a journal whose
// players have other names there is another game's.
struct PlayerEntry {
  std::int16_t player = 0;
  std::string name;
  double award = 0;
  std::string messageText;
  BankChange bank;
  MessageChange message;
  LogChange log;
};

// How a run, or the undo of one, ended.
enum class RunOutcome : std::uint8_t {
  kCompleted = 1,     // every payable player handled
  kStopped = 2,       // a failure or an interrupt request stopped it
  kUndone = 3,        // an undo put every range back
  kPartlyUndone = 4,  // an undo left ranges that others had changed
  kUndoBegun = 5,     // an undo has started writing
};

struct JournalEnd {
  RunOutcome outcome = RunOutcome::kCompleted;
  std::int32_t status = 0;  // the exit status
  // For kStopped: the player the run stopped at, and whether anything was
  // written for any player before the stop.
  std::int16_t stoppedAt = 0;
  bool wroteAnything = false;
  ClockReading at;
};

enum class JournalState : std::uint8_t {
  kNone,         // no file, or no run recorded in full: its header never reached the file
  kReadable,     // a header, and whatever records follow it whole
  kNotAJournal,  // does not start as a journal does
  kOtherVersion,
  kDamaged,  // a record that is whole but wrong, or one that more bytes follow
};

struct DecodedJournal {
  JournalState state = JournalState::kNone;
  std::string problem;  // for the refusals: what is wrong, in a few words
  std::uint32_t version = 0;
  JournalHeader header;
  // The latest entry of each player, in the order the players were first
  // entered.
  std::vector<PlayerEntry> entries;
  // The last end record, unless player entries follow it (a resumed run).
  std::optional<JournalEnd> end;
  // Whether the last record was cut short (a kill or a power loss while it
  // was written) and left out.
  bool tornTail = false;
};

// One record of a journal as it stands in the file, in the file's order.
using JournalRecord = std::variant<JournalHeader, PlayerEntry, JournalEnd>;

// The start of a journal: the magic, the version and the header record.
std::string encodeJournalStart(const JournalHeader& header);
std::string encodeJournalRecord(const PlayerEntry& entry);
std::string encodeJournalRecord(const JournalEnd& end);

// Reads a whole journal. A record cut short at the end of the file, or one
// whose bytes up to the end of the file are zeros or fail their check, is
// the torn last record of a write that did not finish, and is left out; a
// record that fails its check with whole records after it is damage.
// With `records`, each whole record read is also added there as it stands,
// a replaced entry beside the entry that replaces it (for the tests that pin
// the format).
DecodedJournal decodeJournal(std::span<const std::uint8_t> bytes,
                             std::vector<JournalRecord>* records = nullptr);

// Whether `slot` holds `after` but for the time and date stamps, which a
// run reads from the clock as it posts.
bool sameBarStamps(std::span<const std::uint8_t, kJournalSlotSize> slot, const SlotBytes& after);

}  // namespace korvalin

#endif  // KORVALIN_RUN_JOURNAL_JOURNAL_FORMAT_H_
