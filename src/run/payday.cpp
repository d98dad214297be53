#include "run/payday.h"

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <exception>
#include <new>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "base/failure.h"
#include "encodings/six_byte_real.h"
#include "encodings/stamps.h"
#include "io/binary_file.h"
#include "io/dry_run_file_system.h"
#include "io/failure_report.h"
#include "io/number_text.h"
#include "io/text_file.h"
#include "run/config/pay_config_reader.h"
#include "run/console/console_writer.h"
#include "run/game/game_files.h"
#include "run/game/missing_game_files.h"
#include "run/pay/console_report.h"
#include "run/records/activity_log.h"
#include "run/records/bank.h"
#include "run/records/messages.h"
#include "run/records/player.h"
#include "run/recovery/stopped_run.h"
#include "run/recovery/undo_run.h"

namespace korvalin {
namespace {

// What the run has written so far, for the operator who mends by hand after
// a failure: the players paid in full, and how far the one in hand got; and
// the player the run would handle next.
struct RunProgress {
  std::vector<PlayerProgress> paid;
  std::optional<PlayerProgress> inHand;
  std::int16_t nextPlayer = kFirstPlayer;
  // Whether the run is the resumption of one that had written before.
  bool resumed = false;

  bool wroteAnything() const { return resumed || !paid.empty() || (inHand && inHand->deposited); }
};

// A payable player as the plan found it: the assessment and the free slot
// its message goes into.
struct PlannedPlayer {
  std::int16_t number = 0;
  PlayerAssessment assessment;
  double slot = 0;
};

// The whole run, worked out before anything is written, so that its journal
// reaches the medium in one forced write before the game's files change.
struct RunPlan {
  std::vector<PlannedPlayer> players;
  // The journal's entries, for the players whose bytes the plan could read
  // in its few reads; any later player gets its entry as it is paid.
  std::vector<PlayerEntry> entries;
  // A failure met while planning, at player `failedAt`: the run pays the
  // players before it and stops there, as it would have without a plan.
  std::exception_ptr failure;
  std::int16_t failedAt = 0;
};

// Where the log's lines go, as the appender will place them while no other
// program writes to the log.
struct LogForecast {
  std::uint64_t start = 0;  // the write position at opening
  std::uint64_t position = 0;
  std::uint64_t size = 0;
  std::string tail;  // the bytes from `start` to the end at opening
};

LogForecast forecastOf(const TextAppender& log) {
  return {log.writePosition(), log.writePosition(), log.sizeSeen(), log.tailAtOpening()};
}

constexpr std::size_t kRecipientAt = static_cast<std::size_t>(MessageSlot::kRecipientOffset);

PlayerEntry entryFor(const PlannedPlayer& planned, const PayConfig& config,
                     const SixByteReal& balance, std::span<const std::uint8_t> slotBefore,
                     LogForecast& log, const ClockReading& now) {
  PlayerEntry entry;
  entry.player = planned.number;
  entry.name = planned.assessment.name;
  entry.award = planned.assessment.award;
  entry.messageText = planned.assessment.messageText;
  entry.bank = {bankPosition(planned.number), balance,
                encodeSixByteReal(decodeSixByteReal(balance) + planned.assessment.award)};
  entry.message.slot = static_cast<std::int64_t>(planned.slot);
  std::copy_n(slotBefore.begin(), std::min(slotBefore.size(), kJournalSlotSize),
              entry.message.before.begin());
  const std::int16_t freeWord = wordFrom(
      std::span<const std::uint8_t>(entry.message.before).subspan(kRecipientAt).first<2>());
  const std::string after = messageSlotBytes(planned.assessment.messageText, freeWord,
                                             makeTimeStamp(now), makeDateStamp(now));
  std::copy_n(after.begin(), std::min(after.size(), kJournalSlotSize), entry.message.after.begin());
  const auto recipient = wordBytes(planned.number);
  std::copy(recipient.begin(), recipient.end(), entry.message.after.begin() + kRecipientAt);
  entry.log.line = buildLogLine(config.logTemplate, planned.assessment.name) + "\r\n";
  entry.log.position = log.position;
  entry.log.sizeBefore = log.size;
  if (log.position < log.size && log.position - log.start < log.tail.size()) {
    entry.log.before = log.tail.substr(static_cast<std::size_t>(log.position - log.start),
                                       static_cast<std::size_t>(std::min<std::uint64_t>(
                                           entry.log.line.size(), log.size - log.position)));
  }
  log.position += entry.log.line.size();
  log.size = std::max(log.size, log.position);
  return entry;
}

// Assesses the players from `first` on and finds each payable one's slot,
// in the order and with the reads the run makes, and the balances in one
// read more.
RunPlan planRun(GameFiles& files, const PayConfig& config, MessagePoster& messages,
                std::int16_t first, const ClockReading& now) {
  RunPlan plan;
  LogForecast log = forecastOf(files.log);
  std::int16_t player = first;
  try {
    std::vector<std::uint8_t> balances(static_cast<std::size_t>(BankSlot::kSize * kLastPlayer));
    // A balance another program holds locked is read as the player is paid.
    bool entriesWhole = readUnlessLocked(files.bank, 1, balances).has_value();
    for (; player <= kLastPlayer; ++player) {
      PlannedPlayer planned{
          player,
          assessPlayer(files.players, config, player,
                       player == kLastPlayer ? RecordsLeft::kNone : RecordsLeft::kMore),
          0};
      if (planned.assessment.outcome != Assessment::kPayable) continue;
      planned.slot = messages.findFreeSlot(files.messages);
      plan.players.push_back(planned);
      SlotBytes slotBefore{};
      entriesWhole = entriesWhole && messages.slotFromBlock(planned.slot, slotBefore);
      if (!entriesWhole) continue;
      SixByteReal balance{};
      std::copy_n(balances.begin() + (bankPosition(player) - 1), balance.size(), balance.begin());
      // A balance the award takes out of range stops the run at that player.
      if (!hasSixByteReal(decodeSixByteReal(balance) + planned.assessment.award)) {
        entriesWhole = false;
        continue;
      }
      plan.entries.push_back(entryFor(planned, config, balance, slotBefore, log, now));
    }
  } catch (const RunFailure&) {
    plan.failure = std::current_exception();
    plan.failedAt = player;
  }
  return plan;
}

// What a run pays with.
struct PayContext {
  const RunEnvironment& environment;
  GameFiles& files;
  ConsoleWriter& console;
  const PayConfig& config;
  MessagePoster& messages;
  RunProgress& progress;
  bool preview;
};

// Writes the updates of one player, in their order, each after the journal
// holds it; `done` leaves out those a stopped run made already.
void payPlayer(PayContext& run, const PlannedPlayer& planned, const EntryState* done) {
  GameFiles& files = run.files;
  RunJournal& journal = files.journal;
  const std::int16_t player = planned.number;
  const PlayerAssessment& assessment = planned.assessment;
  PlayerProgress& inHand = run.progress.inHand.emplace(PlayerProgress{player, assessment.name});
  // The entry a player gets who has none yet: the plan could not read its
  // bytes (another program held them locked).
  PlayerEntry base;
  base.player = player;
  base.name = assessment.name;
  base.award = assessment.award;
  base.messageText = assessment.messageText;
  // A slot whose first write landed is written again in full.
  const auto skip = [&](RangeState EntryState::*range) {
    return done != nullptr &&
           (done->*range == RangeState::kAfter || done->*range == RangeState::kFreed);
  };
  // The log line is made before anything is written, so that a line too
  // long to be made stops the run before this player is paid.
  const std::string logLine = buildLogLine(run.config.logTemplate, assessment.name);
  if (!skip(&EntryState::bank)) {
    depositAward(files.bank, player, assessment.award,
                 [&](std::int32_t position, const SixByteReal& before, const SixByteReal& after) {
                   journal.beforeDeposit(base, position, before, after);
                 });
  }
  inHand.deposited = true;
  printAwardLine(run.console, assessment.name, assessment.awardText);
  double taken = planned.slot;
  if (!skip(&EntryState::message)) {
    taken = run.messages.postMessage(files.messages, planned.slot, player, assessment.messageText,
                                     [&](double slot, std::span<const std::uint8_t> firstWrite) {
                                       journal.beforePost(base, files.messages, slot, firstWrite);
                                     });
  }
  inHand.posted = true;
  if (run.preview) printMessagePreview(run.console, taken, assessment.messageText);
  if (!skip(&EntryState::log)) {
    const std::string line = logLine + "\r\n";
    writeLogLine(files.log, logLine,
                 [&](std::uint64_t position, std::uint64_t size, std::string_view overwritten) {
                   journal.beforeLogLine(base, position, size, overwritten, line);
                 });
    if (run.preview) printLogPreview(run.console, logLine);
  }
  run.progress.paid.push_back(std::move(inHand));
  run.progress.inHand.reset();
}

// Pays the planned players from `first` on, or stops the run (failRun,
// interruptRun).
void payPlanned(PayContext& run, const RunPlan& plan, std::int16_t first) {
  std::size_t next = 0;
  for (std::int16_t player = first; player <= kLastPlayer; ++player) {
    // An interrupt request is honoured between two players, never inside one.
    run.progress.nextPlayer = player;
    if (const int signal = run.environment.interrupted(); signal != 0) interruptRun(signal);
    if (plan.failure && player == plan.failedAt) std::rethrow_exception(plan.failure);
    if (next == plan.players.size() || plan.players[next].number != player) continue;
    payPlayer(run, plan.players[next++], nullptr);
  }
}

// Opens the configuration and locks it against writers while it is read;
// then openGameFiles opens the bank, which holds the run's lock, and the
// other game files. Nothing but the bank is created before the lock is
// held, and a second run of the same game, by whatever path, stops there
// having changed nothing. The files the run writes must grant reading and
// writing here, so that a file it could not write stops the run before
// anything is written.
void openConfiguration(platform::FileSystem& fileSystem, GameFiles& files) {
  files.config = openForReading(fileSystem, kConfigFileName);
  files.config.lockForReading();
  // A configuration that cannot be read (UTF-16) is refused before any
  // game file is touched.
  startPayConfig(files.config);
}

void openGameFiles(platform::FileSystem& fileSystem, GameFiles& files) {
  files.openBankAndLockGame(fileSystem);
  // A missing game file is created empty; only the configuration must exist.
  files.players = openBinaryFile(fileSystem, kPlayerFileName, BinaryAccess::kBestGranted);
  files.messages = openBinaryFile(fileSystem, kMessageFileName, BinaryAccess::kReadWrite);
  files.log = openForAppending(fileSystem, kLogFileName);
}

// The state of each entry of a stopped run, in the journal's order.
std::vector<EntryState> compareAll(GameFiles& files) {
  std::vector<EntryState> states;
  for (const PlayerEntry& entry : files.journal.recorded().entries) {
    states.push_back(compareEntry(files, entry));
  }
  return states;
}

// The first entry of a stopped run that is not done, or null.
const PlayerEntry* stoppedEntry(GameFiles& files, const std::vector<EntryState>& states) {
  const std::vector<PlayerEntry>& entries = files.journal.recorded().entries;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (!states[i].done()) return &entries[i];
  }
  return nullptr;
}

// Before a plain run: a stopped run, or a journal that cannot be trusted,
// stops it before anything is written; a run of the same game earlier the
// same day is said.
void checkLastRun(platform::FileSystem& fileSystem, GameFiles& files,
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
    files.logBytes = openBinaryFile(fileSystem, kLogFileName, BinaryAccess::kReadWrite);
    const std::vector<EntryState> states = compareAll(files);
    const PlayerEntry* stopped = stoppedEntry(files, states);
    std::string where = stopped != nullptr
                            ? "at player " + playerLabel(stopped->player, stopped->name)
                            : "after its last player";
    throw JournalRefusal{
        kStoppedRunStatus,
        {stoppedRunText(files.journal.name(), timeText(recorded.header.started), where)}};
  }
  if (recorded.state == JournalState::kReadable && !recorded.entries.empty() && recorded.end &&
      (recorded.end->outcome == RunOutcome::kCompleted ||
       recorded.end->outcome == RunOutcome::kStopped)) {
    const ClockReading now = environment.clock();
    const ClockReading& then = recorded.header.started;
    if (then.year == now.year && then.month == now.month && then.day == now.day) {
      char at[8];
      (void)std::snprintf(at, sizeof at, "%02d:%02d", then.hour, then.minute);
      environment.errorOutput(errorLine(lastPaidTodayText(files.journal.name(), at)));
    }
  }
}

// Before a resumed run: the refusals. Gives the state of each entry.
std::vector<EntryState> checkResume(PayContext& run, platform::FileSystem& fileSystem) {
  GameFiles& files = run.files;
  const DecodedJournal& recorded = files.journal.recorded();
  refuseUntrusted(files, recorded, kNotResumedHint);
  if (recorded.state != JournalState::kReadable || !isStoppedRun(recorded)) {
    std::string why = "no run of this game stands stopped";
    if (recorded.end && recorded.end->outcome == RunOutcome::kUndoBegun) {
      why = "the last run is being taken back, which korvalin --undo finishes";
    } else if (recorded.end && (recorded.end->outcome == RunOutcome::kUndone ||
                                recorded.end->outcome == RunOutcome::kPartlyUndone)) {
      why = "the last run was taken back";
    }
    throw JournalRefusal{kNothingToFinishStatus,
                         {nothingToDoText(files.journal.name(), "resume", why)}};
  }
  if (!(recorded.header.config == run.config)) {
    throw JournalRefusal{
        kConfigChangedStatus,
        {configChangedText(files.config.name(), timeText(recorded.header.started))}};
  }
  files.logBytes = openBinaryFile(fileSystem, kLogFileName, BinaryAccess::kReadWrite);
  std::vector<EntryState> states = compareAll(files);
  std::vector<std::string> changed;
  for (std::size_t i = 0; i < recorded.entries.size(); ++i) {
    for (std::string& line : changedRanges(files, recorded.entries[i], states[i])) {
      changed.push_back(std::move(line));
    }
  }
  if (!changed.empty()) {
    changed.push_back(rangesChangedText(files.journal.name()));
    throw JournalRefusal{kRangeChangedStatus, changed};
  }
  return states;
}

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
  if (next && sizeOf(files.logBytes) == next->second)
    files.log.continueAt(next->first, next->second);
}

// Finishes the players of a stopped run up to the last one something was
// written for, each with only the writes not yet made. Gives the player to
// go on from and the last slot the stopped run used.
std::pair<std::int16_t, double> finishStoppedRun(PayContext& run,
                                                 const std::vector<EntryState>& states) {
  // Copies: finishing a player may add an entry, and the journal's list with it.
  const std::vector<PlayerEntry> entries = run.files.journal.recorded().entries;
  std::size_t last = entries.size();
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (states[i].begun()) last = i;
  }
  run.progress.resumed = true;
  if (last == entries.size()) return {kFirstPlayer, 0};
  continueLog(run.files, entries, states, last);
  for (std::size_t i = 0; i <= last; ++i) {
    if (states[i].done()) continue;
    const PlayerEntry& entry = entries[i];
    PlannedPlayer planned;
    planned.number = entry.player;
    planned.assessment.outcome = Assessment::kPayable;
    planned.assessment.award = entry.award;
    planned.assessment.awardText = numberText(entry.award);
    planned.assessment.messageText = entry.messageText;
    planned.assessment.name = entry.name;
    planned.slot = static_cast<double>(entry.message.slot);
    payPlayer(run, planned, &states[i]);
  }
  return {static_cast<std::int16_t>(entries[last].player + 1),
          static_cast<double>(entries[last].message.slot)};
}

// Pays every payable player, or stops the run (failRun, interruptRun). A dry
// run's report shows under each award line the message and the log line
// the run would write. Gives false when `options.strict` stopped the run
// before any game file was opened, because the configuration warned.
bool payPlayers(const RunEnvironment& environment, platform::FileSystem& fileSystem,
                GameFiles& files, ConsoleWriter& console, const RunOptions& options,
                RunProgress& progress) {
  console.clearConsole();
  if (environment.actAsOwner) {
    if (std::optional<std::string> refusal = environment.actAsOwner()) {
      failRun(FailureCode::kPermissionDenied, std::move(*refusal));
    }
  }
  openConfiguration(fileSystem, files);
  files.config.stopOnInterrupt(environment.interrupted);
  std::optional<PayConfig> read;
  if (options.strict) {
    // Read before the game files are opened, so that a configuration that
    // warns stops the run having opened, created and changed nothing.
    bool warned = false;
    read = readPayConfig(files.config, [&](std::string_view line) {
      warned = true;
      environment.errorOutput(line);
    });
    if (warned) {
      environment.errorOutput(strictStopLine(files.config.name()));
      files.closeAll();
      return false;
    }
  }
  openGameFiles(fileSystem, files);
  if (!read) read = readPayConfig(files.config, environment.errorOutput);
  // Read once and no longer needed: closing it lets go of its shared lock,
  // which on Windows would keep an editor from saving it during the run.
  files.config.close();
  const PayConfig& config = *read;
  // The journal is opened under the run's lock, and only once the
  // configuration has been read: a run stopped before holds no journal.
  if (options.action != RunAction::kResume) {
    files.journal.open(fileSystem);
  } else if (!files.journal.openExisting(fileSystem)) {
    throw JournalRefusal{
        kNothingToFinishStatus,
        {nothingToDoText(kJournalFileName, "resume", "no run of this game is recorded here")}};
  }
  if (options.action == RunAction::kPay) checkLastRun(fileSystem, files, environment);

  MessagePoster messages(environment.clock);
  PayContext run{environment, files, console, config, messages, progress, options.dryRun};
  std::int16_t first = kFirstPlayer;
  if (options.action == RunAction::kResume) {
    // Checked in full before the header: a refused resume prints no report.
    const std::vector<EntryState> states = checkResume(run, fileSystem);
    printRunHeader(console, config);
    const auto [from, lastSlot] = finishStoppedRun(run, states);
    first = from;
    messages.continueAfter(lastSlot);
  } else {
    printRunHeader(console, config);
  }

  const ClockReading now = environment.clock();
  const RunPlan plan = planRun(files, config, messages, first, now);
  if (options.action == RunAction::kResume) {
    files.journal.add(plan.entries);
  } else {
    files.journal.start(
        {now, config, environment.directory, sizeOf(files.bank), sizeOf(files.messages)},
        plan.entries);
  }
  payPlanned(run, plan, first);
  return true;
}

// The failure's line on standard error, for an operator who reads the
// run's errors apart from its report (a cron mail).
void explainFailure(const RunFailure& failure, const RunEnvironment& environment) {
  environment.errorOutput(failureLine(failure, "the run stopped"));
}

// Once the game's files are on the medium: the journal's end record, which
// its close forces out. A journal that cannot take it is left without it:
// the run then reads as stopped, which is never wrong.
void endJournal(GameFiles& files, const RunProgress& progress, const JournalEnd& end) {
  if (!files.journal.isOpen() || !(files.journal.written() || progress.resumed)) return;
  try {
    files.journal.end(end);
  } catch (const RunFailure&) {
  }
}

// Ends a run that `failure` stopped: the report, then every file still open
// closed (a failure while closing one is reported in turn), the journal's
// end written once the game's files are on the medium, then the report's
// closing line (the dry run's, or none), then, when a person is watching
// both streams, the key wait. Gives the exit status.
int stopRun(const RunFailure& failure, const RunProgress& progress, GameFiles& files,
            const RunEnvironment& environment, bool undoing, std::string_view closingLine) {
  explainFailure(failure, environment);
  if (const std::optional<std::string> line = progressLine(progress.paid, progress.inHand)) {
    environment.errorOutput(*line);
  }
  printFailureReport(failure, environment.output);
  const auto closingFailed = [&](const RunFailure& closing) {
    explainFailure(closing, environment);
    printFailureReport(closing, environment.output);
  };
  files.closeEachGameFile(closingFailed);
  // An undo that stops leaves the journal saying that it began.
  if (!undoing) {
    endJournal(files, progress,
               {RunOutcome::kStopped, statusOf(failure.code()),
                progress.inHand ? progress.inHand->number : progress.nextPlayer,
                progress.wroteAnything(), environment.clock()});
  }
  files.closeEach(closingFailed);
  // The report's last line comes before the prompt, which is the last thing
  // on the screen while the wait lasts.
  if (!closingLine.empty()) environment.output(closingLine);
  // The wait writes the prompt itself, when a person can answer it and once
  // no key typed can show beside it.
  if (environment.streams.outputIsTerminal &&
      environment.waitForKey([&] { environment.output("\r\nHit any key to return to system"); })) {
    environment.output("\r\n");
  }
  return statusOf(failure.code());
}

// Ends a run that an interrupt request stopped between two players (or
// while the configuration was read): the files closed as at a normal end,
// the notice in the report and its line on standard error. Gives the exit
// status.
int endInterruptedRun(const RunInterrupted& interruption, const RunProgress& progress,
                      GameFiles& files, ConsoleWriter& console, const RunEnvironment& environment) {
  files.closeGameFiles();
  endJournal(files, progress,
             {RunOutcome::kStopped, kInterruptedStatus + interruption.signal(), progress.nextPlayer,
              progress.wroteAnything(), environment.clock()});
  files.closeAll();
  console.flush();
  const std::string next = std::to_string(progress.nextPlayer);
  environment.output("Interrupted before player " + next + ": the files are closed; players " +
                     next + " to " + std::to_string(kLastPlayer) + " were not handled.\r\n");
  environment.errorOutput(interruptedLine(progress.nextPlayer, kLastPlayer));
  return kInterruptedStatus + interruption.signal();
}

}  // namespace

void openRunFiles(platform::FileSystem& fileSystem, GameFiles& files) {
  openConfiguration(fileSystem, files);
  openGameFiles(fileSystem, files);
}

int runPayday(const RunEnvironment& environment, const RunOptions& options) {
  DryRunFileSystem dryRun(environment.files);
  // Each game file the run creates is named on standard error.
  CreatedFilesNamed fileSystem(
      options.dryRun ? static_cast<platform::FileSystem&>(dryRun) : environment.files,
      environment.errorOutput, options.dryRun);
  GameFiles files;
  ConsoleWriter console(consoleDestination(environment.streams), environment.output,
                        environment.display);
  RunProgress progress;

  // The dry run's report ends with this line, a failure's report too.
  const std::string_view closingLine = options.dryRun ? "Dry run: no file was changed.\r\n" : "";
  bool stopped = false;
  int status = kSuccessStatus;
  try {
    try {
      if (options.action == RunAction::kUndo) {
        status = undoLastRun(environment, fileSystem, files, console);
        files.closeAll();
      } else if (!payPlayers(environment, fileSystem, files, console, options, progress)) {
        console.flush();
        environment.output(
            "The configuration warns (see standard error), and --strict stops the run there: no "
            "game file was opened.\r\n");
        status = kWarningsStatus;
      } else {
        files.closeGameFiles();
        endJournal(files, progress,
                   {RunOutcome::kCompleted, kSuccessStatus, 0, progress.wroteAnything(),
                    environment.clock()});
        files.closeAll();
      }
    } catch (const RunInterrupted& interruption) {
      status = endInterruptedRun(interruption, progress, files, console, environment);
    } catch (const std::bad_alloc&) {
      failRun(FailureCode::kOutOfStringSpace);
    }
  } catch (const JournalRefusal& refusal) {
    console.flush();
    for (const std::string& line : refusal.lines) environment.errorOutput(errorLine(line));
    files.closeEach([&](const RunFailure& closing) { explainFailure(closing, environment); });
    status = refusal.status;
  } catch (const RunFailure& failure) {
    console.flush();
    // A dry run wrote nothing that would need mending.
    status = stopRun(failure, options.dryRun ? RunProgress{} : progress, files, environment,
                     options.action == RunAction::kUndo, closingLine);
    stopped = true;
  }
  console.flush();
  if (!stopped && !closingLine.empty()) environment.output(closingLine);
  // The report's last colour must not stay in force for what follows the run.
  console.restoreTerminal();
  // The payments stand whatever became of the report; a maintenance script
  // learns from the status that there is no full record of them.
  if (const std::optional<std::string> loss = environment.outputLoss()) {
    const bool ranNormally = status == kSuccessStatus;
    if (ranNormally) status = kOutputLostStatus;
    environment.errorOutput(reportLostLine(*loss, ranNormally));
  }
  return status;
}

}  // namespace korvalin
