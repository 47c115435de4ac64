#include "platform/file_replace.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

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

WriteBack::WriteBack(const std::string& path) : fd_(open(path.c_str(), O_RDONLY | O_CLOEXEC)) {}

WriteBack::~WriteBack() {
  if (fd_ >= 0) close(fd_);
}

void WriteBack::start() {
#ifdef __linux__
  if (fd_ >= 0) sync_file_range(fd_, 0, 0, SYNC_FILE_RANGE_WRITE);
#endif
}

void removeFile(const std::string& path) { unlink(path.c_str()); }

}  // namespace orvelta
