/*
 * Answers what is at a path and whether two paths reach one file, using stat and lstat. Existing
 * files are compared by device and inode. When neither path exists, links are followed by hand to
 * the place a file would be created, and the name and folder there are compared instead.
 */
#include "platform/file_identity.h"

#include <sys/stat.h>
#include <unistd.h>

#include <string_view>
#include <vector>

namespace orvelta {
namespace {

// Links one after the other before the system gives up with ELOOP.
constexpr int kLinkHops = 40;

// The folder part of `path` ("." when it has none) and the name after it.
std::string folderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string_view nameOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  // The view points into `path`, so the string passed in must outlive it.
  return slash == std::string::npos ? std::string_view(path) : std::string_view(path).substr(slash + 1);
}

// An inode number is unique only within its device, so both must match.
bool sameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

}  // namespace

FileKind fileKindAt(const std::string& path) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) return FileKind::missing;
  if (S_ISREG(st.st_mode)) return FileKind::regular;
  if (S_ISDIR(st.st_mode)) return FileKind::folder;
  return FileKind::other;
}

bool namesSameFile(const std::string& a, const std::string& b) {
  struct stat sa {};
  struct stat sb {};
  const bool hasA = stat(a.c_str(), &sa) == 0;
  const bool hasB = stat(b.c_str(), &sb) == 0;
  if (hasA || hasB) return hasA && hasB && sameFile(sa, sb);
  // A link whose target is missing creates that target.
  const std::string placeA = followLinks(a);
  const std::string placeB = followLinks(b);
  if (nameOf(placeA) != nameOf(placeB)) return false;
  return stat(folderOf(placeA).c_str(), &sa) == 0 && stat(folderOf(placeB).c_str(), &sb) == 0 && sameFile(sa, sb);
}

std::string followLinks(const std::string& path) {
  std::string at = path;
  for (int hop = 0; hop < kLinkHops; ++hop) {
    struct stat st {};
    if (lstat(at.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return at;
    // The spare byte reveals a target that grew after lstat: a completely filled buffer counts as
    // cut short. Where the size is reported as 0, room for 255 bytes is assumed.
    std::vector<char> target(static_cast<size_t>(st.st_size > 0 ? st.st_size : 255) + 1);
    const ssize_t length = readlink(at.c_str(), target.data(), target.size());
    if (length <= 0 || static_cast<size_t>(length) >= target.size()) return at;  // changed meanwhile
    std::string next(target.data(), static_cast<size_t>(length));
    // With `at` "a/b" and target "c", the next path is "a/c".
    if (next[0] != '/' && at.find('/') != std::string::npos) {
      const std::string folder = folderOf(at);
      next = (folder == "/" ? folder : folder + "/") + next;
    }
    at = std::move(next);
  }
  // Still a link after 40 hops: the caller gets the path it passed in.
  return path;
}

}  // namespace orvelta
