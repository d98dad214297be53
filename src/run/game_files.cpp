#include "run/game_files.h"

namespace korvalin {

void GameFiles::openBankAndLockGame(platform::FileSystem& fileSystem, SourceLocation where) {
  bank = openBinaryFile(fileSystem, kBankFileName, BinaryAccess::kReadWrite, where);
  if (!bank.lockForRun(where)) {
    failRun(FailureCode::kPermissionDenied,
            bank.name() +
                ": locking it for the run: another run holds this game; nothing was changed. "
                "Run again once it has ended.",
            where);
  }
}

bool GameFiles::closeNext(SourceLocation where) {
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

void GameFiles::closeAll(SourceLocation where) {
  while (closeNext(where)) {
  }
}

void GameFiles::closeEach(const std::function<void(const RunFailure&)>& failed,
                          SourceLocation where) {
  for (;;) {
    try {
      if (!closeNext(where)) return;
    } catch (const RunFailure& failure) {
      failed(failure);
    }
  }
}

}  // namespace korvalin
