// The five files of a pay run. Each part of the run is handed the one file it
// works on; the run holds them all from their opening to its end.
#ifndef KORVALIN_RUN_GAME_GAME_FILES_H_
#define KORVALIN_RUN_GAME_GAME_FILES_H_

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "base/failure.h"
#include "base/source_location.h"
#include "io/binary_file.h"
#include "io/text_appender.h"
#include "io/text_file.h"
#include "run/journal/journal.h"

namespace korvalin {

inline constexpr std::string_view kPlayerFileName = "QZDATA.DAT";
inline constexpr std::string_view kBankFileName = "MIRVAULT.DAT";
inline constexpr std::string_view kMessageFileName = "QZSMF.DAT";
inline constexpr std::string_view kConfigFileName = "KORVALIN.CFG";
inline constexpr std::string_view kLogFileName = "QZOPENG.DAT";
static_assert(kJournalBeside == kBankFileName, "the journal lies beside the bank");

// The players a run walks, in this order.
inline constexpr int kFirstPlayer = 2;
inline constexpr int kLastPlayer = 150;

// Holds the run's lock on the open bank `bank` (named `name` on disk)
// shared, for a command that only reads the game: a run in progress stops
// it with "Permission denied" and a line that says to ask again once the
// run has ended.
void holdRunLockShared(platform::File& bank, const std::string& name,
                       SourceLocation where = SourceLocation::current());

// A file that is not open yet, or no longer, is closed.
struct GameFiles {
  BinaryFile players;   // only read
  BinaryFile bank;      // one balance per player; holds the run's lock
  BinaryFile messages;  // the slots the messages go into
  TextReader config;    // read once
  // One line per paid player; also how the journal's lines are compared
  // with the log and taken out again.
  TextAppender log;
  RunJournal journal;  // the run's journal, written under the run's lock

  // Opens the bank, creating it empty when it does not exist, and takes the
  // run's lock on it, before any other game file is opened or created. The
  // lock is on the bank because every path to the game leads to that one
  // file and no editor replaces it: a configuration saved by rename, written
  // anew or copied into a directory per node, with the game files as links,
  // meets the same lock (a bank replaced all the same during a run stops it,
  // checkBankStillNamed). A game another run holds stops the run with
  // "Permission denied", having changed nothing.
  void openBankAndLockGame(platform::FileSystem& fileSystem,
                           SourceLocation where = SourceLocation::current());

  // The bank's identity (platform::File::identity), asked of the open file
  // once and kept: the file the run's deposits go to.
  platform::FileIdentity bankIdentity(SourceLocation where = SourceLocation::current());
  // Stops the run with "Path/File access error" when the bank's name no
  // longer leads to the open bank (another program saved a new file by
  // rename over it, or removed it): the deposits would go, or went, to a
  // file the game no longer reads. Asked before the run's first deposit,
  // so that the time from the opening to the first write (the journal read,
  // the plan and its forcing) is covered before anything is paid, and after
  // its last, before the game's files are forced and the journal ended, so
  // that a run that wrote to the old file never ends as a success. One
  // question to the file system the bank was opened through, by the name;
  // before the first deposit once a run, whoever calls it again.
  enum class BankCheck { kBeforeFirstDeposit, kAfterLastDeposit };
  void checkBankStillNamed(BankCheck when, SourceLocation where = SourceLocation::current());
  // Whether checkBankStillNamed stopped the run.
  bool bankReplaced() const { return bankReplaced_; }

  // Opens the configuration and locks it against writers while it is read,
  // and refuses one that cannot be read (UTF-16) before any game file is
  // touched.
  void openConfiguration(platform::FileSystem& fileSystem);
  // Then the bank, which holds the run's lock, and the other game files, a
  // missing one created empty. Nothing but the bank is created before the
  // lock is held, and a second run of the same game, by whatever path,
  // stops there having changed nothing. The files the run writes must grant
  // reading and writing, so that a file the run could not write stops it
  // before anything is written.
  void openGameFiles(platform::FileSystem& fileSystem);
  // Both, as a run opens them.
  void openRunFiles(platform::FileSystem& fileSystem);

  // Closes every open file: the player and message files, the log, the
  // journal and the configuration, then the bank, so that the run's lock is
  // held until all that was written is on the medium. Each close forces the
  // file's writes out first. A failure stops the run at once; the files
  // after it stay open.
  void closeAll(SourceLocation where = SourceLocation::current());

  // Closes every open file in the same order; a failure while closing one
  // is handed to `failed`, and the files after it are closed all the same.
  void closeEach(const std::function<void(const RunFailure&)>& failed,
                 SourceLocation where = SourceLocation::current());

  // The same two for the game's own files, the journal's end to be written
  // once they are on the medium: the player and message files and the log
  // are closed, and the bank, which holds the run's lock, forced to the
  // medium and left open.
  void closeGameFiles(SourceLocation where = SourceLocation::current());
  void closeEachGameFile(const std::function<void(const RunFailure&)>& failed,
                         SourceLocation where = SourceLocation::current());

 private:
  // Closes the first open file in the closing order, or of the game's own
  // files (the bank forced first, not closed); false when none is left.
  bool closeNext(bool gameFilesOnly, SourceLocation where);
  // Starts the writes of the files the run writes out to the medium
  // together, before each is forced in turn: one wait for the disk, not
  // three.
  void startGameFilesWriteback();
  bool bankForced_ = false;
  platform::FileSystem* bankOpenedIn_ = nullptr;
  std::optional<platform::FileIdentity> bankIdentity_;
  bool bankReplaced_ = false;
  bool checkedBeforeDeposits_ = false;
};

}  // namespace korvalin

#endif  // KORVALIN_RUN_GAME_GAME_FILES_H_
