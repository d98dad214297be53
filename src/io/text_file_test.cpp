/*
 * Tests sequential reading from a MemoryFileSystem, mostly through tables in which a string of
 * letters gives the kinds of read to make, in order. readOne turns one letter into one read, and
 * since each read starts where the last one stopped, a case checks separators and line ends as
 * well as values. Two tables share one case type: the first reads the bytes as written, the second
 * calls startEditedText beforehand. Further tables cover reads that meet the end and the full
 * wording of diagnostics, while single tests cover opening, closing, read errors, put-back, byte
 * order marks and quotedText.
 */
#include "io/text_file.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <variant>
#include <vector>

#include "base/failure.h"
#include "memory_file_system.h"
#include "test_support.h"
#include "text_items.h"

namespace korvalin {
namespace {

using platform::Access;
using platform::FileError;
using testing::bytes;
using testing::failureOf;
using testing::MemoryFileSystem;
using testing::readNumberItem;
using testing::readWholeLine;
using testing::readWordItem;

// The expected diagnostics below spell this name out, so a change here must be made there too.
constexpr std::string_view kName = "T.DAT";

// One read of a stream: 'N' a number item, 'W' a word item, 'L' a whole line.
using Value = std::variant<double, std::string>;

// A variant compares which alternative it holds before the value, so a number item that gives 0
// never equals a word item that gives an empty text. A letter other than 'N' and 'W' reads a whole
// line, so a mistyped letter in a table is not reported as such.
Value readOne(TextReader& reader, char kind) {
  switch (kind) {
    case 'N':
      return readNumberItem(reader);
    case 'W':
      return readWordItem(reader);
    default:
      return readWholeLine(reader);
  }
}

// Names a parameterised case by its `what`.
template <typename Case>
std::string caseName(const ::testing::TestParamInfo<Case>& tested) {
  // GoogleTest makes this part of the test's name, so `what` must be unique within its suite and
  // hold only ASCII letters, digits and underscores.
  return tested.param.what;
}

struct StreamCase {
  const char* what;
  std::string text;
  // One letter for each read, as readOne takes them; it must be as long as `expected`.
  std::string reads;
  std::vector<Value> expected;
};

// The test list and failure messages show a case by its name, not its bytes.
void PrintTo(const StreamCase& c, std::ostream* out) { *out << c.what; }

class TextStreamTest : public ::testing::TestWithParam<StreamCase> {};

// Each case is read as one stream, and the reads after the listed ones
// must meet the end: nothing may be left over or skipped.
TEST_P(TextStreamTest, ReadsItemsAndLinesInOrder) {
  const StreamCase& c = GetParam();
  MemoryFileSystem files;
  files.setFile(kName, c.text);
  TextReader reader = openForReading(files, kName);
  // Stops the test on a table entry whose lengths differ, since the loop indexes `expected` by the
  // position in `reads`.
  ASSERT_EQ(c.reads.size(), c.expected.size());
  for (std::size_t i = 0; i < c.reads.size(); ++i) {
    EXPECT_EQ(readOne(reader, c.reads[i]), c.expected[i]) << "read " << i + 1;
  }
  // A line is read here because an item read skips leading blanks: blanks left over would give an
  // item the same failure as a true end, whereas a line read would return them and expose the
  // leftover.
  EXPECT_EQ(failureOf([&] { readWholeLine(reader); }), FailureCode::kInputPastEndOfFile);
}

using S = std::string;

// Some cases turn on a single byte. In "12   ,34 , ,5" the blanks and the comma after 12 form one
// separator, and the third read meets a comma at once, so its text is empty and its value 0. In
// "1\n\r2,3" the LF stays in the number's raw text and the CR after it is dropped, and the value
// is still 12. In "\"ab\"cd" the c read while looking for a separator is put back and starts the
// next word. The 512 'y' fill one block exactly, so the end mark is the first byte of the second.
INSTANTIATE_TEST_SUITE_P(
    Text, TextStreamTest,
    ::testing::Values(
        StreamCase{"comma_then_next_line", "12, 34\r\n56\r\n", "NNN", {12.0, 34.0, 56.0}},
        StreamCase{"blank_ends_number", " 12 34", "NN", {12.0, 34.0}},
        StreamCase{"rest_of_line_left", "12 abc\r\n", "NW", {12.0, S("abc")}},
        StreamCase{"empty_lines", "\r\n\r\n\r\nX", "NWLL", {0.0, S(), S(), S("X")}},
        StreamCase{"blank_comma_separator", "12   ,34 , ,5", "NNNN", {12.0, 34.0, 0.0, 5.0}},
        StreamCase{"blank_then_line_end", "12  \r\nX\r\n", "NL", {12.0, S("X")}},
        StreamCase{"blank_then_lone_cr", "12 \rX", "NL", {12.0, S("X")}},
        StreamCase{"lone_cr_ends_number", "12\r34", "NN", {12.0, 34.0}},
        StreamCase{"number_at_end", "  7", "N", {7.0}},
        StreamCase{"lf_inside_number", "1\n\r2,3", "NN", {12.0, 3.0}},
        StreamCase{"nul_dropped",
                   bytes("1\x00"
                         "2\r\na\x00 b,c\x00\r\n"),
                   "NWL",
                   {12.0, S("a b"), S("c")}},
        StreamCase{"word_trimmed", "  XP  \r\n\tYZ \r\n", "WW", {S("XP"), S("YZ")}},
        StreamCase{"quoted_word", "\"  XP  \"\r\nnext", "WL", {S("  XP  "), S("next")}},
        StreamCase{"comma_ends_word", "X,P\r\n", "WW", {S("X"), S("P")}},
        StreamCase{"blanks_inside_word", "A B  ,C", "WW", {S("A B"), S("C")}},
        StreamCase{"lf_dropped_in_word", "A\nB\r\nC\n\rD,E", "WWW", {S("AB"), S("CD"), S("E")}},
        StreamCase{
            "quoted_keeps_everything", "\"a,b\r\nc\" , next\r\n", "WW", {S("a,b\r\nc"), S("next")}},
        StreamCase{"text_after_quote", "\"ab\"cd\r\n", "WW", {S("ab"), S("cd")}},
        StreamCase{"unclosed_quote", "\"ab ", "W", {S("ab ")}},
        StreamCase{"line_byte_for_byte", "  a, \"b\" ,c  \r\n", "L", {S("  a, \"b\" ,c  ")}},
        StreamCase{"line_after_item", "5 rest of it\r\n", "NL", {5.0, S("rest of it")}},
        StreamCase{"lf_inside_line", "A\nB\r\nC\n\rD\r\n", "LL", {S("A\nB"), S("C\n\rD")}},
        StreamCase{"lone_cr_ends_line", "a\rb", "LL", {S("a"), S("b")}},
        StreamCase{"last_line_unended", "one\r\ntwo", "LL", {S("one"), S("two")}},
        StreamCase{"end_mark_hides_rest",
                   "A\r\nB\x1a"
                   "C\r\nD\r\n",
                   "LL",
                   {S("A"), S("B")}},
        StreamCase{
            "across_blocks", S(600, 'x') + "\r\n" + S(500, ' ') + "42", "LN", {S(600, 'x'), 42.0}},
        StreamCase{"end_mark_after_block", S(512, 'y') + "\x1a" + "z", "L", {S(512, 'y')}}),
    caseName<StreamCase>);

struct EndCase {
  const char* what;
  std::string text;
  // Reads made first to bring the stream to its end; their values are not checked.
  std::string readsBefore;
  char failingRead;
};

void PrintTo(const EndCase& c, std::ostream* out) { *out << c.what; }

class TextEndTest : public ::testing::TestWithParam<EndCase> {};

TEST_P(TextEndTest, ReadWithNothingLeftFails) {
  const EndCase& c = GetParam();
  MemoryFileSystem files;
  files.setFile(kName, c.text);
  TextReader reader = openForReading(files, kName);
  // A failure in one of these reads is not caught here, so it ends the test as an error rather
  // than passing for the expected one.
  for (const char kind : c.readsBefore) readOne(reader, kind);
  EXPECT_EQ(failureOf([&] { readOne(reader, c.failingRead); }), FailureCode::kInputPastEndOfFile);
  // The end, once met, stays.
  EXPECT_EQ(failureOf([&] { readOne(reader, c.failingRead); }), FailureCode::kInputPastEndOfFile);
}

// Blanks alone are no item: firstByte skips them and runs into the end. In "1 " the first read
// takes the blank as its separator, which leaves nothing for the word. The literals with an end
// mark are split because a hex escape takes in every hex digit after it, so "\x1a" joined to "123"
// would be one oversized escape.
INSTANTIATE_TEST_SUITE_P(
    Text, TextEndTest,
    ::testing::Values(EndCase{"empty_number", "", "", 'N'}, EndCase{"empty_word", "", "", 'W'},
                      EndCase{"empty_line", "", "", 'L'}, EndCase{"blanks_number", "   ", "", 'N'},
                      EndCase{"blanks_word", "  ", "", 'W'}, EndCase{"after_number", "5", "N", 'N'},
                      EndCase{"after_line", "last", "L", 'L'},
                      EndCase{"after_separator", "1 ", "N", 'W'},
                      EndCase{"end_mark_first",
                              "\x1a"
                              "123",
                              "", 'N'},
                      EndCase{"after_end_mark",
                              "1\x1a"
                              "2\r\n",
                              "N", 'N'}),
    caseName<EndCase>);

TEST(TextReaderTest, BlanksAreALineButNotAnItem) {
  MemoryFileSystem files;
  files.setFile(kName, "   ");
  TextReader reader = openForReading(files, kName);
  // A line read does not skip leading blanks, so the same text that fails as an item in
  // TextEndTest is a line of three bytes.
  EXPECT_EQ(readWholeLine(reader), "   ");
}

TEST(TextReaderTest, PutBackByteIsDeliveredOnceMore) {
  MemoryFileSystem files;
  files.setFile(kName, "ab");
  TextReader reader = openForReading(files, kName);
  EXPECT_EQ(reader.next(), 'a');
  // next() empties the put-back slot as it delivers from it, so the 'a' comes once more and the
  // read after it goes on with 'b'.
  reader.putBack('a');
  EXPECT_EQ(reader.next(), 'a');
  EXPECT_EQ(reader.next(), 'b');
  EXPECT_EQ(reader.next(), std::nullopt);
}

TEST(TextReaderTest, ReadErrorsStopTheRun) {
  for (const auto& [error, code] :
       {std::pair{FileError::kLockViolation, FailureCode::kPermissionDenied},
        std::pair{FileError::kAccessDenied, FailureCode::kPathFileAccessError},
        std::pair{FileError::kDeviceError, FailureCode::kDeviceIoError}}) {
    MemoryFileSystem files;
    files.setFile(kName, "1\r\n");
    TextReader reader = openForReading(files, kName);
    // Opening reads no bytes; the first block is fetched by the first next(). An error set after
    // the open therefore still reaches the number read.
    files.failReads(kName, error);
    EXPECT_EQ(failureOf([&] { readNumberItem(reader); }), code);
  }
}

TEST(TextReaderTest, OpensFileThatGrantsReadingOnly) {
  MemoryFileSystem files;
  files.setFile(kName, "ok\r\n");
  // Both other kinds of access are refused, so the open succeeds only if openForReading asks for
  // reading alone.
  files.failOpen(kName, FileError::kAccessDenied, Access::kReadWrite);
  files.failOpen(kName, FileError::kAccessDenied, Access::kWriteOnly);
  TextReader reader = openForReading(files, kName);
  EXPECT_EQ(readWholeLine(reader), "ok");
  // close() moves the file out of the reader before closing it, so isOpen() is false from then on;
  // the count below checks the same from the file system's side.
  reader.close();
  EXPECT_FALSE(reader.isOpen());
  EXPECT_EQ(files.openFiles(), 0);
}

// kNotFound and kOther both take the default branch of openForReading, which reports any error not
// listed there as an absent file. The listed errors go to failOpening and may keep codes of their
// own.
TEST(TextReaderTest, OpenFailures) {
  for (const auto& [error, code] :
       {std::pair{FileError::kNotFound, FailureCode::kFileNotFound},
        std::pair{FileError::kPathNotFound, FailureCode::kPathNotFound},
        std::pair{FileError::kLockViolation, FailureCode::kPermissionDenied},
        std::pair{FileError::kAccessDenied, FailureCode::kPathFileAccessError},
        std::pair{FileError::kAmbiguousName, FailureCode::kPathFileAccessError},
        std::pair{FileError::kOther, FailureCode::kFileNotFound}}) {
    // A new file system for each pair keeps one injected failure from reaching the next.
    MemoryFileSystem files;
    files.setFile(kName, "1\r\n");
    files.failOpen(kName, error);
    EXPECT_EQ(failureOf([&] { openForReading(files, kName); }), code) << static_cast<int>(error);
  }
  // With no failure injected, a missing name gives the same code, and the attempt must not create
  // the file.
  MemoryFileSystem empty;
  EXPECT_EQ(failureOf([&] { openForReading(empty, kName); }), FailureCode::kFileNotFound);
  EXPECT_FALSE(empty.exists(kName));
}

TEST(TextReaderTest, FailureNamesTheCallersLine) {
  MemoryFileSystem files;
  // The default argument of openForReading is evaluated where the call is written, so the failure
  // carries the line of the call, two below this one. Adding or removing a line between the two
  // breaks the expected + 2.
  const SourceLocation here = SourceLocation::current();
  try {
    openForReading(files, kName);
    FAIL();
  } catch (const RunFailure& failure) {
    EXPECT_EQ(failure.location().offset, here.line() + 2);
  }
}

TEST(TextNumberTest, ItemFailsLikeItsText) {
  MemoryFileSystem files;
  files.setFile(kName, "3.7%, 4\r\n");
  TextReader reader = openForReading(files, kName);
  // The "%" asks for a whole number and 3.7 is not one. readItem catches that failure and raises
  // it again with the same code, adding the line that names the item.
  EXPECT_EQ(failureOf([&] { readNumberItem(reader); }), FailureCode::kTypeMismatch);
}

// The same reads of a text taken as editors save it (startEditedText).
class EditedTextTest : public ::testing::TestWithParam<StreamCase> {};

TEST_P(EditedTextTest, ReadsItemsAndLinesInOrder) {
  const StreamCase& c = GetParam();
  MemoryFileSystem files;
  files.setFile(kName, c.text);
  TextReader reader = openForReading(files, kName);
  // Has to come before the first read: it loads a block itself, and after a read it would replace
  // the current block and lose what was left in it.
  reader.startEditedText();
  ASSERT_EQ(c.reads.size(), c.expected.size());
  for (std::size_t i = 0; i < c.reads.size(); ++i) {
    EXPECT_EQ(readOne(reader, c.reads[i]), c.expected[i]) << "read " << i + 1;
  }
  EXPECT_EQ(failureOf([&] { readWholeLine(reader); }), FailureCode::kInputPastEndOfFile);
}

// The choice between LF and CR LF is made at the first line end and looks ahead for a CR. With 600
// 'x' before the first LF, it is made in the second block and reads on into the third, finds no
// CR, and each LF ends a line. In "A\nB" followed by 600 'x' it is made at the second byte, and
// the CR at offset 603 lies in the next block, so the LF stays text. EF BB without BF is not a
// mark, and a whole mark counts only at the very start.
INSTANTIATE_TEST_SUITE_P(
    Text, EditedTextTest,
    ::testing::Values(
        StreamCase{"lf_line_ends",
                   "12, 34\n56\n XP \nline, kept\n",
                   "NNNWL",
                   {12.0, 34.0, 56.0, S("XP"), S("line, kept")}},
        StreamCase{"lf_empty_lines", "\n\n\nX", "NWLL", {0.0, S(), S(), S("X")}},
        // A line break inside a quoted word is a CR LF as well.
        StreamCase{"lf_in_quoted_word", "\"a\nb\"\nc", "WL", {S("a\r\nb"), S("c")}},
        StreamCase{"lf_only_beyond_a_block",
                   S(600, 'x') + "\n" + S(500, ' ') + "42\n",
                   "LN",
                   {S(600, 'x'), 42.0}},
        // One CR anywhere, and every LF is text, as without the editor's form.
        StreamCase{"late_cr_keeps_lf_as_text", "A\nB\r\n", "L", {S("A\nB")}},
        StreamCase{
            "cr_beyond_a_block", "A\nB" + S(600, 'x') + "\r\n", "L", {S("A\nB") + S(600, 'x')}},
        // What follows the end mark is not text: its CR does not count.
        StreamCase{"cr_after_end_mark", "A\nB\n\x1a\r\n", "LL", {S("A"), S("B")}},
        StreamCase{"byte_order_mark_skipped",
                   "\xEF\xBB\xBF"
                   "12\r\n",
                   "N",
                   {12.0}},
        StreamCase{"byte_order_mark_then_lf",
                   "\xEF\xBB\xBF"
                   "XP\n1\n",
                   "WN",
                   {S("XP"), 1.0}},
        StreamCase{"part_of_a_mark_kept",
                   "\xEF\xBB"
                   "X\r\n",
                   "L",
                   {S("\xEF\xBB"
                      "X")}},
        StreamCase{"mark_inside_kept", "A\r\n\xEF\xBB\xBF", "LL", {S("A"), S("\xEF\xBB\xBF")}}),
    caseName<StreamCase>);

// A mark needs all its bytes: a lone FF is too short to match, and FF FE after another byte is
// ordinary text. An empty file is plain because no block can be read.
TEST(EditedTextTest, FirstBytesTellTheForm) {
  const struct {
    std::string text;
    TextForm form;
  } cases[] = {
      {"", TextForm::kPlain},
      {"\xFF\xFE"
       "0\x00",
       TextForm::kUtf16},
      {"\xFE\xFF\x00"
       "0",
       TextForm::kUtf16},
      {"\xFF\xFE", TextForm::kUtf16},
      {"\xFF", TextForm::kPlain},
      {"\xEF\xBB\xBF", TextForm::kUtf8WithMark},
      {"0\xFF\xFE", TextForm::kPlain},
  };
  for (const auto& c : cases) {
    MemoryFileSystem files;
    files.setFile(kName, c.text);
    TextReader reader = openForReading(files, kName);
    EXPECT_EQ(reader.startEditedText(), c.form) << ::testing::PrintToString(c.text);
  }
}

struct DiagnosticCase {
  const char* what;
  std::string text;
  // Whether startEditedText is called before the reads.
  bool edited;
  std::string readsBefore;
  char failingRead;
  // The whole line is compared, so a change of wording in the reader must be repeated here.
  std::string diagnostic;
};

void PrintTo(const DiagnosticCase& c, std::ostream* out) { *out << c.what; }

class ReadDiagnosticTest : public ::testing::TestWithParam<DiagnosticCase> {};

// The line for standard error names the file, the line the item starts on
// as an editor counts it, what was read and why it failed.
TEST_P(ReadDiagnosticTest, NamesTheLineAndTheItem) {
  const DiagnosticCase& c = GetParam();
  MemoryFileSystem files;
  files.setFile(kName, c.text);
  TextReader reader = openForReading(files, kName);
  if (c.edited) reader.startEditedText();
  for (const char kind : c.readsBefore) readOne(reader, kind);
  try {
    readOne(reader, c.failingRead);
    FAIL() << "the read did not fail";
  } catch (const RunFailure& failure) {
    EXPECT_EQ(failure.diagnostic(), c.diagnostic);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Text, ReadDiagnosticTest,
    ::testing::Values(
        DiagnosticCase{"end_after_crlf", "1\r\n2\r\n", false, "NN", 'N',
                       "T.DAT: line 3: reading a number item: the file ends before this value"},
        DiagnosticCase{"end_after_lf", "1\n2\n", true, "NN", 'W',
                       "T.DAT: line 3: reading a word item: the file ends before this value"},
        DiagnosticCase{"end_in_blanks", "1\r\n   ", false, "N", 'N',
                       "T.DAT: line 2: reading a number item: the file ends before this value"},
        DiagnosticCase{"end_of_unended_line", "a\r\nb", false, "LL", 'L',
                       "T.DAT: line 2: reading a line: the file ends before this value"},
        // An LF inside a line read as written still starts a line for the
        // editor that shows the file.
        DiagnosticCase{"type_mismatch_after_lf", "a\nb\r\n1, 3.7%\r\n", false, "LN", 'N',
                       "T.DAT: line 3: reading a number item: \"3.7%\": a \"%\" or \"&\" after "
                       "it needs a whole number within 16 or 32 bits; the file mixes CR LF line "
                       "ends with LF alone (line 1 ends in LF alone), and where lines end in CR "
                       "LF an LF alone is read as text, not as a line end: save the file with "
                       "one kind of line end, all CR LF or all LF, and run again"},
        // A line added with LF alone to a file of CR LF lines: the lines
        // run together, and the last read finds the file ended.
        DiagnosticCase{"end_in_mixed_line_ends", "m\r\nn\nl\r\n", true, "LL", 'L',
                       "T.DAT: line 4: reading a line: the file ends before this value; the file "
                       "mixes CR LF line ends with LF alone (line 2 ends in LF alone), and where "
                       "lines end in CR LF an LF alone is read as text, not as a line end: save "
                       "the file with one kind of line end, all CR LF or all LF, and run again"},
        DiagnosticCase{"overflow", "\r\n  1E400 x\r\n", false, "L", 'N',
                       "T.DAT: line 2: reading a number item: \"1E400\": the number is beyond "
                       "the largest a double holds"},
        DiagnosticCase{"too_long", "x\r\n" + S(40000, 'y'), false, "L", 'L',
                       "T.DAT: line 2: reading a line: \"yyyyyyyyyyyyyyyyyyyy\"... is longer "
                       "than the longest text, 32767 bytes"},
        DiagnosticCase{"too_long_quoted", "\"\x01" + S(40000, 'q'), false, "", 'W',
                       "T.DAT: line 1: reading a word item: \"\\x01qqqqqqqqqqqqqqqqqqq\"... is "
                       "longer than the longest text, 32767 bytes"}),
    caseName<DiagnosticCase>);

TEST(QuotedTextTest, EscapesWhatIsNotPrintable) {
  // Bytes are taken as unsigned before they are compared and split into two hex digits, so 80h
  // gives \x80 even where char is signed. 7Eh is the last byte shown as itself.
  EXPECT_EQ(quotedText("a \"b\" \\ \r\n\t\x01\x7F\x80\xFF"),
            "\"a \\\"b\\\" \\\\ \\r\\n\\t\\x01\\x7F\\x80\\xFF\"");
  // The limit counts bytes of the text, not of the escaped form, and the dots stand outside the
  // closing mark. A text exactly as long as the limit is not cut and gets no dots.
  EXPECT_EQ(quotedText("abcdef", 3), "\"abc\"...");
  EXPECT_EQ(quotedText("abc", 3), "\"abc\"");
}

}  // namespace
}  // namespace korvalin
