#include "io/text_appender.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "base/failure.h"
#include "memory_file_system.h"
#include "test_support.h"

namespace korvalin {
namespace {

using platform::Access;
using platform::FileError;
using testing::bytes;
using testing::failureOf;
using testing::MemoryFileSystem;

constexpr std::string_view kName = "T.DAT";

using S = std::string;
using namespace std::string_literals;

// Names a parameterised case by its `what`.
template <typename Case>
std::string caseName(const ::testing::TestParamInfo<Case>& tested) {
  return tested.param.what;
}

struct AppendCase {
  const char* what;
  std::optional<std::string> before;  // nothing: the file does not exist
  std::string line;
  std::string after;
};

void PrintTo(const AppendCase& c, std::ostream* out) { *out << c.what; }

class TextAppendTest : public ::testing::TestWithParam<AppendCase> {};

TEST_P(TextAppendTest, WritesLineAtEndMarkOrEnd) {
  const AppendCase& c = GetParam();
  MemoryFileSystem files;
  if (c.before) files.setFile(kName, *c.before);
  TextAppender log = openForAppending(files, kName);
  appendLine(log, c.line);
  log.close();
  EXPECT_EQ(files.contents(kName), c.after);
  EXPECT_EQ(files.openFiles(), 0);
}

const std::string kTail200 = S(200, 'b') + "\x1a" + S(199, 'c');

INSTANTIATE_TEST_SUITE_P(
    Text, TextAppendTest,
    ::testing::Values(
        AppendCase{"empty_file", S(), "Line", "Line\r\n"},
        AppendCase{"missing_file", std::nullopt, "Line", "Line\r\n"},
        AppendCase{"empty_text", S("x\r\n"), "", "x\r\n\r\n"},
        AppendCase{"end_mark_last", S(299, 'a') + "\x1a", "Line", S(299, 'a') + "Line\r\n"},
        AppendCase{"end_mark_too_early", kTail200, "L", kTail200 + "L\r\n"},
        AppendCase{"end_mark_first_searched", S(10, 'a') + "\x1a" + S(127, 'b'), "L",
                   S(10, 'a') + "L\r\n" + S(125, 'b')},
        AppendCase{"end_mark_just_outside", S(10, 'a') + "\x1a" + S(128, 'b'), "L",
                   S(10, 'a') + "\x1a" + S(128, 'b') + "L\r\n"},
        AppendCase{"first_of_two_marks",
                   "ab\x1a"
                   "cd\x1a",
                   "", "ab\r\nd\x1a"},
        AppendCase{"tail_kept", "AB\x1aXYZWVUT", "", "AB\r\nYZWVUT"},
        AppendCase{"bytes_unchanged", S(), bytes("\x1a\r\x00\xff"), bytes("\x1a\r\x00\xff\r\n")}),
    caseName<AppendCase>);

TEST(TextAppenderTest, EachLineReachesTheFileInOneWriteAtOnce) {
  MemoryFileSystem files;
  files.setFile(kName, "head\x1a");
  TextAppender log = openForAppending(files, kName);
  appendLine(log, S(300, 'a'));
  ASSERT_EQ(files.writeCalls().size(), 1U);
  EXPECT_EQ(files.writeCalls()[0].offset, 4U);
  EXPECT_EQ(files.writeCalls()[0].size, 302U);
  appendLine(log, S(800, 'b'));
  ASSERT_EQ(files.writeCalls().size(), 2U);
  EXPECT_EQ(files.writeCalls()[1].offset, 306U);
  EXPECT_EQ(files.writeCalls()[1].size, 802U);
  EXPECT_EQ(files.contents(kName), "head" + S(300, 'a') + "\r\n" + S(800, 'b') + "\r\n");
  log.close();
  EXPECT_EQ(files.writeCalls().size(), 2U);
  EXPECT_EQ(files.syncs(), std::vector<std::string>{std::string(kName)});
  EXPECT_FALSE(log.isOpen());
  log.close();  // a second close does nothing
  EXPECT_EQ(files.openFiles(), 0);
}

// How a DOS program appends: at the first 1Ah among the last 128 bytes, or
// at the end, its line and a new 1Ah after it.
void appendAsDosDoes(MemoryFileSystem& files, std::string_view line) {
  std::string log = files.contents(kName);
  const std::size_t from = log.size() > 128 ? log.size() - 128 : 0;
  const std::size_t mark = log.find('\x1a', from);
  log.resize(mark == std::string::npos ? log.size() : mark);
  files.setFile(kName, log + std::string(line) + "\x1a");
}

// Another program appends to the log while the run holds it open: its bytes
// stay, and the run's next line goes where it would go if the run began
// now, the first 1Ah among the last 128 bytes or the end, so that a reader
// that stops at the mark sees every line. Bytes written past a mark by a
// program that ignores it are no more kept than at the opening.
TEST(TextAppenderTest, AfterAnotherProgramAppendedTheLineGoesWhereTheOpeningPutsIt) {
  const struct {
    const char* what;
    std::string before;
    bool lineFirst;  // the run writes a line before the other program does
    bool dos;        // the other program writes over the mark and a new one after its line
    std::string after;
  } cases[] = {
      {"at_the_end", "old\r\n", true, false, "old\r\nmine\r\ntheirs\r\nmine\r\n"},
      {"dos_after_a_line", "old\r\n\x1a", true, true, "old\r\nmine\r\ntheirs\r\nmine\r\n"},
      {"dos_before_the_first_line", "old\x1a", false, true, "oldtheirs\r\nmine\r\n"},
      {"dos_far_from_the_end", S(300, 'a') + "\x1a", false, true,
       S(300, 'a') + "theirs\r\nmine\r\n"},
      {"past_a_mark", "old\x1a", false, false, "oldmine\r\ns\r\n"},
  };
  for (const auto& c : cases) {
    MemoryFileSystem files;
    files.setFile(kName, c.before);
    TextAppender log = openForAppending(files, kName);
    if (c.lineFirst) appendLine(log, "mine");
    if (c.dos) {
      appendAsDosDoes(files, "theirs\r\n");
    } else {
      files.appendElsewhere(kName, "theirs\r\n");
    }
    appendLine(log, "mine");
    log.close();
    EXPECT_EQ(files.contents(kName), c.after) << c.what;
  }
}

// Another program appends one line at some moment while the run appends two:
// before each call the run makes on the log, in turn. A program that locks
// the log's end before it appends, as DOS programs do (over the end mark,
// with a new one after its line), waits while the run holds its lock there
// and appends once it is free; one that takes no lock appends at the end at
// once. Either way a reader that stops at the first end mark sees the
// other program's line and both of the run's, whole; so too when the run
// takes the lock for each line ahead of it (holdTail, as a player's writes
// do before the deposit) and the line then goes by the size found then.
TEST(TextAppenderTest, ALineAppendedAtAnyMomentIsNeverOverwritten) {
  const struct {
    bool locking;
    std::string before;
    bool held;
  } cases[] = {{true, "old\r\n", false}, {true, "old\r\n\x1a", false}, {false, "old\r\n", false},
               {true, "old\r\n", true},  {true, "old\r\n\x1a", true},  {false, "old\r\n", true}};
  for (const auto& c : cases) {
    for (int moment = 1;; ++moment) {
      SCOPED_TRACE(std::string(c.locking ? "locking" : "not locking") + ", end mark " +
                   (c.before.back() == '\x1a' ? "1" : "0") + (c.held ? ", held ahead" : "") +
                   ", before call " + std::to_string(moment));
      MemoryFileSystem files;
      files.setFile(kName, c.before);
      TextAppender log = openForAppending(files, kName);
      int calls = 0;
      bool appended = false;
      const auto theirs = [&] {
        const std::uint64_t end = files.contents(kName).size();
        if (appended || (c.locking && files.lockedByOwnFiles(kName, end > 128 ? end - 128 : 0,
                                                             platform::kToAnyEnd))) {
          return;
        }
        appended = true;
        if (c.locking) {
          appendAsDosDoes(files, "theirs\r\n");
        } else {
          files.appendElsewhere(kName, "theirs\r\n");
        }
      };
      files.onCall([&](const MemoryFileSystem::Call& call) {
        if (call.when == MemoryFileSystem::When::kBefore && ++calls >= moment) theirs();
      });
      for (const char* line : {"one", "two"}) {
        if (c.held) log.holdTail();
        appendLine(log, line);
        if (c.held) log.releaseTail();
      }
      files.onCall({});
      theirs();
      log.close();
      const std::string after = files.contents(kName);
      const std::string visible = after.substr(0, after.find('\x1a'));
      for (const char* line : {"\r\none\r\n", "\r\ntwo\r\n", "\r\ntheirs\r\n"}) {
        EXPECT_NE(visible.find(line), std::string::npos) << ::testing::PrintToString(after);
      }
      EXPECT_EQ(visible.size(), S("old\r\none\r\ntwo\r\ntheirs\r\n").size())
          << ::testing::PrintToString(after);
      if (moment > calls) break;
    }
  }
}

// A line cut short by a full disk is taken back out only while nothing
// follows its bytes: a line another program appended after them, without
// a lock, stays, and so do the torn bytes before it.
TEST(TextAppenderTest, ATornLineIsCutBackOnlyWhileTheBytesAfterItAreTheRuns) {
  for (const bool theirsFollows : {false, true}) {
    MemoryFileSystem files;
    files.setFile(kName, "old\r\n");
    TextAppender log = openForAppending(files, kName);
    files.failWrite(1, {4, FileError::kNoSpace});
    bool torn = false;
    files.onCall([&](const MemoryFileSystem::Call& call) {
      if (call.when != MemoryFileSystem::When::kBefore) return;
      if (torn && theirsFollows) files.appendElsewhere(kName, "theirs\r\n");
      torn = call.operation == MemoryFileSystem::Operation::kAppend;
    });
    EXPECT_EQ(failureOf([&] { appendLine(log, "mine"); }), FailureCode::kDiskFull);
    EXPECT_EQ(files.contents(kName), theirsFollows ? "old\r\nminetheirs\r\n" : "old\r\n")
        << theirsFollows;
  }
}

// Taking a line out moves what follows it up and puts back what it
// overwrote; nothing moves unless the bytes at its place are the line, and
// a lock another program holds from there on stops it before any write.
TEST(TextAppenderTest, TakeOutLineMovesTheRestUpOnlyWhenTheLineIsThere) {
  const struct {
    const char* what;
    std::string before;
    std::string restored;
    bool lockedElsewhere;
    bool taken;
    std::string after;
  } cases[] = {
      {"a line with lines after it", "old\r\nmine\r\nnext\r\n", "", false, true, "old\r\nnext\r\n"},
      {"the end mark it overwrote put back", "old\r\nmine\r\n", "\x1a", false, true, "old\r\n\x1a"},
      {"a line that overwrote as many bytes", "old\r\nmine\r\nnext", "\x1a\0\0\0\0\0"s, false, true,
       "old\r\n\x1a\0\0\0\0\0next"s},
      {"an edited line", "old\r\nmind\r\nnext\r\n", "", false, false, "old\r\nmind\r\nnext\r\n"},
      {"part of the line", "old\r\nmin", "", false, false, "old\r\nmin"},
      {"zeros in its place", "old\r\n\0\0\0\0\0\0"s, "", false, false, "old\r\n\0\0\0\0\0\0"s},
      {"a lock past the end", "old\r\nmine\r\n", "", true, false, "old\r\nmine\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    MemoryFileSystem files;
    files.setFile(kName, c.before);
    TextAppender log = openForAppending(files, kName);
    if (c.lockedElsewhere) {
      files.lockRangeElsewhere(kName, c.before.size() + 10, platform::kToAnyEnd);
      EXPECT_EQ(failureOf([&] { log.takeOutLine(5, "mine\r\n", c.restored); }),
                FailureCode::kPermissionDenied);
    } else {
      EXPECT_EQ(log.takeOutLine(5, "mine\r\n", c.restored), c.taken);
    }
    log.close();
    EXPECT_EQ(files.contents(kName), c.after);
    EXPECT_EQ(files.writeCalls().size(), c.taken ? 1U : 0U);
  }
}

// A move that a kill or a power loss stopped is finished from what was
// recorded before it began, whatever part of it reached the disk, keeping
// what another program appended since; a byte that is neither as before
// nor as the move writes it stops it, nothing changed. The line "mine" at
// 5 comes out of "old\r\nmine\r\nnext\r\n" (17 bytes), the end mark it
// overwrote put back: the move writes "\x1Anext\r\n" at 5 and cuts the
// file at 12.
TEST(TextAppenderTest, FinishMoveCompletesAStoppedTakeOutLine) {
  const std::string moved = "\x1Anext\r\n";
  const struct {
    const char* what;
    std::string onDisk;
    bool finished;
    std::string after;
  } cases[] = {
      {"not begun", "old\r\nmine\r\nnext\r\n", true, "old\r\n\x1Anext\r\n"},
      {"written in part", "old\r\n\x1Anee\r\nnext\r\n", true, "old\r\n\x1Anext\r\n"},
      {"a write torn inside", "old\r\n\x1Annet\r\next\r\n", true, "old\r\n\x1Anext\r\n"},
      {"written, not cut", "old\r\n\x1Anext\r\next\r\n", true, "old\r\n\x1Anext\r\n"},
      {"done", "old\r\n\x1Anext\r\n", true, "old\r\n\x1Anext\r\n"},
      {"not cut, another's line after the old end", "old\r\nmine\r\nnext\r\ntheirs\r\n", true,
       "old\r\n\x1Anext\r\ntheirs\r\n"},
      {"done, another's line after the new end", "old\r\n\x1Anext\r\ntheirs\r\n", true,
       "old\r\n\x1Anext\r\ntheirs\r\n"},
      {"another's edit where the move writes", "old\r\nmiNe\r\nnext\r\n", false,
       "old\r\nmiNe\r\nnext\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    MemoryFileSystem files;
    files.setFile(kName, c.onDisk);
    TextAppender log = openForAppending(files, kName);
    EXPECT_EQ(log.finishMove(5, "mine\r\n", 17, moved), c.finished);
    log.close();
    EXPECT_EQ(files.contents(kName), c.after);
  }
}

// What takeOutLine hands its caller before it writes is what finishMove
// finishes the move from; a caller that refuses it leaves the line.
TEST(TextAppenderTest, TakeOutLineSaysWhatItMovesBeforeItWrites) {
  MemoryFileSystem files;
  files.setFile(kName, "old\r\nmine\r\nnext\r\n");
  TextAppender log = openForAppending(files, kName);
  std::vector<std::pair<std::uint64_t, std::string>> said;
  EXPECT_FALSE(
      log.takeOutLine(5, "mine\r\n", "\x1A", [&](std::uint64_t size, std::string_view bytes) {
        said.emplace_back(size, bytes);
        return false;
      }));
  EXPECT_EQ(files.contents(kName), "old\r\nmine\r\nnext\r\n");
  EXPECT_TRUE(
      log.takeOutLine(5, "mine\r\n", "\x1A", [&](std::uint64_t size, std::string_view bytes) {
        EXPECT_EQ(files.writeCalls().size(), 0U);
        said.emplace_back(size, bytes);
        return true;
      }));
  log.close();
  EXPECT_EQ(said, (std::vector<std::pair<std::uint64_t, std::string>>{{17, "\x1Anext\r\n"},
                                                                      {17, "\x1Anext\r\n"}}));
  EXPECT_EQ(files.contents(kName), "old\r\n\x1Anext\r\n");
}

// A line another program appends while a line is taken out is kept, at
// any moment, whether that program locks first or not; one that appends
// without a lock between the last look at the size and the cut loses its
// line, a window no system call closes.
TEST(TextAppenderTest, ALineAppendedWhileOneIsTakenOutIsKept) {
  for (const bool locking : {true, false}) {
    for (int moment = 1;; ++moment) {
      SCOPED_TRACE(std::string(locking ? "locking" : "not locking") + ", before call " +
                   std::to_string(moment));
      MemoryFileSystem files;
      files.setFile(kName, "old\r\nmine\r\nnext\r\n");
      TextAppender log = openForAppending(files, kName);
      int calls = 0;
      bool appended = false;
      std::optional<MemoryFileSystem::Operation> appendedBefore;
      const auto theirs = [&](std::optional<MemoryFileSystem::Operation> call) {
        const std::uint64_t end = files.contents(kName).size();
        if (appended || (locking && files.lockedByOwnFiles(kName, end, platform::kToAnyEnd))) {
          return;
        }
        appended = true;
        appendedBefore = call;
        files.appendElsewhere(kName, "theirs\r\n");
      };
      files.onCall([&](const MemoryFileSystem::Call& call) {
        if (call.when == MemoryFileSystem::When::kBefore && ++calls >= moment) {
          theirs(call.operation);
        }
      });
      EXPECT_TRUE(log.takeOutLine(5, "mine\r\n", ""));
      files.onCall({});
      theirs(std::nullopt);
      log.close();
      const bool inTheWindow = !locking && appendedBefore == MemoryFileSystem::Operation::kTruncate;
      EXPECT_EQ(files.contents(kName),
                inTheWindow ? "old\r\nnext\r\n" : "old\r\nnext\r\ntheirs\r\n");
      if (moment > calls) break;
    }
  }
}

TEST(TextAppenderTest, OpenFailures) {
  for (const auto& [error, code] :
       {std::pair{FileError::kPathNotFound, FailureCode::kPathNotFound},
        std::pair{FileError::kLockViolation, FailureCode::kPermissionDenied},
        std::pair{FileError::kAccessDenied, FailureCode::kPathFileAccessError},
        std::pair{FileError::kAmbiguousName, FailureCode::kPathFileAccessError},
        std::pair{FileError::kOther, FailureCode::kPathFileAccessError}}) {
    MemoryFileSystem files;
    files.setFile(kName, "x");
    files.failOpen(kName, error);
    EXPECT_EQ(failureOf([&] { openForAppending(files, kName); }), code) << static_cast<int>(error);

    MemoryFileSystem missing;
    missing.failCreate(kName, error);
    EXPECT_EQ(failureOf([&] { openForAppending(missing, kName); }), code)
        << "create " << static_cast<int>(error);
  }
}

TEST(TextAppenderTest, WriteOnlyAccessIsRefused) {
  MemoryFileSystem files;
  files.setFile(kName, "x");
  files.failOpen(kName, FileError::kAccessDenied, Access::kReadWrite);
  files.failOpen(kName, FileError::kAccessDenied, Access::kReadOnly);
  EXPECT_EQ(failureOf([&] { openForAppending(files, kName); }), FailureCode::kPathFileAccessError);
  EXPECT_EQ(files.contents(kName), "x");
}

struct WriteFailureCase {
  const char* what;
  MemoryFileSystem::WriteFault fault;
  FailureCode code;
  bool closedAtOnce;
};

void PrintTo(const WriteFailureCase& c, std::ostream* out) { *out << c.what; }

class TextWriteFailureTest : public ::testing::TestWithParam<WriteFailureCase> {};

// The second line fails: the first stays written, no part of the second is
// left behind (the end mark it overwrote is put back), and a full disk
// closes the file before the run stops.
TEST_P(TextWriteFailureTest, StopsTheRunAndLeavesNoTornLine) {
  const WriteFailureCase& c = GetParam();
  for (const std::string& tail : {S(), S("\x1a") + "old tail"}) {
    MemoryFileSystem files;
    files.setFile(kName, tail);
    TextAppender log = openForAppending(files, kName);
    appendLine(log, S(3, 'a'));
    const std::string before = files.contents(kName);
    files.failWrite(files.writeCalls().size() + 1, c.fault);
    EXPECT_EQ(failureOf([&] { appendLine(log, S(600, 'b')); }), c.code);
    EXPECT_EQ(log.isOpen(), !c.closedAtOnce);
    EXPECT_EQ(files.openFiles(), c.closedAtOnce ? 0 : 1);
    EXPECT_EQ(files.contents(kName), before) << c.what << " after " << tail.size();
    log.close();
    EXPECT_EQ(files.openFiles(), 0);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Text, TextWriteFailureTest,
    ::testing::Values(
        WriteFailureCase{"short_write", {100, FileError::kNone}, FailureCode::kDiskFull, true},
        WriteFailureCase{"no_space", {0, FileError::kNoSpace}, FailureCode::kDiskFull, true},
        WriteFailureCase{
            "locked", {0, FileError::kLockViolation}, FailureCode::kPermissionDenied, false},
        WriteFailureCase{
            "refused", {0, FileError::kAccessDenied}, FailureCode::kPathFileAccessError, false},
        WriteFailureCase{
            "device", {7, FileError::kDeviceError}, FailureCode::kDeviceIoError, false}),
    caseName<WriteFailureCase>);

// Forcing the lines to the medium, or closing, fails when the log is closed.
TEST(TextAppenderTest, FailureAtCloseStopsTheRun) {
  const struct {
    bool sync;
    FileError error;
    FailureCode code;
  } cases[] = {{true, FileError::kNoSpace, FailureCode::kDiskFull},
               {true, FileError::kOther, FailureCode::kPathFileAccessError},
               {false, FileError::kNoSpace, FailureCode::kDiskFull},
               {false, FileError::kDeviceError, FailureCode::kDeviceIoError}};
  for (const auto& c : cases) {
    MemoryFileSystem files;
    TextAppender log = openForAppending(files, kName);
    appendLine(log, "Line");
    if (c.sync) {
      files.failSync(kName, c.error);
    } else {
      files.failClose(kName, c.error);
    }
    EXPECT_EQ(failureOf([&] { log.close(); }), c.code) << c.sync << static_cast<int>(c.error);
    EXPECT_FALSE(log.isOpen());
    EXPECT_EQ(files.contents(kName), "Line\r\n");
    EXPECT_EQ(files.openFiles(), 0);
    EXPECT_EQ(failureOf([&] { appendLine(log, "more"); }), FailureCode::kBadFileNameOrNumber);
  }
}

}  // namespace
}  // namespace korvalin
