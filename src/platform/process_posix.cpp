#include "platform/process.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace orvelta {

bool makeStandardDescriptorsValid() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    // open() returns the lowest free descriptor: this one, as the lower ones
    // are valid by now.
    const int opened = ::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
    if (opened != fd) {
      if (opened >= 0) ::close(opened);
      return false;
    }
  }
  return true;
}

void ignoreOutputSignals() {
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGPIPE, &ignore, nullptr);
  sigaction(SIGXFSZ, &ignore, nullptr);
}

bool makeAbsolute(std::string& path, std::string& error) {
  if (!path.empty() && path[0] == '/') return true;
  // With a null buffer the C library sizes it, also past PATH_MAX.
  char* current = getcwd(nullptr, 0);
  if (current == nullptr) {
    error = std::strerror(errno);
    return false;
  }
  std::string joined = current;
  std::free(current);
  if (joined.empty() || joined.back() != '/') joined += '/';
  path = joined + path;
  return true;
}

}  // namespace orvelta
