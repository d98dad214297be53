// Faults of the file system under the real run: refused opens, failing
// reads, short and refused writes at each write a run makes, and a log that
// cannot be written out while a failure closes the files. Each case checks
// the exit status, the reports, and every byte of every file afterwards:
// what was written before the fault stays, nothing else changes.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <ostream>
#include <regex>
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
using namespace std::string_literals;

const std::vector<std::string> kAllFiles = {kPlayerFile, kBankFile, kMessageFile, kConfigFile,
                                            kLogFile};

// Ann (player 3) and Bob (player 5) are paid 250 each; Cy (4) is eligible
// but not payable. Each log line is 302 bytes and reaches the log in one
// write as soon as its player is done.
const std::string kLogPadding(281, 'x');
const std::string kLineOfAnn = "Wages paid to Ann. " + kLogPadding + "\r\n";
const std::string kLineOfBob = "Wages paid to Bob. " + kLogPadding + "\r\n";
const std::string kLogStream = kLineOfAnn + kLineOfBob;

std::string playerFile() {
  PlayerFile players(6);
  players.set(3, {"Ann", 1, 0, 0}).set(4, {"Cy", 0, 0, 0}).set(5, {"Bob", 1, 0, 0});
  return players.bytes();
}

std::string configuration() {
  return configFile(
      {"0", "0", "SET", "2", "250", "Wages of @ credits", "Wages paid to @. " + kLogPadding});
}

// Player 1's slot holds bytes a run must never touch; Ann has 500.
std::string bankFile() {
  return BankFile(4)
      .set(1, bytes({1, 2, 3, 4, 5, 6}))
      .set(3, bytes({0x89, 0, 0, 0, 0, 0x7A}))
      .bytes();
}

// Slot 1 is taken (recipient 7), slot 2 free: Ann's message goes into slot
// 2, Bob's into slot 3, past the end.
std::string messageFile() {
  MessageFile messages(3);
  messages.setRecipient(1, 7).setRecipient(2, 0);
  return messages.bytes();
}

// The log's write position is its 1Ah, at offset 14.
const std::string kEarlierLog = "earlier line\r\n\x1A"s;

// All five files, as the populated game holds them before a run.
std::map<std::string, std::string> populatedGame() {
  return {{kPlayerFile, playerFile()},
          {kBankFile, bankFile()},
          {kMessageFile, messageFile()},
          {kConfigFile, configuration()},
          {kLogFile, kEarlierLog}};
}

struct Outcome {
  int status = -1;
  std::string output;
  std::vector<std::string> reports;  // the failure texts, in order
  std::vector<std::string> paid;     // the names on the award lines, in order
  std::string errors;                // standard error
};

Outcome runOn(MemoryFileSystem& files) {
  Outcome outcome;
  RunEnvironment environment{.files = files, .streams = {}};
  environment.output = [&outcome](std::string_view text) { outcome.output += text; };
  environment.errorOutput = [&outcome](std::string_view text) { outcome.errors += text; };
  environment.clock = &fixedClock;
  outcome.status = runPayday(environment);

  static const std::regex report(
      "\r\n([^\r\n]*) in module FUNC     at address [0-9A-F]{4}:[0-9A-F]{4}\r\n");
  static const std::regex award("Awarding ([A-Za-z]+) 250 credits for his/her work");
  std::size_t reportsStart = outcome.output.size();
  std::size_t reportsEnd = outcome.output.size();
  for (auto it = std::sregex_iterator(outcome.output.begin(), outcome.output.end(), report);
       it != std::sregex_iterator(); ++it) {
    if (outcome.reports.empty()) reportsStart = static_cast<std::size_t>(it->position());
    reportsEnd = static_cast<std::size_t>(it->position() + it->length());
    outcome.reports.push_back((*it)[1]);
  }
  // The reports come last, one after the other.
  EXPECT_EQ(reportsEnd, outcome.output.size()) << outcome.output;
  const std::string beforeReports = outcome.output.substr(0, reportsStart);
  for (auto it = std::sregex_iterator(beforeReports.begin(), beforeReports.end(), award);
       it != std::sregex_iterator(); ++it) {
    outcome.paid.push_back((*it)[1]);
  }
  EXPECT_EQ(files.openFiles(), 0) << "a file was left open";
  return outcome;
}

// The writes of the run without faults, in their order.
std::vector<MemoryFileSystem::WriteCall> cleanRunWrites() {
  MemoryFileSystem files;
  files.leaveUncounted("KORVALIN.JNL");  // the run journal's writes are tested apart
  for (const auto& [name, content] : populatedGame()) files.setFile(name, content);
  runOn(files);
  return files.writeCalls();
}

// The populated game after the first `landed` writes of the clean run and
// the first `partial` bytes of the next one.
std::map<std::string, std::string> gameAfter(std::size_t landed, std::size_t partial = 0) {
  static const std::vector<MemoryFileSystem::WriteCall> writes = cleanRunWrites();
  std::map<std::string, std::string> game = populatedGame();
  for (std::size_t i = 0; i < landed; ++i) {
    putBytes(game[writes[i].name], writes[i].offset, writes[i].bytes);
  }
  if (partial > 0) {
    putBytes(game[writes[landed].name], writes[landed].offset,
             std::string_view(writes[landed].bytes).substr(0, partial));
  }
  return game;
}

void expectFiles(const MemoryFileSystem& files, const std::map<std::string, std::string>& game) {
  for (const std::string& name : kAllFiles) {
    const auto expected = game.find(name);
    if (expected == game.end()) {
      EXPECT_FALSE(files.exists(name)) << name << " was created";
      continue;
    }
    ASSERT_TRUE(files.exists(name)) << name;
    EXPECT_EQ(files.contents(name), expected->second) << name;
  }
}

// The clean run the other cases are measured against, checked here field by
// field: its writes, in order, and the files it leaves.
TEST(FaultInjection, CleanRunWritesTheSlotsMessagesAndLogInOrder) {
  MemoryFileSystem files;
  files.leaveUncounted("KORVALIN.JNL");  // the run journal's writes are tested apart
  for (const auto& [name, content] : populatedGame()) files.setFile(name, content);
  const Outcome run = runOn(files);
  EXPECT_EQ(run.status, 0);
  EXPECT_TRUE(run.reports.empty());
  EXPECT_EQ(run.paid, (std::vector<std::string>{"Ann", "Bob"}));

  // Per player: the deposit, the slot with its recipient word still free,
  // the recipient word, the log line. Each is written under a lock the run
  // holds on its range, the log line under one on the log's end, where it
  // is appended; the game sees the slot occupied only once the recipient
  // word lands.
  struct Write {
    std::string name;
    std::uint64_t offset;
    std::size_t size;
    bool underLock;
    bool operator==(const Write&) const = default;
  };
  std::vector<Write> writes;
  for (const auto& call : files.writeCalls()) {
    writes.push_back({call.name, call.offset, call.size, call.underLock});
  }
  const std::vector<Write> expected = {{kBankFile, 12, 6, true},     {kMessageFile, 372, 186, true},
                                       {kMessageFile, 533, 2, true}, {kLogFile, 14, 302, true},
                                       {kBankFile, 24, 6, true},     {kMessageFile, 558, 186, true},
                                       {kMessageFile, 719, 2, true}, {kLogFile, 316, 302, true}};
  EXPECT_EQ(writes, expected);
  // The first log line goes over the log's end mark, the second, at the
  // end, is appended.
  for (const auto& call : files.writeCalls()) {
    EXPECT_EQ(call.appended, call.name == kLogFile && call.offset == 316) << call.offset;
  }
  // So is every read whose bytes decide what is written: each player
  // record, each balance, each slot's recipient word read again before the
  // slot is written. The search for a free slot only proposes one, and the
  // plan's one read of all the balances only proposes them to the journal.
  for (const auto& call : files.readCalls()) {
    const bool decides = call.name == kPlayerFile || (call.name == kBankFile && call.size == 6) ||
                         (call.name == kMessageFile && call.size == 2);
    if (decides) {
      EXPECT_TRUE(call.underLock) << call.name << " at " << call.offset;
    }
  }
  EXPECT_EQ(files.writeCalls()[1].bytes.substr(161, 2), bytes({0, 0}));
  // Every file written is forced to the medium when the run ends.
  EXPECT_EQ(files.syncs(), (std::vector<std::string>{kBankFile, kMessageFile, kLogFile}));
  // The configuration, and its shared lock, go once it is read, before the
  // first player.
  ASSERT_FALSE(files.syncsAndCloses().empty());
  EXPECT_EQ(files.syncsAndCloses().front(), "close " + kConfigFile);

  std::string bank = bankFile();
  putBytes(bank, 12, bytes({0x8A, 0, 0, 0, 0x80, 0x3B}));  // 500 + 250
  putBytes(bank, 24, bytes({0x88, 0, 0, 0, 0, 0x7A}));     // 0 + 250
  EXPECT_EQ(files.contents(kBankFile), bank);

  const std::string messages = files.contents(kMessageFile);
  ASSERT_EQ(messages.size(), 4U * 186);
  EXPECT_EQ(messages.substr(0, 2 * 186), messageFile().substr(0, 2 * 186));
  for (const auto& [slot, player] : {std::pair{2, 3}, std::pair{3, 5}}) {
    const PostedMessage message = messageAt(messages, slot);
    EXPECT_EQ(message.length, 20);
    EXPECT_EQ(message.text, "Wages of 250 credits" + std::string(140, ' '));
    EXPECT_EQ(message.recipient, player);
    EXPECT_EQ(message.status, 1);
    EXPECT_EQ(message.timeStamp,
              "\x08"
              "14:03:27   ");
    EXPECT_EQ(message.dateStamp,
              "\x08"
              "03/07/06");
  }
  EXPECT_EQ(files.contents(kLogFile), "earlier line\r\n" + kLogStream);
  EXPECT_EQ(files.contents(kPlayerFile), playerFile());
  EXPECT_EQ(files.contents(kConfigFile), configuration());
}

// An open refused on one of the five files. In a populated game nothing is
// written; in a directory that holds only the configuration, the game files
// opened before the refused one have been created, empty, and no other. The
// configuration is opened first, so a refused configuration creates none.
struct OpenFault {
  std::string file;
  FileError error;
  int status;
  std::string report;
};

void PrintTo(const OpenFault& fault, std::ostream* out) { *out << fault.file; }

class RefusedOpen : public ::testing::TestWithParam<OpenFault> {};

TEST_P(RefusedOpen, StopsTheRunAndLeavesEveryFileAsItWas) {
  const OpenFault& fault = GetParam();
  MemoryFileSystem files;
  files.leaveUncounted("KORVALIN.JNL");  // the run journal's writes are tested apart
  for (const auto& [name, content] : populatedGame()) files.setFile(name, content);
  files.failOpen(fault.file, fault.error);
  const Outcome run = runOn(files);
  EXPECT_EQ(run.status, fault.status);
  EXPECT_EQ(run.reports, std::vector<std::string>{fault.report});
  EXPECT_TRUE(run.paid.empty());
  EXPECT_TRUE(files.writeCalls().empty());
  expectFiles(files, populatedGame());
}

TEST_P(RefusedOpen, CreatesOnlyTheGameFilesOpenedBeforeIt) {
  const OpenFault& fault = GetParam();
  MemoryFileSystem files;
  files.leaveUncounted("KORVALIN.JNL");  // the run journal's writes are tested apart
  files.setFile(kConfigFile, configuration());
  files.failOpen(fault.file, fault.error);
  const Outcome run = runOn(files);
  EXPECT_EQ(run.status, fault.status);
  EXPECT_EQ(run.reports, std::vector<std::string>{fault.report});

  std::map<std::string, std::string> expected = {{kConfigFile, configuration()}};
  // The configuration is opened first, and nothing is created before it;
  // then the bank, which holds the run's lock.
  for (const std::string& name : {kConfigFile, kBankFile, kPlayerFile, kMessageFile, kLogFile}) {
    if (name == fault.file) break;
    expected.try_emplace(name, "");
  }
  expectFiles(files, expected);
}

std::vector<OpenFault> openFaults() {
  std::vector<OpenFault> faults;
  for (const std::string& file : kAllFiles) {
    faults.push_back({file, FileError::kLockViolation, 70, "Permission denied"});
    faults.push_back({file, FileError::kAccessDenied, 75, "Path/File access error"});
    faults.push_back({file, FileError::kPathNotFound, 76, "Path not found"});
  }
  return faults;
}

std::string openFaultName(const ::testing::TestParamInfo<OpenFault>& info) {
  std::string name = info.param.file.substr(0, info.param.file.find('.'));
  name += info.param.error == FileError::kLockViolation  ? "Locked"
          : info.param.error == FileError::kAccessDenied ? "Refused"
                                                         : "NoDirectory";
  return name;
}

INSTANTIATE_TEST_SUITE_P(EachFile, RefusedOpen, ::testing::ValuesIn(openFaults()), openFaultName);

TEST(FaultInjection, RefusedCreationLeavesTheEarlierFilesCreated) {
  MemoryFileSystem files;
  files.leaveUncounted("KORVALIN.JNL");  // the run journal's writes are tested apart
  files.setFile(kConfigFile, configuration());
  files.failCreate(kMessageFile, FileError::kAccessDenied);
  const Outcome run = runOn(files);
  EXPECT_EQ(run.status, 75);
  EXPECT_EQ(run.reports, std::vector<std::string>{"Path/File access error"});
  expectFiles(files, {{kPlayerFile, ""}, {kBankFile, ""}, {kConfigFile, configuration()}});
}

// Faults met after the files are open. `landed` writes of the clean run
// reach their files, then `partial` bytes of the next one.
struct RunFault {
  std::string label;
  std::function<void(MemoryFileSystem&)> inject;
  int status;
  std::vector<std::string> reports;
  std::vector<std::string> paid;
  std::size_t landed = 0;
  std::size_t partial = 0;
};

void PrintTo(const RunFault& fault, std::ostream* out) { *out << fault.label; }

class FaultDuringTheRun : public ::testing::TestWithParam<RunFault> {};

TEST_P(FaultDuringTheRun, KeepsWhatWasWrittenBeforeAndChangesNothingElse) {
  const RunFault& fault = GetParam();
  MemoryFileSystem files;
  files.leaveUncounted("KORVALIN.JNL");  // the run journal's writes are tested apart
  for (const auto& [name, content] : populatedGame()) files.setFile(name, content);
  fault.inject(files);
  const Outcome run = runOn(files);
  EXPECT_EQ(run.status, fault.status);
  EXPECT_EQ(run.reports, fault.reports);
  EXPECT_EQ(run.paid, fault.paid);
  expectFiles(files, gameAfter(fault.landed, fault.partial));
}

std::function<void(MemoryFileSystem&)> failingReads(std::string file, FileError error) {
  return [=](MemoryFileSystem& files) { files.failReads(file, error); };
}

std::function<void(MemoryFileSystem&)> failingWrite(std::size_t nth, std::size_t bytesWritten,
                                                    FileError error) {
  return [=](MemoryFileSystem& files) { files.failWrite(nth, {bytesWritten, error}); };
}

std::function<void(MemoryFileSystem&)> grantedOnly(std::string file, Access granted) {
  return [=](MemoryFileSystem& files) {
    for (const Access access : {Access::kReadWrite, Access::kWriteOnly, Access::kReadOnly}) {
      if (access != granted) files.failOpen(file, FileError::kAccessDenied, access);
    }
  };
}

const std::vector<std::string> kNobody;
const std::vector<std::string> kAnn = {"Ann"};
const std::vector<std::string> kBoth = {"Ann", "Bob"};
const std::vector<std::string> kDiskFull = {"Disk full"};
const std::vector<std::string> kAccessError = {"Path/File access error"};
const std::vector<std::string> kLocked = {"Permission denied"};

std::vector<RunFault> runFaults() {
  return {
      // A read that fails. The free slot is looked for before the deposit,
      // so a message file that cannot be read stops the run before Ann is
      // paid.
      {"PlayerReadFails", failingReads(kPlayerFile, FileError::kOther), 75, kAccessError, kNobody},
      {"PlayerReadLocked", failingReads(kPlayerFile, FileError::kLockViolation), 70, kLocked,
       kNobody},
      {"BankReadFails", failingReads(kBankFile, FileError::kOther), 75, kAccessError, kNobody},
      {"MessageReadLocked", failingReads(kMessageFile, FileError::kLockViolation), 70, kLocked,
       kNobody},
      {"ConfigReadFails",
       failingReads(kConfigFile, FileError::kDeviceError),
       57,
       {"Device I/O error"},
       kNobody},
      {"LogReadFails", failingReads(kLogFile, FileError::kOther), 75, kAccessError, kNobody},

      // A file opened with less access than reading and writing.
      {"PlayerFileReadOnly", grantedOnly(kPlayerFile, Access::kReadOnly), 0, {}, kBoth, 8},
      {"BankFileReadOnly", grantedOnly(kBankFile, Access::kReadOnly), 75, kAccessError, kNobody},
      {"BankFileWriteOnly", grantedOnly(kBankFile, Access::kWriteOnly), 75, kAccessError, kNobody},
      {"MessageFileReadOnly", grantedOnly(kMessageFile, Access::kReadOnly), 75, kAccessError,
       kNobody},
      {"LogWriteOnly", grantedOnly(kLogFile, Access::kWriteOnly), 75, kAccessError, kNobody},

      // Each write of the run cut short or refused. Ann's writes are 1 to
      // 4, Bob's 5 to 8, each player's last one its log line. A slot cut
      // short still has a free recipient word; a log line cut short is
      // taken back out, the end mark it overwrote put back.
      {"AnnDepositCut", failingWrite(1, 3, FileError::kNoSpace), 61, kDiskFull, kNobody, 0, 3},
      {"AnnDepositLocked", failingWrite(1, 0, FileError::kLockViolation), 70, kLocked, kNobody},
      {"AnnSlotCut", failingWrite(2, 100, FileError::kNoSpace), 61, kDiskFull, kAnn, 1, 100},
      {"AnnSlotCutInTheStamps", failingWrite(2, 170, FileError::kNone), 61, kDiskFull, kAnn, 1,
       170},
      {"AnnRecipientFails", failingWrite(3, 0, FileError::kOther), 75, kAccessError, kAnn, 2},
      {"AnnLogLineCut", failingWrite(4, 50, FileError::kNoSpace), 61, kDiskFull, kAnn, 3},
      {"AnnLogLineLocked", failingWrite(4, 0, FileError::kLockViolation), 70, kLocked, kAnn, 3},
      {"BobDepositCut", failingWrite(5, 0, FileError::kNoSpace), 61, kDiskFull, kAnn, 4},
      {"BobSlotCut", failingWrite(6, 160, FileError::kNoSpace), 61, kDiskFull, kBoth, 5, 160},
      {"BobRecipientCut", failingWrite(7, 0, FileError::kNoSpace), 61, kDiskFull, kBoth, 6},
      {"BobLogLineCut", failingWrite(8, 301, FileError::kNone), 61, kDiskFull, kBoth, 7},
      {"BobLogLineRefused", failingWrite(8, 0, FileError::kOther), 75, kAccessError, kBoth, 7},

      // Another program locks the log past its end: the lock on the log's
      // tail is taken with the balance's and the slot's, before Ann's
      // deposit, so her balance and slot stay as they were.
      {"LogTailLockedPastItsEnd",
       [](MemoryFileSystem& files) {
         files.lockRangeElsewhere(kLogFile, 1000, platform::kToAnyEnd);
       },
       70, kLocked, kNobody},

      // Everything written, then forcing it to the medium or closing fails
      // when the run ends: the run does not end well.
      {"MessagesNotForcedOut",
       [](MemoryFileSystem& files) { files.failSync(kMessageFile, FileError::kNoSpace); }, 61,
       kDiskFull, kBoth, 8},
      {"LogCloseFails",
       [](MemoryFileSystem& files) { files.failClose(kLogFile, FileError::kOther); }, 75,
       kAccessError, kBoth, 8},

      // A failure, then the log cannot be forced out while the failure
      // closes the files: both are reported, in the order they happened.
      {"BobDepositLockedThenLogNotForcedOut",
       [](MemoryFileSystem& files) {
         files.failWrite(5, {0, FileError::kLockViolation});
         files.failSync(kLogFile, FileError::kNoSpace);
       },
       70,
       {"Permission denied", "Disk full"},
       kAnn,
       4},
      {"BobSlotCutThenLogCloseFails",
       [](MemoryFileSystem& files) {
         files.failWrite(6, {0, FileError::kNoSpace});
         files.failClose(kLogFile, FileError::kOther);
       },
       61,
       {"Disk full", "Path/File access error"},
       kBoth,
       5},
  };
}

std::string runFaultName(const ::testing::TestParamInfo<RunFault>& info) {
  return info.param.label;
}

INSTANTIATE_TEST_SUITE_P(EachFault, FaultDuringTheRun, ::testing::ValuesIn(runFaults()),
                         runFaultName);

}  // namespace
}  // namespace korvalin::testing
