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
#include <type_traits>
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
  header.bank = {2049, 393220};
  header.nonce = 0x0123'4567'89AB'CDEF;
  header.planned = 2;
  PlayerEntry ann = paidEntry(3, "Ann", 500, 250, 2, 14);
  PlayerEntry bob = paidEntry(5, "Bob", 120, 1250, 3, 35);
  PlayerEntry annMoved = ann;
  annMoved.message.slot = 4;
  return {header, ann, bob, annMoved,
          JournalEnd{RunOutcome::kStopped, 61, 5, true, {2026, 12, 21, 4, 30, 1, 40}}};
}

// The records encoded in their order: a header with the entries of its plan
// after it, an added plan with its entries, each other record alone.
std::string encodeRecords(const std::vector<JournalRecord>& records) {
  std::string bytes;
  JournalChain chain;
  for (std::size_t i = 0; i < records.size(); ++i) {
    const JournalRecord& record = records[i];
    const auto entriesAfter = [&](std::uint32_t count) {
      std::vector<PlayerEntry> entries;
      for (std::uint32_t n = 0; n < count; ++n)
        entries.push_back(std::get<PlayerEntry>(records[++i]));
      return entries;
    };
    if (const auto* header = std::get_if<JournalHeader>(&record)) {
      bytes += encodeJournalStart(*header, entriesAfter(header->planned), chain);
    } else if (const auto* added = std::get_if<AddedPlan>(&record)) {
      bytes += encodeAddedPlan(entriesAfter(added->entries), chain);
    } else {
      std::visit(
          [&](const auto& one) {
            if constexpr (!std::is_same_v<std::decay_t<decltype(one)>, JournalHeader> &&
                          !std::is_same_v<std::decay_t<decltype(one)>, AddedPlan>) {
              bytes += encodeJournalRecord(one, chain);
            }
          },
          record);
    }
  }
  return bytes;
}

TEST(JournalGolden, DecodedAndEncodedBackByteForByte) {
  const std::string file = golden("journal_v2.jnl", encodeRecords(goldenRecords()));
  ASSERT_FALSE(file.empty()) << "missing " << (kGoldenDirectory / "journal_v2.jnl");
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
  game.write("KORVALIN.JNL", readFile(kGoldenDirectory / "journal_v2.jnl"));
  const RunResult text = runProgram(game, {"--last"});
  const RunResult json = runProgram(game, {"--last", "--json"});
  EXPECT_EQ(text.exitStatus, 0) << text.errors;
  EXPECT_EQ(json.exitStatus, 0) << json.errors;
  EXPECT_EQ(text.output, golden("journal_v2.last.txt", text.output));
  EXPECT_EQ(json.output, golden("journal_v2.last.json", json.output));
}

// A journal of format version 1, as the program wrote it before: refused
// by name, by --last and by a plain run alike, and left as it is.
TEST(JournalGolden, VersionOneIsRefusedByName) {
  const std::string file = readFile(kGoldenDirectory / "journal_v1.jnl");
  ASSERT_FALSE(file.empty());
  const DecodedJournal journal = decodeJournal(asBytes(file));
  EXPECT_EQ(journal.state, JournalState::kOtherVersion);
  EXPECT_EQ(journal.version, 1U);

  ScratchDirectory game;
  game.write("KORVALIN.JNL", file);
  const std::string named =
      "korvalin: KORVALIN.JNL: the journal cannot be trusted: it is of format version 1, which "
      "an earlier korvalin wrote; this program reads version 2; ";
  const RunResult last = runProgram(game, {"--last"});
  EXPECT_EQ(last.exitStatus, 81);
  EXPECT_EQ(last.output, "");
  EXPECT_EQ(last.errors.rfind(named, 0), 0U) << last.errors;
  game.write("KORVALIN.CFG", "0\r\n0\r\nSET\r\n1\r\n100\r\nWages @\r\nPaid @\r\n");
  game.writeMissingGameFiles();
  const RunResult run = runProgram(game);
  EXPECT_EQ(run.exitStatus, 81);
  EXPECT_NE(run.errors.find(named), std::string::npos) << run.errors;
  EXPECT_EQ(game.read("KORVALIN.JNL"), file);
}

}  // namespace
}  // namespace korvalin::testing
