// Writes the seed inputs of the fuzz targets into the directory named on the
// command line, one subdirectory per target. The seeds are committed; run
// this again only to change them.
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include "game_fixture.h"
#include "pay_run_input.h"
#include "test_support.h"

namespace korvalin::fuzzing {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;
using testing::BankFile;
using testing::bytes;
using testing::configFile;
using testing::MessageFile;
using testing::PlayerFile;

// Creates the target's subdirectory if needed and replaces a seed of the same name; a seed that
// has been renamed leaves its old file behind. Binary mode keeps the line ends and 1Ah bytes
// exactly as given.
void writeSeed(const fs::path& directory, const std::string& name, const std::string& bytes) {
  fs::create_directories(directory);
  std::ofstream out(directory / name, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// The eight bytes of a double, least-significant byte first.
std::string doubleBytes(double value) {
  const auto bits = std::bit_cast<std::uint64_t>(value);
  std::string text;
  // The shift binds before the mask, so each pass takes one byte. 1.0, whose bits are
  // 3FF0000000000000h, gives six 00h bytes, then F0h and 3Fh, the order number_text_fuzzer puts
  // together again.
  for (int i = 0; i < 8; ++i) text += static_cast<char>(bits >> (8 * i) & 0xFFU);
  return text;
}

void configSeeds(const fs::path& root) {
  const fs::path directory = root / "config_reader";
  writeSeed(directory, "one-value-per-line",
            configFile({"-100", "500", "XP", "2.5", "1000", "You earned @ credits in wages.",
                        "Wages paid to @"}));
  writeSeed(directory, "two-numbers-on-a-line",
            configFile({"100, 200", "SET", "2", "250", "m", "l", "extra"}));
  writeSeed(directory, "quoted-word-and-radix",
            configFile({"&H1F", "&O17", "\"  XP  \"", "1E3", "2.5D2", " Pay: @, \"now\" ",
                        "@ got paid."}));
  writeSeed(directory, "overflow", configFile({"0", "0", "SET", "2", "1E400", "m", "l"}));
  writeSeed(directory, "type-mismatch", configFile({"3.7%", "0", "SET", "2", "250", "m", "l"}));
  // The seventh value is missing, so reading runs into the end of the file.
  writeSeed(directory, "six-lines", configFile({"0", "0", "SET", "2", "250", "m"}));
  // The literal is broken after \x00 and \x1A because a hex escape would also take in the "4" or
  // the "a" that follows. The s suffix keeps the length; without it the text would end at the 00h
  // byte.
  writeSeed(directory, "end-mark-and-line-feeds",
            "12 abc\r\n\n\n\rxp\r\n-.5\r\n\x00"
            "40000\r\nline\nwith LF\r\nlast\x1A"
            "after"s);
  // As editors save it: LF line ends, a UTF-8 byte order mark, UTF-16.
  writeSeed(directory, "line-feeds-only", "0\n500\n\"X\nP\"\n2.5\n100\nm @\n@ l\n");
  writeSeed(directory, "byte-order-mark",
            "\xEF\xBB\xBF" + configFile({"200", "0", "xp", "1,000", "5abc", "m", "l"}));
  writeSeed(directory, "utf-16",
            "\xFF\xFE"
            "0\x00\r\x00\n\x00"s);
  // A message line of the longest text, and one a byte longer.
  const std::string longest(32767, 'm');
  writeSeed(directory, "longest-line", configFile({"0", "0", "SET", "2", "250", longest, "l"}));
  // The file is larger than the longest text, which is the condition under which
  // config_reader_fuzzer accepts kOutOfStringSpace.
  writeSeed(directory, "line-beyond-the-longest",
            configFile({"0", "0", "SET", "2", "250", longest + "m", "l"}));
}

// Values on both sides of the choices in number_text_fuzzer. 1e17 needs 18 digits before the point
// and takes the exponent form, while two-to-53 fills the 16 digits of the plain form. The 17th
// digit of exact-half is an exact 5, so expectedDigits leaves its rounding unjudged. The text of
// the largest double reads back as an overflow.
void numberSeeds(const fs::path& root) {
  const fs::path directory = root / "number_text";
  const std::vector<std::pair<std::string, double>> values = {
      {"zero", 0.0},
      {"fraction", 2500.5},
      {"third", 1.0 / 3},
      {"exponent-17", 1e17},
      {"small", 1.5e-17},
      {"exact-half", 1234567890123456.5},
      {"largest", std::numeric_limits<double>::max()},
      {"smallest", std::numeric_limits<double>::denorm_min()},
      {"negative-half", -0.5},
      {"two-to-53", 9007199254740992.0},
  };
  for (const auto& [name, value] : values) writeSeed(directory, name, doubleBytes(value));
}

void sixByteSeeds(const fs::path& root) {
  const fs::path directory = root / "six_byte_real";
  // Six bytes of a balance, two more to make the eight bytes of a double.
  writeSeed(directory, "five-hundred", bytes({0x89, 0, 0, 0, 0, 0x7A, 0, 0}));
  writeSeed(directory, "largest", bytes({0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F, 0, 0}));
  writeSeed(directory, "exponent-byte-zero", bytes({0, 0, 0, 0, 0, 0x40, 0, 0}));
  writeSeed(directory, "negative-one-and-a-half", bytes({0x81, 0, 0, 0, 0, 0xC0, 0, 0}));
  // 0.1 as a double has 52 significant bits, more than the 48 bits of six bytes, so a six-byte
  // form has to round it.
  writeSeed(directory, "tenth", doubleBytes(0.1));
  writeSeed(directory, "beyond-the-range", doubleBytes(std::ldexp(1.0, 127)));
  writeSeed(directory, "below-the-range", doubleBytes(std::ldexp(1.0, -129)));
}

// The indexes of files follow pay_run_fuzzer: 0 players, 1 bank, 2 messages, 3 configuration, 4
// log. An entry left unset means that the file does not exist. Later seeds are copies of perPoint
// and three, so a change to either reaches them too.
void payRunSeeds(const fs::path& root) {
  const fs::path directory = root / "pay_run";
  const std::string fixedAward =
      configFile({"0", "0", "SET", "2", "250", "Wages of @ credits", "Wages paid to @."});

  PayRunInput perPoint;
  perPoint.files[0] = PlayerFile(8).set(7, {"Alice", 1, 300, 1000}).bytes();
  perPoint.files[3] = configFile(
      {"0", "500", "XP", "2.5", "100", "Your pay of @ credits is in the bank.", "Wages paid to @"});
  writeSeed(directory, "per-point-award", joinPayRunInput(perPoint));

  PayRunInput three;
  PlayerFile players(10);
  players.set(5, {"Ann", 1, 10, 0}).set(6, {"Dora", 0, 10, 50}).set(9, {"Bob", 1, 0, 3});
  three.files[0] = players.bytes();
  three.files[1] = BankFile(10).set(5, bytes({0x89, 0, 0, 0, 0, 0x7A})).bytes();
  MessageFile messages(4);
  // Recipients 0 and -1 mark a slot as free, so slots 2 and 3 can take messages and slot 1 must
  // stay as it is.
  messages.setRecipient(1, 7).setRecipient(2, 0).setRecipient(3, -1);
  three.files[2] = messages.bytes();
  three.files[3] = fixedAward;
  // The 1Ah at offset 14 is the log's write position, so new lines start there and overwrite it.
  three.files[4] = "earlier line\r\n\x1A";
  writeSeed(directory, "paid-players-and-free-slots", joinPayRunInput(three));

  PayRunInput full = three;
  // Writes are counted from 1, and 0 means no fault. Here the third write fails after one byte has
  // landed.
  full.faultedWrite = 3;
  full.faultBytes = 1;
  full.faultError = platform::FileError::kNoSpace;
  writeSeed(directory, "disk-full-while-posting", joinPayRunInput(full));

  PayRunInput largest = three;
  // This replaces the whole bank file of three, so player 5's balance is gone and player 9 starts
  // from the bytes of the six-byte seed "largest".
  largest.files[1] = BankFile(9).set(9, bytes({0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F})).bytes();
  largest.files[3] = configFile({"0", "0", "SET", "2", "1E38", "m", "l"});
  writeSeed(directory, "balance-beyond-the-range", joinPayRunInput(largest));

  PayRunInput empty;
  empty.files[3] = fixedAward;
  writeSeed(directory, "only-a-configuration", joinPayRunInput(empty));

  PayRunInput endMark = perPoint;
  // The name is split after \x1A because "c" and "e" are hex digits too. The mark must not reach
  // the log, where checkLog would find it.
  endMark.files[0] = PlayerFile(8)
                         .set(7, {"Al\x1A"
                                  "ce",
                                  1, 300, 1000})
                         .bytes();
  writeSeed(directory, "end-mark-in-a-name", joinPayRunInput(endMark));

  PayRunInput noConfig = three;
  // With the configuration absent the run has to end with kFileNotFound and create no game file.
  noConfig.files[3].reset();
  writeSeed(directory, "no-configuration", joinPayRunInput(noConfig));
}

}  // namespace
}  // namespace korvalin::fuzzing

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s CORPUS-DIRECTORY\n", argv[0]);
    return 2;
  }
  const std::filesystem::path root = argv[1];
  korvalin::fuzzing::configSeeds(root);
  korvalin::fuzzing::numberSeeds(root);
  korvalin::fuzzing::sixByteSeeds(root);
  korvalin::fuzzing::payRunSeeds(root);
  return 0;
}
