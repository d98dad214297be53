// The bounds of reading a text file: the longest item or line, and an
// interrupt request while a long stretch of bytes that no item keeps is read.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "base/failure.h"
#include "io/text_file.h"
#include "memory_file_system.h"
#include "text_items.h"

namespace korvalin {
namespace {

using testing::MemoryFileSystem;
using testing::readNumberItem;
using testing::readWholeLine;
using testing::readWordItem;

constexpr std::string_view kName = "T.DAT";

// What one read of `text` gives: its text (a number item's as its value),
// or the code of the failure that stopped it.
struct ReadOutcome {
  std::string text;
  int failure = 0;
};

ReadOutcome readFrom(const std::string& text, char kind) {
  MemoryFileSystem files;
  files.setFile(kName, text);
  TextReader reader = openForReading(files, kName);
  try {
    switch (kind) {
      case 'N':
        return {std::to_string(readNumberItem(reader))};
      case 'W':
        return {readWordItem(reader)};
      default:
        return {readWholeLine(reader)};
    }
  } catch (const RunFailure& failure) {
    return {"", static_cast<int>(failure.code())};
  }
}

struct BoundCase {
  const char* what;
  char kind;
  std::string head;   // before the item's own bytes
  char filler;        // the item's bytes
  std::string tail;   // after them
  std::string value;  // what the longest item gives
};

void PrintTo(const BoundCase& tested, std::ostream* out) { *out << tested.what; }

class LongestText : public ::testing::TestWithParam<BoundCase> {};

TEST_P(LongestText, HoldsTheBoundAndStopsOneByteBeyondIt) {
  const BoundCase& tested = GetParam();
  const std::string longest = tested.head + std::string(kLongestText, tested.filler) + tested.tail;
  const ReadOutcome held = readFrom(longest, tested.kind);
  EXPECT_EQ(held.failure, 0);
  EXPECT_EQ(held.text,
            tested.value.empty() ? std::string(kLongestText, tested.filler) : tested.value);

  const std::string beyond =
      tested.head + std::string(kLongestText + 1, tested.filler) + tested.tail;
  EXPECT_EQ(readFrom(beyond, tested.kind).failure, 14);
}

INSTANTIATE_TEST_SUITE_P(EachRead, LongestText,
                         ::testing::Values(BoundCase{"Line", 'L', "", 'm', "\r\nnext\r\n", ""},
                                           BoundCase{"LineOfLineFeeds", 'L', "", '\n', "", ""},
                                           BoundCase{"LastLineWithoutLineEnd", 'L', "", 'm', "",
                                                     ""},
                                           BoundCase{"Word", 'W', "  ", 'W', ",next", ""},
                                           BoundCase{"QuotedWord", 'W', "\"", ' ', "\"\r\n", ""},
                                           BoundCase{"Number", 'N', "", '0', "\r\n", "0.000000"}),
                         [](const auto& test) { return std::string(test.param.what); });

// Blanks before an item and 00h bytes are not kept, so they do not count.
TEST(LongestText, BytesThatAreNotKeptDoNotCount) {
  EXPECT_EQ(readFrom(std::string(40000, '\0') + "abc\r\n", 'L').text, "abc");
  EXPECT_EQ(readFrom(std::string(40000, ' ') + "XP\r\n", 'W').text, "XP");
  EXPECT_EQ(readFrom(std::string(40000, ' ') + "12\r\n", 'N').text, "12.000000");
}

// Stands for the run's interrupt probe: SIGTERM is pending from the third
// question on.
int questions = 0;
int termFromTheThirdQuestion() { return ++questions >= 3 ? 15 : 0; }
int nothingPending() { return 0; }

TEST(InterruptWhileReading, StopsTheReadBeforeTheNextBlock) {
  MemoryFileSystem files;
  files.setFile(kName, std::string(10 * TextReader::kBlockSize, '\0') + "\r\n");
  TextReader reader = openForReading(files, kName);
  questions = 0;
  reader.stopOnInterrupt(&termFromTheThirdQuestion);
  try {
    readWholeLine(reader);
    FAIL() << "the read was not interrupted";
  } catch (const RunInterrupted& interruption) {
    EXPECT_EQ(interruption.signal(), 15);
    EXPECT_EQ(questions, 3);
  }
}

TEST(InterruptWhileReading, NothingPendingReadsToTheEnd) {
  MemoryFileSystem files;
  files.setFile(kName, std::string(10 * TextReader::kBlockSize, '\0') + "line\r\n");
  TextReader reader = openForReading(files, kName);
  reader.stopOnInterrupt(&nothingPending);
  EXPECT_EQ(readWholeLine(reader), "line");
}

}  // namespace
}  // namespace korvalin
