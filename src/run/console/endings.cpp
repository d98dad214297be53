/*
 * Builds the wording for the ways a run can end, and maps failures to exit statuses. Nothing here
 * writes to a stream or keeps state beyond constant data, so the functions may be called in any
 * order and the caller does the output. Functions named Line or Lines return finished text: those
 * for standard error pass through errorLine, which adds the program name and the line feed, while
 * the two report lines end in CR LF and carry no prefix. Functions named Text return a bare clause
 * without prefix or line end, most of them glued together by joined.
 */
#include "run/console/endings.h"

#include <array>
#include <initializer_list>

#include "base/ascii.h"
#include "base/digits.h"

namespace korvalin {
namespace {

// The statuses are written out as text and not taken from the constants in the header, so changing
// a constant means changing its row too. Status 1 has a single row for three constants:
// kOutputLostStatus, kWarningsStatus and kNoPlayerFileStatus. The array's length is deduced from
// the rows, so adding one needs no count.
constexpr std::array kExitStatuses{
    ExitStatusRow{"0", "the run ended normally and its report was written"},
    ExitStatusRow{"1",
                  "the report could not be written in full; or --check warned, or --strict "
                  "stopped a run that warned, or --show found no player file"},
    ExitStatusRow{"2", "the command line was not accepted"},
    ExitStatusRow{"3", "an internal error of the program"},
    ExitStatusRow{"5, 6, 13, 14, 52 to 76", "a failure stopped the run; the status is its code"},
    ExitStatusRow{"80",
                  "a plain run refused: the last run, or its undo, stopped and is not finished"},
    ExitStatusRow{"81",
                  "the run journal cannot be trusted: nothing was written (--last shows the "
                  "part before the damage)"},
    ExitStatusRow{"82", "--resume, --undo or --last found no run to act on"},
    ExitStatusRow{"83", "--resume refused: the configuration changed since the run stopped"},
    ExitStatusRow{"84", "--resume refused: a range or an entry disagrees with the files"},
    ExitStatusRow{"85", "--undo left ranges that other programs or renames had changed"},
    ExitStatusRow{"128 + n", "an interrupt request with signal n stopped the run"},
};

}  // namespace

// The enumerator's number is the exit status itself. Renumbering a FailureCode therefore changes
// what calling scripts see, and the row of failure codes in kExitStatuses has to follow.
int statusOf(FailureCode code) { return static_cast<int>(code); }

// The span points into an array that lives as long as the program, so callers may keep it.
std::span<const ExitStatusRow> exitStatusTable() { return kExitStatuses; }

// The name goes through printableAscii here, so callers pass it raw, as they read it. The 16-bit
// number is promoted to int and printed as digits: 3 and "Ann" give "3 (Ann)".
std::string playerLabel(std::int16_t number, std::string_view name) {
  return std::to_string(number) + " (" + printableAscii(name) + ")";
}

// Adds exactly one line feed, so `text` comes without its own. failureAtPlayerLine relies on that
// line feed being the last character. The text is copied as it stands; names that need filtering
// must have been through printableAscii before.
std::string errorLine(std::string_view text) {
  std::string line(kProgramName);
  line += ": ";
  line += text;
  line += '\n';
  return line;
}

// Gives two lines, and the second has no program name because it is appended after errorLine has
// closed the first.
std::string usageErrorLines(std::string_view error) {
  return errorLine(error) + "Try 'korvalin --help' for more information.\n";
}

std::string cannotEnterDirectoryLine(std::string_view directory, std::string_view reason) {
  std::string text = "cannot enter directory '";
  text += directory;
  text += "': ";
  text += reason;
  return errorLine(text);
}

std::string nullDeviceLine() {
  return errorLine("cannot open the null device in place of a closed standard stream");
}

// `what` follows "the", so it is a bare noun: "help" gives "cannot write the help to standard
// output: " and then the loss.
std::string outputLostLine(std::string_view what, std::string_view loss) {
  std::string text = "cannot write the ";
  text += what;
  text += " to standard output: ";
  text += loss;
  return errorLine(text);
}

std::string listingLostLine(std::string_view loss) {
  std::string text = "the listing could not be written to standard output: ";
  text += loss;
  return errorLine(text);
}

// The extra clause tells the operator that only the output was lost, so that a cut report is not
// taken for a run that stopped halfway.
std::string reportLostLine(std::string_view loss, bool ranNormally) {
  std::string text = "the report could not be written in full to standard output: ";
  text += loss;
  if (ranNormally) text += "; the run itself ended normally";
  return errorLine(text);
}

// A diagnostic of the failure's own wins outright, and `subject` is then not used at all. Without
// one, the line is the subject, a colon and the general text for the code.
std::string failureLine(const RunFailure& failure, std::string_view subject) {
  if (!failure.diagnostic().empty()) return errorLine(failure.diagnostic());
  std::string text(subject);
  text += ": ";
  text += failureText(failure.code());
  return errorLine(text);
}

std::string runInProgressText(std::string_view bankName) {
  return std::string(bankName) +
         ": locking it for reading: a run of this game is in progress; ask again once it has "
         "ended";
}

std::string strictStopLine(std::string_view configName) {
  return errorLine("--strict: " + std::string(configName) +
                   " gives the warnings above, so the run stopped before it opened any game "
                   "file; nothing was changed. Mend the configuration, or run without --strict "
                   "to pay as it reads");
}

namespace {

// What stands after an interrupt request: the way on, or nothing to mend.
std::string afterInterrupt(bool wroteAnything) {
  // The words "pays them" refer back to the players named just before, so this clause only reads
  // rightly after such a range. It has no full stop: one caller ends with a line feed, the other
  // adds ".\r\n".
  return wroteAnything ? "korvalin --resume finishes the run, korvalin --undo takes it back"
                       : "nothing was written, and a new run pays them";
}

}  // namespace

// `nextPlayer` is the first player not handled, and both ends of the range are included: 7 and 12
// give "interrupted before player 7; players 7 to 12 were not handled".
std::string interruptedLine(std::int16_t nextPlayer, std::int16_t lastPlayer, bool wroteAnything) {
  const std::string next = std::to_string(nextPlayer);
  return errorLine("interrupted before player " + next + "; players " + next + " to " +
                   std::to_string(lastPlayer) +
                   " were not handled: " + afterInterrupt(wroteAnything));
}

std::string interruptedReportLine(std::int16_t nextPlayer, std::int16_t lastPlayer,
                                  bool wroteAnything) {
  const std::string next = std::to_string(nextPlayer);
  return "Interrupted before player " + next + ": the files are closed; players " + next + " to " +
         std::to_string(lastPlayer) + " were not handled: " + afterInterrupt(wroteAnything) +
         ".\r\n";
}

// Reopens the finished line of failureLine to add the player. A failure without a diagnostic gives
// "korvalin: the run stopped: ", its text, then "; the run stopped at player 5 (Bob)".
std::string failureAtPlayerLine(const RunFailure& failure, std::int16_t player,
                                std::string_view name) {
  std::string line = failureLine(failure, "the run stopped");
  // Takes off the line feed errorLine put there. If errorLine ever stopped ending in one, this
  // would eat the last character of the message instead.
  line.pop_back();
  line += "; the run stopped at player ";
  // An empty name means it could not be read, so the bare number is given and not "5 ()".
  line += name.empty() ? std::to_string(player) : playerLabel(player, name);
  line += '\n';
  return line;
}

// For Ann (3) paid and Bob (5) in hand with deposit and message, the middle reads "player 3 (Ann);
// player 5 (Bob) in progress: deposit made, message posted, no log line".
std::optional<std::string> progressLine(std::span<const PlayerProgress> paid,
                                        const std::optional<PlayerProgress>& inHand,
                                        bool bankReplaced) {
  // A player in hand counts only once the deposit is made; before that it is left out, whatever
  // `posted` says. When this is true inHand holds a value, which is why the block below uses it
  // without testing again.
  const bool inHandWritten = inHand && inHand->deposited;
  if (paid.empty() && !inHandWritten) return std::nullopt;
  std::string text = "before the failure, paid in full (deposit, message and log line): ";
  // Reached with an empty list when the run failed on its first player after the deposit: "none"
  // keeps the sentence whole before the player in progress.
  if (paid.empty()) text += "none";
  for (std::size_t i = 0; i < paid.size(); ++i) {
    if (i > 0) text += ", ";
    text += "player " + playerLabel(paid[i].number, paid[i].name);
  }
  if (inHandWritten) {
    text +=
        "; player " + playerLabel(inHand->number, inHand->name) + " in progress: deposit made, ";
    text += inHand->posted ? "message posted" : "no message";
    // PlayerProgress has no field for the log line, so its absence is stated outright. A player
    // whose line has been written belongs in `paid`, not in `inHand`.
    text += ", no log line";
  }
  if (bankReplaced) {
    // The journal names the old bank, which --resume and --undo refuse.
    text +=
        ". Their deposits went to the old bank file, which the game no longer reads: compare "
        "the balances korvalin --last shows with those of the new one (korvalin --show), mend "
        "them with the game's editor, then set the journal aside (rename KORVALIN.JNL).";
  } else {
    text += ". korvalin --resume finishes the run, korvalin --undo takes it back.";
  }
  return errorLine(text);
}

// The phrase says "its name", so the bank has to be named before it, as bankReplacedText does. The
// views refer to string literals and stay valid.
std::string_view bankCheckDoing(bool afterDeposits) {
  return afterDeposits
             ? "checking after the run's last deposit that its name still leads to the file the "
               "run holds"
             : "checking before the run's first deposit that its name still leads to the file "
               "the run holds";
}

// The caller has already found that the two identities differ; nothing is compared here. Held
// (2049, 77) and now (2049, 91) give "device 2049, file 91; the run holds device 2049, file 77".
std::string bankReplacedText(std::string_view bank, std::pair<std::uint64_t, std::uint64_t> held,
                             std::optional<std::pair<std::uint64_t, std::uint64_t>> now,
                             bool afterDeposits) {
  const auto file = [](std::pair<std::uint64_t, std::uint64_t> identity) {
    return "device " + std::to_string(identity.first) + ", file " + std::to_string(identity.second);
  };
  std::string text = std::string(bank) + ": " + std::string(bankCheckDoing(afterDeposits)) + ": ";
  // `now` is dereferenced only in the branch where it holds a value; an empty one means that the
  // name leads to no file.
  text += now ? "another file has its name now (" + file(*now) + "; the run holds " + file(held) +
                    "): it was saved anew and renamed into place during the run"
              : "no file has its name now: it was removed or renamed during the run";
  // Before the first deposit the harm is still only possible, so the ending says "would go"; after
  // the last one the money has gone to the old file, and the ending says so.
  return text + (afterDeposits
                     ? ", and the deposits made since went to the old file, which the game no "
                       "longer reads"
                     : ", and a deposit would go to the old file, which the game no longer reads");
}

namespace {

// Takes views, so literals, strings and numbers turned to text mix without conversions.
// Temporaries such as a std::to_string result live until the calling expression ends, which is
// after the text has been copied; the views must not be kept beyond the call.
std::string joined(std::initializer_list<std::string_view> parts) {
  std::string text;
  for (const std::string_view part : parts) text += part;
  return text;
}

}  // namespace

// `where` stands in mid-sentence, between "stopped" and "and a new run would pay", so it carries
// no punctuation of its own.
std::string stoppedRunText(std::string_view journal, std::string_view started,
                           std::string_view where) {
  constexpr std::string_view kWhatToDo =
      " and a new run would pay its players again: korvalin --resume finishes it, korvalin "
      "--undo takes it back (korvalin --restart pays everyone again)";
  return joined({journal, ": the run of ", started, " stopped ", where, kWhatToDo});
}

// `refusal` must be the bare text, before errorLine: a prefix or line feed inside it would break
// up the report's line, and the full stop is added here.
std::string refusedRunReportLine(std::string_view refusal) {
  return joined({"Nobody was paid: ", refusal, ".\r\n"});
}

// `dryRun` changes both verbs together: "a run would pay" goes with "would be replaced", "this run
// pays" with "is replaced". Changing one without the other would make the sentence contradict
// itself.
std::string restartOverStoppedText(std::string_view journal, std::string_view started,
                                   bool dryRun) {
  return joined({journal, ": --restart: the run of ", started, " stopped unfinished; ",
                 dryRun ? "a run would pay" : "this run pays",
                 " its players again, and the journal that holds it ", dryRun ? "would be" : "is",
                 " replaced, so that run can no longer be undone"});
}

std::string restartOverUntrustedText(std::string_view journal, std::string_view problem,
                                     bool dryRun) {
  return joined({journal, ": --restart: the journal cannot be trusted: ", problem, "; ",
                 dryRun ? "a run would pay" : "this run pays",
                 " everyone over it and replace it, so a run it holds can no longer be undone"});
}

std::string stoppedUndoText(std::string_view journal, std::string_view started,
                            std::string_view begun) {
  constexpr std::string_view kWhatToDo =
      " and a new run would pay again the players it took back: korvalin --undo finishes it "
      "(korvalin --restart pays everyone again)";
  return joined(
      {journal, ": the undo of the run of ", started, ", begun ", begun, ", stopped", kWhatToDo});
}

// `hint` is a clause that follows a semicolon and ends without a full stop, the form of
// kSetAsideHint, kNotResumedHint and kNotUndoneHint. otherGameText takes its hint the same way.
std::string untrustedJournalText(std::string_view journal, std::string_view problem,
                                 std::string_view hint) {
  return joined({journal, ": the journal cannot be trusted: ", problem, "; ", hint});
}

// The word "player" is supplied here for both `paid` and `named`, unlike `who` in the texts below,
// which brings it along. Both labels are copied as given, so they must already be printable.
std::string otherGameText(std::string_view journal, std::string_view paid,
                          std::string_view playerFile, std::string_view named,
                          std::string_view hint) {
  return joined({journal, ": the journal is another game's: its run paid player ", paid, ", and ",
                 playerFile, " names player ", named, "; ", hint});
}

// `task` is a bare verb after "nothing to", such as "undo".
std::string nothingToDoText(std::string_view journal, std::string_view task, std::string_view why) {
  return joined({journal, ": nothing to ", task, ": ", why});
}

std::string configChangedText(std::string_view config, std::string_view started) {
  return joined({config, ": changed since the run of ", started,
                 " stopped; it is resumed only with the settings it ran with (korvalin --undo "
                 "takes it back)"});
}

std::string rangesChangedText(std::string_view journal) {
  return joined({journal,
                 ": another program changed what the stopped run wrote; nothing was "
                 "written"});
}

std::string entryRefusedText(std::string_view journal, std::string_view who,
                             std::string_view problem) {
  return joined(
      {journal, ": the entry of ", who, " is not what a run of this game writes: ", problem});
}

std::string entriesRefusedText(std::string_view journal) {
  return joined({journal,
                 ": the stopped run's entries disagree with the game's files and its "
                 "configuration; nothing was written"});
}

// `now` is the raw name from the player file and is made printable here, while `who` is a finished
// label and goes in unchanged.
std::string renamedPlayerText(std::string_view playerFile, std::string_view who,
                              std::string_view now, bool undoing) {
  constexpr std::string_view kUndo =
      "; what the run wrote for it is left as it is: take it back by hand (korvalin --last "
      "shows what that is)";
  constexpr std::string_view kResume =
      "; the run's writes for it are left unfinished: make them by hand (korvalin --last shows "
      "what they are)";
  return joined({playerFile, ": ", who, " is named ", printableAscii(now),
                 " now, not as the run paid it", undoing ? kUndo : kResume});
}

// The three amounts arrive as formatted text and are not compared here; the caller must have found
// that `now` equals neither of the others.
std::string balanceChangedText(std::string_view bank, std::string_view who, std::string_view now,
                               std::string_view before, std::string_view after) {
  return joined({bank, ": ", who, "'s balance is ", now, ", neither ", before,
                 " as before the run nor ", after, " as the run left it"});
}

// The slot number is shown as passed in, without the step of one that byte positions get in
// lineChangedText.
std::string slotChangedText(std::string_view messages, std::int64_t slot, std::string_view who) {
  return joined({messages, ": slot ", std::to_string(slot), " for ", who,
                 " holds another message than before the run or the run's"});
}

// `position` counts from zero and the text counts bytes from one: an offset of 1024 is shown as
// 1025. lineLeftText and lineFollowedByTooMuchText shift it the same way, so the messages about
// one line agree.
std::string lineChangedText(std::string_view log, std::uint64_t position, std::string_view who) {
  return joined({log, ": the bytes from ", std::to_string(position + 1), " for ", who,
                 " are neither the log's end before the run nor the run's line"});
}

// No sum is done here: `award` and `should` are text the caller worked out, and they have to fit
// each other. The player's number comes last to complete the command, as in "korvalin --show 5",
// so no full stop may follow it.
std::string balanceLeftText(std::string_view bank, std::int16_t player, std::string_view who,
                            std::string_view now, std::string_view after, std::string_view award,
                            std::string_view should) {
  const std::string number = std::to_string(player);
  constexpr std::string_view kHowToMend =
      ". korvalin sets no balance by hand: set it with the game's own editor if it has one that "
      "edits balances, and see it with korvalin --show ";
  return joined({bank, ": ", who, "'s balance is ", now, ", not ", after,
                 " as the run left it, so it was left as it is: without the award of ", award,
                 " it should be ", should, kHowToMend, number});
}

std::string slotLeftText(std::string_view messages, std::int64_t slot, std::string_view who) {
  constexpr std::string_view kWhatToDo =
      " holds another message than the run posted; left as it is, delete the run's message by "
      "hand if the player still has it";
  return joined({messages, ": slot ", std::to_string(slot), " for ", who, kWhatToDo});
}

std::string lineLeftText(std::string_view log, std::uint64_t position, std::string_view who) {
  return joined({log, ": the line for ", who, " at byte ", std::to_string(position + 1),
                 " is not there as the run wrote it; left as it is"});
}

// `most` is the limit and not the number of bytes found; the text says "more than", so exactly
// `most` bytes must not lead here.
std::string lineFollowedByTooMuchText(std::string_view log, std::uint64_t position,
                                      std::string_view who, std::size_t most) {
  constexpr std::string_view kWhatToDo =
      " bytes after it, more than the undo moves up safely; left as it is: take it out with an "
      "editor once no program writes to the log";
  return joined({log, ": the line for ", who, " at byte ", std::to_string(position + 1),
                 " has more than ", std::to_string(most), kWhatToDo});
}

// The noun and verb change together: 1 gives "1 range was", 3 gives "3 ranges were". Zero would
// read "0 ranges were", so this is meant for an undo that did leave something.
std::string undoneInPartText(std::string_view journal, std::string_view started, std::size_t left) {
  return joined({journal, ": the run of ", started, " is undone in part: ", std::to_string(left),
                 left == 1 ? " range was" : " ranges were", " changed by another program since"});
}

// A dry run pays nobody, so --undo would reach the earlier run; a real run becomes the one --undo
// takes back, and only after it has ended.
std::string lastPaidTodayText(std::string_view journal, std::string_view at, bool dryRun) {
  return joined({journal, ": this game was last paid today at ", at,
                 dryRun ? "; korvalin --undo takes that run back"
                        : "; if this run is one too many, korvalin --undo takes it back once it "
                          "has ended"});
}

std::string foreignJournalText(std::string_view journal, std::string_view doing,
                               std::string_view owner, std::string_view actingAs,
                               std::uint32_t mode, std::span<const std::string> writers) {
  std::string others;
  for (std::size_t i = 0; i < writers.size(); ++i) {
    // Commas separate the names except before the last, which gets "and": three writers read "a, b
    // and c", two read "a and b", and one has no separator.
    if (i > 0) others += i + 1 == writers.size() ? " and " : ", ";
    others += writers[i];
  }
  const std::string acting(actingAs);
  constexpr std::string_view kNotTrusted =
      ": a journal another user could have written is not trusted, and nothing was written. See "
      "who wrote it; then remove it, or make it ";
  // With no other writers the clause about them drops out and the owner alone is the reason. The
  // closing commands answer both reasons: chown makes the acting user the owner, and mode 600
  // leaves reading and writing to that owner alone.
  return joined({journal, ": ", doing, ": the journal belongs to ", owner,
                 others.empty() ? std::string() : " and may be written by " + others, " (mode ",
                 octalText(mode), "), and the run acts as ", acting, kNotTrusted, acting,
                 "'s alone (chown ", acting, " ", journal, "; chmod 600 ", journal, ")"});
}

std::string noRunRecordedText(std::string_view journal) {
  return joined({journal, ": no run of this game is recorded here"});
}

std::string noPlayerFileText(std::string_view playerFile) {
  return joined({playerFile,
                 ": missing: this directory holds no game to show (is -C the game's directory?)"});
}

// `what` is whatever text the thrown object gave. The closing words warn that nothing is rolled
// back at this point.
std::string internalErrorLine(std::string_view what) {
  std::string text = "internal error: ";
  text += what;
  text += "; whatever the run wrote before it stays";
  return errorLine(text);
}

}  // namespace korvalin
