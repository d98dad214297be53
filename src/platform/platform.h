// The operating system as the program sees it: files, the standard streams,
// the console, the keyboard and the clock. This header is the only way the
// rest of the program reaches the operating system; each supported system
// implements it in one file per concern (posix_*.cpp, windows_*.cpp).
#ifndef KORVALIN_PLATFORM_PLATFORM_H_
#define KORVALIN_PLATFORM_PLATFORM_H_

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/clock.h"

namespace korvalin::platform {

// Every call gives its result back as a value, never through an argument.
// A failure is a FileError, kNone when there is none: alone for the calls on
// an open file, which gives the system's words for it (File::errorReason),
// and in the struct a call gives (Transfer, FileSize, Opened, Status) for
// the others, with the system's words beside it.

// Why a file operation did not succeed, already sorted into the kinds the
// program reports differently.
enum class FileError : std::uint8_t {
  kNone,
  kNotFound,        // the file does not exist
  kPathNotFound,    // a directory of the file's path does not exist
  kLockViolation,   // another process holds the file or a range of it
  kWriteProtected,  // the medium takes no writes (a read-only file system, a protected disk)
  kAccessDenied,    // any other refusal: permissions, a directory
  kAmbiguousName,   // several directory entries match the name ignoring case, none exactly
  kBadPosition,     // the offset cannot be reached
  kNoSpace,         // the medium is full
  kDeviceError,     // a hardware-level error reported by the device
  kOther,
  kNotRegularFile,  // a device, a FIFO, a socket or a directory: never opened as a file of the run
  kDanglingLink,    // a symbolic link to nothing: no file is created through it
};

enum class Access : std::uint8_t { kReadWrite, kWriteOnly, kReadOnly };

// A range lock: shared among readers, or exclusive to one updater.
enum class LockKind : std::uint8_t { kShared, kExclusive };

// The length of a lock that reaches past any end the file can have.
inline constexpr std::uint64_t kToAnyEnd = ~std::uint64_t{0};

// The result of one transfer: how many bytes moved, and why it stopped short
// when it did. A read that stops short with kNone has met the end of the file.
struct Transfer {
  std::size_t bytes = 0;
  FileError error = FileError::kNone;
};

// The size of an open file, or the error that kept it from being known.
struct FileSize {
  std::uint64_t bytes = 0;
  FileError error = FileError::kNone;
};

// Which file an open file is, as the system tells files apart: on POSIX
// systems its device and inode, on Windows its volume serial number and
// file index. Another file of the same name (one saved anew and renamed
// into place) is another identity.
struct FileIdentity {
  std::uint64_t volume = 0;
  std::uint64_t file = 0;
  FileError error = FileError::kNone;
};

// Whether an operation that gives nothing else back succeeded: kNone, or
// why not, with the system's own words for it (empty when it gave none).
struct Status {
  FileError error = FileError::kNone;
  std::string reason;
};

// An open file. Every transfer but an append names its own offset; nothing
// depends on where an earlier transfer left off. Each call is handed to the
// system at once.
class File {
 public:
  File() = default;
  File(const File&) = delete;
  File& operator=(const File&) = delete;
  virtual ~File() = default;

  // Reads until `into` is full or the end of the file is reached.
  virtual Transfer readAt(std::uint64_t offset, std::span<std::uint8_t> into) = 0;
  // Writes all of `from` unless the system stops it; a short count comes
  // with the reason.
  virtual Transfer writeAt(std::uint64_t offset, std::span<const std::uint8_t> from) = 0;
  // The file's current size in bytes, or an error.
  virtual FileSize size() = 0;
  // Cuts the file back to `bytes`; bytes beyond stay as they are when the
  // file is already that short.
  virtual FileError truncate(std::uint64_t bytes) = 0;

  // Writes all of `from` at the end of the file as the system finds it at
  // the moment of the write, in one appending write: bytes another process
  // appended since the file's size was last asked for stay before them.
  virtual Transfer append(std::span<const std::uint8_t> from) = 0;
  // The offset just past the bytes the last append wrote, asked of the
  // system: where a line cut short by the system ends.
  virtual FileSize appendedEnd() = 0;

  // No transfer asks for locks, and the program never counts on a transfer
  // being refused in a range another process has locked (Windows refuses
  // some, POSIX systems none, Wine none): it takes the locks itself before
  // the transfers they guard, on every system. They are the locks DOS
  // emulators and other programs take (on POSIX systems fcntl record locks
  // and open file description locks, on Windows LockFileEx); a lock is held
  // by this open file alone and released with it.

  // Takes the run's lock, on one byte far beyond any end the file can have,
  // so that it never stands in the way of the file's own bytes, whatever
  // name or path the file was opened by, and held until the file is closed
  // or the process ends: exclusive for a run (the file open for writing),
  // shared for a reader that must see the game between two runs (the file
  // open for reading). It never waits: kLockViolation when another open
  // file holds it in a way that excludes this one; any other error (a file
  // system that keeps no locks) as what it is.
  virtual FileError lockForRun(LockKind kind) = 0;
  // Locks `length` bytes from `offset` (kToAnyEnd: every byte from `offset`
  // on, however far the file grows), shared for a read or exclusive for an
  // update that no other process may see half done. A shared lock needs the
  // file open for reading, an exclusive one for writing. It never waits:
  // kLockViolation when another process holds a lock there that this one
  // conflicts with. A file system that keeps no locks lets nobody else hold
  // one either: there the lock succeeds without being held.
  virtual FileError lockRange(std::uint64_t offset, std::uint64_t length, LockKind kind) = 0;
  // Releases the locks taken with lockRange that lie within the range.
  virtual void unlockRange(std::uint64_t offset, std::uint64_t length) = 0;
  // Asks whether another process holds an exclusive lock that overlaps the
  // range, one that a shared lock would meet: kLockViolation when it does.
  // Only a question: the answer may be out of date when it arrives, so it
  // never stands in for a lock before a transfer whose bytes decide what is
  // written.
  virtual FileError askForLock(std::uint64_t offset, std::uint64_t length) = 0;

  // Which file this is (FileIdentity), or the error that kept it from
  // being known.
  virtual FileIdentity identity() = 0;

  // Forces what was written through this file to the medium. Does nothing
  // for a file that nothing was written to.
  virtual FileError sync() = 0;
  // Writes as writeAt does and forces what was written through this file
  // to the medium, these bytes with what reading them back needs (the
  // size, when they extend the file): in one call where the system has one
  // for a file with nothing else to force, else writeAt, then sync. A
  // failure of the forcing comes back with every byte counted.
  virtual Transfer writeAtForced(std::uint64_t offset, std::span<const std::uint8_t> from) {
    const Transfer written = writeAt(offset, from);
    if (written.error != FileError::kNone || written.bytes != from.size()) return written;
    return {written.bytes, sync()};
  }
  // Starts writing what was written through this file out to the medium
  // and returns without waiting, so that several files' writes go out
  // together before each is forced with sync. Only a hint: nothing where
  // the system has no such call, and any error is left for sync to meet.
  virtual void startWriteback() = 0;
  // Releases the file. Called at most once; the destructor releases a file
  // that was never closed. An error says that bytes written may be lost
  // (a late write failure of a network file system, say).
  virtual FileError close() = 0;

  // The system's own words for the error of the last call on this file that
  // failed, for the operator; empty when the system gave none (a lock
  // another process holds, a short count).
  virtual std::string errorReason() const = 0;
};

// A file refused because a user other than the one the process acts as
// owns it or may write it (openBeside): what the refusal's line names.
struct ForeignFile {
  std::string owner;       // the file's owner, by name, or its number when it has no account
  std::string actingAs;    // the user the process acts as, the same way
  std::uint32_t mode = 0;  // the file's permission bits
  // The users other than these two who may write it ("every user" when
  // all may).
  std::vector<std::string> writers;
};

struct Opened {
  std::unique_ptr<File> file;  // null when `error` is set
  FileError error = FileError::kNone;
  // The directory entry opened or refused, as found on disk: on a file
  // system that tells case apart it may differ in case from the name asked
  // for. Empty when no entry was involved. For a file opened beside another
  // in a directory other than the one the program runs in, the entry with
  // that directory's path before it.
  std::string name;
  // The system's own words for `error`; empty when it gave none.
  std::string reason;
  // Set, with kAccessDenied, when openBeside refused the file for whom it
  // lets write it.
  std::optional<ForeignFile> foreign{};
};

// The files of the directory the program runs in. Names are the game's
// upper-case DOS names; on a file system that tells case apart an existing
// entry that differs only in case is used, and a new file gets the name as
// given.
class FileSystem {
 public:
  FileSystem() = default;
  FileSystem(const FileSystem&) = delete;
  FileSystem& operator=(const FileSystem&) = delete;
  virtual ~FileSystem() = default;

  // Opens an existing regular file; kNotFound when there is none,
  // kNotRegularFile for anything else of that name, kDanglingLink for a
  // symbolic link that leads nowhere. The open never waits.
  virtual Opened open(std::string_view name, Access access) = 0;
  // Creates the file empty if it does not exist (an existing one is left as
  // it is) and opens it for reading and writing. Only a new file is made:
  // never one at the end of a symbolic link.
  virtual Opened create(std::string_view name) = 0;
  // Whether create could make `name` as a new file now, found out without
  // making anything: kNone, or the refusal create would meet.
  virtual Status checkCreate(std::string_view name) = 0;
  // Forces to the medium the entries of the directory where `beside` really
  // is, after its links (that of the file made beside it, openBeside), so
  // that the names of the files created there survive a power loss; a
  // file's own sync forces its bytes, not always its name. kNone where the
  // system keeps names durable by itself.
  virtual Status syncDirectory(std::string_view beside) = 0;
  // Which file `name` leads to now, after its symbolic links, as
  // File::identity tells files apart, found without opening it for
  // writing: for comparing with a file the process holds open, which
  // another program may have replaced by renaming a new file over its name.
  // kNotFound when no file has that name now.
  virtual FileIdentity identityOfName(std::string_view name) = 0;

  // The same three for a file that belongs beside the file `anchor`: in
  // the directory where `anchor` really is, after its symbolic links (in
  // the program's directory when `anchor` does not exist), as a database's
  // journal lies beside the database, so that every path to `anchor`
  // meets the one file. The directory is found once and checked to hold
  // `anchor` itself, and the file is opened and created through it: a
  // directory swapped in meanwhile is refused, never used. The name is
  // found as open finds it (an entry that differs only in case); a
  // symbolic link of that name is never followed (kNotRegularFile). The
  // file is made with no rights for anyone but its owner whatever the
  // process's file mode mask or the directory's default access control
  // list, and one that a user other than the one the process acts as owns
  // or may write is refused (kAccessDenied, Opened::foreign set).
  virtual Opened openBeside(std::string_view anchor, std::string_view name, Access access) = 0;
  virtual Opened createBeside(std::string_view anchor, std::string_view name) = 0;
  virtual Status checkCreateBeside(std::string_view anchor, std::string_view name) = 0;
};

// The file system of the host. Lives as long as the process.
FileSystem& hostFileSystem();

// Whether standard output is a terminal or redirected; read once, at the
// start of the run. Whether standard input is one too matters only to the
// key wait, which asks itself.
struct Streams {
  bool outputIsTerminal = false;
};
Streams detectStreams();

// Writes all of `bytes` to standard output. Output that cannot be delivered
// (a closed pipe, a full disk) is dropped and noted (outputLoss): the run's
// files matter more than its report, so a write never stops the run. A
// reader that goes away makes the write fail; it never ends the process.
// Once an interrupt request is pending, output that nobody takes within a
// second (a stalled session, a terminal held with Ctrl-S, a full pipe) is
// dropped too, with everything written to that stream after it, so that
// the run can finish its player and close its files. On a terminal the
// bytes may hold the display's control sequences (io/display.h).
void writeOutput(std::string_view bytes);

// Why output written to standard output was dropped, the first time some
// was: the system's reason, or that nobody took it after an interrupt
// request. Nothing while every byte has been delivered.
std::optional<std::string> outputLoss();

// Writes all of `bytes` to standard error, as writeOutput does; what is
// dropped there is not noted, since there is nowhere left to say so.
void writeErrorOutput(std::string_view bytes);

// The value of the environment variable `name`; nothing when it is not set.
std::optional<std::string> environmentVariable(const std::string& name);

// Whether the terminal takes its text in UTF-8. On POSIX systems the locale
// says so: the first of LC_ALL, LC_CTYPE and LANG that is set and not empty
// names the character set.
bool terminalUsesUtf8();

// 64 bits from the system's source of random numbers (getrandom on Linux,
// the C runtime's generator on Windows), for what must differ from one run
// to the next.
std::uint64_t randomBits();

// Interrupt requests (on POSIX every signal sent from outside whose default
// action ends the process: SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGUSR1,
// SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF, SIGXCPU, SIGIO, SIGPWR, SIGSTKFLT
// and the real-time signals, but not the faults of the program's own error,
// SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGTRAP, SIGSYS and SIGABRT; Ctrl-C,
// Ctrl-Break and closing the console on Windows): after deferInterrupts() they no longer end the
// process but are noted, for the run to stop between two players. Blocking
// waits (the key wait) return early when one arrives. SIGXFSZ is ignored
// from then on, so that a write beyond the file size limit fails as a full
// disk does instead of ending the process.
void deferInterrupts();
// The signal number of the first interrupt request noted, or 0.
int pendingInterrupt();

// Makes `directory` the one the program's files are looked up in, or says
// why it cannot be entered.
Status changeDirectory(const std::string& directory);

// The directory the program's files are looked up in, as the system names
// it (on Windows in the ANSI code page, as names come); empty when the
// system cannot tell.
std::string currentDirectory();

// Whether the argument "/?" asks for the help: on Windows, where every
// console program answers it, but not where it is a file name.
bool slashQuestionAsksForHelp();

// The key wait after a failure report, on the terminal of standard input.
// Gives false, having done nothing and not called `prompt`, when standard
// input is not a terminal (the console); true after the wait. The
// terminal's echo is turned off before `prompt` is called to write the
// prompt, and stays off to the end of the wait: no key typed shows. From
// then on every key is a key, control keys such as Ctrl-C included. After
// the prompt, a brief pause; the keys typed until its end are dropped; then
// one key press ends the wait, without waiting for Enter. An interrupt
// request, the end of the input or a hang-up ends it too: the wait defers
// interrupt requests itself. On every path, `prompt` throwing included, the
// terminal's mode is put back before it returns, and the bytes of a key
// beyond its first (the rest of an arrow key's escape sequence) are
// dropped, so that none reaches the next program.
bool waitForKey(const std::function<void()>& prompt);

// The local calendar date and time of day, now.
ClockReading readClock();

// Opens each of standard input, output and error that is closed on the null
// device (/dev/null, NUL), so that no file opened later takes its place and
// receives the report, or says why one could not be opened.
Status openClosedStandardStreams();

// What a run started by the administrator (root) does about the users who
// could replace one of the game's files (whoever may write a directory on
// the way to one, through every link), before it opens or creates any file.
struct OwnerIdentity {
  enum class Outcome : std::uint8_t {
    kUnchanged,      // not the administrator, or nobody else could replace a game file
    kTaken,          // now acts as the one user who could, with that user's groups
    kSharedWriters,  // refused: more than one user could
    kNotTaken,       // refused: the user's identity could not be taken
  };
  Outcome outcome = Outcome::kUnchanged;
  std::uint32_t user = 0;  // kTaken, kNotTaken: the user and its primary group
  std::uint32_t group = 0;
  std::string userName;  // the user's name, or its number when it has no account
  // kSharedWriters: the first directory that let more than one user in, its
  // permission bits, and who may write it (every user, when `everyone`).
  std::string place;
  std::uint32_t mode = 0;
  bool everyone = false;
  std::vector<std::string> writers;
  // kSharedWriters: `place`'s access control list could not be read, so
  // who may write it is not known (the only cause of the refusal).
  bool unreadableList = false;
  std::string reason;  // kNotTaken: the system's reason; unreadableList: why
};
// Finds the users other than the administrator who could replace any of
// the files `gameFiles` of the directory the program runs in (by those names
// or any that match them ignoring case, and what their links lead through)
// or any of the files `besideAnchor` in the directory where the game file
// `anchor` really is (FileSystem::openBeside), by those names or any that
// match them ignoring case, and when the program runs as the administrator
// and there is exactly one, takes that user's identity for the rest of the
// process: its primary group and supplementary groups from the account
// database, or, for a user without an account, no other group and the
// group of a directory of the user's (65534 in place of root's). Who may
// write a directory is read from its owner, its permission bits and its
// access control list, whose named users and groups that may write count
// as its group does; a directory whose list cannot be read is refused
// (kSharedWriters, `unreadableList`). A no-op on Windows.
OwnerIdentity takeGameOwnersIdentity(std::span<const std::string_view> gameFiles,
                                     std::string_view anchor,
                                     std::span<const std::string_view> besideAnchor);

}  // namespace korvalin::platform

#endif  // KORVALIN_PLATFORM_PLATFORM_H_
