/*
 * Gives tests throwaway directories and runs the built program inside them. A run starts with the
 * scratch directory as its working directory, and its standard output and error go to files in a
 * second scratch directory, so no pipe can fill up and stall it. Waiting collects the exit status
 * and then reads both files; a run that is not waited for is killed when its object goes. The
 * Windows and POSIX halves keep the same contract with different system calls.
 */
#include "scratch.h"

#ifdef _WIN32
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#else
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>

#ifndef _WIN32
// Declared at global scope, since inside the namespace it would name a different variable.
extern char** environ;
#endif

namespace korvalin::testing {
namespace fs = std::filesystem;

#ifdef _WIN32
ScratchDirectory::ScratchDirectory() {
  // The process id and a count make the name unique among the test
  // processes that CTest runs side by side.
  static unsigned count = 0;
  const fs::path base = fs::temp_directory_path();
  for (int attempt = 0; attempt < 1000; ++attempt) {
    const fs::path candidate = base / ("korvalin-" + std::to_string(::GetCurrentProcessId()) + "-" +
                                       std::to_string(++count));
    // False means that the name already exists, perhaps left by an earlier process with the same
    // id, and the next number is tried. Other errors throw.
    if (fs::create_directory(candidate)) {
      path_ = candidate;
      return;
    }
  }
  throw std::runtime_error("cannot make a scratch directory");
}
#else
// mkdtemp fills in the X's in place, so the pattern must be a writable string; the directory it
// makes has mode 0700.
ScratchDirectory::ScratchDirectory() {
  std::string pattern = (fs::temp_directory_path() / "korvalin-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}
#endif

// The error code overload keeps a failed removal from throwing out of the destructor. Links are
// removed themselves, not what they lead to.
ScratchDirectory::~ScratchDirectory() {
  std::error_code ignored;
  fs::remove_all(path_, ignored);
}

void ScratchDirectory::write(std::string_view name, std::string_view bytes) const {
  std::ofstream out(path_ / name, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write fixture file");
}

void ScratchDirectory::writeMissingGameFiles() const {
  for (const char* name : {"QZDATA.DAT", "MIRVAULT.DAT", "QZSMF.DAT", "QZOPENG.DAT"}) {
    if (!read(name)) write(name, "");
  }
}

// A file that cannot be opened gives nullopt, an empty one an empty string; tests rely on the
// difference to tell "not created" from "created empty".
std::optional<std::string> ScratchDirectory::read(std::string_view name) const {
  std::ifstream in(path_ / name, std::ios::binary);
  if (!in) return std::nullopt;
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Directory order is unspecified, so the names are sorted for comparison with a fixed list;
// capitals come first, as in QzData.Dat before qzdata.dat.
std::vector<std::string> ScratchDirectory::entries() const {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(path_)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

#ifdef _WIN32
namespace {

// One argument as the C runtime's command-line parser reads it back:
// quoted, with the backslashes before a quotation mark doubled.
std::wstring quoted(const std::wstring& argument) {
  // An empty argument must be quoted or it would vanish from the command line. Backslashes alone
  // need no quoting, as they are literal unless a quotation mark follows.
  if (!argument.empty() && argument.find_first_of(L" \t\"") == std::wstring::npos) return argument;
  std::wstring text = L"\"";
  std::size_t backslashes = 0;
  for (const wchar_t c : argument) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    // One backslash before a quotation mark becomes three: two that read back as one, and one that
    // escapes the mark. Before any other character the run is copied unchanged.
    text.append(c == L'"' ? 2 * backslashes + 1 : backslashes, L'\\');
    backslashes = 0;
    text += c;
  }
  text.append(2 * backslashes, L'\\');
  return text + L"\"";
}

// A handle the started program inherits as one of its standard streams.
HANDLE inheritedFile(const fs::path& path, DWORD access, DWORD disposition) {
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  // Sharing for reading lets outputSoFar open the file while the program still holds it for
  // writing.
  const HANDLE handle =
      ::CreateFileW(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    &inherit, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) throw std::runtime_error("cannot open a standard stream");
  return handle;
}

}  // namespace

RunningProgram::RunningProgram(const ScratchDirectory& directory,
                               const std::vector<std::string>& arguments) {
  const HANDLE input = inheritedFile(L"NUL", GENERIC_READ, OPEN_EXISTING);
  const HANDLE output = inheritedFile(capture_.path() / "stdout", GENERIC_WRITE, CREATE_ALWAYS);
  const HANDLE errors = inheritedFile(capture_.path() / "stderr", GENERIC_WRITE, CREATE_ALWAYS);

  std::wstring commandLine = quoted(fs::path(KORVALIN_BINARY).wstring());
  for (const std::string& argument : arguments) {
    commandLine += L" " + quoted(fs::path(argument).wstring());
  }
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = input;
  startup.hStdOutput = output;
  startup.hStdError = errors;
  PROCESS_INFORMATION started{};
  // CreateProcessW may write to the command line buffer, hence data() on a non-const string. TRUE
  // lets the three inheritable handles pass to the program.
  const BOOL created =
      ::CreateProcessW(fs::path(KORVALIN_BINARY).c_str(), commandLine.data(), nullptr, nullptr,
                       TRUE, 0, nullptr, directory.path().c_str(), &startup, &started);
  for (const HANDLE handle : {input, output, errors}) ::CloseHandle(handle);
  if (!created) throw std::runtime_error("cannot start the program");
  ::CloseHandle(started.hThread);
  process_ = started.hProcess;
  pid_ = static_cast<int>(started.dwProcessId);
}

RunningProgram::~RunningProgram() {
  if (process_ != nullptr) {
    ::TerminateProcess(process_, 1);
    ::WaitForSingleObject(process_, INFINITE);
    ::CloseHandle(process_);
  }
}

std::string RunningProgram::outputSoFar() const { return capture_.read("stdout").value_or(""); }

RunResult RunningProgram::wait() {
  ::WaitForSingleObject(process_, INFINITE);
  DWORD status = 0;
  RunResult result;
  // A status above the int range turns negative: 0xC0000005, an access violation, reads as
  // -1073741819.
  if (::GetExitCodeProcess(process_, &status)) result.exitStatus = static_cast<int>(status);
  ::CloseHandle(process_);
  process_ = nullptr;
  pid_ = -1;
  result.output = capture_.read("stdout").value_or("");
  result.errors = capture_.read("stderr").value_or("");
  return result;
}
#else
RunningProgram::RunningProgram(const ScratchDirectory& directory,
                               const std::vector<std::string>& arguments) {
  const std::string outputPath = (capture_.path() / "stdout").string();
  const std::string errorPath = (capture_.path() / "stderr").string();

  // The actions run in the child in the order added. The program itself is started after the
  // change of directory, so a relative KORVALIN_BINARY would be looked up under the scratch
  // directory.
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, outputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0600);
  posix_spawn_file_actions_addopen(&actions, 2, errorPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0600);
  posix_spawn_file_actions_addchdir_np(&actions, directory.path().c_str());

  std::vector<std::string> argv{KORVALIN_BINARY};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  // Pointers are taken only once argv is complete, because growing the vector could move the
  // strings they point into.
  std::vector<char*> pointers;
  for (auto& argument : argv) pointers.push_back(argument.data());
  pointers.push_back(nullptr);

  pid_t child = 0;
  const int spawned =
      posix_spawn(&child, KORVALIN_BINARY, &actions, nullptr, pointers.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) throw std::runtime_error("cannot start the program");
  pid_ = child;
}

RunningProgram::~RunningProgram() {
  // wait() leaves -1 here, and kill with -1 would signal every process the test may signal, so
  // only a positive id gets through.
  if (pid_ > 0) {
    ::kill(pid_, SIGKILL);
    int status = 0;
    ::waitpid(pid_, &status, 0);
  }
}

std::string RunningProgram::outputSoFar() const { return capture_.read("stdout").value_or(""); }

// To be called once: with pid_ at -1, a second waitpid would wait for any child of the test
// process.
RunResult RunningProgram::wait() {
  int status = 0;
  // A signal handled by the test process can break off the wait; without the retry, the status
  // would still be 0 and look like a normal end.
  while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
  }
  pid_ = -1;
  RunResult result;
  // Death by a signal gives -1, which keeps it apart from a program that exits by itself with 128
  // plus the signal number.
  result.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  result.output = capture_.read("stdout").value_or("");
  result.errors = capture_.read("stderr").value_or("");
  return result;
}
#endif

bool runningUnderWine() {
#ifdef _WIN32
  // ntdll is loaded in every Windows process, and Wine's own copy exports this extra function. The
  // handle adds no reference, so there is nothing to release.
  const HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
  return ntdll != nullptr && ::GetProcAddress(ntdll, "wine_get_version") != nullptr;
#else
  return false;
#endif
}

RunResult runProgram(const ScratchDirectory& directory, const std::vector<std::string>& arguments) {
  // The temporary lives until the full expression ends, so its capture files are still there when
  // wait() reads them.
  return RunningProgram(directory, arguments).wait();
}

}  // namespace korvalin::testing
