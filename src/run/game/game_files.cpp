/*
 * Opens, checks and closes the files of a pay run around one lock, which sits on the bank.
 * openRunFiles takes the configuration first, then opens and locks the bank, and only then opens
 * the other game files. checkBankStillNamed compares the open bank with the file its name leads to
 * now. All closing goes through closeNext, one step per call; the functions that loop over it
 * differ in whether they cover all files or the game's own, and in whether a failure ends the
 * loop.
 */
#include "run/game/game_files.h"

#include "io/file_errors.h"
#include "run/config/pay_config_reader.h"
#include "run/console/endings.h"

namespace korvalin {

void GameFiles::openBankAndLockGame(platform::FileSystem& fileSystem, SourceLocation where) {
  bank = openBinaryFile(fileSystem, kBankFileName, BinaryAccess::kReadWrite, where);
  bankOpenedIn_ = &fileSystem;
  // The kept identity and the once-only flag belong to the bank opened before, so a new opening
  // starts both afresh.
  bankIdentity_.reset();
  checkedBeforeDeposits_ = false;
  if (!bank.lockForRun(where)) {
    failRun(FailureCode::kPermissionDenied,
            bank.name() +
                ": locking it for the run: another run holds this game; nothing was changed. "
                "Run again once it has ended.",
            where);
  }
}

platform::FileIdentity GameFiles::bankIdentity(SourceLocation where) {
  if (!bankIdentity_) bankIdentity_ = identityOf(bank, where);
  return *bankIdentity_;
}

void GameFiles::checkBankStillNamed(BankCheck when, SourceLocation where) {
  const bool afterDeposits = when == BankCheck::kAfterLastDeposit;
  if (!afterDeposits) {
    if (checkedBeforeDeposits_) return;
    // Set before the question is asked, so a later call before the deposits returns at once even
    // when this one failed.
    checkedBeforeDeposits_ = true;
  }
  const platform::FileIdentity held = bankIdentity(where);
  if (bankOpenedIn_ == nullptr) failRun(FailureCode::kBadFileNameOrNumber, where);
  const platform::FileIdentity named = bankOpenedIn_->identityOfName(bank.name());
  // A name that leads nowhere counts as a replaced bank, not as a failed question; `now` then
  // stays empty.
  const bool missing = named.error == platform::FileError::kNotFound;
  if (named.error != platform::FileError::kNone && !missing) {
    failFileOperation(openFailure(named.error), bank.name(), bankCheckDoing(afterDeposits),
                      reasonFor(named.error, {}), where);
  }
  // File numbers are unique only within one volume, so both parts must match.
  if (!missing && named.volume == held.volume && named.file == held.file) return;
  bankReplaced_ = true;
  std::optional<std::pair<std::uint64_t, std::uint64_t>> now;
  if (!missing) now.emplace(named.volume, named.file);
  failRun(FailureCode::kPathFileAccessError,
          bankReplacedText(bank.name(), {held.volume, held.file}, now, afterDeposits), where);
}

void GameFiles::openConfiguration(platform::FileSystem& fileSystem) {
  config = openForReading(fileSystem, kConfigFileName);
  config.lockForReading();
  startPayConfig(config);
}

void GameFiles::openGameFiles(platform::FileSystem& fileSystem) {
  openBankAndLockGame(fileSystem);
  players = openBinaryFile(fileSystem, kPlayerFileName, BinaryAccess::kBestGranted);
  messages = openBinaryFile(fileSystem, kMessageFileName, BinaryAccess::kReadWrite);
  log = openForAppending(fileSystem, kLogFileName);
}

void GameFiles::openRunFiles(platform::FileSystem& fileSystem) {
  openConfiguration(fileSystem);
  openGameFiles(fileSystem);
}

void holdRunLockShared(platform::File& bank, const std::string& name, SourceLocation where) {
  const platform::FileError error = bank.lockForRun(platform::LockKind::kShared);
  // Only a lock violation means that a run is in progress; other errors are reported as a failed
  // file operation.
  if (error == platform::FileError::kLockViolation) {
    failRun(FailureCode::kPermissionDenied, runInProgressText(name), where);
  }
  if (error != platform::FileError::kNone) {
    failFileOperation(openFailure(error), name, "locking it for reading",
                      reasonFor(error, bank.errorReason()), where);
  }
}

bool GameFiles::closeNext(bool gameFilesOnly, SourceLocation where) {
  // At the end of a run the bank is forced first: measured, the disk is
  // done with the three files sooner so (bench/run), and the order among
  // them is nothing to the journal, which is ended after all three.
  if (gameFilesOnly && bank.isOpen() && !bankForced_) {
    // The bank stays open here, so without this flag the loop would force it again and never end.
    // It is set before the forcing, so that after a failure the next call goes on to the player
    // file.
    bankForced_ = true;
    forceToMedium(bank, where);
    return true;
  }
  for (BinaryFile* file : {&players, &messages}) {
    if (file->isOpen()) {
      file->close(where);
      return true;
    }
  }
  if (log.isOpen()) {
    log.close(where);
    return true;
  }
  if (gameFilesOnly) return false;
  if (journal.isOpen()) {
    journal.close(where);
    return true;
  }
  if (config.isOpen()) {
    config.close(where);
    return true;
  }
  if (bank.isOpen()) {
    bank.close(where);
    return true;
  }
  return false;
}

namespace {

void closeEachOf(const std::function<bool()>& closeNext,
                 const std::function<void(const RunFailure&)>& failed) {
  // A failed step does not end the loop: the next call takes the first file still open. The loop
  // ends only if a file whose close failed no longer counts as open. Exceptions other than
  // RunFailure pass through.
  for (;;) {
    try {
      if (!closeNext()) return;
    } catch (const RunFailure& failure) {
      failed(failure);
    }
  }
}

}  // namespace

void GameFiles::closeAll(SourceLocation where) {
  while (closeNext(false, where)) {
  }
}

void GameFiles::closeEach(const std::function<void(const RunFailure&)>& failed,
                          SourceLocation where) {
  closeEachOf([&] { return closeNext(false, where); }, failed);
}

void GameFiles::startGameFilesWriteback() {
  // The player file is left out because the run only reads it.
  startWriteback(bank);
  startWriteback(messages);
  log.startWriteback();
}

void GameFiles::closeGameFiles(SourceLocation where) {
  startGameFilesWriteback();
  while (closeNext(true, where)) {
  }
}

void GameFiles::closeEachGameFile(const std::function<void(const RunFailure&)>& failed,
                                  SourceLocation where) {
  startGameFilesWriteback();
  closeEachOf([&] { return closeNext(true, where); }, failed);
}

}  // namespace korvalin
