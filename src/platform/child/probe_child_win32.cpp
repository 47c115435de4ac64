#include "platform/child/probe_child.h"

#include <windows.h>
// After windows.h, which it needs.
#include <psapi.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cstring>
#include <vector>

#include "platform/text_win32.h"

// The channel is one duplex named pipe: the parent's end overlapped, so that
// it waits for a reply in steps and looks at the child's time between them;
// the child's end a plain handle it inherits, named on its command line
// ("--channel 1234"). A request is the handle value of the file duplicated
// into the child (8 bytes), the request's length (4 bytes) and its bytes; a
// reply its length (4 bytes) and its bytes, all in the machine's byte order.

namespace orvelta {
namespace {

constexpr DWORD kWaitStepMilliseconds = 50;
constexpr DWORD kPipeBuffer = 16 * 1024;

// Owns a handle; INVALID_HANDLE_VALUE and null both mean none.
class Handle {
 public:
  Handle() = default;
  explicit Handle(HANDLE handle) : handle_(handle == INVALID_HANDLE_VALUE ? nullptr : handle) {}
  Handle(Handle&& other) noexcept : handle_(other.release()) {}
  Handle& operator=(Handle&& other) noexcept {
    if (this != &other) reset(other.release());
    return *this;
  }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  ~Handle() { reset(); }

  HANDLE get() const { return handle_; }
  explicit operator bool() const { return handle_ != nullptr; }
  HANDLE release() {
    HANDLE handle = handle_;
    handle_ = nullptr;
    return handle;
  }
  void reset(HANDLE handle = nullptr) {
    if (handle_ != nullptr) CloseHandle(handle_);
    handle_ = handle == INVALID_HANDLE_VALUE ? nullptr : handle;
  }

 private:
  HANDLE handle_ = nullptr;
};

std::string lastErrorText(const char* what) { return std::string(what) + ": " + systemErrorText(GetLastError()); }

uint64_t milliseconds(const FILETIME& kernel, const FILETIME& user) {
  const auto ticks = [](const FILETIME& time) {
    return (uint64_t{time.dwHighDateTime} << 32) | time.dwLowDateTime;
  };
  return (ticks(kernel) + ticks(user)) / 10000;  // 100 ns ticks
}

// The processor time the child has spent, in milliseconds: the process's,
// or its main thread's where that is more (wine keeps the times of another
// process nearly still, but those of its threads).
uint64_t processorMilliseconds(HANDLE process, HANDLE mainThread) {
  FILETIME created, exited, kernel, user;
  uint64_t spent = 0;
  if (GetProcessTimes(process, &created, &exited, &kernel, &user)) spent = milliseconds(kernel, user);
  if (GetThreadTimes(mainThread, &created, &exited, &kernel, &user)) {
    spent = std::max(spent, milliseconds(kernel, user));
  }
  return spent;
}

// The memory the child has committed; 0 where it can't be told.
uint64_t committedBytes(HANDLE process) {
  PROCESS_MEMORY_COUNTERS counters{};
  counters.cb = sizeof counters;
  return GetProcessMemoryInfo(process, &counters, sizeof counters) ? counters.PagefileUsage : 0;
}

// A pipe name no other channel of any process has at the same time.
std::wstring uniquePipeName() {
  static std::atomic<unsigned> counter{0};
  return L"\\\\.\\pipe\\orvelta-probe-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
         std::to_wstring(counter.fetch_add(1)) + L"-" + std::to_wstring(GetTickCount64());
}

void putBytes(std::string& frame, const void* value, size_t size) {
  frame.append(static_cast<const char*>(value), size);
}

}  // namespace

struct ProbeChild::State {
  TChildBudget budget;
  Handle process;
  Handle mainThread;
  Handle job;
  Handle channel;  // the parent's end, overlapped
  Handle event;    // for the channel's overlapped reads and writes
  bool spent = false;

  // Ends the child and waits until it is gone; the object is spent.
  void end() {
    spent = true;
    if (process) {
      TerminateProcess(process.get(), 1);
      WaitForSingleObject(process.get(), INFINITE);
    }
    channel.reset();
  }

  // Writes all of `bytes`; false when the channel is gone.
  bool write(const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
      OVERLAPPED at{};
      at.hEvent = event.get();
      DWORD wrote = 0;
      const DWORD size = static_cast<DWORD>(bytes.size() - done);
      if (!WriteFile(channel.get(), bytes.data() + done, size, &wrote, &at)) {
        if (GetLastError() != ERROR_IO_PENDING) return false;
        // The pipe's buffer takes a whole request: this wait is short, and
        // a child that is gone breaks the pipe and ends it.
        if (!GetOverlappedResult(channel.get(), &at, &wrote, TRUE)) return false;
      }
      if (wrote == 0) return false;
      done += wrote;
    }
    return true;
  }

  // Reads exactly `size` bytes into `buffer` within the budget, counted from
  // `startTick` and the child's processor time `startCpu`.
  TChildAnswer read(char* buffer, size_t size, uint64_t startTick, uint64_t startCpu) {
    size_t done = 0;
    while (done < size) {
      OVERLAPPED at{};
      at.hEvent = event.get();
      DWORD got = 0;
      bool complete = ::ReadFile(channel.get(), buffer + done, static_cast<DWORD>(size - done), &got, &at);
      if (!complete) {
        if (GetLastError() != ERROR_IO_PENDING) return TChildAnswer::ended;  // the child's end is closed
        const HANDLE waits[] = {event.get(), process.get()};
        for (;;) {
          // The read's event comes first: a reply written just before the
          // child ended still counts.
          const DWORD woke = WaitForMultipleObjects(2, waits, FALSE, kWaitStepMilliseconds);
          if (woke == WAIT_OBJECT_0) {
            complete = GetOverlappedResult(channel.get(), &at, &got, FALSE);
            if (!complete) return TChildAnswer::ended;
            break;
          }
          TChildAnswer stop = TChildAnswer::answered;
          if (woke == WAIT_OBJECT_0 + 1) {
            stop = TChildAnswer::ended;
          } else if (woke != WAIT_TIMEOUT) {
            stop = TChildAnswer::failed;
          } else if (GetTickCount64() - startTick >= budget.WallMilliseconds ||
                     processorMilliseconds(process.get(), mainThread.get()) - startCpu >= budget.CpuMilliseconds) {
            stop = TChildAnswer::overBudget;
          } else if (committedBytes(process.get()) > budget.MemoryBytes) {
            // Where the job's limit is not held (wine), ended as the limit
            // would have ended it.
            stop = TChildAnswer::ended;
          }
          if (stop == TChildAnswer::answered) continue;
          // The read may not outlive its buffer and OVERLAPPED.
          CancelIoEx(channel.get(), &at);
          GetOverlappedResult(channel.get(), &at, &got, TRUE);
          return stop;
        }
      }
      if (got == 0) return TChildAnswer::ended;
      done += got;
    }
    return TChildAnswer::answered;
  }
};

std::unique_ptr<ProbeChild> ProbeChild::start(const std::string& program, const TChildBudget& budget,
                                              std::string& error) {
  std::wstring wideProgram;
  if (!toWide(program, wideProgram)) {
    error = "the helper program's name is not valid UTF-8";
    return nullptr;
  }
  auto state = std::make_unique<State>();
  state->budget = budget;

  const std::wstring pipeName = uniquePipeName();
  state->channel.reset(CreateNamedPipeW(
      pipeName.c_str(), PIPE_ACCESS_DUPLEX | FILE_FLAG_OVERLAPPED | FILE_FLAG_FIRST_PIPE_INSTANCE,
      PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS, 1, kPipeBuffer, kPipeBuffer,
      0, nullptr));
  if (!state->channel) {
    error = lastErrorText("the channel can't be made");
    return nullptr;
  }
  state->event.reset(CreateEventW(nullptr, TRUE, FALSE, nullptr));
  if (!state->event) {
    error = lastErrorText("the channel can't be made");
    return nullptr;
  }
  // The child's handles are inheritable, but only those named in the list
  // below go to it, not those another thread makes for its own child now.
  SECURITY_ATTRIBUTES inherited{sizeof inherited, nullptr, TRUE};
  // One instance only: once this end is connected no one else can connect.
  Handle childEnd(CreateFileW(pipeName.c_str(), GENERIC_READ | GENERIC_WRITE, 0, &inherited, OPEN_EXISTING, 0,
                              nullptr));
  if (!childEnd) {
    error = lastErrorText("the channel can't be made");
    return nullptr;
  }
  // The end just opened is the pipe's one connection; anything else means
  // the pipe is not ours alone.
  OVERLAPPED connecting{};
  connecting.hEvent = state->event.get();
  if (ConnectNamedPipe(state->channel.get(), &connecting) || GetLastError() != ERROR_PIPE_CONNECTED) {
    error = lastErrorText("the channel can't be connected");
    CancelIoEx(state->channel.get(), &connecting);
    DWORD ignored = 0;
    GetOverlappedResult(state->channel.get(), &connecting, &ignored, TRUE);
    return nullptr;
  }
  Handle nul(CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherited,
                         OPEN_EXISTING, 0, nullptr));
  if (!nul) {
    error = lastErrorText("the null device can't be opened");
    return nullptr;
  }

  state->job.reset(CreateJobObjectW(nullptr, nullptr));
  JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
  limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_PROCESS_MEMORY | JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE |
                                            JOB_OBJECT_LIMIT_DIE_ON_UNHANDLED_EXCEPTION |
                                            JOB_OBJECT_LIMIT_ACTIVE_PROCESS;
  limits.BasicLimitInformation.ActiveProcessLimit = 1;  // the child starts no other program
  limits.ProcessMemoryLimit = static_cast<SIZE_T>(budget.MemoryBytes);
  if (!state->job || !SetInformationJobObject(state->job.get(), JobObjectExtendedLimitInformation, &limits,
                                              sizeof limits)) {
    error = lastErrorText("the child's job object can't be made");
    return nullptr;
  }

  HANDLE handed[] = {childEnd.get(), nul.get()};
  SIZE_T listSize = 0;
  InitializeProcThreadAttributeList(nullptr, 1, 0, &listSize);
  std::vector<char> listBytes(listSize);
  auto* list = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(listBytes.data());
  if (!InitializeProcThreadAttributeList(list, 1, 0, &listSize)) {
    error = lastErrorText("the child's handle list can't be made");
    return nullptr;
  }
  struct ListEnd {
    LPPROC_THREAD_ATTRIBUTE_LIST list;
    ~ListEnd() { DeleteProcThreadAttributeList(list); }
  } listEnd{list};
  if (!UpdateProcThreadAttribute(list, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, handed, sizeof handed, nullptr,
                                 nullptr)) {
    error = lastErrorText("the child's handle list can't be made");
    return nullptr;
  }
  STARTUPINFOEXW startup{};
  startup.StartupInfo.cb = sizeof startup;
  startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
  startup.StartupInfo.hStdInput = nul.get();
  startup.StartupInfo.hStdOutput = nul.get();
  startup.StartupInfo.hStdError = nul.get();
  startup.lpAttributeList = list;

  std::wstring commandLine = L"\"" + wideProgram + L"\" --channel " +
                             std::to_wstring(reinterpret_cast<uintptr_t>(childEnd.get()));
  PROCESS_INFORMATION started{};
  // Suspended until it is in the job, so that it reads nothing unconfined.
  if (!CreateProcessW(wideProgram.c_str(), commandLine.data(), nullptr, nullptr, TRUE,
                      CREATE_SUSPENDED | EXTENDED_STARTUPINFO_PRESENT | CREATE_NO_WINDOW, nullptr, nullptr,
                      &startup.StartupInfo, &started)) {
    error = lastErrorText("the helper program can't be started");
    return nullptr;
  }
  state->process.reset(started.hProcess);
  state->mainThread.reset(started.hThread);
  if (!AssignProcessToJobObject(state->job.get(), state->process.get())) {
    error = lastErrorText("the helper program can't be put in its job object");
    state->end();
    return nullptr;
  }
  if (ResumeThread(state->mainThread.get()) == static_cast<DWORD>(-1)) {
    error = lastErrorText("the helper program can't be resumed");
    state->end();
    return nullptr;
  }
  return std::unique_ptr<ProbeChild>(new ProbeChild(std::move(state)));
}

ProbeChild::ProbeChild(std::unique_ptr<State> state) : state_(std::move(state)) {}

// Closing the job ends the child too (kill on close); ending it first lets
// the wait below tell when it is gone.
ProbeChild::~ProbeChild() { state_->end(); }

TChildAnswer ProbeChild::ask(const ReadFile& file, std::string_view request, std::string& reply) {
  reply.clear();
  State& state = *state_;
  if (state.spent) return TChildAnswer::failed;
  if (request.size() > kProbeMessageLimit || !file.isOpen()) {
    state.end();
    return TChildAnswer::failed;
  }
  HANDLE inChild = nullptr;
  if (!DuplicateHandle(GetCurrentProcess(), reinterpret_cast<HANDLE>(file.nativeHandle()), state.process.get(),
                       &inChild, 0, FALSE, DUPLICATE_SAME_ACCESS)) {
    state.end();
    return TChildAnswer::failed;
  }
  std::string frame;
  const uint64_t handleValue = reinterpret_cast<uintptr_t>(inChild);
  const uint32_t length = static_cast<uint32_t>(request.size());
  putBytes(frame, &handleValue, sizeof handleValue);
  putBytes(frame, &length, sizeof length);
  frame.append(request);

  const uint64_t startTick = GetTickCount64();
  const uint64_t startCpu = processorMilliseconds(state.process.get(), state.mainThread.get());
  if (!state.write(frame)) {
    // Gone before it took the request: it ended, or never started reading.
    const bool gone = WaitForSingleObject(state.process.get(), 0) == WAIT_OBJECT_0;
    state.end();
    return gone ? TChildAnswer::ended : TChildAnswer::failed;
  }
  uint32_t replyLength = 0;
  TChildAnswer answer = state.read(reinterpret_cast<char*>(&replyLength), sizeof replyLength, startTick, startCpu);
  if (answer == TChildAnswer::answered && replyLength > kProbeMessageLimit) answer = TChildAnswer::failed;
  if (answer == TChildAnswer::answered) {
    reply.resize(replyLength);
    answer = state.read(reply.data(), reply.size(), startTick, startCpu);
  }
  if (answer != TChildAnswer::answered) {
    reply.clear();
    state.end();
  }
  return answer;
}

// The child's side.

namespace {

HANDLE childChannel = nullptr;

// A fault ends the child at once: no error box, no debugger started for it
// (wine starts one whatever the error mode says, and waits for it), so the
// parent sees the child end at the moment it faulted.
LONG WINAPI endOnFault(EXCEPTION_POINTERS* fault) {
  TerminateProcess(GetCurrentProcess(), fault->ExceptionRecord->ExceptionCode);
  return EXCEPTION_EXECUTE_HANDLER;
}

void noFaultBoxes() {
  SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
  SetUnhandledExceptionFilter(endOnFault);
}

// Reads exactly `size` bytes; false at the channel's end or on an error.
bool readExactly(void* buffer, size_t size) {
  auto* at = static_cast<char*>(buffer);
  while (size > 0) {
    DWORD got = 0;
    if (!::ReadFile(childChannel, at, static_cast<DWORD>(size), &got, nullptr) || got == 0) return false;
    at += got;
    size -= got;
  }
  return true;
}

bool writeAll(const char* bytes, size_t size) {
  while (size > 0) {
    DWORD wrote = 0;
    if (!WriteFile(childChannel, bytes, static_cast<DWORD>(size), &wrote, nullptr) || wrote == 0) return false;
    bytes += wrote;
    size -= wrote;
  }
  return true;
}

}  // namespace

bool attachProbeChannel(int argc, char** argv, std::string& error) {
  noFaultBoxes();  // from the start, before the raw library is set up
  if (argc != 3 || std::strcmp(argv[1], "--channel") != 0) {
    error = "started without its channel (--channel HANDLE): it is started by orvelta-export";
    return false;
  }
  const char* const text = argv[2];
  const char* const end = text + std::strlen(text);
  uintptr_t value = 0;
  const auto parsed = std::from_chars(text, end, value);
  if (parsed.ec != std::errc() || parsed.ptr != end || value == 0) {
    error = std::string("the channel is no handle: ") + text;
    return false;
  }
  const HANDLE channel = reinterpret_cast<HANDLE>(value);
  if (GetFileType(channel) != FILE_TYPE_PIPE) {
    error = std::string("the channel ") + text + " is no pipe";
    return false;
  }
  childChannel = channel;
  return true;
}

// The job object holds the child's memory; what is left here is that a
// fault shows no box that would wait for a user.
bool confineProbeChild(std::string& error) {
  noFaultBoxes();
  if (childChannel == nullptr) {
    error = "no channel attached";
    return false;
  }
  return true;
}

bool receiveProbeRequest(ReadFile& file, std::string& request) {
  uint64_t handleValue = 0;
  uint32_t length = 0;
  if (!readExactly(&handleValue, sizeof handleValue) || !readExactly(&length, sizeof length) ||
      length > kProbeMessageLimit) {
    return false;
  }
  request.resize(length);
  if (!readExactly(request.data(), request.size())) return false;
  file = ReadFile(static_cast<intptr_t>(handleValue));
  return true;
}

bool sendProbeReply(std::string_view reply) {
  const uint32_t length = static_cast<uint32_t>(reply.size());
  return writeAll(reinterpret_cast<const char*>(&length), sizeof length) && writeAll(reply.data(), reply.size());
}

std::string helperProgramPath(const std::string& name) {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (length == 0) return {};
    if (length < path.size()) {
      path.resize(length);
      break;
    }
    path.resize(path.size() * 2);
  }
  std::wstring wideName;
  if (!toWide(name, wideName)) return {};
  path.erase(path.find_last_of(L"\\/") + 1);
  path += wideName + L".exe";
  const DWORD attributes = GetFileAttributesW(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return {};
  return toUtf8(path);
}

}  // namespace orvelta
