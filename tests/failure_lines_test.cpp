// The line on standard error for each kind of failure the README's table
// lists: the file as found, what was being done, the reason (the system's
// words where it gave some), and after a failure that stopped a run which
// had paid players, what was written for whom. A failure met while opening
// is met in the same way by the dry run.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "game_fixture.h"
#include "memory_file_system.h"
#include "run/payday.h"
#include "test_support.h"

namespace korvalin::testing {
namespace {

using platform::Access;
using platform::FileError;

// Ann (player 3) and Bob (player 5) are paid 250 each; slot 1 is taken.
std::map<std::string, std::string> game(const std::string& award = "250") {
  return {{kPlayerFile, PlayerFile(6).set(3, {"Ann", 1, 0, 0}).set(5, {"Bob", 1, 0, 0}).bytes()},
          {kBankFile, BankFile(6).bytes()},
          {kMessageFile, MessageFile(2).setRecipient(1, 7).bytes()},
          {kConfigFile, configFile({"0", "0", "SET", "2", award, "Wages of @", "Paid @"})},
          {kLogFile, "earlier line\r\n"}};
}

struct Stopped {
  int status = -1;
  std::string errors;
};

Stopped runOn(MemoryFileSystem& files, bool dryRun) {
  Stopped run;
  RunEnvironment environment{.files = files, .streams = {}};
  environment.output = [](std::string_view /*report*/) {};
  environment.errorOutput = [&run](std::string_view text) { run.errors += text; };
  environment.clock = &fixedClock;
  run.status = runPayday(environment, {.dryRun = dryRun});
  return run;
}

struct Row {
  std::string label;
  std::map<std::string, std::string> files;
  std::function<void(MemoryFileSystem&)> fault;
  int status;
  std::string errors;
  bool atOpening = false;  // the dry run meets it too
};

void PrintTo(const Row& row, std::ostream* out) { *out << row.label; }

class FailureLine : public ::testing::TestWithParam<Row> {};

TEST_P(FailureLine, NamesTheFileTheOperationAndTheReason) {
  const Row& row = GetParam();
  for (const bool dryRun : {false, true}) {
    if (dryRun && !row.atOpening) continue;
    SCOPED_TRACE(dryRun ? "dry run" : "run");
    MemoryFileSystem files;
    files.leaveUncounted("KORVALIN.JNL");  // the run journal's writes are tested apart
    for (const auto& [name, content] : row.files) files.setFile(name, content);
    row.fault(files);
    const Stopped run = runOn(files, dryRun);
    EXPECT_EQ(run.status, row.status);
    EXPECT_EQ(run.errors, row.errors);
    if (row.atOpening) {
      EXPECT_TRUE(files.writeCalls().empty());
      for (const auto& [name, content] : row.files) EXPECT_EQ(files.contents(name), content);
    }
  }
}

std::function<void(MemoryFileSystem&)> onlyReadable(std::string file, std::string reason) {
  return [=](MemoryFileSystem& files) {
    files.setReason(reason);
    files.failOpen(file, FileError::kAccessDenied, Access::kReadWrite);
    files.failOpen(file, FileError::kAccessDenied, Access::kWriteOnly);
  };
}

std::map<std::string, std::string> without(std::map<std::string, std::string> files,
                                           const std::string& name) {
  files.erase(name);
  return files;
}

std::vector<Row> rows() {
  const std::string paidAnn =
      "korvalin: before the failure, paid in full (deposit, message and log line): player 3 "
      "(Ann)";
  const std::string again =
      ". korvalin --resume finishes the run, korvalin --undo takes it back.\n";
  return {
      {"MissingConfiguration", without(game(), kConfigFile),
       [](MemoryFileSystem& files) { files.setReason("No such file or directory"); }, 53,
       "korvalin: KORVALIN.CFG: opening for reading: No such file or directory\n", true},
      {"AnotherRun", game(), [](MemoryFileSystem& files) { files.holdRunLockElsewhere(kBankFile); },
       70,
       "korvalin: MIRVAULT.DAT: locking it for the run: another run holds this game; nothing "
       "was changed. Run again once it has ended.\n",
       true},
      {"BankOnlyReadable", game(), onlyReadable(kBankFile, "Permission denied"), 75,
       "korvalin: MIRVAULT.DAT: opening for reading and writing: Permission denied\n", true},
      {"MessagesOnlyReadable", game(), onlyReadable(kMessageFile, "Permission denied"), 75,
       "korvalin: QZSMF.DAT: opening for reading and writing: Permission denied\n", true},
      {"LogOnlyReadable", game(), onlyReadable(kLogFile, "Permission denied"), 75,
       "korvalin: QZOPENG.DAT: opening for reading and writing: Permission denied\n", true},
      // The player file, only read, opens for reading; the bank file stops
      // the run.
      {"ReadOnlyFileSystem", game(),
       [](MemoryFileSystem& files) {
         files.setReason("Read-only file system");
         for (const std::string& name : {kPlayerFile, kBankFile, kMessageFile, kLogFile}) {
           files.failOpen(name, FileError::kWriteProtected, Access::kReadWrite);
           files.failOpen(name, FileError::kWriteProtected, Access::kWriteOnly);
         }
       },
       70, "korvalin: MIRVAULT.DAT: opening for reading and writing: Read-only file system\n",
       true},
      {"MissingFileCannotBeCreated", without(game(), kMessageFile),
       [](MemoryFileSystem& files) {
         files.setReason("Permission denied");
         files.failCreate(kMessageFile, FileError::kAccessDenied);
       },
       75, "korvalin: QZSMF.DAT: creating: Permission denied\n", true},
      {"BalanceLockedElsewhere", game(),
       [](MemoryFileSystem& files) { files.lockRangeElsewhere(kBankFile, 12, 6); }, 70,
       "korvalin: MIRVAULT.DAT: locking bytes 13 to 18: another program has locked the file or "
       "this part of it; the run stopped at player 3 (Ann)\n"},
      {"PlayerRecordLockedElsewhere", game(),
       [](MemoryFileSystem& files) { files.lockRangeElsewhere(kPlayerFile, 126 * 3, 126); }, 70,
       "korvalin: QZDATA.DAT: locking bytes 379 to 504: another program has locked the file or "
       "this part of it; the run stopped at player 3\n"},
      // Another program holds the log's end while it appends: the lock is
      // met before Ann's deposit, and nothing is written for her.
      {"LogEndLockedElsewhere", game(),
       [](MemoryFileSystem& files) { files.lockRangeElsewhere(kLogFile, 20, platform::kToAnyEnd); },
       70,
       "korvalin: QZOPENG.DAT: locking it from byte 15: another program has locked the file or "
       "this part of it; the run stopped at player 3 (Ann)\n"},
      // A file system that keeps no locks cannot keep a second run out.
      {"RunLockUnavailable", game(),
       [](MemoryFileSystem& files) {
         files.setReason("No locks available");
         files.holdRunLockElsewhere(kBankFile, FileError::kOther);
       },
       75, "korvalin: MIRVAULT.DAT: locking it for the run: No locks available\n", true},
      {"PlayerFileDeviceError", game(),
       [](MemoryFileSystem& files) {
         files.setReason("Input/output error");
         files.failReads(kPlayerFile, FileError::kDeviceError);
       },
       57,
       "korvalin: QZDATA.DAT: reading bytes 253 to 378: Input/output error; the run stopped at "
       "player 2\n"},
      // Bob's deposit is made; his message meets the full disk.
      {"DiskFullAtTheSecondMessage", game(),
       [](MemoryFileSystem& files) {
         files.setReason("No space left on device");
         files.failWrite(6, {0, FileError::kNoSpace});
       },
       61,
       "korvalin: QZSMF.DAT: writing bytes 559 to 744: No space left on device; the run "
       "stopped at player 5 (Bob)\n" +
           paidAnn + "; player 5 (Bob) in progress: deposit made, no message, no log line" + again},
      {"LogLineCutShort", game(),
       [](MemoryFileSystem& files) {
         files.failWrite(4, {3, FileError::kNone});
       },
       61,
       "korvalin: QZOPENG.DAT: appending a line at bytes 15 to 24: the disk took 3 of the 10 "
       "bytes; the run stopped at player 3 (Ann)\nkorvalin: before the failure, paid in full "
       "(deposit, message and log line): none; "
       "player 3 (Ann) in progress: deposit made, message posted, no log line" +
           again},
      // Bob's balance is the largest the bank holds, 2^127 - 2^87.
      {"BalanceOutOfRange",
       [] {
         std::map<std::string, std::string> files = game("1E38");
         files[kBankFile] = BankFile(6).set(5, bytes({0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F})).bytes();
         return files;
       }(),
       [](MemoryFileSystem& /*files*/) {}, 5,
       "korvalin: MIRVAULT.DAT: paying player 5: the balance 1.701411834603145D+38 plus the "
       "award 1D+38 makes 2.701411834603145D+38, beyond the range of the bank's balances; the "
       "balance was not changed; the run stopped at player 5 (Bob)\n" +
           paidAnn + again},
      {"LogNotForcedOutAtTheEnd", game(),
       [](MemoryFileSystem& files) { files.failSync(kLogFile, FileError::kNoSpace); }, 61,
       "korvalin: QZOPENG.DAT: forcing its writes to the disk: the disk is full\n" + paidAnn +
           ", player 5 (Bob)" + again},
  };
}

INSTANTIATE_TEST_SUITE_P(EachRow, FailureLine, ::testing::ValuesIn(rows()),
                         [](const auto& test) { return test.param.label; });

// The line of the players paid before a failure, after Bob's balance
// stopped the run: a dry run paid nobody and says nothing of them, and the
// bytes of a name that would act on a terminal show as "?".
TEST(FailureLine, PlayersPaidAreNamedSafelyAndNeverByADryRun) {
  const struct {
    const char* label;
    std::string name;  // player 3's
    bool dryRun;
    std::string paid;  // the line after the failure's own, if any
  } cases[] = {
      {"run", "Ann", false,
       "korvalin: before the failure, paid in full (deposit, message and log line): player 3 "
       "(Ann). korvalin --resume finishes the run, korvalin --undo takes it back.\n"},
      {"dry run", "Ann", true, ""},
      {"control bytes",
       "\x1b[2J\x07"
       "A\x7f\x82",
       false,
       "korvalin: before the failure, paid in full (deposit, message and log line): player 3 "
       "(?[2J?A?\?). korvalin --resume finishes the run, korvalin --undo takes it back.\n"},
  };
  const std::string failure =
      "korvalin: MIRVAULT.DAT: paying player 5: the balance 1.701411834603145D+38 plus the award "
      "1D+38 makes 2.701411834603145D+38, beyond the range of the bank's balances; the balance "
      "was not changed; the run stopped at player 5 (Bob)\n";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    MemoryFileSystem files;
    for (const auto& [name, content] : game("1E38")) files.setFile(name, content);
    files.setFile(kPlayerFile,
                  PlayerFile(6).set(3, {c.name, 1, 0, 0}).set(5, {"Bob", 1, 0, 0}).bytes());
    files.setFile(kBankFile,
                  BankFile(6).set(5, bytes({0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F})).bytes());
    const Stopped run = runOn(files, c.dryRun);
    EXPECT_EQ(run.status, 5);
    EXPECT_EQ(run.errors, failure + c.paid);
  }
}

// A missing configuration stops the run before any file is created, in
// the run and in the dry run.
TEST(FailureLine, MissingConfigurationCreatesNothing) {
  for (const bool dryRun : {false, true}) {
    MemoryFileSystem files;
    files.leaveUncounted("KORVALIN.JNL");  // the run journal's writes are tested apart
    EXPECT_EQ(runOn(files, dryRun).status, 53);
    for (const std::string& name : {kPlayerFile, kBankFile, kMessageFile, kConfigFile, kLogFile}) {
      EXPECT_FALSE(files.exists(name)) << name;
    }
  }
}

}  // namespace
}  // namespace korvalin::testing
