// The prober program's side of the channel, and its confinement.
#include <fcntl.h>
#include <limits.h>
#include <seccomp.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/child/probe_channel_posix.h"
#include "platform/child/probe_child.h"
#include "platform/child/sanitized_build.h"

namespace orvelta {
namespace {

int attachedChannel = -1;

std::string errnoText(const char* what, int number) {
  std::string text = what;
  text += ": ";
  text += std::strerror(number);
  return text;
}

// Owns a filter context of libseccomp.
class Filter {
 public:
  explicit Filter(uint32_t otherwise) : context_(seccomp_init(otherwise)) {}
  ~Filter() {
    if (context_ != nullptr) seccomp_release(context_);
  }
  Filter(const Filter&) = delete;
  Filter& operator=(const Filter&) = delete;
  scmp_filter_ctx get() const { return context_; }

 private:
  scmp_filter_ctx context_;
};

// What reading a handed file with the raw library, and answering, needs:
// memory, reads at an offset, the channel, the clock, and ending (abort's
// signal to itself included). Opening by name fails with EACCES, so a
// library that tries to open a side file gets an error it handles; any
// other call ends the process, which the parent names as a stopped probe.
bool loadFilter(std::string& error) {
  Filter filter(SCMP_ACT_KILL_PROCESS);
  if (filter.get() == nullptr) {
    error = "seccomp_init failed";
    return false;
  }
  static const int kAllowed[] = {
      SCMP_SYS(read),          SCMP_SYS(write),        SCMP_SYS(readv),        SCMP_SYS(writev),
      SCMP_SYS(pread64),       SCMP_SYS(preadv),       SCMP_SYS(preadv2),      SCMP_SYS(lseek),
      SCMP_SYS(fstat),         SCMP_SYS(close),        SCMP_SYS(recvmsg),      SCMP_SYS(sendmsg),
      SCMP_SYS(sendto),        SCMP_SYS(recvfrom),     SCMP_SYS(mmap),         SCMP_SYS(munmap),
      SCMP_SYS(mremap),        SCMP_SYS(mprotect),     SCMP_SYS(brk),          SCMP_SYS(madvise),
      SCMP_SYS(futex),         SCMP_SYS(exit),         SCMP_SYS(exit_group),   SCMP_SYS(rt_sigreturn),
      SCMP_SYS(rt_sigprocmask), SCMP_SYS(rt_sigaction), SCMP_SYS(getpid),      SCMP_SYS(gettid),
      SCMP_SYS(tgkill),        SCMP_SYS(clock_gettime), SCMP_SYS(gettimeofday), SCMP_SYS(time),
      SCMP_SYS(getrandom),     SCMP_SYS(sched_yield),
  };
  for (const int call : kAllowed) {
    const int result = seccomp_rule_add(filter.get(), SCMP_ACT_ALLOW, call, 0);
    if (result != 0) {
      error = errnoText("seccomp_rule_add", -result);
      return false;
    }
  }
  // The C library's fstat looks at a descriptor through newfstatat with an
  // empty name; a name is refused.
  const scmp_arg_cmp emptyName{3, SCMP_CMP_MASKED_EQ, AT_EMPTY_PATH, AT_EMPTY_PATH};
  const scmp_arg_cmp aName{3, SCMP_CMP_MASKED_EQ, AT_EMPTY_PATH, 0};
  int result = seccomp_rule_add(filter.get(), SCMP_ACT_ALLOW, SCMP_SYS(newfstatat), 1, emptyName);
  if (result == 0) result = seccomp_rule_add(filter.get(), SCMP_ACT_ERRNO(EACCES), SCMP_SYS(newfstatat), 1, aName);
  // The C library asks whether an output stream is a terminal.
  const scmp_arg_cmp terminalQuery{1, SCMP_CMP_EQ, TCGETS, 0};
  if (result == 0) result = seccomp_rule_add(filter.get(), SCMP_ACT_ALLOW, SCMP_SYS(ioctl), 1, terminalQuery);
  for (const int call : {SCMP_SYS(open), SCMP_SYS(openat), SCMP_SYS(openat2), SCMP_SYS(creat),
                         SCMP_SYS(stat), SCMP_SYS(lstat), SCMP_SYS(access), SCMP_SYS(faccessat),
                         SCMP_SYS(statx), SCMP_SYS(readlink), SCMP_SYS(readlinkat)}) {
    if (result == 0) result = seccomp_rule_add(filter.get(), SCMP_ACT_ERRNO(EACCES), call, 0);
  }
  if (result != 0) {
    error = errnoText("seccomp_rule_add", -result);
    return false;
  }
  // libseccomp sets no_new_privs itself before loading.
  result = seccomp_load(filter.get());
  if (result != 0) {
    error = errnoText("seccomp_load", -result);
    return false;
  }
  return true;
}

}  // namespace

bool attachProbeChannel(int, char**, std::string& error) {
  struct stat channel {};
  if (::fstat(kProbeChannel, &channel) != 0 || !S_ISSOCK(channel.st_mode)) {
    error = "no channel to the parent on descriptor 3";
    return false;
  }
  attachedChannel = kProbeChannel;
  return true;
}

bool confineProbeChild(std::string& error) {
  // Ended with the parent, even while it works on a file.
  if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0) {
    error = errnoText("prctl", errno);
    return false;
  }
  if (::getppid() == 1) {
    error = "the parent is gone";
    return false;
  }
  // Whatever was left open: only the standard descriptors and the channel.
  ::close_range(kProbeChannel + 1, UINT_MAX, 0);
  // No file grows, not even one a descriptor could reach.
  rlimit noGrowth{0, 0};
  ::setrlimit(RLIMIT_FSIZE, &noGrowth);
  if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) {
    error = errnoText("prctl", errno);
    return false;
  }
  if (kSanitizedBuild) return true;
  return loadFilter(error);
}

bool receiveProbeRequest(ReadFile& file, std::string& request) {
  request.resize(kProbeMessageLimit);
  DescriptorMessage message(request.data(), request.size());
  ssize_t got = -1;
  do {
    got = ::recvmsg(attachedChannel, &message.header, MSG_CMSG_CLOEXEC);
  } while (got < 0 && errno == EINTR);
  if (got <= 0) return false;
  int received = -1;
  for (cmsghdr* part = CMSG_FIRSTHDR(&message.header); part != nullptr;
       part = CMSG_NXTHDR(&message.header, part)) {
    if (part->cmsg_level == SOL_SOCKET && part->cmsg_type == SCM_RIGHTS &&
        part->cmsg_len == CMSG_LEN(sizeof(int))) {
      std::memcpy(&received, CMSG_DATA(part), sizeof received);
    }
  }
  if (received < 0 || (message.header.msg_flags & (MSG_TRUNC | MSG_CTRUNC)) != 0) {
    if (received >= 0) ::close(received);
    return false;
  }
  file = ReadFile(received);
  request.resize(static_cast<size_t>(got));
  return true;
}

bool sendProbeReply(std::string_view reply) {
  if (reply.size() > kProbeMessageLimit) return false;
  ssize_t sent = -1;
  do {
    sent = ::send(attachedChannel, reply.data(), reply.size(), MSG_NOSIGNAL);
  } while (sent < 0 && errno == EINTR);
  return sent == static_cast<ssize_t>(reply.size());
}

}  // namespace orvelta
