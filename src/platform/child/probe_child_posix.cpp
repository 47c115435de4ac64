#include "platform/child/probe_child.h"

#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

#include "platform/child/probe_channel_posix.h"
#include "platform/child/sanitized_build.h"

namespace orvelta {
namespace {

// How often a wait for the reply looks at the child's processor time.
constexpr int kLookEveryMilliseconds = 20;

std::string errnoText(const char* what) {
  std::string text = what;
  text += ": ";
  text += std::strerror(errno);
  return text;
}

// The processors the program was started on, read before any thread binds
// itself: a child takes them all, not the one of the worker that started
// it, since any worker may hand it the next file.
struct StartProcessors {
  cpu_set_t set{};
  bool known = false;
  StartProcessors() { known = ::sched_getaffinity(0, sizeof set, &set) == 0; }
};
const StartProcessors startProcessors;

uint64_t cpuNanoseconds(clockid_t clock) {
  timespec now{};
  if (clock_gettime(clock, &now) != 0) return 0;
  return static_cast<uint64_t>(now.tv_sec) * 1000000000u + static_cast<uint64_t>(now.tv_nsec);
}

}  // namespace

struct ProbeChild::State {
  pid_t pid = -1;
  int channel = -1;
  clockid_t cpuClock{};
  bool haveCpuClock = false;
  TChildBudget budget;
  int processor = -1;  // the one processor it is kept to; -1: those the program started on

  // Keeps the child to the processor of the calling thread where that is
  // bound to one, else lets it run on those the program started on. The
  // caller waits while the child works: on the caller's processor the two
  // hand over to each other there, where otherwise each request and each
  // reply woke a thread on another processor (a run with --formats all over
  // 100,000 files, a tenth of them raws, took 0.85x the time kept).
  void followCaller() {
    cpu_set_t own;
    CPU_ZERO(&own);
    int only = -1;
    if (::sched_getaffinity(0, sizeof own, &own) == 0 && CPU_COUNT(&own) == 1) {
      for (int c = 0; c < CPU_SETSIZE && only < 0; ++c) {
        if (CPU_ISSET(c, &own)) only = c;
      }
    }
    if (only == processor) return;
    if (only >= 0) {
      ::sched_setaffinity(pid, sizeof own, &own);
    } else if (startProcessors.known) {
      ::sched_setaffinity(pid, sizeof startProcessors.set, &startProcessors.set);
    }
    processor = only;
  }

  // Ends the child at once and reaps it.
  void end() {
    if (channel >= 0) {
      ::close(channel);
      channel = -1;
    }
    if (pid > 0) {
      ::kill(pid, SIGKILL);
      while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
      }
      pid = -1;
    }
  }
};

ProbeChild::ProbeChild(std::unique_ptr<State> state) : state_(std::move(state)) {}

ProbeChild::~ProbeChild() {
  if (state_ != nullptr) state_->end();
}

std::unique_ptr<ProbeChild> ProbeChild::start(const std::string& program, const TChildBudget& budget,
                                              std::string& error) {
  if (program.empty()) {
    error = "no program to start";
    return nullptr;
  }
  // A sequenced packet socket keeps each request and reply one message, and
  // carries the file's descriptor with its request.
  int ends[2];
  if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, ends) != 0) {
    error = errnoText("socketpair");
    return nullptr;
  }
  auto state = std::make_unique<State>();
  state->budget = budget;
  state->channel = ends[0];

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  // dup2 onto itself would keep close-on-exec: the child's end is never 3
  // here, as 3 is taken by the parent's end or lower descriptors are free.
  int childEnd = ends[1];
  if (childEnd == kProbeChannel) {
    childEnd = ::fcntl(ends[1], F_DUPFD_CLOEXEC, kProbeChannel + 1);
    ::close(ends[1]);
    if (childEnd < 0) {
      error = errnoText("fcntl");
      ::close(ends[0]);
      posix_spawn_file_actions_destroy(&actions);
      return nullptr;
    }
  }
  posix_spawn_file_actions_adddup2(&actions, childEnd, kProbeChannel);
  // Nothing else of the parent's reaches the child, also descriptors that
  // some library opened without close-on-exec.
  posix_spawn_file_actions_addclosefrom_np(&actions, kProbeChannel + 1);

  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t all;
  sigfillset(&all);
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigdefault(&attributes, &all);
  posix_spawnattr_setsigmask(&attributes, &none);
  // A group of its own: a Ctrl-C at the terminal reaches the run, which
  // stops and ends its children, not the children behind its back.
  posix_spawnattr_setpgroup(&attributes, 0);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETPGROUP);

  char* argv[] = {const_cast<char*>(program.c_str()), nullptr};
  char* environment[] = {nullptr};
  pid_t pid = -1;
  const int spawned = ::posix_spawn(&pid, program.c_str(), &actions, &attributes, argv, environment);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  ::close(childEnd);
  if (spawned != 0) {
    error = program + ": " + std::strerror(spawned);
    ::close(ends[0]);
    return nullptr;
  }
  state->pid = pid;
  if (startProcessors.known) ::sched_setaffinity(pid, sizeof startProcessors.set, &startProcessors.set);

  // Set before the first request, so before the child has read anything.
  rlimit noCore{0, 0};
  ::prlimit(pid, RLIMIT_CORE, &noCore, nullptr);
  if (!kSanitizedBuild && budget.MemoryBytes != 0) {
    rlimit memory{budget.MemoryBytes, budget.MemoryBytes};
    if (::prlimit(pid, RLIMIT_AS, &memory, nullptr) != 0) {
      error = errnoText("prlimit");
      state->end();
      return nullptr;
    }
  }
  state->haveCpuClock = ::clock_getcpuclockid(pid, &state->cpuClock) == 0;
  return std::unique_ptr<ProbeChild>(new ProbeChild(std::move(state)));
}

TChildAnswer ProbeChild::ask(const ReadFile& file, std::string_view request, std::string& reply) {
  State& s = *state_;
  if (s.pid <= 0 || request.size() > kProbeMessageLimit || !file.isOpen()) return TChildAnswer::failed;

  s.followCaller();
  DescriptorMessage message(const_cast<char*>(request.data()), request.size());
  cmsghdr* rights = CMSG_FIRSTHDR(&message.header);
  rights->cmsg_level = SOL_SOCKET;
  rights->cmsg_type = SCM_RIGHTS;
  rights->cmsg_len = CMSG_LEN(sizeof(int));
  const int fd = static_cast<int>(file.nativeHandle());
  std::memcpy(CMSG_DATA(rights), &fd, sizeof fd);
  ssize_t sent = -1;
  do {
    sent = ::sendmsg(s.channel, &message.header, MSG_NOSIGNAL);
  } while (sent < 0 && errno == EINTR);
  if (sent != static_cast<ssize_t>(request.size())) {
    s.end();
    return TChildAnswer::ended;
  }

  const uint64_t cpuStart = s.haveCpuClock ? cpuNanoseconds(s.cpuClock) : 0;
  const auto wallStart = std::chrono::steady_clock::now();
  const uint64_t cpuLimit = uint64_t{s.budget.CpuMilliseconds} * 1000000u;
  for (;;) {
    pollfd wait{s.channel, POLLIN, 0};
    const int ready = ::poll(&wait, 1, kLookEveryMilliseconds);
    if (ready < 0 && errno != EINTR) {
      s.end();
      return TChildAnswer::failed;
    }
    if (ready > 0) break;
    const bool cpuOver = s.haveCpuClock && cpuNanoseconds(s.cpuClock) - cpuStart > cpuLimit;
    const auto waited = std::chrono::steady_clock::now() - wallStart;
    if (cpuOver || waited > std::chrono::milliseconds(s.budget.WallMilliseconds)) {
      s.end();
      return TChildAnswer::overBudget;
    }
  }

  reply.resize(kProbeMessageLimit + 1);
  iovec into{reply.data(), reply.size()};
  msghdr answer{};
  answer.msg_iov = &into;
  answer.msg_iovlen = 1;
  ssize_t got = -1;
  do {
    got = ::recvmsg(s.channel, &answer, MSG_CMSG_CLOEXEC);
  } while (got < 0 && errno == EINTR);
  if (got <= 0) {
    // The channel closed: the child is ending or gone.
    s.end();
    reply.clear();
    return TChildAnswer::ended;
  }
  if ((answer.msg_flags & (MSG_TRUNC | MSG_CTRUNC)) != 0 || static_cast<size_t>(got) > kProbeMessageLimit) {
    s.end();
    reply.clear();
    return TChildAnswer::failed;
  }
  reply.resize(static_cast<size_t>(got));
  return TChildAnswer::answered;
}

std::string helperProgramPath(const std::string& name) {
  std::string self(PATH_MAX, '\0');
  const ssize_t length = ::readlink("/proc/self/exe", self.data(), self.size());
  if (length <= 0 || static_cast<size_t>(length) >= self.size()) return {};
  self.resize(static_cast<size_t>(length));
  const size_t slash = self.rfind('/');
  if (slash == std::string::npos) return {};
  const std::string folder = self.substr(0, slash + 1);
  for (const std::string& candidate : {folder + name, folder + "../libexec/orvelta/" + name}) {
    if (::access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return {};
}

}  // namespace orvelta
