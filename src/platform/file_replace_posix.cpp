#include "platform/file_replace.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <system_error>
#include <thread>

namespace orvelta {
namespace {

std::string errorText(int error) { return std::strerror(error); }

// The folder part of `path`, "." when it has none.
std::string folderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

bool syncPath(const std::string& path, int flags, std::string& error) {
  const int fd = open(path.c_str(), flags | O_CLOEXEC);
  if (fd < 0) {
    error = errorText(errno);
    return false;
  }
  const bool synced = fsync(fd) == 0;
  if (!synced) error = errorText(errno);
  close(fd);
  return synced;
}

}  // namespace

bool createFileBeside(const std::string& target, std::string& created, std::string& error) {
  const std::string base = target + ".tmp-" + std::to_string(getpid()) + "-";
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string candidate = base + std::to_string(attempt);
    const int fd = open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd >= 0) {
      close(fd);
      created = std::move(candidate);
      return true;
    }
    if (errno != EEXIST) {
      error = errorText(errno);
      return false;
    }
  }
  error = errorText(EEXIST);
  return false;
}

bool syncFile(const std::string& path, std::string& error) { return syncPath(path, O_RDONLY, error); }

bool replaceFile(const std::string& from, const std::string& to, std::string& error) {
  // Who may read and write the file stays as it was.
  struct stat existing {};
  if (stat(to.c_str(), &existing) == 0 && S_ISREG(existing.st_mode) &&
      chmod(from.c_str(), existing.st_mode & 0777) != 0) {
    error = errorText(errno);
    return false;
  }
  if (rename(from.c_str(), to.c_str()) != 0) {
    error = errorText(errno);
    return false;
  }
  // The new name is on the disk only once its folder is; a folder that
  // can't be synced (some file systems refuse) still has the file in place.
  std::string ignored;
  syncPath(folderOf(to), O_RDONLY | O_DIRECTORY, ignored);
  return true;
}

// Bytes added to a file before its thread asks the disk to keep them: the
// disk's cost of keeping bytes grows with their number, so the file's end
// leaves little, and on a disk where each request costs much the requests
// are still few.
constexpr off_t kKeepEvery = 2 << 20;

struct WriteBack::State {
  int fd = -1;
  std::mutex lock;
  std::condition_variable asked;
  off_t written = 0;  // the file's size when start() last looked
  off_t kept = 0;     // what the thread has asked the disk to keep
  int failure = 0;    // errno of the first request the disk refused
  bool ending = false;
  std::thread keeper;

  // The thread's loop: each wait for the disk covers all that was added
  // while the one before went on.
  void keep() {
    std::unique_lock<std::mutex> held(lock);
    for (;;) {
      asked.wait(held, [this] { return ending || written - kept >= kKeepEvery; });
      if (ending) return;
      const off_t target = written;
      held.unlock();
      const int refused = fdatasync(fd) == 0 ? 0 : errno;
      held.lock();
      kept = target;
      if (refused != 0 && failure == 0) failure = refused;
    }
  }
};

WriteBack::WriteBack(const std::string& path) : state_(std::make_unique<State>()) {
  state_->fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
}

WriteBack::~WriteBack() {
  std::string ignored;
  stop(ignored);
  if (state_->fd >= 0) close(state_->fd);
}

bool WriteBack::stop(std::string& error) {
  {
    std::lock_guard<std::mutex> held(state_->lock);
    state_->ending = true;
  }
  state_->asked.notify_all();
  if (state_->keeper.joinable()) state_->keeper.join();
  if (state_->failure == 0) return true;
  error = errorText(state_->failure);
  return false;
}

void WriteBack::start() {
  State& state = *state_;
  if (state.fd < 0) return;
#ifdef __linux__
  sync_file_range(state.fd, 0, 0, SYNC_FILE_RANGE_WRITE);
#endif
  const off_t size = lseek(state.fd, 0, SEEK_END);
  if (size < 0) return;
  std::lock_guard<std::mutex> held(state.lock);
  state.written = size;
  if (state.ending || size - state.kept < kKeepEvery) return;
  // A small file never starts the thread.
  if (!state.keeper.joinable()) {
    try {
      state.keeper = std::thread([&state] { state.keep(); });
    } catch (const std::system_error&) {
      return;  // then the final sync waits for it all
    }
  }
  state.asked.notify_all();
}

void removeFile(const std::string& path) { unlink(path.c_str()); }

}  // namespace orvelta
