#include "run/run_stops.h"

#include <optional>
#include <string>

#include "io/failure_report.h"
#include "run/console/endings.h"
#include "run/journal/journal.h"

namespace korvalin {

void explainFailure(const RunFailure& failure, const RunEnvironment& environment,
                    const std::optional<PlayerProgress>& stoppedAt) {
  environment.errorOutput(stoppedAt
                              ? failureAtPlayerLine(failure, stoppedAt->number, stoppedAt->name)
                              : failureLine(failure, "the run stopped"));
}

void endJournal(GameFiles& files, const RunProgress& progress, const JournalEnd& end) {
  if (!files.journal.isOpen() || !(files.journal.written() || progress.resumed)) return;
  try {
    files.journal.end(end);
  } catch (const RunFailure&) {
    // Left without its end, the run reads as stopped.
  }
}

int stopRun(const RunFailure& failure, const RunProgress& progress,
            const std::optional<PlayerProgress>& stoppedAt, GameFiles& files,
            const RunEnvironment& environment, bool undoing, std::string_view closingLine) {
  explainFailure(failure, environment, stoppedAt);
  if (const std::optional<std::string> line =
          progressLine(progress.paid, progress.inHand, files.bankReplaced())) {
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

int endInterruptedRun(const RunInterrupted& interruption, const RunProgress& progress,
                      GameFiles& files, ConsoleWriter& console, const RunEnvironment& environment,
                      bool dryRun) {
  files.closeGameFiles();
  endJournal(files, progress,
             {RunOutcome::kStopped, kInterruptedStatus + interruption.signal(), progress.nextPlayer,
              progress.wroteAnything(), environment.clock()});
  files.closeAll();
  console.flush();
  // A dry run wrote nothing that would need the way on.
  const bool wrote = !dryRun && progress.wroteAnything();
  environment.output(interruptedReportLine(progress.nextPlayer, kLastPlayer, wrote));
  environment.errorOutput(interruptedLine(progress.nextPlayer, kLastPlayer, wrote));
  return kInterruptedStatus + interruption.signal();
}

}  // namespace korvalin
