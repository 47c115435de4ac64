// plain_walk: the least a walk of this kind can cost on this machine, as a
// yardstick for the export's own figures.
//
//   plain_walk walk|headers FOLDER > rows
//
// A plain walk: readdir, fstatat relative to the open folder, one formatted
// row (path, folder, size, date) per file through a stdio buffer, no
// sorting. "headers" adds, for every name ending in .jpg, .jpeg or .bmp, the
// system calls of a header read: open, fstat, one read of 4 KiB and, for a
// JPEG whose first segment leaves that block, a seek past it and one more
// read.

#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

namespace {

bool headers = false;
char block[4096];

bool endsWith(const char* name, size_t length, const char* suffix) {
  const size_t n = std::strlen(suffix);
  return length >= n && strcasecmp(name + length - n, suffix) == 0;
}

void readHeader(int folder, const char* name, bool jpeg) {
  const int fd = openat(folder, name, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return;
  struct stat st {};
  if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
    const ssize_t got = read(fd, block, sizeof block);
    if (jpeg && got >= 6) {
      const auto* b = reinterpret_cast<const unsigned char*>(block);
      const off_t segmentEnd = 4 + ((b[4] << 8) | b[5]);
      if (segmentEnd > got && lseek(fd, segmentEnd, SEEK_SET) == segmentEnd) {
        if (read(fd, block, sizeof block) < 0) std::perror("read");
      }
    }
  }
  close(fd);
}

void walk(int fd, std::string& path) {
  DIR* dir = fdopendir(fd);
  if (dir == nullptr) {
    close(fd);
    return;
  }
  while (dirent* d = readdir(dir)) {
    const char* name = d->d_name;
    if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'))) continue;
    if (d->d_type == DT_DIR) {
      const int sub = openat(fd, name, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      if (sub < 0) continue;
      const size_t length = path.size();
      path.append(name).push_back('/');
      walk(sub, path);
      path.resize(length);
      continue;
    }
    struct stat st {};
    if (fstatat(fd, name, &st, 0) != 0) continue;
    std::tm t{};
    localtime_r(&st.st_mtime, &t);
    std::printf("%s%s;%s;%lld;%02d.%02d.%04d %02d:%02d:%02d\r\n", path.c_str(), name, path.c_str(),
                static_cast<long long>(st.st_size), t.tm_mday, t.tm_mon + 1, t.tm_year + 1900, t.tm_hour,
                t.tm_min, t.tm_sec);
    if (headers) {
      const size_t length = std::strlen(name);
      const bool jpeg = endsWith(name, length, ".jpg") || endsWith(name, length, ".jpeg");
      if (jpeg || endsWith(name, length, ".bmp")) readHeader(fd, name, jpeg);
    }
  }
  closedir(dir);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3 || (std::strcmp(argv[1], "walk") != 0 && std::strcmp(argv[1], "headers") != 0)) {
    std::fprintf(stderr, "usage: plain_walk walk|headers FOLDER\n");
    return 64;
  }
  headers = std::strcmp(argv[1], "headers") == 0;
  static char buffer[64 * 1024];
  std::setvbuf(stdout, buffer, _IOFBF, sizeof buffer);
  const int fd = open(argv[2], O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) {
    std::perror(argv[2]);
    return 1;
  }
  std::string path;
  walk(fd, path);
  return std::fflush(stdout) == 0 ? 0 : 1;
}
