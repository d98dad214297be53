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
  if (journal.entries.empty()) return;
  // The names of players 2 to 150 in one read.
  constexpr std::int32_t kRecords = kLastPlayer - kFirstPlayer + 1;
  std::vector<std::uint8_t> records(static_cast<std::size_t>(kRecords * PlayerRecord::kSize));
  readAt(files.players, PlayerRecord::kSize * kFirstPlayer + 1, records);
  for (const PlayerEntry& entry : journal.entries) {
    if (entry.player < kFirstPlayer || entry.player > kLastPlayer) {
      refuseRun(
          kUntrustedJournalStatus,
          {untrustedJournalText(name, "it names player " + std::to_string(entry.player), hint)});
    }
    const std::size_t at = static_cast<std::size_t>(entry.player - kFirstPlayer) *
                           static_cast<std::size_t>(PlayerRecord::kSize);
    const std::string field(
        records.begin() + static_cast<std::ptrdiff_t>(at),
        records.begin() +
            static_cast<std::ptrdiff_t>(at + static_cast<std::size_t>(PlayerRecord::kNameWidth)));
    if (shortStringText(field) != entry.name) {
      refuseRun(kUntrustedJournalStatus,
                {otherGameText(name, playerLabel(entry.player, entry.name), files.players.name(),
                               playerLabel(entry.player, shortStringText(field)), hint)});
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
