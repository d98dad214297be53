#include "run/game_files.h"

namespace korvalin {

bool GameFiles::closeNext(SourceLocation where) {
  for (BinaryFile* file : {&players, &bank, &messages}) {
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
