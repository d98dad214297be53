// The run journal's format pinned by committed files: a journal of the
// current format version, made by the program's own encoder, decoded and
// encoded back byte for byte, and what `korvalin --last` and `--last --json`
// make of it.
//
// The files are written anew, from the encoder and the real binary, by
//   KORVALIN_WRITE_GOLDEN=1 build/default/tests/korvalin_tests --gtest_filter='JournalGolden.*'
// (HACKING.md, "Byte-exact files").
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <variant>
#include <vector>

#include "base/bytes.h"
#include "encodings/six_byte_real.h"
#include "run/journal/journal_format.h"
#include "scratch.h"

namespace korvalin::testing {
namespace {

const std::filesystem::path kGoldenDirectory =
    std::filesystem::path(KORVALIN_SOURCE_DIR) / "tests" / "data" / "journal";

bool writingGolden() {
  const char* value = std::getenv("KORVALIN_WRITE_GOLDEN");
  return value != nullptr && *value != '\0';
}

std::string readFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void writeFile(const std::filesystem::path& path, const std::string& bytes) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

// The golden file's bytes, or (when writing them anew) `made`, written.
std::string golden(const std::string& name, const std::string& made) {
  const std::filesystem::path path = kGoldenDirectory / name;
  if (writingGolden()) writeFile(path, made);
  return readFile(path);
}

PlayerEntry paidEntry(std::int16_t player, std::string name, double before, double award,
                      std::int64_t slot, std::uint64_t logAt) {
  PlayerEntry entry;
  entry.player = player;
  entry.name = std::move(name);
  entry.award = award;
  entry.messageText = "You earned " + std::to_string(static_cast<int>(award)) + " credits";
  entry.bank = {6 * player - 5, encodeSixByteReal(before), encodeSixByteReal(before + award)};
  entry.message.slot = slot;
  entry.message.before.fill(0);
  entry.message.after.fill(0);
  entry.message.after[0] = static_cast<std::uint8_t>(entry.messageText.size());
  std::copy(entry.messageText.begin(), entry.messageText.end(), entry.message.after.begin() + 1);
  entry.message.after[180] = static_cast<std::uint8_t>(player);
  entry.log = {logAt, logAt + 1, "\x1A", "Wages paid to " + entry.name + "\r\n"};
  return entry;
}

// A stopped run's journal: a header, the plan of two players, the first
// player's entry replaced (another program took its slot), and the end.
std::vector<JournalRecord> goldenRecords() {
  JournalHeader header;
  header.started = {2026, 12, 21, 4, 30, 0, 12};
  header.config.alignmentThreshold = -100;
  header.config.experienceThreshold = 500;
  header.config.modeWord = "XP";
  header.config.creditsPerPoint = 2.5;
  header.config.minimumAmount = 100;
  header.config.messageTemplate = "You earned @ credits";
  header.config.logTemplate = "Wages paid to @";
  header.directory = "/srv/door/game";
  header.bankSize = 900;
  header.messagesSize = 744;
  PlayerEntry ann = paidEntry(3, "Ann", 500, 250, 2, 14);
  PlayerEntry bob = paidEntry(5, "Bob", 120, 1250, 3, 35);
  PlayerEntry annMoved = ann;
  annMoved.message.slot = 4;
  return {header, ann, bob, annMoved,
          JournalEnd{RunOutcome::kStopped, 61, 5, true, {2026, 12, 21, 4, 30, 1, 40}}};
}

std::string encodeRecords(const std::vector<JournalRecord>& records) {
  std::string bytes;
  for (const JournalRecord& record : records) {
    if (const auto* header = std::get_if<JournalHeader>(&record)) {
      bytes += encodeJournalStart(*header);
    } else if (const auto* entry = std::get_if<PlayerEntry>(&record)) {
      bytes += encodeJournalRecord(*entry);
    } else {
      bytes += encodeJournalRecord(std::get<JournalEnd>(record));
    }
  }
  return bytes;
}

TEST(JournalGolden, DecodedAndEncodedBackByteForByte) {
  const std::string file = golden("journal_v1.jnl", encodeRecords(goldenRecords()));
  ASSERT_FALSE(file.empty()) << "missing " << (kGoldenDirectory / "journal_v1.jnl");
  // The encoder still makes the committed bytes.
  EXPECT_EQ(encodeRecords(goldenRecords()), file);
  std::vector<JournalRecord> records;
  const DecodedJournal journal = decodeJournal(asBytes(file), &records);
  ASSERT_EQ(journal.state, JournalState::kReadable) << journal.problem;
  EXPECT_EQ(records.size(), 5U);
  EXPECT_EQ(encodeRecords(records), file);
  ASSERT_EQ(journal.entries.size(), 2U);
  EXPECT_EQ(journal.entries[0].message.slot, 4);  // the replaced entry's place, its new slot
}

TEST(JournalGolden, LastShowsItAsText) {
  ScratchDirectory game;
  game.write("KORVALIN.JNL", readFile(kGoldenDirectory / "journal_v1.jnl"));
  const RunResult text = runProgram(game, {"--last"});
  const RunResult json = runProgram(game, {"--last", "--json"});
  EXPECT_EQ(text.exitStatus, 0) << text.errors;
  EXPECT_EQ(json.exitStatus, 0) << json.errors;
  EXPECT_EQ(text.output, golden("journal_v1.last.txt", text.output));
  EXPECT_EQ(json.output, golden("journal_v1.last.json", json.output));
}

}  // namespace
}  // namespace korvalin::testing
