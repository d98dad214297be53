/*
 * Shows the last recorded run without changing anything, as lines for the operator or as one JSON
 * object. showLastRun opens the bank first and holds the run's lock through it, copies the decoded
 * journal, then opens the message file and the log and sets each entry against them. The resulting
 * states share their index with the journal's entries, and together with any damage and the name
 * of a missing file they form the view that both renderers take. Text and JSON draw on the same
 * classification of the run's ending and of each player, so a change there shows in both. A
 * journal that cannot be shown ends in an error line and a status of its own.
 */
#include "run/recovery/last_run.h"

#include <cmath>
#include <cstdio>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "base/ascii.h"
#include "base/clock_text.h"
#include "base/failure.h"
#include "encodings/six_byte_real.h"
#include "io/binary_file.h"
#include "io/code_page_437.h"
#include "io/exact_decimal.h"
#include "io/file_errors.h"
#include "io/number_text.h"
#include "run/game/game_files.h"
#include "run/game/game_owner.h"
#include "run/journal/journal.h"
#include "run/recovery/entry_state.h"
#include "run/recovery/stopped_run.h"

namespace korvalin {
namespace {

// Takes off a single CR LF pair: "Paid 250\r\n", ten characters, becomes the eight of "Paid 250".
// A lone CR or LF stays, and an empty line passes through unchanged. The line is taken by value,
// so the journal's own text keeps its ending.
std::string withoutLineEnd(std::string line) {
  if (line.ends_with("\r\n")) line.resize(line.size() - 2);
  return line;
}

// Whether the files show the run complete though its end record is not
// there (a completed run does not force it).
bool toldCompleted(const DecodedJournal& journal, const LastRunView& view) {
  // The states are empty when a game file was missing, and then the files prove nothing, so the
  // sizes must agree before completedWithoutEnd is asked. A journal with no entries passes this
  // check with 0 on both sides and leaves the decision to completedWithoutEnd.
  return view.states.size() == journal.entries.size() && completedWithoutEnd(journal, view.states);
}

// The order of the tests matters: a recorded end is taken at its word, and only without one do the
// files decide. A run they show complete is "completed" even before undoBegun is looked at.
// endText goes through the same order, so the two must be changed together.
std::string_view outcomeName(const DecodedJournal& journal, const LastRunView& view) {
  if (!journal.end && toldCompleted(journal, view)) return "completed";
  if (!journal.end) return journal.undoBegun ? "undoBegun" : "notEnded";
  switch (journal.end->outcome) {
    case RunOutcome::kCompleted:
      return "completed";
    case RunOutcome::kStopped:
      return "stopped";
    case RunOutcome::kUndone:
      return "undone";
    case RunOutcome::kPartlyUndone:
      return "partlyUndone";
  }
  // Reached only by an outcome outside the four enumerators, which the switch lets through.
  return "notEnded";
}

// The sentence that goes with outcomeName's word. Callers use it for a damaged journal only when
// its end record was read, because otherwise the lack of an end record would be told as a run that
// was killed.
std::string endText(const DecodedJournal& journal, const LastRunView& view) {
  if (!journal.end && toldCompleted(journal, view)) {
    return "completed: every player of the plan is done; its end record did not reach the disk";
  }
  if (!journal.end && journal.undoBegun) {
    return "being taken back since " + minuteText(*journal.undoBegun) +
           ", or the undo stopped; korvalin --undo finishes it";
  }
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
      // The advice depends on wroteAnything: a run that stopped before its first write leaves
      // nothing to finish or take back, so neither command is offered.
      return "stopped at player " + std::to_string(end.stoppedAt) + " at " + minuteText(end.at) +
             ", " + status +
             (end.wroteAnything ? "; korvalin --resume finishes it, korvalin --undo takes it back"
                                : "; nothing was written");
    case RunOutcome::kUndone:
      return "taken back at " + minuteText(end.at);
    case RunOutcome::kPartlyUndone:
      return "taken back in part at " + minuteText(end.at) +
             ": ranges that other programs had changed were left";
  }
  return {};
}

// Opens a game file for reading alone, creating nothing; closed when it is
// missing. The bank's is where the run's lock is held shared (`lock`), so
// that what is shown is the journal and the game between two runs.
platform::Opened openedToCompare(platform::FileSystem& fileSystem, std::string_view name,
                                 bool lock) {
  // A missing file is an answer here and not a failure: the empty result has a null file, which
  // both callers test. Every other error leaves through failOpening, after the name has been
  // settled so that the message can carry it.
  platform::Opened opened = fileSystem.open(name, platform::Access::kReadOnly);
  if (opened.error == platform::FileError::kNotFound) return {};
  opened.name = foundName(opened, name);
  if (opened.error != platform::FileError::kNone) {
    failOpening(opened, name, "opening for reading", SourceLocation::current());
  }
  if (lock) holdRunLockShared(*opened.file, opened.name);
  return opened;
}

// For a missing file this gives a default BinaryFile, which compareWithGame recognises by isOpen()
// and reports by name.
BinaryFile openToCompare(platform::FileSystem& fileSystem, std::string_view name, bool lock) {
  platform::Opened opened = openedToCompare(fileSystem, name, lock);
  if (opened.file == nullptr) return {};
  return {std::move(opened.file), std::move(opened.name)};
}

// The log, read only: the comparisons read it through the appender's
// locked read, and nothing is appended.
TextAppender logToCompare(platform::FileSystem& fileSystem) {
  // No lock is asked for here, since the run's lock is held through the bank file, which
  // showLastRun opens before this one.
  platform::Opened opened = openedToCompare(fileSystem, kLogFileName, false);
  if (opened.file == nullptr) return {};
  return {std::move(opened.file), std::move(opened.name), 0, 0};
}

// Each entry set against the game's files, which are open for reading in
// `files`; nothing when one of them is missing, and then `missing` names it.
std::vector<EntryState> compareWithGame(GameFiles& files, const DecodedJournal& journal,
                                        std::string& missing) {
  // The first missing file ends the search, so `missing` names one file even when several are
  // absent, in the order bank, messages, log. The log is tested apart because it is a TextAppender
  // and cannot stand in this list.
  for (const BinaryFile* file : {&files.bank, &files.messages}) {
    if (!file->isOpen()) {
      missing = file == &files.bank ? kBankFileName : kMessageFileName;
      return {};
    }
  }
  if (!files.log.isOpen()) {
    missing = kLogFileName;
    return {};
  }
  std::vector<EntryState> states;
  states.reserve(journal.entries.size());
  // One state is pushed for each entry in journal order, so states[i] belongs to entries[i]; the
  // renderers rely on that index.
  for (const PlayerEntry& entry : journal.entries) states.push_back(compareEntry(files, entry));
  return states;
}

// An undo counts from the moment it is recorded as begun, not only once it has ended, so players
// already restored by an unfinished undo show as taken back.
bool undoneOutcome(const DecodedJournal& journal) {
  return journal.undoBegun.has_value() ||
         (journal.end && (journal.end->outcome == RunOutcome::kUndone ||
                          journal.end->outcome == RunOutcome::kPartlyUndone));
}

enum class PlayerDone : std::uint8_t { kDone, kInProgress, kNotStarted, kTakenBack, kChanged };

// One verdict from the three ranges. kNeither is tested first because foreign bytes in one range
// outweigh the others: a deposit made (kAfter) beside a slot holding another message (kNeither) is
// kChanged, not kInProgress. What is neither done nor begun has no write standing, and the journal
// then tells whether that means taken back or not started.
PlayerDone playerDone(const DecodedJournal& journal, const EntryState& state) {
  if (state.bank == RangeState::kNeither || state.message == RangeState::kNeither ||
      state.log == RangeState::kNeither) {
    return PlayerDone::kChanged;
  }
  if (state.done()) return PlayerDone::kDone;
  if (state.begun()) return PlayerDone::kInProgress;
  return undoneOutcome(journal) ? PlayerDone::kTakenBack : PlayerDone::kNotStarted;
}

std::string_view playerDoneName(PlayerDone done) {
  switch (done) {
    case PlayerDone::kDone:
      return "done";
    case PlayerDone::kInProgress:
      return "inProgress";
    case PlayerDone::kNotStarted:
      return "notStarted";
    case PlayerDone::kTakenBack:
      return "takenBack";
    case PlayerDone::kChanged:
      return "changed";
  }
  return {};
}

std::string_view rangeName(RangeState range) {
  switch (range) {
    case RangeState::kBefore:
      return "notMade";
    case RangeState::kAfter:
      return "made";
    case RangeState::kPartly:
      return "firstPart";
    case RangeState::kFreed:
      return "readAndDeleted";
    case RangeState::kNeither:
      return "changed";
  }
  return {};
}

// "in progress: deposit made, message posted, no log line", and the like.
std::string stateText(const DecodedJournal& journal, const PlayerEntry& entry,
                      const EntryState& state) {
  const PlayerDone done = playerDone(journal, state);
  switch (done) {
    case PlayerDone::kDone:
      return state.message == RangeState::kFreed ? "done (its message read and deleted since)"
                                                 : "done";
    case PlayerDone::kNotStarted:
      return "not started";
    case PlayerDone::kTakenBack:
      return "taken back";
    case PlayerDone::kInProgress:
    case PlayerDone::kChanged:
      // Only these two verdicts need the writes told one by one, so they go on to the list below
      // while the others have already returned.
      break;
  }
  std::string text =
      done == PlayerDone::kChanged ? "changed by another program since: " : "in progress: ";
  switch (state.bank) {
    case RangeState::kAfter:
      text += "deposit made";
      break;
    case RangeState::kNeither:
      text += "the balance is " + plainNumberText(decodeSixByteReal(state.bankNow));
      break;
    default:
      text += "no deposit";
  }
  switch (state.message) {
    case RangeState::kAfter:
    case RangeState::kFreed:
      // A freed slot still counts as posted: the message was there and has been read and deleted
      // since. This is reached when another write keeps the entry from being done, such as a log
      // line not yet written.
      text += ", message posted";
      break;
    case RangeState::kPartly:
      text += ", message written but not yet addressed";
      break;
    case RangeState::kNeither:
      text += ", slot " + std::to_string(entry.message.slot) + " holds another message";
      break;
    case RangeState::kBefore:
      text += ", no message";
  }
  switch (state.log) {
    case RangeState::kAfter:
      text += ", log line written";
      break;
    case RangeState::kNeither:
      text += ", the log holds other bytes where its line goes";
      break;
    default:
      text += ", no log line";
  }
  return text;
}

// A number for JSON: as it is when finite, else as a string ("Infinity",
// "-Infinity", "NaN"), which JSON has no number for; a forged journal can
// hold any bytes.
nlohmann::ordered_json numberJson(double value) {
  if (std::isfinite(value)) return value;
  // NaN has to be caught before the sign is looked at: NaN > 0 is false, so it would otherwise
  // come out as "-Infinity".
  if (std::isnan(value)) return "NaN";
  return value > 0 ? "Infinity" : "-Infinity";
}

// An exact decimal's string, or the string of a number that has none.
nlohmann::ordered_json decimalJson(double value) {
  // Both branches give a JSON string: numberJson is reached only with a value that is not finite,
  // for which it returns text. The award therefore keeps one type, "Infinity" included.
  if (std::isfinite(value)) return exactDecimal(value);
  return numberJson(value);
}

}  // namespace

std::string lastRunText(const DecodedJournal& journal, const LastRunView& view) {
  std::string text = "Last run: started " + minuteText(journal.header.started);
  if (!journal.header.directory.empty()) text += " in " + printableAscii(journal.header.directory);
  text += "\r\n";
  if (!view.damage.empty()) {
    text += "  the journal is damaged: " + printableAscii(view.damage) + "; shown up to there\r\n";
  }
  // Damage hides the ending only when no end record was read. If one was, it is told as usual,
  // below the line about the damage.
  text += "  " +
          (view.damage.empty() || journal.end ? endText(journal, view)
                                              : std::string("its end is not known: it lies past "
                                                            "the damage")) +
          "\r\n";
  if (!view.missing.empty()) {
    text += "  what each player got is not known: " + view.missing + " is missing here\r\n";
  }
  if (journal.entries.empty()) text += "  nobody was paid\r\n";
  for (std::size_t i = 0; i < journal.entries.size(); ++i) {
    const PlayerEntry& entry = journal.entries[i];
    text += "  player " + playerLabel(entry.player, entry.name) + ": ";
    // With a game file missing there are no states, and each player's line is then made from the
    // journal alone: award, balances, slot and log line without a verdict.
    if (i < view.states.size()) text += stateText(journal, entry, view.states[i]) + "; ";
    text += "award " + plainNumberText(entry.award) + ", balance " +
            plainNumberText(decodeSixByteReal(entry.bank.before)) + " -> " +
            plainNumberText(decodeSixByteReal(entry.bank.after)) + ", message slot " +
            std::to_string(entry.message.slot) + ", log line \"" +
            printableAscii(withoutLineEnd(entry.log.line)) + "\"\r\n";
  }
  return text;
}

std::string lastRunJson(const DecodedJournal& journal, const LastRunView& view) {
  const PayConfig& config = journal.header.config;
  // An ordered_json keeps its keys in the order given here. Values that may be unknown start as
  // null and are filled in below, so each key is present in every document and keeps its place.
  nlohmann::ordered_json run = {
      {"formatVersion", journal.version},
      {"started", isoTimeText(journal.header.started)},
      {"directory", journal.header.directory},
      {"outcome", view.damage.empty() || journal.end ? outcomeName(journal, view) : "notKnown"},
      {"status", nullptr},
      {"stoppedAt", nullptr},
      {"ended", nullptr},
      {"damage", nullptr},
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
  // These come from the end record alone. A run that the files show complete without one has the
  // outcome "completed" while its status and ended stay null.
  if (journal.end) {
    run["status"] = journal.end->status;
    run["ended"] = isoTimeText(journal.end->at);
    if (journal.end->outcome == RunOutcome::kStopped) run["stoppedAt"] = journal.end->stoppedAt;
  }
  if (!view.damage.empty()) run["damage"] = view.damage;
  for (std::size_t i = 0; i < journal.entries.size(); ++i) {
    const PlayerEntry& entry = journal.entries[i];
    // The award is a double from the journal and may be infinite or NaN, so it goes through
    // decimalJson. A six-byte real has no form for either, so the balances go to exactDecimal
    // directly.
    nlohmann::ordered_json player = {
        {"player", entry.player},
        {"name", codePage437ToUtf8(entry.name)},
        {"state", nullptr},
        {"writes", nullptr},
        {"award", decimalJson(entry.award)},
        {"balanceBefore", exactDecimal(decodeSixByteReal(entry.bank.before))},
        {"balanceAfter", exactDecimal(decodeSixByteReal(entry.bank.after))},
        {"balanceNow", nullptr},
        {"slot", entry.message.slot},
        {"message", codePage437ToUtf8(entry.messageText)},
        {"logLine", codePage437ToUtf8(withoutLineEnd(entry.log.line))},
    };
    if (i < view.states.size()) {
      const EntryState& state = view.states[i];
      player["state"] = playerDoneName(playerDone(journal, state));
      player["writes"] = {{"deposit", rangeName(state.bank)},
                          {"message", rangeName(state.message)},
                          {"logLine", rangeName(state.log)}};
      // The balance now is given only for an entry that names a place in the bank file; at
      // position 0 it stays null, so that no number is shown as a balance found there.
      if (entry.bank.position > 0) {
        player["balanceNow"] = exactDecimal(decodeSixByteReal(state.bankNow));
      }
    }
    run["players"].push_back(std::move(player));
  }
  // A directory's name is the system's bytes, not always UTF-8: a byte
  // that is not becomes U+FFFD rather than an exception.
  return run.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + "\n";
}

// The document of --last --json when there is no run to show: none
// recorded, or a journal that cannot be read (`problem`).
std::string noRunJson(std::string_view problem) {
  // Both keys are present in either case; `problem` stays null when there is simply no run
  // recorded.
  nlohmann::ordered_json none = {{"run", nullptr}, {"problem", nullptr}};
  if (!problem.empty()) none["problem"] = problem;
  return none.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + "\n";
}

int showLastRun(const RunEnvironment& environment, bool json) {
  try {
    actAsOwnerOrRefuse(environment);
    GameFiles files;
    // Opened before the journal is read, because this takes the shared lock: a journal read
    // earlier could belong to a run that was still writing. `files` lives to the end of the try
    // block, so the bank stays open until the output is made.
    files.bank = openToCompare(environment.files, kBankFileName, true);
    RunJournal journal;
    if (!journal.openToRead(environment.files)) {
      environment.output(json ? noRunJson({}) : "");
      environment.errorOutput(errorLine(noRunRecordedText(kJournalFileName)));
      return kNothingToFinishStatus;
    }
    // A copy of its own, since the state is rewritten below and the entries are used after the
    // journal is closed.
    DecodedJournal recorded = journal.recorded();
    journal.close();
    LastRunView view;
    if (recorded.state == JournalState::kDamaged) {
      // What was read whole before the damage, the header and the entries,
      // is shown; the rest is not known.
      view.damage = recorded.problem;
      // Damage is turned into one of the two states handled below. If the header and two entries
      // were read before the damage, the state becomes kReadable, those two players are shown, and
      // view.damage still leads to kUntrustedJournalStatus. Without a header it becomes kNone, and
      // only the problem is reported.
      recorded.state = recorded.planHeaderRead ? JournalState::kReadable : JournalState::kNone;
    }
    if (recorded.state == JournalState::kNone) {
      if (view.damage.empty()) {
        environment.output(json ? noRunJson({}) : "");
        environment.errorOutput(errorLine(noRunRecordedText(journal.name())));
        return kNothingToFinishStatus;
      }
    } else if (recorded.state != JournalState::kReadable) {
      // Put where the damage goes, so that the ending below reports both kinds of problem in the
      // same way.
      view.damage = recorded.problem;
    } else {
      files.messages = openToCompare(environment.files, kMessageFileName, false);
      files.log = logToCompare(environment.files);
      view.states = compareWithGame(files, recorded, view.missing);
      environment.output(json ? lastRunJson(recorded, view) : lastRunText(recorded, view));
    }
    if (!view.damage.empty()) {
      // A readable part has already been printed as its own document. Printing another here would
      // put two JSON objects on the output, so this one is for journals of which nothing was
      // shown.
      if (recorded.state != JournalState::kReadable) {
        environment.output(json ? noRunJson(view.damage) : "");
      }
      environment.errorOutput(errorLine(
          untrustedJournalText(journal.name(), view.damage, "set it aside to run again")));
      return kUntrustedJournalStatus;
    }
  } catch (const RunFailure& failure) {
    environment.errorOutput(failureLine(failure, std::string(kJournalFileName)));
    return statusOf(failure.code());
  }
  // A missing game file does not change the status: the journal was still shown, with the players'
  // states left out of the text and null in the JSON.
  return kSuccessStatus;
}

}  // namespace korvalin
