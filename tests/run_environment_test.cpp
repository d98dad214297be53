// The run with its clock, interrupt requests and key wait replaced by the
// test: an interrupt request between two players, and the key wait after a
// failure report. The real signals and the real terminal are tried once each
// by the end-to-end tests; here every point of the run can be reached.
#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "game_fixture.h"
#include "memory_file_system.h"
#include "run/payday.h"
#include "test_support.h"

namespace korvalin::testing {
namespace {

// Players 2 to 6 are paid 250 each.
void putGame(MemoryFileSystem& files) {
  PlayerFile players(7);
  for (int player = 2; player <= 6; ++player) {
    players.set(player, {std::string(1, static_cast<char>('A' + player)), 1, 0, 0});
  }
  files.setFile(kPlayerFile, players.bytes());
  for (const std::string& name : {kBankFile, kMessageFile, kLogFile}) files.setFile(name, "");
  files.setFile(kConfigFile, configFile({"0", "0", "SET", "1", "250", "Wages of @", "Paid @"}));
}

std::size_t count(const std::string& text, const std::string& part) {
  std::size_t found = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
    ++found;
  }
  return found;
}

// An interrupt request arrives once `paid` players are paid: the run stops
// before the next player, with every earlier one handled in full, the files
// forced out and closed, the notice printed, and 128 plus the signal.
TEST(RunEnvironment, AnInterruptBeforePlayerNStopsTheRunThere) {
  for (const std::size_t paid : {0U, 1U, 3U, 5U}) {
    MemoryFileSystem files;
    files.leaveUncounted("KORVALIN.JNL");  // the run journal's writes are tested apart
    putGame(files);
    std::string output;
    RunEnvironment environment{.files = files, .streams = {}};
    environment.output = [&output](std::string_view text) { output += text; };
    environment.clock = fixedClock;
    environment.interrupted = [&] { return count(output, "Awarding ") >= paid ? SIGTERM : 0; };
    const int status = runPayday(environment);

    SCOPED_TRACE(paid);
    EXPECT_EQ(status, 128 + SIGTERM);
    EXPECT_EQ(files.openFiles(), 0);
    EXPECT_EQ(count(output, "Awarding "), paid);
    const std::string next = std::to_string(2 + paid);
    const std::string wayOn = paid == 0 ? "nothing was written, and a new run pays them"
                                        : "korvalin --resume finishes the run, korvalin --undo "
                                          "takes it back";
    EXPECT_TRUE(output.ends_with("Interrupted before player " + next +
                                 ": the files are closed; players " + next +
                                 " to 150 were not handled: " + wayOn + ".\r\n"))
        << output;
    std::string log;
    for (std::size_t player = 2; player < 2 + paid; ++player) {
      log += "Paid " + std::string(1, static_cast<char>('A' + player)) + "\r\n";
    }
    EXPECT_EQ(files.contents(kLogFile), log);
    const std::string messages = files.contents(kMessageFile);
    EXPECT_EQ(messages.size(), paid == 0 ? 0U : (1U + paid) * 186);
    for (std::size_t slot = 1; slot <= paid; ++slot) {
      EXPECT_EQ(messageAt(messages, static_cast<int>(slot)).recipient, static_cast<int>(slot) + 1);
    }
    EXPECT_EQ(files.contents(kBankFile).size(), paid == 0 ? 0U : (1U + paid) * 6);
    std::vector<std::string> synced;
    // The bank first; it is closed last, as it holds the run's lock.
    if (paid > 0) synced = {kBankFile, kMessageFile, kLogFile};
    EXPECT_EQ(files.syncs(), synced);
  }
}

// After a failure report, the key wait is asked for only when standard
// output is a terminal; it writes the prompt itself, and the run ends the
// line only after a wait that took place (standard input a terminal too).
TEST(RunEnvironment, TheKeyWaitWritesThePromptWhenAPersonIsWatching) {
  const struct {
    bool outputIsTerminal;
    bool inputIsTerminal;  // what the key wait finds
    std::size_t calls;
  } cases[] = {{true, true, 1}, {true, false, 1}, {false, true, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.outputIsTerminal) + std::to_string(c.inputIsTerminal));
    MemoryFileSystem files;                // no configuration: "File not found"
    files.leaveUncounted("KORVALIN.JNL");  // the run journal's writes are tested apart
    std::string output;
    std::vector<std::string> outputAtWait;
    RunEnvironment environment{.files = files, .streams = {.outputIsTerminal = c.outputIsTerminal}};
    environment.display = {.sequences = DisplaySequences::kNone, .utf8 = false};
    environment.output = [&output](std::string_view text) { output += text; };
    environment.waitForKey = [&](const std::function<void()>& prompt) {
      outputAtWait.push_back(output);
      if (!c.inputIsTerminal) return false;
      prompt();
      outputAtWait.push_back(output);
      return true;
    };
    EXPECT_EQ(runPayday(environment), 53);

    const std::regex report(reportPattern("File not found"));
    ASSERT_EQ(outputAtWait.size(), c.calls * (c.inputIsTerminal ? 2 : 1));
    if (c.calls == 1) {
      // The report is out before the wait begins, the prompt not yet.
      EXPECT_TRUE(std::regex_match(outputAtWait[0], report)) << outputAtWait[0];
    }
    if (outputAtWait.size() == 2) {
      EXPECT_EQ(outputAtWait[1], outputAtWait[0] + "\r\nHit any key to return to system");
      EXPECT_EQ(output, outputAtWait[1] + "\r\n");
    } else {
      EXPECT_TRUE(std::regex_match(output, report)) << output;
    }
  }
}

// A failing dry run's closing line is out before the key wait, so that the
// prompt is the last line on the screen while the wait lasts.
TEST(RunEnvironment, TheDryRunsClosingLineComesBeforeTheKeyWait) {
  MemoryFileSystem files;  // no configuration: "File not found"
  std::string output;
  std::string outputAtWait;
  RunEnvironment environment{.files = files, .streams = {.outputIsTerminal = true}};
  environment.display = {.sequences = DisplaySequences::kNone, .utf8 = false};
  environment.output = [&output](std::string_view text) { output += text; };
  environment.waitForKey = [&](const std::function<void()>& prompt) {
    outputAtWait = output;
    prompt();
    return true;
  };
  EXPECT_EQ(runPayday(environment, {.dryRun = true}), 53);

  EXPECT_TRUE(std::regex_match(outputAtWait, std::regex(reportPattern("File not found") +
                                                        "Dry run: no file was changed\\.\r\n")))
      << outputAtWait;
  EXPECT_EQ(output, outputAtWait + "\r\nHit any key to return to system\r\n");
}

// A report lost on its way (outputLoss) is said on standard error whatever
// ended the run; it makes the status 1 only where it would have been 0, so
// that a failure's or an interrupt's status still tells what happened.
TEST(RunEnvironment, ALostReportIsSaidAndTheStatusOfAFailureOrInterruptWins) {
  const std::string line =
      "korvalin: the report could not be written in full to standard output: Broken pipe";
  const struct {
    const char* name;
    bool configured;
    int interrupt;
    std::optional<std::string> loss;
    int status;
    std::string errors;
  } cases[] = {
      {"normal end", true, 0, "Broken pipe", 1, line + "; the run itself ended normally\n"},
      {"failure", false, 0, "Broken pipe", 53,
       "korvalin: KORVALIN.CFG: opening for reading: no such file\n" + line + "\n"},
      {"interrupt", true, SIGTERM, "Broken pipe", 128 + SIGTERM,
       "korvalin: interrupted before player 2; players 2 to 150 were not handled: nothing was "
       "written, and a new run pays them\n" +
           line + "\n"},
      {"nothing lost", true, 0, std::nullopt, 0, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    MemoryFileSystem files;
    files.leaveUncounted("KORVALIN.JNL");  // the run journal's writes are tested apart
    if (c.configured) putGame(files);
    std::string errors;
    RunEnvironment environment{.files = files, .streams = {}};
    environment.output = [](std::string_view) {};
    environment.errorOutput = [&errors](std::string_view text) { errors += text; };
    environment.clock = fixedClock;
    environment.interrupted = [&c] { return c.interrupt; };
    environment.outputLoss = [&c] { return c.loss; };
    EXPECT_EQ(runPayday(environment), c.status);
    EXPECT_EQ(errors, c.errors);
  }
}

}  // namespace
}  // namespace korvalin::testing
