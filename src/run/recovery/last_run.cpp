#include "run/recovery/last_run.h"

#include <cmath>
#include <cstdio>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <utility>

#include "base/ascii.h"
#include "base/clock_text.h"
#include "base/failure.h"
#include "encodings/six_byte_real.h"
#include "io/code_page_437.h"
#include "io/exact_decimal.h"
#include "io/file_errors.h"
#include "io/number_text.h"
#include "run/game/game_files.h"
#include "run/game/game_owner.h"
#include "run/journal/journal.h"
#include "run/recovery/stopped_run.h"

namespace korvalin {
namespace {

std::string withoutLineEnd(std::string line) {
  if (line.ends_with("\r\n")) line.resize(line.size() - 2);
  return line;
}

std::string_view outcomeName(const DecodedJournal& journal) {
  if (!journal.end) return "notEnded";
  switch (journal.end->outcome) {
    case RunOutcome::kCompleted:
      return "completed";
    case RunOutcome::kStopped:
      return "stopped";
    case RunOutcome::kUndone:
      return "undone";
    case RunOutcome::kPartlyUndone:
      return "partlyUndone";
    case RunOutcome::kUndoBegun:
      return "undoBegun";
  }
  return "notEnded";
}

std::string endText(const DecodedJournal& journal) {
  if (!journal.end) {
    return "not ended: the run was killed, lost its power or is running now; korvalin --resume "
           "finishes it, korvalin --undo takes it back";
  }
  const JournalEnd& end = *journal.end;
  const std::string status = "exit status " + std::to_string(end.status);
  switch (end.outcome) {
    case RunOutcome::kCompleted:
      return "completed at " + minuteText(end.at) + ", " + status;
    case RunOutcome::kStopped:
      return "stopped at player " + std::to_string(end.stoppedAt) + " at " + minuteText(end.at) +
             ", " + status +
             (end.wroteAnything ? "; korvalin --resume finishes it, korvalin --undo takes it back"
                                : "; nothing was written");
    case RunOutcome::kUndone:
      return "taken back at " + minuteText(end.at);
    case RunOutcome::kPartlyUndone:
      return "taken back in part at " + minuteText(end.at) +
             ": ranges that other programs had changed were left";
    case RunOutcome::kUndoBegun:
      return "being taken back since " + minuteText(end.at) +
             ", or the undo stopped; korvalin --undo finishes it";
  }
  return {};
}

// The run's lock on the bank, held shared while the journal is read, so that
// what is shown is the journal between two runs. No bank, no run has paid
// anyone: nothing to hold.
std::unique_ptr<platform::File> holdRunLock(platform::FileSystem& fileSystem) {
  platform::Opened bank = fileSystem.open(kBankFileName, platform::Access::kReadOnly);
  if (bank.error == platform::FileError::kNotFound) return nullptr;
  const std::string name(foundName(bank, kBankFileName));
  if (bank.error != platform::FileError::kNone) {
    failOpening(bank, kBankFileName, "opening for reading", SourceLocation::current());
  }
  holdRunLockShared(*bank.file, name);
  return std::move(bank.file);
}

// A number for JSON: as it is when finite, else as a string ("Infinity",
// "-Infinity", "NaN"), which JSON has no number for; a forged journal can
// hold any bytes.
nlohmann::ordered_json numberJson(double value) {
  if (std::isfinite(value)) return value;
  if (std::isnan(value)) return "NaN";
  return value > 0 ? "Infinity" : "-Infinity";
}

// An exact decimal's string, or the string of a number that has none.
nlohmann::ordered_json decimalJson(double value) {
  if (std::isfinite(value)) return exactDecimal(value);
  return numberJson(value);
}

}  // namespace

std::string lastRunText(const DecodedJournal& journal) {
  std::string text = "Last run: started " + minuteText(journal.header.started);
  if (!journal.header.directory.empty()) text += " in " + printableAscii(journal.header.directory);
  text += "\r\n  " + endText(journal) + "\r\n";
  if (journal.entries.empty()) text += "  nobody was paid\r\n";
  for (const PlayerEntry& entry : journal.entries) {
    text += "  player " + playerLabel(entry.player, entry.name) + ": award " +
            plainNumberText(entry.award) + ", balance " +
            plainNumberText(decodeSixByteReal(entry.bank.before)) + " -> " +
            plainNumberText(decodeSixByteReal(entry.bank.after)) + ", message slot " +
            std::to_string(entry.message.slot) + ", log line \"" +
            printableAscii(withoutLineEnd(entry.log.line)) + "\"\r\n";
  }
  return text;
}

std::string lastRunJson(const DecodedJournal& journal) {
  const PayConfig& config = journal.header.config;
  nlohmann::ordered_json run = {
      {"formatVersion", journal.version},
      {"started", isoTimeText(journal.header.started)},
      {"directory", journal.header.directory},
      {"outcome", outcomeName(journal)},
      {"status", nullptr},
      {"stoppedAt", nullptr},
      {"ended", nullptr},
      {"settings",
       {{"alignmentThreshold", config.alignmentThreshold},
        {"experienceThreshold", config.experienceThreshold},
        {"mode", codePage437ToUtf8(config.modeWord)},
        {"creditsPerPoint", numberJson(config.creditsPerPoint)},
        {"minimumAmount", numberJson(config.minimumAmount)},
        {"message", codePage437ToUtf8(config.messageTemplate)},
        {"logLine", codePage437ToUtf8(config.logTemplate)}}},
      {"players", nlohmann::ordered_json::array()},
  };
  if (journal.end) {
    run["status"] = journal.end->status;
    run["ended"] = isoTimeText(journal.end->at);
    if (journal.end->outcome == RunOutcome::kStopped) run["stoppedAt"] = journal.end->stoppedAt;
  }
  for (const PlayerEntry& entry : journal.entries) {
    run["players"].push_back({
        {"player", entry.player},
        {"name", codePage437ToUtf8(entry.name)},
        {"award", decimalJson(entry.award)},
        {"balanceBefore", exactDecimal(decodeSixByteReal(entry.bank.before))},
        {"balanceAfter", exactDecimal(decodeSixByteReal(entry.bank.after))},
        {"slot", entry.message.slot},
        {"message", codePage437ToUtf8(entry.messageText)},
        {"logLine", codePage437ToUtf8(withoutLineEnd(entry.log.line))},
    });
  }
  // A directory's name is the system's bytes, not always UTF-8: a byte
  // that is not becomes U+FFFD rather than an exception.
  return run.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + "\n";
}

int showLastRun(const RunEnvironment& environment, bool json) {
  try {
    actAsOwnerOrRefuse(environment);
    const std::unique_ptr<platform::File> lock = holdRunLock(environment.files);
    RunJournal journal;
    if (!journal.openToRead(environment.files)) {
      environment.errorOutput(errorLine(noRunRecordedText(kJournalFileName)));
      return kNothingToFinishStatus;
    }
    const DecodedJournal recorded = journal.recorded();
    journal.close();
    if (recorded.state == JournalState::kNone) {
      environment.errorOutput(errorLine(noRunRecordedText(journal.name())));
      return kNothingToFinishStatus;
    }
    if (recorded.state != JournalState::kReadable) {
      environment.errorOutput(errorLine(
          untrustedJournalText(journal.name(), recorded.problem, "set it aside to run again")));
      return kUntrustedJournalStatus;
    }
    environment.output(json ? lastRunJson(recorded) : lastRunText(recorded));
  } catch (const RunFailure& failure) {
    environment.errorOutput(failureLine(failure, std::string(kJournalFileName)));
    return statusOf(failure.code());
  }
  return kSuccessStatus;
}

}  // namespace korvalin
