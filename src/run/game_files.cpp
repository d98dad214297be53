/*
 * Closes a run's files one at a time in a fixed order. Each call of closeNext closes the first
 * file still open and tells whether there was one, and the other methods repeat it until there is
 * none. closeAll and closeGameFiles let the first failure out, with the later files still open;
 * closeEach and closeEachGameFile hand each failure on and continue.
 */
#include "run/game_files.h"

namespace korvalin {

bool GameFiles::closeNext(bool gameFilesOnly, SourceLocation where) {
  for (BinaryFile* file : {&players, &bank, &messages, &logBytes}) {
    if (file->isOpen()) {
      file->close(where);
      return true;
    }
  }
  if (log.isOpen()) {
    log.close(where);
    return true;
  }
  // The journal and the configuration come last, so that closing the game files alone can stop
  // here.
  if (gameFilesOnly) return false;
  if (journal.isOpen()) {
    journal.close(where);
    return true;
  }
  if (config.isOpen()) {
    config.close(where);
    return true;
  }
  return false;
}

void GameFiles::closeAll(SourceLocation where) {
  while (closeNext(false, where)) {
  }
}

void GameFiles::closeGameFiles(SourceLocation where) {
  while (closeNext(true, where)) {
  }
}

namespace {

void closeEachOf(const std::function<bool()>& closeNext,
                 const std::function<void(const RunFailure&)>& failed) {
  for (;;) {
    try {
      if (!closeNext()) return;
    } catch (const RunFailure& failure) {
      // Going round again relies on a failed close leaving its file no longer open; otherwise
      // closeNext would pick the same file without end.
      failed(failure);
    }
  }
}

}  // namespace

void GameFiles::closeEach(const std::function<void(const RunFailure&)>& failed,
                          SourceLocation where) {
  closeEachOf([&] { return closeNext(false, where); }, failed);
}

void GameFiles::closeEachGameFile(const std::function<void(const RunFailure&)>& failed,
                                  SourceLocation where) {
  closeEachOf([&] { return closeNext(true, where); }, failed);
}

}  // namespace korvalin
