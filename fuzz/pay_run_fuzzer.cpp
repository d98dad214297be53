// The whole pay run on small arbitrary game directories, with at most one
// write fault: no crash, every handle released, and every file either
// unchanged or changed only where a run writes: the bank slots of players 2
// to 150, free message slots after slot 0, and the log from its write
// position on, with no 1Ah in what is appended. The player file and the
// configuration are never written. A dry run of the same directory reports
// the same and changes nothing.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/failure.h"
#include "expect.h"
#include "memory_file_system.h"
#include "pay_run_input.h"
#include "run/payday.h"

namespace korvalin::fuzzing {
namespace {

using testing::MemoryFileSystem;

constexpr std::size_t kPlayer = 0;
constexpr std::size_t kBank = 1;
constexpr std::size_t kMessage = 2;
constexpr std::size_t kConfig = 3;
constexpr std::size_t kLog = 4;

// The bank slots of players 2 to 150.
constexpr std::size_t kFirstBankByte = 6;
constexpr std::size_t kBankEnd = 150 * 6;
constexpr std::size_t kSlotSize = 186;
constexpr std::size_t kRecipientOffset = 161;
// The log's write position is looked for among its last bytes.
constexpr std::size_t kEndMarkSearch = 128;

ClockReading fixedClock() { return {1994, 3, 7, 14, 3, 27, 20}; }

// The byte at `offset` of a file whose missing bytes read as zero.
char byteAt(const std::string& file, std::size_t offset) {
  return offset < file.size() ? file[offset] : '\0';
}

bool isFreeSlot(const std::string& messages, std::size_t slot) {
  const auto low = static_cast<std::uint8_t>(byteAt(messages, slot * kSlotSize + kRecipientOffset));
  const auto high =
      static_cast<std::uint8_t>(byteAt(messages, slot * kSlotSize + kRecipientOffset + 1));
  return (low == 0 && high == 0) || (low == 0xFF && high == 0xFF);
}

bool sameBytes(const std::string& before, const std::string& after, std::size_t from,
               std::size_t to) {
  for (std::size_t i = from; i < to; ++i) {
    if (byteAt(before, i) != byteAt(after, i)) return false;
  }
  return true;
}

void checkBank(const std::string& before, const std::string& after) {
  expect(after.size() >= before.size() && after.size() <= std::max(before.size(), kBankEnd),
         "the bank file grows only up to player 150's slot");
  expect(sameBytes(before, after, 0, kFirstBankByte), "player 1's bank slot is never written");
  expect(sameBytes(before, after, kBankEnd, after.size()),
         "nothing after player 150's bank slot is written");
}

// Only free slots after slot 0 are written, and only the first of them, one
// for each deposit made.
void checkMessages(const std::string& before, const std::string& after, std::size_t deposits) {
  expect(after.size() >= before.size(), "the message file never shrinks");
  expect(sameBytes(before, after, 0, kSlotSize), "message slot 0 is never written");
  std::size_t freeSeen = 0;
  const std::size_t slots = (after.size() + kSlotSize - 1) / kSlotSize;
  for (std::size_t slot = 1; slot < slots; ++slot) {
    const bool unchanged = sameBytes(before, after, slot * kSlotSize, (slot + 1) * kSlotSize);
    if (!isFreeSlot(before, slot)) {
      expect(unchanged, "an occupied message slot is never written");
      continue;
    }
    ++freeSeen;
    expect(unchanged || freeSeen <= deposits,
           "messages go only into the first free slots, one per paid player");
  }
}

std::size_t logWritePosition(const std::optional<std::string>& log) {
  if (!log || log->empty()) return 0;
  const std::size_t start = log->size() > kEndMarkSearch ? log->size() - kEndMarkSearch : 0;
  const std::size_t mark = log->find('\x1A', start);
  return mark == std::string::npos ? log->size() : mark;
}

void checkLog(const std::optional<std::string>& before, const std::string& after,
              std::size_t written) {
  const std::string old = before.value_or("");
  const std::size_t position = logWritePosition(before);
  expect(after.size() == std::max(old.size(), position + written),
         "the log grows only by what was written at its write position");
  expect(sameBytes(old, after, 0, position), "the log before its write position stays");
  expect(sameBytes(old, after, position + written, old.size()),
         "the log after the appended text stays");
  // A 1Ah written would be the next run's write position.
  expect(after.find('\x1A', position) >= std::min(position + written, after.size()),
         "no 1Ah among the bytes appended to the log");
}

bool isRunFailure(int status, bool faulted) {
  if (status < 1 || status > 255) return false;
  switch (static_cast<FailureCode>(status)) {
    case FailureCode::kIllegalFunctionCall:
    case FailureCode::kOverflow:
    case FailureCode::kTypeMismatch:
    case FailureCode::kFileNotFound:
    case FailureCode::kBadFileMode:
    case FailureCode::kInputPastEndOfFile:
      return true;
    case FailureCode::kDiskFull:
    case FailureCode::kPermissionDenied:
    case FailureCode::kPathFileAccessError:
      return faulted;
    default:
      return false;
  }
}

void putGame(MemoryFileSystem& files, const PayRunInput& input) {
  for (std::size_t i = 0; i < kGameFileCount; ++i) {
    if (input.files[i]) files.setFile(kGameFileNames[i], *input.files[i]);
  }
}

// Runs the pay run on `files`, giving its exit status and its output.
int payRun(MemoryFileSystem& files, std::string& output, bool dryRun) {
  RunEnvironment environment{.files = files, .streams = {}};
  environment.output = [&output](std::string_view bytes) { output += bytes; };
  environment.errorOutput = [](std::string_view) {};
  environment.clock = &fixedClock;
  return runPayday(environment, {.dryRun = dryRun});
}

// The report without the lines of a dry run's preview. A preview line shows
// no byte below 20h, so it is one whole line; a line of the run's own that
// happens to start the same way is dropped from both reports alike.
std::string withoutPreview(const std::string& report) {
  std::string kept;
  std::size_t start = 0;
  while (start < report.size()) {
    const std::size_t end = report.find("\r\n", start);
    const std::size_t next = end == std::string::npos ? report.size() : end + 2;
    const std::string_view line(report.data() + start, next - start);
    if (!line.starts_with("  Message in slot ") && !line.starts_with("  Log line: ")) {
      kept += line;
    }
    start = next;
  }
  return kept;
}

// A dry run reads what the run reads and reports what it reports, with its
// preview of the messages and log lines, but no file is written or created.
void checkDryRun(const PayRunInput& input, int status, const std::string& output) {
  MemoryFileSystem files;
  putGame(files, input);
  std::string dryOutput;
  const int dryStatus = payRun(files, dryOutput, true);
  expect(dryStatus == status, "a dry run ends as the run does", std::to_string(dryStatus));
  expect(withoutPreview(dryOutput) == withoutPreview(output + "Dry run: no file was changed.\r\n"),
         "a dry run reports what the run reports");
  expect(files.writeCalls().empty() && files.openFiles() == 0, "a dry run writes nothing");
  for (std::size_t i = 0; i < kGameFileCount; ++i) {
    expect(files.exists(kGameFileNames[i]) == input.files[i].has_value() &&
               files.contents(kGameFileNames[i]) == input.files[i].value_or(""),
           "a dry run leaves every file as it was", kGameFileNames[i]);
  }
}

void checkRun(const PayRunInput& input) {
  MemoryFileSystem files;
  // The run journal is the run's own record; the game files are checked.
  files.leaveUncounted("KORVALIN.JNL");
  putGame(files, input);
  const bool faulted = input.faultedWrite != 0;
  if (faulted) files.failWrite(input.faultedWrite, {input.faultBytes, input.faultError});

  std::string output;
  const int status = payRun(files, output, false);
  if (!faulted) checkDryRun(input, status, output);

  expect(status == 0 || isRunFailure(status, faulted), "exit status", std::to_string(status));
  if (status != 0) {
    const std::string report =
        std::string(failureText(static_cast<FailureCode>(status))) + " in module FUNC";
    expect(output.find(report) != std::string::npos, "the failure is reported", report);
  }
  expect(files.openFiles() == 0, "every file is released at the end");

  const auto contents = [&](std::size_t i) { return files.contents(kGameFileNames[i]); };
  const auto existed = [&](std::size_t i) { return input.files[i].value_or(""); };
  expect(files.exists(kGameFileNames[kConfig]) == input.files[kConfig].has_value(),
         "the configuration is never created");
  expect(contents(kConfig) == existed(kConfig), "the configuration is never written");
  expect(input.files[kConfig] || status == static_cast<int>(FailureCode::kFileNotFound),
         "a missing configuration stops the run");
  // A configuration that is missing, or refused as UTF-16, stops the run
  // before any game file is opened.
  const bool configRefused = !input.files[kConfig] ||
                             input.files[kConfig]->starts_with("\xFF\xFE") ||
                             input.files[kConfig]->starts_with("\xFE\xFF");
  expect(configRefused == (status == static_cast<int>(FailureCode::kFileNotFound) ||
                           status == static_cast<int>(FailureCode::kBadFileMode)),
         "only a missing or UTF-16 configuration stops the run before the game files");
  if (configRefused) {
    for (std::size_t i = 0; i < kGameFileCount; ++i) {
      expect(files.exists(kGameFileNames[i]) == input.files[i].has_value(),
             "no file is created when the configuration is missing or refused", kGameFileNames[i]);
    }
  }
  expect(files.exists(kGameFileNames[kPlayer]) ==
                 (input.files[kPlayer].has_value() || !configRefused) &&
             contents(kPlayer) == existed(kPlayer),
         "the player file is only read");

  std::size_t deposits = 0;
  std::size_t logWritten = 0;
  const auto& calls = files.writeCalls();
  for (std::size_t call = 0; call < calls.size(); ++call) {
    const auto& write = calls[call];
    const bool faultedHere = call + 1 == input.faultedWrite;
    const std::size_t landed = faultedHere ? std::min(input.faultBytes, write.size) : write.size;
    if (write.name == kGameFileNames[kBank]) {
      expect(write.size == 6 && write.offset % 6 == 0 && write.offset >= kFirstBankByte &&
                 write.offset < kBankEnd,
             "bank writes are whole slots of players 2 to 150");
      ++deposits;
    } else if (write.name == kGameFileNames[kMessage]) {
      const std::size_t field = write.offset % kSlotSize;
      expect(write.offset >= kSlotSize && field + write.size <= kSlotSize,
             "message writes stay inside one slot after slot 0");
    } else if (write.name == kGameFileNames[kLog]) {
      expect(write.size >= 2 && write.bytes.ends_with("\r\n"),
             "the log is written a whole line at a time");
      if (faultedHere && landed < write.size) {
        // A line cut short is taken out again: the bytes it overwrote are
        // written back, and what it added is cut off. A line that landed
        // whole stays, whatever came with it.
        if (call + 1 < calls.size() && calls[call + 1].name == write.name &&
            calls[call + 1].offset == write.offset) {
          ++call;
        }
        continue;
      }
      logWritten += landed;
    } else {
      expect(false, "a write to a file the run only reads", write.name);
    }
  }
  checkBank(existed(kBank), contents(kBank));
  checkMessages(existed(kMessage), contents(kMessage), deposits);
  if (files.exists(kGameFileNames[kLog])) checkLog(input.files[kLog], contents(kLog), logWritten);
}

}  // namespace
}  // namespace korvalin::fuzzing

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  korvalin::fuzzing::checkRun(korvalin::fuzzing::splitPayRunInput({data, size}));
  return 0;
}
