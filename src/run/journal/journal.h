// The run journal, KORVALIN.JNL, beside the game's bank: before a run
// writes anything for a player, the journal holds what those writes change
// (run/journal_format.h). The journal is opened, read and written only while
// the run's lock is held, and with the same rules as the game's files.
//
// Forcing: the header and the plan of the whole run, an entry for every
// player it is about to pay, are written over the old journal from its
// start in one write, without cutting it first, and forced to the medium
// before the first write to a game file; the end record is written once the
// game's files are forced, and forced when the journal is closed: two
// forced writes a run. An entry that no longer matches what is about to be
// written (another program took the slot, changed the balance, appended to
// the log) is replaced and forced before the write. So the journal on the
// medium always describes every write that can have reached it.
//
// What an older journal held past this run's records is another run's
// (another nonce): it never reads as this run's, so the run writes over it
// as it goes and cuts it off with its end, the cut forced with the close.
// A torn tail of the journal's own run, found when it is opened (a kill or
// a power loss during a write), is cut off and the cut forced before
// anything is added, so that no record is ever added after torn bytes.
#ifndef KORVALIN_RUN_JOURNAL_JOURNAL_H_
#define KORVALIN_RUN_JOURNAL_JOURNAL_H_

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/source_location.h"
#include "io/binary_file.h"
#include "platform/platform.h"
#include "run/journal/journal_format.h"

namespace korvalin {

inline constexpr std::string_view kJournalFileName = "KORVALIN.JNL";
// The journal is the game's, not a directory's: it lies beside the bank
// (MIRVAULT.DAT, run/game/game_files.h), in the directory where the bank
// really is, so that every path to the game meets one journal, as it meets
// one run lock.
inline constexpr std::string_view kJournalBeside = "MIRVAULT.DAT";

class RunJournal {
 public:
  // Opens the journal beside the bank (platform::FileSystem::openBeside)
  // for reading and writing, creating it empty when it does not exist, and
  // reads it whole; the entries of a run that ended are left out with
  // EntryKeeping::kUnlessEnded (decodeJournal).
  void open(platform::FileSystem& files, EntryKeeping keeping = EntryKeeping::kAll,
            SourceLocation where = SourceLocation::current());
  // Opens an existing journal for reading and writing and reads it; false,
  // with nothing open or created, when there is none.
  bool openExisting(platform::FileSystem& files, SourceLocation where = SourceLocation::current());
  // Opens an existing journal for reading alone and reads it; false, with
  // nothing open, when there is none.
  bool openToRead(platform::FileSystem& files, SourceLocation where = SourceLocation::current());
  bool isOpen() const { return file_.isOpen(); }
  const std::string& name() const { return file_.name(); }

  // What the journal held when it was opened, and since then what this run
  // has added to it.
  const DecodedJournal& recorded() const { return recorded_; }
  // The latest entry of `player`, or null.
  const PlayerEntry* entryOf(std::int16_t player) const;

  // Starts the journal of a new run: the header, with a random nonce drawn
  // here, and the plan, written from the file's start in one write and
  // forced to the medium before this returns. The plan's entries are kept
  // as the run's.
  void start(JournalHeader header, std::vector<PlayerEntry> plan);
  // Lets go of the entries of the run the journal held when it was opened,
  // once they have been judged and before a new run plans: with both runs'
  // entries and the plan's bytes at once, the planning is when a run needs
  // the most memory.
  void forgetLastRunsEntries();
  // Adds entries (the plan of a resumed run) framed as one added plan, in
  // one write, forced to the medium before this returns.
  void add(const std::vector<PlayerEntry>& entries);
  // An undo is about to write: recorded and forced before this returns. No
  // end: until the undo's end, a plain run and a resume refuse.
  void beginUndo(const ClockReading& at);
  // Before an undo moves the log's lines (LogMove): recorded and forced
  // before this returns.
  void recordLogMove(const LogMove& move);
  // Adds an end record. It is forced with the journal's close, or at once
  // when `force` says so.
  void end(const JournalEnd& end, bool force = false);
  // Closes the journal without forcing it to the medium: for a completed
  // run whose files, forced already, tell it completed were its end lost.
  void leaveEndUnforced() { forceAtClose_ = false; }

  // What the entry of a player that has none is made from: its name, award
  // and message; no slot and no line yet, which say that nothing of them
  // was written.
  struct EntryBasis {
    std::int16_t player = 0;
    std::string_view name;
    double award = 0;
    std::string_view messageText;
  };
  // Right before a write for the player of `base`: when the player's entry
  // does not hold what is about to be written, an entry that does replaces
  // it, forced to the medium first. A player without an entry (the plan
  // could not read its bytes) gets one made from `base`. `messages` is read
  // for the slot's bytes when a message goes into another slot than
  // planned.
  void beforeDeposit(const EntryBasis& base, std::int32_t position, const SixByteReal& before,
                     const SixByteReal& after);
  void beforePost(const EntryBasis& base, BinaryFile& messages, double slot,
                  std::span<const std::uint8_t> firstWrite);
  void beforeLogLine(const EntryBasis& base, std::uint64_t position, std::uint64_t size,
                     std::string_view overwritten, std::string_view line);

  // Whether this run has written to the journal.
  bool written() const { return written_; }

  // Forces the journal to the medium and closes it.
  void close(SourceLocation where = SourceLocation::current());

 private:
  // Opens the journal beside the bank with `access` when it exists and
  // reads it.
  bool openFound(platform::FileSystem& files, platform::Access access, std::string_view doing,
                 SourceLocation where);
  void read(SourceLocation where, EntryKeeping keeping = EntryKeeping::kAll);
  void append(const std::string& bytes, bool force);
  void replace(const PlayerEntry& entry);
  // Takes the place of the player's entry in recorded(), or adds it.
  void keepEntry(const PlayerEntry& entry);

  BinaryFile file_;
  // Where a journal open() may have created lives, for forcing its name.
  platform::FileSystem* fileSystem_ = nullptr;
  bool forceAtClose_ = true;
  // The bytes of the journal's whole records, where the next one goes, and
  // the file's size, larger when a torn tail or an older run's bytes follow.
  std::uint64_t size_ = 0;
  std::uint64_t fileSize_ = 0;
  // A torn tail of this journal's run follows size_: cut and forced before
  // anything is added.
  bool cutFirst_ = false;
  JournalChain chain_;
  DecodedJournal recorded_;
  PlayerIndex index_;
  bool written_ = false;
};

}  // namespace korvalin

#endif  // KORVALIN_RUN_JOURNAL_JOURNAL_H_
