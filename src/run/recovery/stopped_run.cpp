#include "run/recovery/stopped_run.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "base/clock_text.h"
#include "encodings/short_string.h"
#include "io/binary_file.h"
#include "run/records/player.h"
#include "run/recovery/entry_state.h"

namespace korvalin {

void refuseUntrusted(GameFiles& files, const DecodedJournal& journal, std::string_view hint) {
  const std::string& name = files.journal.name();
  if (journal.state != JournalState::kReadable && journal.state != JournalState::kNone) {
    refuseRun(kUntrustedJournalStatus, {untrustedJournalText(name, journal.problem, hint)});
  }
  // A player renamed since the run is that player's matter, left to
  // --resume and --undo (playerNameNow), not the whole journal's.
  for (const PlayerEntry& entry : journal.entries) {
    if (entry.player < kFirstPlayer || entry.player > kLastPlayer) {
      refuseRun(
          kUntrustedJournalStatus,
          {untrustedJournalText(name, "it names player " + std::to_string(entry.player), hint)});
    }
  }
}

bool isStoppedRun(const DecodedJournal& journal) {
  if (journal.state != JournalState::kReadable) return false;
  if (!journal.end) return !journal.entries.empty();
  return journal.end->outcome == RunOutcome::kStopped && journal.end->wroteAnything;
}

void checkLastRun(platform::FileSystem& /*fileSystem*/, GameFiles& files,
                  const RunEnvironment& environment) {
  const DecodedJournal& recorded = files.journal.recorded();
  // A journal that cannot be read is set aside by the operator, never
  // overwritten: it may hold a stopped run.
  DecodedJournal unread;
  unread.state = recorded.state;
  unread.problem = recorded.problem;
  refuseUntrusted(files, unread, kSetAsideHint);
  if (isStoppedRun(recorded)) {
    refuseUntrusted(files, recorded, kSetAsideHint);
    const std::vector<EntryState> states = compareAll(files);
    const PlayerEntry* stopped = stoppedEntry(files, states);
    std::string where = stopped != nullptr
                            ? "at player " + playerLabel(stopped->player, stopped->name)
                            : "after its last player";
    refuseRun(kStoppedRunStatus,
              {stoppedRunText(files.journal.name(), minuteText(recorded.header.started), where)});
  }
  if (recorded.state == JournalState::kReadable && !recorded.entries.empty() && recorded.end &&
      (recorded.end->outcome == RunOutcome::kCompleted ||
       recorded.end->outcome == RunOutcome::kStopped)) {
    const ClockReading now = environment.clock();
    const ClockReading& then = recorded.header.started;
    if (then.year == now.year && then.month == now.month && then.day == now.day) {
      environment.errorOutput(
          errorLine(lastPaidTodayText(files.journal.name(), hourMinuteText(then))));
    }
  }
}

}  // namespace korvalin
