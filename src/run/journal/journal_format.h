// The bytes of the run journal, KORVALIN.JNL: what a run is about to change
// in the game's files, written before the change, so that a stopped run can
// be finished or taken back by comparing the files with it.
//
// Format version 2. The file starts with the eight bytes "KORVJNL" 1Ah and
// the format version, a 32-bit word. Records follow, each framed as
//   mark (32 bits) | length (32 bits) | kind (1 byte) | fields | check (32 bits)
// where the length counts the kind and the fields, the mark is the run's
// (made from its nonce, so that a record start is found by it) and the check
// is the CRC-32 of the run's nonce, the check of the record before and the
// record's bytes from its mark on. Numbers are least-significant byte
// first; a double is its IEEE 754 bits as a 64-bit word; a text is its
// length as a 32-bit word and its bytes.
//
// The first record is the header. It holds the run's random nonce, the
// bank's identity and what the plan holds (the number of entries, their
// length and the check of the last of them), and is followed by the plan,
// one entry per player, the header and the plan written in one write. The
// plan's checks are chained from zero; every later record's from the one
// before it, so that an earlier run's records left past the end (another
// nonce) never read as this run's. After the plan: an entry for a player
// takes the place of the earlier; an end says how the run, or an undo of
// it, ended; "undo begun" says an undo has started writing (it is no end);
// a log move records the log's lines an undo moves; an added plan (a
// resumed run's) is a record holding the number, length and check of the
// entries that follow it, chained on from the record before it, like the
// plan. No byte here is converted or interpreted: the fields are the game's
// own bytes.
#ifndef KORVALIN_RUN_JOURNAL_JOURNAL_FORMAT_H_
#define KORVALIN_RUN_JOURNAL_JOURNAL_FORMAT_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "base/clock.h"
#include "encodings/six_byte_real.h"
#include "run/config/pay_config.h"

namespace korvalin {

inline constexpr std::string_view kJournalMagic{"KORVJNL\x1A", 8};
inline constexpr std::uint32_t kJournalVersion = 2;

// The most a journal can hold. A run's plan and the three entries that can
// replace each of its 149 entries (deposit, message, log line), with texts
// of 32,767 bytes, come to about 59 MB; 64 MiB leaves room for a resume's
// and an undo's records. A larger journal is damage, found from its size
// before it is read.
inline constexpr std::uint64_t kLongestJournal = std::uint64_t{64} << 20;

// The identity of the bank file the run paid into, as the system gives it
// (device and inode; volume serial number and file index on Windows): a
// journal is the journal of that file alone.
struct BankIdentity {
  std::uint64_t volume = 0;
  std::uint64_t file = 0;
  bool operator==(const BankIdentity&) const = default;
};

struct JournalHeader {
  ClockReading started;
  PayConfig config;
  // The directory the run ran in, as the system named it; for the operator.
  std::string directory;
  // The sizes of the bank and message files when the run began: a run that
  // pays past their ends makes them longer, and an undo cuts them back.
  std::uint64_t bankSize = 0;
  std::uint64_t messagesSize = 0;
  BankIdentity bank;
  // Random for each run: it seeds every record's check, which ties the
  // records to their run.
  std::uint64_t nonce = 0;
  // Filled in when decoded: the number of entries the plan holds.
  std::uint32_t planned = 0;
  // How many players the plan found payable (it holds an entry for each
  // whose bytes it could read), or kPlanStopped when a failure met while
  // planning stops the run before its end. A journal whose end record was
  // lost holds a completed run when it has an entry for each payable player
  // and the files hold every write of them (completedWithoutEnd).
  std::uint32_t payable = 0;
};

inline constexpr std::uint32_t kPlanStopped = 0xFFFFFFFFU;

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

// The players a run pays.
inline constexpr std::int16_t kFirstPaid = 2;
inline constexpr std::int16_t kLastPaid = 150;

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

// Where each player's entry is in a list of entries, by player number: a
// place for each of the game's player numbers, so that neither finding nor
// adding one allocates; any other number (only a forged journal holds one,
// refused once read) in a short list beside.
class PlayerIndex {
 public:
  PlayerIndex() { clear(); }
  void clear() {
    places_.fill(kNone);
    others_.clear();
  }
  std::optional<std::size_t> find(std::int16_t player) const {
    if (inRange(player)) {
      const std::size_t at = places_[static_cast<std::size_t>(player)];
      return at == kNone ? std::nullopt : std::optional<std::size_t>(at);
    }
    for (const auto& [number, at] : others_) {
      if (number == player) return at;
    }
    return std::nullopt;
  }
  // Each player's place in `entries`, the first where it has more than one.
  void assign(std::span<const PlayerEntry> entries) {
    clear();
    for (std::size_t i = entries.size(); i-- > 0;) set(entries[i].player, i);
  }
  // Gives `player` the place `at`, in place of any it had.
  void set(std::int16_t player, std::size_t at) {
    if (inRange(player)) {
      places_[static_cast<std::size_t>(player)] = at;
      return;
    }
    for (auto& [number, place] : others_) {
      if (number == player) {
        place = at;
        return;
      }
    }
    others_.emplace_back(player, at);
  }

 private:
  static constexpr std::size_t kNone = ~std::size_t{0};
  static bool inRange(std::int16_t player) { return player >= 0 && player <= kLastPaid; }
  std::array<std::size_t, kLastPaid + 1> places_{};
  std::vector<std::pair<std::int16_t, std::size_t>> others_;
};

// How a run, or the undo of one, ended.
enum class RunOutcome : std::uint8_t {
  kCompleted = 1,     // every payable player handled
  kStopped = 2,       // a failure or an interrupt request stopped it
  kUndone = 3,        // an undo put every range back
  kPartlyUndone = 4,  // an undo left ranges that others had changed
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

// An undo has started writing; not an end: the undo is finished by
// another --undo, and a plain run or a resume refuses meanwhile.
struct UndoBegun {
  ClockReading at;
};

// Before an undo moves the log's lines that follow a line it takes out: the
// bytes that go at `to` (the end mark the line overwrote, then the lines
// that stood from `from` on), the log's size before and after. A rerun
// after a kill or a power loss finishes the move from these.
struct LogMove {
  std::int16_t player = 0;
  std::uint64_t from = 0;
  std::uint64_t to = 0;
  std::uint64_t sizeBefore = 0;
  std::uint64_t sizeAfter = 0;
  std::string bytes;
};

// The start of a resumed run's added plan: the number of entries that
// follow it in the same write.
struct AddedPlan {
  std::uint32_t entries = 0;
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
  // was written) and left out, or bytes that are no record of this run
  // (an earlier run's, past the end) follow the last whole record.
  bool tornTail = false;
  // For kDamaged: the damage lies within the header and the plan, the first
  // write of the run, which is forced before the run's first write to a
  // game file. A power loss during that write can leave it so, and then the
  // run wrote nothing; so can damage after the run wrote. `header` (when
  // `planHeaderRead`) and `entries` hold what was read whole before the
  // damage, and the plan's entries found whole past it (by the run's mark):
  // the recovery code compares those entries with the game's files and may
  // take the journal as holding no run when none of them was written
  // (planNeverWritten, run/recovery/stopped_run.h). Not set when a record
  // of the run follows the plan (its write had finished), nor when the
  // header cannot be read (no entry is known).
  bool damageWithinPlan = false;
  bool planHeaderRead = false;
  // Set when an undo began (and when); `end` is then the undo's end, if it
  // has one.
  std::optional<ClockReading> undoBegun;
  // The last log move an undo recorded.
  std::optional<LogMove> lastLogMove;
  // Set when the journal holds entries that were read and checked but not
  // kept (EntryKeeping::kUnlessEnded, for a run that ended): `entries` is
  // empty then.
  bool entriesLeftOut = false;
  // What continues the journal: the nonce of its run, the check of its last
  // whole record, and the bytes up to the end of that record (a torn tail
  // is cut back to there before anything is added).
  std::uint64_t nonce = 0;
  std::uint32_t chain = 0;
  std::uint64_t wholeBytes = 0;
};

// One record of a journal as it stands in the file, in the file's order.
using JournalRecord =
    std::variant<JournalHeader, PlayerEntry, JournalEnd, UndoBegun, LogMove, AddedPlan>;

// What ties the next record to its run: the run's nonce and the check of
// the record before. Each encoding below moves it on past what it encodes.
struct JournalChain {
  std::uint64_t nonce = 0;
  std::uint32_t last = 0;
};

// The start of a journal: the magic, the version, the header (with
// header.nonce) and the plan, the header saying what the plan holds.
std::string encodeJournalStart(const JournalHeader& header, std::span<const PlayerEntry> plan,
                               JournalChain& chain);
std::string encodeJournalRecord(const PlayerEntry& entry, JournalChain& chain);
std::string encodeJournalRecord(const JournalEnd& end, JournalChain& chain);
std::string encodeJournalRecord(const UndoBegun& begun, JournalChain& chain);
std::string encodeJournalRecord(const LogMove& move, JournalChain& chain);
// A resumed run's added plan: the record that frames it and its entries.
std::string encodeAddedPlan(std::span<const PlayerEntry> entries, JournalChain& chain);

// Reads a whole journal. Within the plan, fewer whole entries than the
// header plans, a length that does not frame a record or a record that
// fails its check is damage (damageWithinPlan). After the plan, a last
// record cut short or failing its check is the torn tail of a write that
// did not finish, and is left out, as are an earlier run's records past the
// end; a record that fails its check with a whole record of this run after
// it is damage. An added plan is read whole or not at all.
// With `records`, each whole record read is also added there as it stands,
// a replaced entry beside the entry that replaces it (for the tests that pin
// the format).
// With EntryKeeping::kUnlessEnded, a readable journal whose run ended (a
// completed run, an undone one) comes back without its entries, each read
// and checked all the same (entriesLeftOut): what a new run needs of it,
// which replaces it. Any other journal comes back whole.
enum class EntryKeeping { kAll, kUnlessEnded };
DecodedJournal decodeJournal(std::span<const std::uint8_t> bytes,
                             std::vector<JournalRecord>* records = nullptr,
                             EntryKeeping keeping = EntryKeeping::kAll);

// Whether `slot` holds `after` but for the time and date stamps, which a
// run reads from the clock as it posts.
bool sameBarStamps(std::span<const std::uint8_t, kJournalSlotSize> slot, const SlotBytes& after);

}  // namespace korvalin

#endif  // KORVALIN_RUN_JOURNAL_JOURNAL_FORMAT_H_
