/*
 * Gives the tests their surroundings: temporary folders, small file systems to fill, files with
 * chosen bytes and times, and child processes whose exit code and output are captured. Paths come
 * in as UTF-8 strings and are converted close to the system call that needs them. A captured
 * program writes into files in a TempDir, which are read back after it has ended, so no pipe has
 * to be drained while it runs. A static initialiser at the end puts the process into UTC.
 */
#include "test_support.h"

#include <fcntl.h>
#include <sys/stat.h>
#ifdef _WIN32
#include <windows.h>
#else
#include <signal.h>
#include <spawn.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>

#include "platform/file_time.h"
#include "platform/paths.h"

namespace fs = std::filesystem;

namespace orvelta::testing {
namespace {

// A UTF-8 path as the file system library takes it: on Windows a narrow
// string would be read in the ANSI code page.
fs::path fsPath(const std::string& path) {
#ifdef _WIN32
  return fs::path(std::u8string(path.begin(), path.end()));
#else
  return fs::path(path);
#endif
}

#ifdef _WIN32
// wchar_t has 16 bits on Windows, so the UTF-16 units are copied one to one, surrogate pairs
// included.
std::wstring wide(const std::string& text) {
  const std::u16string u16 = fsPath(text).u16string();
  return std::wstring(u16.begin(), u16.end());
}

std::string utf8(const fs::path& path) {
  const std::u8string u8 = path.u8string();
  return std::string(u8.begin(), u8.end());
}
#endif

}  // namespace

std::string native(std::string_view path) {
  std::string out(path);
  for (char& c : out) {
    if (c == '/') c = kPathDelimiter;
  }
  return out;
}

TempDir::TempDir() {
#ifdef _WIN32
  std::random_device seed;
  const std::string base = utf8(fs::temp_directory_path());
  // CreateDirectoryW fails when the name exists, so creating the folder is also what claims the
  // name: two tests running side by side can't get the same one. After 100 failed attempts (0 to
  // 99) it gives up.
  for (int attempt = 0; path_.empty(); ++attempt) {
    if (attempt == 100) throw std::runtime_error("no temporary folder");
    const std::string candidate = base + (base.back() == '\\' ? "" : "\\") + "orvelta-test-" + std::to_string(seed());
    if (CreateDirectoryW(wide(candidate).c_str(), nullptr)) path_ = candidate;
  }
#else
  std::string pattern = (fs::temp_directory_path() / "orvelta-test-XXXXXX").string();
  // mkdtemp replaces the X's in place and creates the folder in the same step, so it needs the
  // writable buffer of `pattern`, which afterwards holds the real name.
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
#endif
}

// Works with error codes, since an exception leaving a destructor would end the test program. What
// can't be removed stays behind.
TempDir::~TempDir() {
  std::error_code ignored;
  // Restore permissions a test took away so the folder can be removed.
  for (auto it = fs::recursive_directory_iterator(path_, fs::directory_options::skip_permission_denied, ignored);
       it != fs::recursive_directory_iterator(); it.increment(ignored)) {
    // is_directory follows links, so the second test keeps a link from changing the permissions of
    // a folder outside. The rights are added before the iterator is advanced into the folder, so
    // its children are reached as well.
    if (it->is_directory(ignored) && !it->is_symlink(ignored)) {
      fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ignored);
    }
  }
#ifdef _WIN32
  // A read-only file can't be removed on Windows: the attribute goes first.
  for (auto it = fs::recursive_directory_iterator(fsPath(path_), ignored); it != fs::recursive_directory_iterator();
       it.increment(ignored)) {
    if (ignored) break;
    SetFileAttributesW(it->path().c_str(), FILE_ATTRIBUTE_NORMAL);
  }
#endif
  // remove_all deletes a symbolic link itself, not what it points to.
  fs::remove_all(fsPath(path_), ignored);
}

std::string TempDir::operator/(std::string_view relative) const {
  return path_ + kPathDelimiter + native(relative);
}

void writeFile(const std::string& path, std::string_view bytes) {
  const fs::path parent = fsPath(path).parent_path();
  // A bare file name has an empty parent path: there is no folder to create.
  if (!parent.empty()) fs::create_directories(parent);
  // Binary, or Windows would turn each "\n" into CR LF and the file would not hold the bytes
  // given.
  std::ofstream out(fsPath(path), std::ios::binary | std::ios::trunc);
  if (!out) throw std::runtime_error("cannot write " + path);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

void makeFolders(const std::string& path) { fs::create_directories(fsPath(path)); }

std::string readFile(const std::string& path) {
  std::error_code ignored;
  // A missing file, a folder or a device reads as empty, without an exception. The caller can't
  // tell these from an empty file.
  if (!fs::is_regular_file(fsPath(path), ignored)) return {};
  std::ifstream in(fsPath(path), std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

bool fileExists(const std::string& path) {
  std::error_code ignored;
  // symlink_status looks at the link itself, so a link whose target is missing still exists.
  return fs::exists(fs::symlink_status(fsPath(path), ignored));
}

void setModificationTime(const std::string& path, long long secondsSinceEpoch) {
#ifdef _WIN32
  // Backup semantics are needed to open a folder. With the reparse point flag the time is set on a
  // link itself, as AT_SYMLINK_NOFOLLOW does on POSIX.
  const HANDLE file = CreateFileW(wide(path).c_str(), FILE_WRITE_ATTRIBUTES,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                  FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  // A FILETIME counts steps of 100 nanoseconds from 1601, so the seconds between 1601 and 1970 are
  // added first. Epoch second 0 becomes 116444736000000000.
  const unsigned long long ticks = static_cast<unsigned long long>(secondsSinceEpoch + 11644473600LL) * 10000000ULL;
  FILETIME time;
  time.dwLowDateTime = static_cast<DWORD>(ticks & 0xFFFFFFFFu);
  time.dwHighDateTime = static_cast<DWORD>(ticks >> 32);
  // The null argument leaves the creation time as it is; access and write time are both set.
  const bool set = file != INVALID_HANDLE_VALUE && SetFileTime(file, nullptr, &time, &time);
  if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
  if (!set) throw std::runtime_error("cannot set time of " + path);
#else
  const timespec times[2] = {{static_cast<time_t>(secondsSinceEpoch), 0},
                             {static_cast<time_t>(secondsSinceEpoch), 0}};
  if (::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW) != 0) {
    throw std::runtime_error("cannot set time of " + path);
  }
#endif
}

ReadFile openForReading(const std::string& path) {
#ifdef _WIN32
  const HANDLE file = CreateFileW(wide(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                  OPEN_EXISTING, 0, nullptr);
  return file == INVALID_HANDLE_VALUE ? ReadFile() : ReadFile(reinterpret_cast<intptr_t>(file));
#else
  // O_CLOEXEC keeps the descriptor out of programs started while it is open.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  return fd < 0 ? ReadFile() : ReadFile(fd);
#endif
}

#ifdef _WIN32
namespace {

// One argument as CommandLineToArgvW splits it again: quoted, with the
// backslashes before a quote doubled.
void appendQuoted(std::wstring& line, const std::wstring& arg) {
  // The quotes are written even for an empty argument, which would otherwise vanish from the
  // command line.
  line += L'"';
  size_t backslashes = 0;
  for (const wchar_t c : arg) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    // Backslashes count as escapes only before a quote. One backslash and a quote become three
    // backslashes and the quote (2 * 1 + 1); before another character the run is written
    // unchanged.
    line.append(c == L'"' ? 2 * backslashes + 1 : backslashes, L'\\');
    backslashes = 0;
    line += c;
  }
  line.append(2 * backslashes, L'\\');
  line += L'"';
}

// The child gets a handle only if the handle is marked inheritable, as here, and CreateProcessW is
// told to pass handles on.
HANDLE inheritable(const std::wstring& path, DWORD access, DWORD disposition) {
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  return CreateFileW(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, disposition,
                     FILE_ATTRIBUTE_NORMAL, nullptr);
}

}  // namespace

ProgramResult runProgram(const std::string& program, const std::vector<std::string>& args,
                         const std::string& folder, const std::string& outPath) {
  ProgramResult result;
  TempDir capture;
  std::wstring line;
  appendQuoted(line, wide(program));
  for (const std::string& arg : args) {
    line += L' ';
    appendQuoted(line, wide(arg));
  }
  const HANDLE in = inheritable(L"NUL", GENERIC_READ, OPEN_EXISTING);
  // A given `outPath` has to exist already, as a device does; the capture file is created anew.
  const HANDLE out = inheritable(wide(outPath.empty() ? capture / "out" : outPath), GENERIC_WRITE,
                                 outPath.empty() ? CREATE_ALWAYS : OPEN_EXISTING);
  const HANDLE err = inheritable(wide(capture / "err"), GENERIC_WRITE, CREATE_ALWAYS);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = in;
  startup.hStdOutput = out;
  startup.hStdError = err;
  PROCESS_INFORMATION process{};
  const std::wstring wideFolder = wide(folder);
  // Without an application name the program is taken from the first quoted word of `line`.
  // CreateProcessW may write into that buffer, so it must not be constant. When the start fails,
  // exitCode keeps its -1.
  if (CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr,
                     folder.empty() ? nullptr : wideFolder.c_str(), &startup, &process)) {
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD code = 0;
    if (GetExitCodeProcess(process.hProcess, &code)) result.exitCode = static_cast<int>(code);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
  }
  // Closed whether or not the program started, and before the captured files are read.
  for (const HANDLE h : {in, out, err}) {
    if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
  }
  if (outPath.empty()) result.out = readFile(capture / "out");
  result.err = readFile(capture / "err");
  return result;
}

bool underWine() {
  const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  // Wine's ntdll exports this function; the one of Windows does not.
  return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

std::string withoutCarriageReturns(std::string_view text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    // Only a CR directly before an LF is dropped: "a\r\r\nb" becomes "a\r\nb", and a CR at the
    // very end stays.
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    out += text[i];
  }
  return out;
}

SmallDisk::SmallDisk(const std::string& drive, int kib) {
  ULARGE_INTEGER available{};
  ULARGE_INTEGER total{};
  // Only a drive that small: never one with room for anything else.
  if (!GetDiskFreeSpaceExW(wide(drive + "\\").c_str(), &available, &total, nullptr) || total.QuadPart == 0 ||
      total.QuadPart > static_cast<unsigned long long>(kib) * 1024) {
    skipReason_ = "no drive " + drive + " of " + std::to_string(kib) + " KiB to fill (.ci/windows maps one)";
    return;
  }
  std::error_code ignored;
  // Deletes everything on the drive, so it has to stay behind the size test. With `kib` 16, a
  // drive passes only up to 16384 bytes in total.
  for (const auto& entry : fs::directory_iterator(fsPath(drive + "\\"), ignored)) fs::remove_all(entry.path(), ignored);
  path_ = drive;
}

// The drive was not mapped here, so there is nothing to undo. Files left on it go when the next
// SmallDisk for that drive is made.
SmallDisk::~SmallDisk() = default;
#else
SmallDisk::SmallDisk(const std::string&, int kib) {
  if (geteuid() != 0) {
    skipReason_ = "mounting a tmpfs needs root";
    return;
  }
  const std::string mountPoint = folder_ / "klein";
  makeFolders(mountPoint);
  const std::string options = "size=" + std::to_string(kib) + "k";
  if (mount("tmpfs", mountPoint.c_str(), "tmpfs", 0, options.c_str()) != 0) {
    skipReason_ = "cannot mount a tmpfs here";
    return;
  }
  // Set only after the mount succeeded, so the destructor unmounts nothing that was not mounted
  // here.
  path_ = mountPoint;
}

// The body runs before the member folder_ is destroyed, which gives the order needed. MNT_DETACH
// takes the mount out of the tree even while a file on it is still open.
SmallDisk::~SmallDisk() {
  // Before the folder holding it is removed.
  if (!path_.empty()) umount2(path_.c_str(), MNT_DETACH);
}
#endif

#ifndef _WIN32

namespace {

void addOutput(posix_spawn_file_actions_t& actions, int target, const ChildOutput& output) {
  if (output.descriptor >= 0) {
    posix_spawn_file_actions_adddup2(&actions, output.descriptor, target);
  } else {
    posix_spawn_file_actions_addopen(&actions, target, output.path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  }
}

}  // namespace

pid_t startChild(const std::vector<std::string>& argv, const ChildOutput& out, const ChildOutput& err) {
  // posix_spawnp wants pointers to writable characters, hence the copy. The pointers are taken
  // once the vector is complete, as growing it could move the strings. `argv` must hold at least
  // the program.
  std::vector<std::string> strings = argv;
  std::vector<char*> pointers;
  for (std::string& s : strings) pointers.push_back(s.data());
  pointers.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The child carries out these actions in the order they are added.
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  addOutput(actions, 1, out);
  addOutput(actions, 2, err);
  // After the dup2s: a pipe's ends, say, are not left open in the child.
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t all;
  sigfillset(&all);
  posix_spawnattr_setsigdefault(&attributes, &all);
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigmask(&attributes, &none);
  // Without these flags the two signal sets would be stored but not applied.
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
  pid_t pid = -1;
  if (posix_spawnp(&pid, pointers[0], &actions, &attributes, pointers.data(), environ) != 0) pid = -1;
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

int shellStatus(int waitStatus) {
  if (WIFEXITED(waitStatus)) return WEXITSTATUS(waitStatus);
  // SIGINT, number 2, gives 130; SIGKILL, number 9, gives 137.
  if (WIFSIGNALED(waitStatus)) return 128 + WTERMSIG(waitStatus);
  return -1;
}

int waitForChild(pid_t pid) {
  // waitpid takes -1 as "any child", so a failed start must not get that far.
  if (pid < 0) return -1;
  int status = 0;
  pid_t ended = 0;
  // A signal handled by this process can interrupt the wait; the child is then still running, so
  // wait again.
  while ((ended = waitpid(pid, &status, 0)) < 0 && errno == EINTR) {
  }
  return ended == pid ? shellStatus(status) : -1;
}

std::string shellQuote(std::string_view text) {
  std::string quoted = "'";
  for (const char c : text) {
    // Nothing can be escaped inside single quotes: the word is closed, an escaped quote added and
    // the word reopened. it's becomes 'it'\''s'.
    if (c == '\'') quoted += "'\\''"; else quoted += c;
  }
  return quoted + "'";
}

#endif  // _WIN32

// Only the tests that are built with the console exporter know where it is.
#ifdef ORVELTA_EXPORT_EXE
#ifdef _WIN32
ProgramResult runExporter(const std::vector<std::string>& args) {
  const ProgramResult r = runProgram(ORVELTA_EXPORT_EXE, args);
  return {r.exitCode, withoutCarriageReturns(r.out), withoutCarriageReturns(r.err)};
}
#else
ProgramResult runExporter(const std::vector<std::string>& args, const std::string& prefix) {
  TempDir capture;
  // `prefix` stays unquoted so that the shell acts on it; the program and its arguments are quoted
  // and arrive unchanged.
  std::string command = prefix + shellQuote(ORVELTA_EXPORT_EXE);
  for (const std::string& a : args) command += " " + shellQuote(a);
  ProgramResult r;
  r.exitCode = waitForChild(startChild({"/bin/sh", "-c", command}, toFile(capture / "out"), toFile(capture / "err")));
  r.out = readFile(capture / "out");
  r.err = readFile(capture / "err");
  return r;
}
#endif
#endif  // ORVELTA_EXPORT_EXE

std::string testdataFolder() {
  const char* chosen = std::getenv("ORVELTA_TESTDATA");
  // An empty variable counts as not set.
  std::string folder = chosen != nullptr && *chosen != '\0' ? chosen : ORVELTA_TESTDATA_DIR;
#ifdef _WIN32
  // Built on Linux and run under wine, whose drive Z: is the Linux root.
  if (!folder.empty() && folder[0] == '/') folder = "Z:" + folder;
#endif
  // The conversion comes after the drive is added: under wine "/srv/a" becomes "Z:/srv/a" and then
  // "Z:\srv\a".
  return native(folder);
}

std::string testdataPath(std::string_view relative) {
  return testdataFolder() + kPathDelimiter + native(relative);
}

bool testdataPresent() {
  std::error_code ignored;
  return fs::is_directory(testdataFolder(), ignored);
}

std::string testdataMissingReason() {
  return "shared test pictures not found in " + testdataFolder() + " (ORVELTA_TESTDATA names another folder)";
}

TRegionalSettings germanSettings() {
  // Filled in by hand, so the tests don't depend on a German locale being installed.
  TRegionalSettings s;
  s.ShortDateFormat = "%d.%m.%Y";
  s.TimeSeparator = ":";
  s.HourLeadingZero = true;
  s.TwelveHour = false;
  return s;
}

}  // namespace orvelta::testing

namespace {
// Dates in the tables are local time: every test runs in UTC unless it sets
// another zone itself.
const bool kUtcForTests = [] {
#ifdef _WIN32
  // Windows takes its zone from the system, not from TZ.
  orvelta::useTimeZone("UTC");
#else
  // The 1 overwrites a TZ from the environment; tzset then makes the C library read the new value.
  setenv("TZ", "UTC", 1);
  tzset();
#endif
  return true;
}();
}  // namespace
