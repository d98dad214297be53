/*
 * Builds the lines the program puts on standard error and holds the table of its exit statuses.
 * Each line function assembles its text and hands it to errorLine, which sets the program's name
 * in front and the line end behind, so the text passed in carries neither. Nothing is written
 * here: the strings go back to the caller. progressLine alone may give no line, when there are no
 * writes to tell of.
 */
#include "run/endings.h"

#include <array>

namespace korvalin {
namespace {

// The rows are plain text, not built from the status constants or FailureCode, so a changed or
// added status needs its row changed by hand. Status 1 has one row for two constants,
// kOutputLostStatus and kWarningsStatus.
constexpr std::array kExitStatuses{
    ExitStatusRow{"0", "the run ended normally and its report was written"},
    ExitStatusRow{"1", "the report could not be written in full; or --check warned"},
    ExitStatusRow{"2", "the command line was not accepted"},
    ExitStatusRow{"3", "an internal error of the program"},
    ExitStatusRow{"5, 6, 13, 14, 52 to 76", "a failure stopped the run; the status is its code"},
    ExitStatusRow{"80", "a plain run refused: the last run stopped and is not finished"},
    ExitStatusRow{"81", "the run journal cannot be trusted: nothing was written"},
    ExitStatusRow{"82", "--resume, --undo or --last found no run to act on"},
    ExitStatusRow{"83", "--resume refused: the configuration changed since the run stopped"},
    ExitStatusRow{"84", "--resume refused: another program changed what the run wrote"},
    ExitStatusRow{"85", "--undo left ranges that other programs had changed"},
    ExitStatusRow{"128 + n", "an interrupt request with signal n stopped the run"},
};

// "3 (Ann)": the name's bytes that would act on a terminal show as "?".
std::string playerLabel(const PlayerProgress& player) {
  std::string label = std::to_string(player.number) + " (";
  for (const char byte : player.name) {
    const auto code = static_cast<unsigned char>(byte);
    // Control bytes, 0x7F and the bytes above it each become one "?", so a two-byte UTF-8 letter
    // shows as two. The name "B", ESC, "[2Jb" comes out as "B?[2Jb".
    label += code < 0x20 || code >= 0x7F ? '?' : byte;
  }
  return label + ")";
}

}  // namespace

int statusOf(FailureCode code) { return static_cast<int>(code); }

std::span<const ExitStatusRow> exitStatusTable() { return kExitStatuses; }

std::string errorLine(std::string_view text) {
  std::string line(kProgramName);
  line += ": ";
  line += text;
  line += '\n';
  return line;
}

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

std::string reportLostLine(std::string_view loss, bool ranNormally) {
  std::string text = "the report could not be written in full to standard output: ";
  text += loss;
  if (ranNormally) text += "; the run itself ended normally";
  return errorLine(text);
}

std::string failureLine(const RunFailure& failure, std::string_view subject) {
  // A diagnostic is used whole and `subject` is dropped. Only a failure without one is put
  // together from both, such as "KORVALIN.CFG: Illegal function call".
  if (!failure.diagnostic().empty()) return errorLine(failure.diagnostic());
  std::string text(subject);
  text += ": ";
  text += failureText(failure.code());
  return errorLine(text);
}

std::string interruptedLine(std::int16_t nextPlayer, std::int16_t lastPlayer) {
  // `nextPlayer` is itself among those not handled: 7 and 150 give "before player 7; players 7 to
  // 150".
  const std::string next = std::to_string(nextPlayer);
  return errorLine("interrupted before player " + next + "; players " + next + " to " +
                   std::to_string(lastPlayer) + " were not handled");
}

std::optional<std::string> progressLine(std::span<const PlayerProgress> paid,
                                        const std::optional<PlayerProgress>& inHand) {
  // A player in hand without a deposit is left out, even when others were paid. With nobody paid
  // either, there is nothing to finish or take back, and so no line.
  const bool inHandWritten = inHand && inHand->deposited;
  if (paid.empty() && !inHandWritten) return std::nullopt;
  std::string text = "before the failure, paid in full (deposit, message and log line): ";
  if (paid.empty()) text += "none";
  for (std::size_t i = 0; i < paid.size(); ++i) {
    if (i > 0) text += ", ";
    text += "player " + playerLabel(paid[i]);
  }
  if (inHandWritten) {
    text += "; player " + playerLabel(*inHand) + " in progress: deposit made, ";
    text += inHand->posted ? "message posted" : "no message";
    // Fixed text: a player whose log line is written belongs in `paid`, not in `inHand`.
    text += ", no log line";
  }
  text += ". korvalin --resume finishes the run, korvalin --undo takes it back.";
  return errorLine(text);
}

std::string internalErrorLine(std::string_view what) {
  std::string text = "internal error: ";
  text += what;
  text += "; whatever the run wrote before it stays";
  return errorLine(text);
}

}  // namespace korvalin
