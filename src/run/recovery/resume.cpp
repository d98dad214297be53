#include "run/recovery/resume.h"

#include <algorithm>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "base/clock_text.h"
#include "io/binary_file.h"
#include "io/number_text.h"
#include "run/console/endings.h"
#include "run/records/player.h"
#include "run/recovery/stopped_run.h"

namespace korvalin {
namespace {

// Makes the log's next line go where the stopped run's next line would have
// gone (over what followed its end mark, say), unless another program has
// written to the log since.
void continueLog(GameFiles& files, const std::vector<PlayerEntry>& entries,
                 const std::vector<EntryState>& states, std::size_t last) {
  std::optional<std::pair<std::uint64_t, std::uint64_t>> next;
  for (std::size_t i = 0; i <= last && !next; ++i) {
    const LogChange& log = entries[i].log;
    if (!log.line.empty() && states[i].log == RangeState::kBefore) {
      next = {log.position, log.sizeBefore};
    }
  }
  if (!next) {
    for (std::size_t i = last + 1; i-- > 0 && !next;) {
      const LogChange& log = entries[i].log;
      if (log.line.empty()) continue;
      const std::uint64_t end = log.position + log.line.size();
      next = {end, std::max(log.sizeBefore, end)};
    }
  }
  if (next && files.log.readFrom(next->first, 0).size == next->second) {
    files.log.continueAt(next->first, next->second);
  }
}

// The index of the last entry something was written for, or the number of
// entries when nothing was.
std::size_t lastBegun(const std::vector<EntryState>& states) {
  std::size_t last = states.size();
  for (std::size_t i = 0; i < states.size(); ++i) {
    if (states[i].begun()) last = i;
  }
  return last;
}

// What the player file and the configuration give for the entry's player
// where the entry says otherwise, or empty.
std::string disagreement(PayContext& run, const PlayerEntry& entry) {
  const PlayerAssessment now = assessPlayer(run.files.players, run.config, entry.player);
  if (now.name != entry.name) {
    return run.files.players.name() + " names the player " + playerLabel(entry.player, now.name);
  }
  if (now.outcome != Assessment::kPayable) return "the player is not one a run pays";
  if (now.award != entry.award) {
    return "its award is " + plainNumberText(entry.award) + ", where the configuration gives " +
           plainNumberText(now.award);
  }
  if (now.messageText != entry.messageText) return "its message is not the configuration's";
  return {};
}

// The line of an entry --resume refuses to pay on, and the refusal of them
// all (84) when there is any.
std::string entryRefused(GameFiles& files, const PlayerEntry& entry, std::string_view problem) {
  return entryRefusedText(files.journal.name(), "player " + playerLabel(entry.player, entry.name),
                          problem);
}

void refuseEntries(GameFiles& files, std::vector<std::string> refused) {
  if (refused.empty()) return;
  refused.push_back(entriesRefusedText(files.journal.name()));
  refuseRun(kRangeChangedStatus, std::move(refused));
}

}  // namespace

std::vector<EntryState> checkResume(PayContext& run) {
  GameFiles& files = run.files;
  const DecodedJournal& recorded = files.journal.recorded();
  refuseUntrusted(files, recorded, kNotResumedHint);
  if (recorded.state != JournalState::kReadable || !standsStopped(files, recorded)) {
    std::string why = "no run of this game stands stopped";
    if (isStoppedUndo(recorded)) {
      why = "the last run is being taken back, which korvalin --undo finishes";
    } else if (recorded.end && (recorded.end->outcome == RunOutcome::kUndone ||
                                recorded.end->outcome == RunOutcome::kPartlyUndone)) {
      why = "the last run was taken back";
    }
    refuseRun(kNothingToFinishStatus, {nothingToDoText(files.journal.name(), "resume", why)});
  }
  if (!(recorded.header.config == run.config)) {
    refuseRun(kConfigChangedStatus,
              {configChangedText(files.config.name(), minuteText(recorded.header.started))});
  }
  // What the journal claims is checked before any range it names is read,
  // and what the resume would pay is worked out again from the player file
  // and the configuration: an entry is never paid on its word alone.
  std::vector<std::string> refused;
  for (const PlayerEntry& entry : recorded.entries) {
    const std::string problem = implausibleEntry(files, run.config, entry, recorded.entries.size());
    if (!problem.empty()) refused.push_back(entryRefused(files, entry, problem));
  }
  refuseEntries(files, std::move(refused));
  std::vector<EntryState> states = compareAll(files);
  const std::size_t last = lastBegun(states);
  std::vector<std::string> disagreeing;
  for (std::size_t i = 0; i < recorded.entries.size() && last < states.size() && i <= last; ++i) {
    if (states[i].done()) continue;
    const PlayerEntry& entry = recorded.entries[i];
    // A player renamed since is left to the operator, the others finished.
    if (const std::string now = playerNameNow(files, entry.player); now != entry.name) {
      run.progress.left.push_back(renamedPlayerText(
          files.players.name(), "player " + playerLabel(entry.player, entry.name), now, false));
      continue;
    }
    const std::string problem = disagreement(run, entry);
    if (!problem.empty()) disagreeing.push_back(entryRefused(files, entry, problem));
  }
  refuseEntries(files, std::move(disagreeing));
  std::vector<std::string> changed;
  for (std::size_t i = 0; i < recorded.entries.size(); ++i) {
    for (std::string& line : changedRanges(files, recorded.entries[i], states[i])) {
      changed.push_back(std::move(line));
    }
  }
  if (!changed.empty()) {
    changed.push_back(rangesChangedText(files.journal.name()));
    refuseRun(kRangeChangedStatus, changed);
  }
  return states;
}

std::pair<std::int16_t, double> finishStoppedRun(PayContext& run,
                                                 const std::vector<EntryState>& states) {
  // Copies: finishing a player may add an entry, and the journal's list with it.
  const std::vector<PlayerEntry> entries = run.files.journal.recorded().entries;
  const std::size_t last = lastBegun(states);
  run.progress.resumed = true;
  if (last == entries.size()) return {kFirstPlayer, 0};
  continueLog(run.files, entries, states, last);
  double lastSlot = 0;
  for (std::size_t i = 0; i <= last; ++i) {
    lastSlot = std::max(lastSlot, static_cast<double>(entries[i].message.slot));
  }
  for (std::size_t i = 0; i <= last; ++i) {
    if (states[i].done()) continue;
    const PlayerEntry& entry = entries[i];
    if (playerNameNow(run.files, entry.player) != entry.name) continue;
    PlannedPlayer planned;
    planned.number = entry.player;
    planned.assessment.outcome = Assessment::kPayable;
    planned.assessment.award = entry.award;
    planned.assessment.awardText = numberText(entry.award);
    planned.assessment.messageText = entry.messageText;
    planned.assessment.name = entry.name;
    planned.slot = static_cast<double>(entry.message.slot);
    // An entry made as the player was paid names no slot until the
    // message is about to be posted: its slot is looked for after the
    // highest one the stopped run used.
    if (entry.message.slot == 0 && !states[i].writesMade().message) {
      run.messages.continueAfter(lastSlot);
      planned.slot = run.messages.findFreeSlot(run.files.messages);
    }
    lastSlot = std::max(lastSlot, planned.slot);
    payPlayer(run, planned, states[i].writesMade());
  }
  return {static_cast<std::int16_t>(entries[last].player + 1), lastSlot};
}

}  // namespace korvalin
