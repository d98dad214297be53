// The real program on a game that is not its alone: runs started together,
// another program's locks and lines, a report nobody reads, signals and the
// file size limit. Every case ends with the files in a state that an
// undisturbed run leaves at some point between two players, or at the
// player in progress as far as it got.
#ifndef _WIN32
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <limits>
#include <memory>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "child_run.h"
#include "encodings/six_byte_real.h"
#include "game_fixture.h"
#include "scratch.h"

namespace korvalin::testing {
namespace {

namespace fs = std::filesystem;

constexpr int kFirst = 2;
constexpr int kLast = 150;
constexpr int kPlayers = kLast - kFirst + 1;
constexpr double kAward = 250;
const std::string kEarlierLog = "earlier line\r\n";

std::string nameOf(int player) { return "Player " + std::to_string(player); }

std::string logLineOf(int player) { return "Wages paid to " + nameOf(player) + "\r\n"; }

// Every player 2 to 150 is paid 250; the first `occupied` message slots
// after slot 0 are taken, so each run begins with a search across them.
void writeGame(const ScratchDirectory& game, int occupied) {
  PlayerFile players(kLast + 1);
  for (int player = kFirst; player <= kLast; ++player)
    players.set(player, {nameOf(player), 1, 0, 0});
  game.write("QZDATA.DAT", players.bytes());
  MessageFile messages(occupied + 1);
  for (int slot = 1; slot <= occupied; ++slot) messages.setRecipient(slot, 7);
  game.write("QZSMF.DAT", messages.bytes());
  game.write("QZOPENG.DAT", kEarlierLog);
  game.write("KORVALIN.CFG",
             configFile({"0", "0", "SET", "1", "250", "Wages of @ credits", "Wages paid to @"}));
}

// What the runs have done to a game made by writeGame: the players paid,
// counted from the bank, the message file and the log.
struct Effect {
  int deposits = 0;  // in units of one award, across all players
  int messages = 0;
  std::vector<std::string> logLines;  // after the earlier line
  std::string problem;                // empty when the files are consistent
};

Effect effectOn(const ScratchDirectory& game, int occupied) {
  Effect effect;
  std::string bank = game.read("MIRVAULT.DAT").value_or("");
  // Slots past the end hold 0.
  bank.resize(std::max<std::size_t>(bank.size(), 6 * kLast), '\0');
  for (int player = kFirst; player <= kLast; ++player) {
    const std::string slot = BankFile::slotOf(bank, player);
    std::array<std::uint8_t, 6> balance{};
    std::copy(slot.begin(), slot.end(), balance.begin());
    const double awards = decodeSixByteReal(balance) / kAward;
    effect.deposits += static_cast<int>(awards);
  }
  const std::string posted = game.read("QZSMF.DAT").value_or("");
  const int slots = static_cast<int>(posted.size() / 186);
  for (int slot = occupied + 1; slot < slots; ++slot) {
    const PostedMessage message = messageAt(posted, slot);
    if (message.recipient == 0 || message.recipient == -1) continue;
    // Messages come in the order of the players, one run after the other.
    const int expected = kFirst + effect.messages % kPlayers;
    if (message.recipient != expected || message.status != 1 || message.length != 20 ||
        message.text.substr(0, 20) != "Wages of 250 credits") {
      effect.problem += "slot " + std::to_string(slot) + " is not player " +
                        std::to_string(expected) + "'s message; ";
    }
    ++effect.messages;
  }
  const std::string log = game.read("QZOPENG.DAT").value_or("");
  if (!log.starts_with(kEarlierLog)) effect.problem += "the earlier log line is gone; ";
  for (std::size_t at = kEarlierLog.size(); at < log.size();) {
    const std::size_t end = log.find("\r\n", at);
    if (end == std::string::npos) {
      effect.problem += "the log ends in a torn line; ";
      break;
    }
    effect.logLines.push_back(log.substr(at, end + 2 - at));
    at = end + 2;
  }
  return effect;
}

// The log lines of `runs` whole runs, one after the other.
std::vector<std::string> logOfRuns(int runs) {
  std::vector<std::string> lines;
  for (int run = 0; run < runs; ++run) {
    for (int player = kFirst; player <= kLast; ++player) lines.push_back(logLineOf(player));
  }
  return lines;
}

// The files as `done` players have left them, each one handled completely,
// the deposit of one more player in progress allowed when `inProgress`.
void expectPlayersHandled(const Effect& effect, int done, bool depositInProgress = false) {
  EXPECT_EQ(effect.problem, "");
  EXPECT_EQ(effect.messages, done);
  EXPECT_EQ(effect.deposits, done + (depositInProgress ? 1 : 0));
  std::vector<std::string> lines;
  for (int player = kFirst; player < kFirst + done; ++player) lines.push_back(logLineOf(player));
  EXPECT_EQ(effect.logLines, lines);
}

// Waits for a child, killing it when it has not ended within `limit`: a run
// that hangs fails its test instead of holding up the suite.
int waitForExit(pid_t pid, std::chrono::seconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  int status = 0;
  for (;;) {
    const pid_t ended = ::waitpid(pid, &status, WNOHANG);
    if (ended == pid) break;
    if (std::chrono::steady_clock::now() > deadline) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      return -2;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The program in a game directory with its standard output into a pipe of
// the smallest size, which the test reads when it chooses to, and its
// standard error into a file.
class PipedRun {
 public:
  explicit PipedRun(const ScratchDirectory& game) {
    const std::string errorsPath = (capture_.path() / "stderr").string();
    const int errors = ::open(errorsPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    std::array<int, 2> pipe{};
    if (errors < 0 || ::pipe2(pipe.data(), O_CLOEXEC) != 0) throw std::runtime_error("no pipe");
    // One page: the report of a few dozen players fills it.
    capacity_ = ::fcntl(pipe[1], F_SETPIPE_SZ, 4096);
    if (capacity_ < 0) throw std::runtime_error("cannot size the pipe");
    const std::string binary = KORVALIN_BINARY;
    char* const argv[] = {const_cast<char*>(binary.c_str()), nullptr};
    pid_ = ::fork();
    if (pid_ == 0) {
      const int input = ::open("/dev/null", O_RDONLY);
      if (input < 0 || ::dup2(input, 0) < 0 || ::dup2(pipe[1], 1) < 0 || ::dup2(errors, 2) < 0 ||
          ::chdir(game.path().c_str()) != 0) {
        ::_exit(126);
      }
      ::execv(binary.c_str(), argv);
      ::_exit(127);
    }
    ::close(pipe[1]);
    ::close(errors);
    output_ = pipe[0];
    if (pid_ < 0) throw std::runtime_error("cannot fork");
  }
  PipedRun(const PipedRun&) = delete;
  PipedRun& operator=(const PipedRun&) = delete;
  ~PipedRun() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    ::close(output_);
  }

  pid_t pid() const { return pid_; }

  // Waits until the pipe is as good as full and stays so, the program
  // blocked writing its next line of the report. False when that does not
  // happen within ten seconds.
  bool waitUntilStalled() const {
    constexpr int kLongestLine = 200;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    int seen = -1;
    int steady = 0;
    while (std::chrono::steady_clock::now() < deadline) {
      int pending = 0;
      if (::ioctl(output_, FIONREAD, &pending) != 0) return false;
      steady = pending == seen ? steady + 1 : 0;
      seen = pending;
      if (pending >= capacity_ - kLongestLine && steady >= 10) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
  }

  // Reads the report to its end and waits for the program.
  int finish() {
    std::array<char, 4096> buffer{};
    while (::read(output_, buffer.data(), buffer.size()) > 0) {
    }
    return exit();
  }

  // Waits for the program without reading any more of the report.
  int exit() {
    const int status = waitForExit(pid_, std::chrono::seconds(20));
    pid_ = -1;
    return status;
  }

  std::string errors() const { return capture_.read("stderr").value_or(""); }

 private:
  ScratchDirectory capture_;
  pid_t pid_ = -1;
  int output_ = -1;
  int capacity_ = 0;
};

// Runs released together on one game, two and eight at a time: a run either
// completes, and then has exactly the effect of a run on its own, or stops
// with "Permission denied" at once having written nothing. The completed
// runs' deposits, messages and log lines are all there, none mixed up.
TEST(SharedGame, RunsStartedTogetherAddUpToRunsOneAfterTheOther) {
  constexpr int kOccupied = 20'000;
  for (const int together : {2, 8}) {
    ScratchDirectory game;
    writeGame(game, kOccupied);
    std::vector<std::unique_ptr<RunningProgram>> runs;
    for (int i = 0; i < together; ++i)
      runs.push_back(std::make_unique<RunningProgram>(game, std::vector<std::string>{}));
    int completed = 0;
    for (auto& program : runs) {
      const RunResult run = program->wait();
      if (run.exitStatus == 0) {
        ++completed;
        continue;
      }
      EXPECT_EQ(run.exitStatus, 70) << run.output;
      EXPECT_TRUE(run.output.starts_with("\r\nPermission denied in module FUNC")) << run.output;
      EXPECT_EQ(run.output.find("Awarding"), std::string::npos);
      EXPECT_NE(run.errors.find("another run holds this game"), std::string::npos) << run.errors;
    }
    ASSERT_GE(completed, 1);
    const Effect effect = effectOn(game, kOccupied);
    EXPECT_EQ(effect.problem, "") << together;
    EXPECT_EQ(effect.deposits, completed * kPlayers) << together;
    EXPECT_EQ(effect.messages, completed * kPlayers) << together;
    EXPECT_EQ(effect.logLines, logOfRuns(completed)) << together;
  }
}

// The lock on one byte far past the bank's end that a run holds, taken
// here through another path to the same file.
bool holdRunLock(int descriptor) {
  struct flock lock {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  lock.l_start = std::numeric_limits<off_t>::max();
  lock.l_len = 1;
  return ::fcntl(descriptor, F_OFD_SETLK, &lock) == 0;
}

// The run's lock is on the bank itself, so that it holds whatever path
// leads to the game: here another run seems to hold it through a symbolic
// link to the directory.
TEST(SharedGame, AGameHeldByAnotherRunIsLeftAsItIs) {
  ScratchDirectory game;
  writeGame(game, 3);
  game.write("MIRVAULT.DAT", BankFile(kLast).bytes());
  ScratchDirectory elsewhere;
  const fs::path link = elsewhere.path() / "game";
  fs::create_directory_symlink(game.path(), link);
  const int held = ::open((link / "MIRVAULT.DAT").c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(held, 0);
  ASSERT_TRUE(holdRunLock(held));
  const std::vector<std::string> before = game.entries();
  const std::string messages = game.read("QZSMF.DAT").value();

  // A dry run, too, waits its turn: it would read a game half paid.
  for (const auto& arguments : {std::vector<std::string>{}, std::vector<std::string>{"-n"}}) {
    const RunResult run = runProgram(game, arguments);
    EXPECT_EQ(run.exitStatus, 70);
    EXPECT_TRUE(run.output.starts_with("\r\nPermission denied in module FUNC")) << run.output;
    EXPECT_NE(run.errors.find("MIRVAULT.DAT: locking it for the run: another run holds this game"),
              std::string::npos)
        << run.errors;
  }
  ::close(held);

  EXPECT_EQ(game.entries(), before);
  EXPECT_EQ(game.read("MIRVAULT.DAT"), BankFile(kLast).bytes());
  EXPECT_EQ(game.read("QZSMF.DAT"), messages);
  EXPECT_EQ(game.read("QZOPENG.DAT"), kEarlierLog);
  // Once the lock is gone, the game is paid as usual.
  EXPECT_EQ(runProgram(game).exitStatus, 0);
}

// A second run reaches the game while the first is held up by its report,
// by a path other than the first's: the configuration saved anew by rename
// (as editors and sed -i save), or another node's directory with its own
// copy of the configuration and the game files as links into a shared
// one. It stops with "Permission denied" having written nothing, and the
// game is paid once.
TEST(SharedGame, ASecondRunByAnotherPathToTheGameIsKeptOut) {
  for (const bool nodes : {false, true}) {
    SCOPED_TRACE(nodes ? "node directories" : "configuration renamed");
    ScratchDirectory shared;
    writeGame(shared, 3);
    shared.write("MIRVAULT.DAT", BankFile(kLast).bytes());
    ScratchDirectory first;
    ScratchDirectory second;
    for (const ScratchDirectory* node : {&first, &second}) {
      if (!nodes) break;
      node->write("KORVALIN.CFG", shared.read("KORVALIN.CFG").value());
      for (const char* name : {"QZDATA.DAT", "MIRVAULT.DAT", "QZSMF.DAT", "QZOPENG.DAT"})
        fs::create_symlink(shared.path() / name, node->path() / name);
    }
    const ScratchDirectory& firstGame = nodes ? first : shared;
    const ScratchDirectory& secondGame = nodes ? second : shared;

    PipedRun program(firstGame);
    ASSERT_TRUE(program.waitUntilStalled());
    if (!nodes) {
      const std::string saved = shared.read("KORVALIN.CFG").value();
      shared.write("KORVALIN.NEW", saved);
      fs::rename(shared.path() / "KORVALIN.NEW", shared.path() / "KORVALIN.CFG");
    }
    const RunResult run = runProgram(secondGame);
    EXPECT_EQ(run.exitStatus, 70) << run.output;
    EXPECT_EQ(run.output.find("Awarding"), std::string::npos);
    EXPECT_NE(run.errors.find("another run holds this game"), std::string::npos) << run.errors;
    EXPECT_EQ(program.finish(), 0) << program.errors();
    expectPlayersHandled(effectOn(shared, 3), kPlayers);
  }
}

// Node directories share the game's journal as they share its run lock:
// it lies beside the shared bank, not in a node. A run killed in one node
// leaves a stopped run that a plain run in the other refuses, writing
// nothing, and that --resume finishes from either node, every player paid
// once; --last in the other node shows it.
TEST(SharedGame, NodeDirectoriesShareOneJournal) {
  for (const int finisher : {0, 1}) {
    SCOPED_TRACE(finisher == 0 ? "finished in the node it stopped in" : "finished in the other");
    ScratchDirectory shared;
    writeGame(shared, 3);
    ScratchDirectory first;
    ScratchDirectory second;
    const ScratchDirectory* nodes[] = {&first, &second};
    for (const ScratchDirectory* node : nodes) {
      node->write("KORVALIN.CFG", shared.read("KORVALIN.CFG").value());
      for (const char* name : {"QZDATA.DAT", "MIRVAULT.DAT", "QZSMF.DAT", "QZOPENG.DAT"})
        fs::create_symlink(shared.path() / name, node->path() / name);
    }
    shared.write("MIRVAULT.DAT", BankFile(kLast).bytes());
    {
      PipedRun killed(first);
      ASSERT_TRUE(killed.waitUntilStalled());
      ASSERT_EQ(::kill(killed.pid(), SIGKILL), 0);
      EXPECT_EQ(killed.exit(), -1);
    }
    ASSERT_TRUE(shared.read("KORVALIN.JNL").has_value());
    EXPECT_FALSE(first.read("KORVALIN.JNL").has_value());
    const Effect stopped = effectOn(shared, 3);
    ASSERT_GT(stopped.messages, 0);
    ASSERT_LT(stopped.messages, kPlayers);
    std::vector<std::optional<std::string>> before;
    for (const char* name : {"MIRVAULT.DAT", "QZSMF.DAT", "QZOPENG.DAT", "KORVALIN.JNL"})
      before.push_back(shared.read(name));

    const RunResult refused = runProgram(second);
    EXPECT_EQ(refused.exitStatus, 80) << refused.errors;
    const std::string journal = (fs::canonical(shared.path()) / "KORVALIN.JNL").string();
    EXPECT_TRUE(refused.errors.starts_with("korvalin: " + journal + ": the run of "))
        << refused.errors;
    std::vector<std::optional<std::string>> after;
    for (const char* name : {"MIRVAULT.DAT", "QZSMF.DAT", "QZOPENG.DAT", "KORVALIN.JNL"})
      after.push_back(shared.read(name));
    EXPECT_EQ(after, before);
    EXPECT_FALSE(second.read("KORVALIN.JNL").has_value());

    const RunResult resumed = runProgram(*nodes[finisher], {"--resume"});
    EXPECT_EQ(resumed.exitStatus, 0) << resumed.errors;
    expectPlayersHandled(effectOn(shared, 3), kPlayers);
    const RunResult last = runProgram(*nodes[1 - finisher], {"--last"});
    EXPECT_EQ(last.exitStatus, 0) << last.errors;
    EXPECT_NE(last.output.find("\r\n  completed at "), std::string::npos) << last.output;
  }
}

// Another process holds a lock on the record of player 5, on the bank slot
// of player 5 or on the message slot that player 5's message would take:
// the run stops with "Permission denied" at player 5, before it is paid,
// and players 2 to 4 are handled completely.
TEST(SharedGame, ARangeLockedByAnotherProgramStopsTheRunAtThatPlayer) {
  constexpr int kOccupied = 3;
  const struct {
    const char* what;
    const char* file;
    off_t offset;
    off_t length;
    short kind;
  } cases[] = {
      {"player record, exclusive", "QZDATA.DAT", 126 * 5, 126, F_WRLCK},
      {"bank slot, exclusive", "MIRVAULT.DAT", 6 * 4, 6, F_WRLCK},
      {"bank slot, shared", "MIRVAULT.DAT", 6 * 4, 6, F_RDLCK},
      {"message slot, exclusive", "QZSMF.DAT", 186 * (kOccupied + 4), 186, F_WRLCK},
  };
  for (const auto& c : cases) {
    ScratchDirectory game;
    writeGame(game, kOccupied);
    // The bank file exists, so that its slot can be locked.
    game.write("MIRVAULT.DAT", BankFile(kLast).bytes());
    const int held = ::open((game.path() / c.file).c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(held, 0);
    struct flock lock {};
    lock.l_type = c.kind;
    lock.l_whence = SEEK_SET;
    lock.l_start = c.offset;
    lock.l_len = c.length;
    ASSERT_EQ(::fcntl(held, F_OFD_SETLK, &lock), 0) << c.what;

    const RunResult run = runProgram(game);
    ::close(held);

    EXPECT_EQ(run.exitStatus, 70) << c.what;
    EXPECT_NE(run.output.find("\r\nPermission denied in module FUNC"), std::string::npos)
        << run.output;
    EXPECT_NE(run.output.find("Awarding Player 4 "), std::string::npos) << c.what;
    EXPECT_EQ(run.output.find("Awarding Player 5 "), std::string::npos) << c.what;
    expectPlayersHandled(effectOn(game, kOccupied), 3);
  }
}

// Another program appends a line to the log while the run is held up by
// its report: the line stays, and the run's next lines follow it.
TEST(SharedGame, ALineAnotherProgramAppendsDuringTheRunIsKept) {
  ScratchDirectory game;
  writeGame(game, 3);
  PipedRun program(game);
  ASSERT_TRUE(program.waitUntilStalled());
  const std::string theirs = "a line of another program\r\n";
  const std::size_t sizeBefore = game.read("QZOPENG.DAT").value().size();
  {
    // Appended as another program would: at the end, whatever is there.
    std::ofstream log(game.path() / "QZOPENG.DAT", std::ios::binary | std::ios::app);
    log << theirs;
  }
  EXPECT_EQ(program.finish(), 0) << program.errors();

  // The run's lines, all of them and in order, with the other program's
  // line among them where it was appended, between two of the run's lines.
  const std::string log = game.read("QZOPENG.DAT").value();
  const std::size_t at = log.find(theirs);
  ASSERT_NE(at, std::string::npos) << log;
  EXPECT_GE(at, sizeBefore);
  std::string lines;
  for (int player = kFirst; player <= kLast; ++player) lines += logLineOf(player);
  const std::size_t before = at - kEarlierLog.size();
  EXPECT_EQ(log, kEarlierLog + lines.substr(0, before) + theirs + lines.substr(before));
}

// A signal arrives while the run is blocked on a report that nobody reads:
// the report is given up within a second, the player in progress is
// finished, the files are closed, and the status is 128 plus the signal.
struct Signal {
  const char* name;
  int (*number)();  // SIGRTMIN and SIGRTMAX are known only when the program runs
};

void PrintTo(const Signal& signal, std::ostream* out) { *out << signal.name; }

class ASignal : public ::testing::TestWithParam<Signal> {};

TEST_P(ASignal, EndsARunWhoseReportNobodyReads) {
  const int signal = GetParam().number();
  ScratchDirectory game;
  writeGame(game, 3);
  PipedRun program(game);
  ASSERT_TRUE(program.waitUntilStalled());
  ASSERT_EQ(::kill(program.pid(), signal), 0);
  EXPECT_EQ(program.exit(), 128 + signal);
  const Effect effect = effectOn(game, 3);
  EXPECT_GT(effect.messages, 0);
  EXPECT_LT(effect.messages, kPlayers);
  expectPlayersHandled(effect, effect.messages);
}

INSTANTIATE_TEST_SUITE_P(
    SharedGame, ASignal,
    ::testing::Values(
        Signal{"TERM", [] { return SIGTERM; }}, Signal{"HUP", [] { return SIGHUP; }},
        Signal{"INT", [] { return SIGINT; }}, Signal{"QUIT", [] { return SIGQUIT; }},
        Signal{"USR1", [] { return SIGUSR1; }}, Signal{"USR2", [] { return SIGUSR2; }},
        Signal{"ALRM", [] { return SIGALRM; }}, Signal{"VTALRM", [] { return SIGVTALRM; }},
        Signal{"PROF", [] { return SIGPROF; }}, Signal{"XCPU", [] { return SIGXCPU; }},
        Signal{"IO", [] { return SIGIO; }}, Signal{"PWR", [] { return SIGPWR; }},
        Signal{"STKFLT", [] { return SIGSTKFLT; }}, Signal{"RTMIN", [] { return SIGRTMIN; }},
        // The last real-time signal itself is Valgrind's own, and the suite
        // also runs under Valgrind: the one before it stands for the top.
        Signal{"RTMIN1", [] { return SIGRTMIN + 1; }},
        Signal{"RTMAX1", [] { return SIGRTMAX - 1; }}),
    [](const auto& test) { return std::string(test.param.name); });

// The faults that a program's own error raises are not interrupt requests:
// sent to a stalled run, each ends it at once, by the signal.
TEST(SharedGame, AFaultSignalKeepsItsDefault) {
  for (const int signal : {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGTRAP, SIGSYS, SIGABRT}) {
    ScratchDirectory game;
    writeGame(game, 3);
    PipedRun program(game);
    ASSERT_TRUE(program.waitUntilStalled()) << signal;
    ASSERT_EQ(::kill(program.pid(), signal), 0);
    EXPECT_EQ(program.exit(), -1) << signal;
  }
}

// A write beyond the file size limit fails as a full disk does, and the run
// reports it instead of being ended by SIGXFSZ. The message of the player
// in progress did not fit; the player's deposit stays.
TEST(SharedGame, TheFileSizeLimitIsAFullDisk) {
  constexpr int kOccupied = 1000;
  ScratchDirectory game;
  writeGame(game, kOccupied);
  // Room for forty messages past the occupied slots.
  const RunResult run = runChild(game, {}, {.fileSizeLimit = 186 * (kOccupied + 1 + 40)});
  EXPECT_EQ(run.exitStatus, 61) << run.errors;
  expectPlayersHandled(effectOn(game, kOccupied), 40, true);
}

}  // namespace
}  // namespace korvalin::testing
#endif  // _WIN32
