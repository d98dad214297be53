#include "run/pay/pay_player.h"

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "base/failure.h"
#include "run/journal/journal.h"
#include "run/pay/console_report.h"
#include "run/records/activity_log.h"
#include "run/records/bank.h"

namespace korvalin {

void payPlayer(PayContext& run, const PlannedPlayer& planned, const WritesMade& made) {
  GameFiles& files = run.files;
  RunJournal& journal = files.journal;
  const std::int16_t player = planned.number;
  const PlayerAssessment& assessment = planned.assessment;
  PlayerProgress& inHand = run.progress.inHand.emplace(PlayerProgress{player, assessment.name});
  // The entry a player gets who has none yet: the plan could not read its
  // bytes (another program held them locked).
  const RunJournal::EntryBasis base{player, assessment.name, assessment.award,
                                    assessment.messageText};
  // The log line is made before anything is written, so that a line too
  // long to be made stops the run before this player is paid.
  const std::string line = buildEndedLogLine(run.config.logTemplate, assessment.name);
  const std::string_view logLine =
      std::string_view(line).substr(0, line.size() - kLogLineEnd.size());
  // What the hooks below hand the journal, captured as one reference: a
  // std::function keeps a capture of one or two pointers without an
  // allocation of its own.
  const struct {
    RunJournal& journal;
    const RunJournal::EntryBasis& base;
    BinaryFile& messages;
    const std::string& line;
  } hook{journal, base, files.messages, line};
  // Every lock the player's writes need is taken before the first of them:
  // a lock another program holds on the balance, the slot or the log's end
  // stops the run before the deposit, never between it and the message.
  std::optional<RangeLock> balance;
  std::optional<RangeLock> slot;
  if (!made.deposit) balance.emplace(files.bank, bankPosition(player), BankSlot::kSize);
  if (!made.message) {
    slot.emplace(files.messages, messageSlotPosition(files.messages, planned.slot),
                 MessageSlot::kSize);
  }
  struct HeldTail {
    TextAppender* log = nullptr;
    ~HeldTail() {
      if (log != nullptr) log->releaseTail();
    }
  } tail;
  if (!made.logLine) {
    files.log.holdTail();
    tail.log = &files.log;
  }
  if (!made.deposit) {
    // An editor or script that saved the bank anew by rename since the
    // opening would leave the deposits in the old file: the run stops
    // before the first (and is asked again after the last, payPlayers).
    files.checkBankStillNamed(GameFiles::BankCheck::kBeforeFirstDeposit);
    depositAward(
        files.bank, player, assessment.award,
        [&hook](std::int32_t position, const SixByteReal& before, const SixByteReal& after) {
          hook.journal.beforeDeposit(hook.base, position, before, after);
        },
        BalanceLock::kHeld);
  }
  inHand.deposited = true;
  printAwardLine(run.console, assessment.name, assessment.awardText);
  double taken = planned.slot;
  if (!made.message) {
    taken = run.messages.postMessage(
        files.messages, planned.slot, player, assessment.messageText,
        [&hook](double into, std::span<const std::uint8_t> firstWrite) {
          hook.journal.beforePost(hook.base, hook.messages, into, firstWrite);
        },
        true);
  }
  inHand.posted = true;
  if (run.preview) printMessagePreview(run.console, taken, assessment.messageText);
  if (!made.logLine) {
    writeLogLine(files.log, logLine,
                 [&hook](std::uint64_t position, std::uint64_t size, std::string_view overwritten) {
                   hook.journal.beforeLogLine(hook.base, position, size, overwritten, hook.line);
                 });
    if (run.preview) printLogPreview(run.console, logLine);
  }
  run.progress.paid.push_back(std::move(inHand));
  run.progress.inHand.reset();
}

void payPlanned(PayContext& run, const RunPlan& plan, std::int16_t first) {
  std::size_t next = 0;
  for (std::int16_t player = first; player <= kLastPlayer; ++player) {
    // An interrupt request is honoured between two players, never inside one.
    run.progress.nextPlayer = player;
    if (const int signal = run.environment.interrupted(); signal != 0) interruptRun(signal);
    if (plan.failure && player == plan.failedAt) std::rethrow_exception(plan.failure);
    if (next == plan.players.size() || plan.players[next].number != player) continue;
    payPlayer(run, plan.players[next++]);
  }
}

}  // namespace korvalin
