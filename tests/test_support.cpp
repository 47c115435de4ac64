#include "test_support.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace fs = std::filesystem;

namespace orvelta::testing {

TempDir::TempDir() {
  std::string pattern = (fs::temp_directory_path() / "orvelta-test-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ignored;
  // Restore permissions a test took away so the folder can be removed.
  for (auto it = fs::recursive_directory_iterator(path_, fs::directory_options::skip_permission_denied, ignored);
       it != fs::recursive_directory_iterator(); it.increment(ignored)) {
    if (it->is_directory(ignored) && !it->is_symlink(ignored)) {
      fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ignored);
    }
  }
  fs::remove_all(path_, ignored);
}

std::string TempDir::operator/(std::string_view relative) const {
  return path_ + "/" + std::string(relative);
}

void writeFile(const std::string& path, std::string_view bytes) {
  const fs::path parent = fs::path(path).parent_path();
  if (!parent.empty()) fs::create_directories(parent);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) throw std::runtime_error("cannot write " + path);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

void makeFolders(const std::string& path) { fs::create_directories(path); }

std::string readFile(const std::string& path) {
  std::error_code ignored;
  if (!fs::is_regular_file(path, ignored)) return {};
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

bool fileExists(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0;
}

void setModificationTime(const std::string& path, long long secondsSinceEpoch) {
  const timespec times[2] = {{static_cast<time_t>(secondsSinceEpoch), 0},
                             {static_cast<time_t>(secondsSinceEpoch), 0}};
  if (::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW) != 0) {
    throw std::runtime_error("cannot set time of " + path);
  }
}

std::string testdataFolder() {
  const char* chosen = std::getenv("ORVELTA_TESTDATA");
  return chosen != nullptr && *chosen != '\0' ? chosen : ORVELTA_TESTDATA_DIR;
}

std::string testdataPath(std::string_view relative) { return testdataFolder() + "/" + std::string(relative); }

bool testdataPresent() {
  std::error_code ignored;
  return fs::is_directory(testdataFolder(), ignored);
}

std::string testdataMissingReason() {
  return "shared test pictures not found in " + testdataFolder() + " (ORVELTA_TESTDATA names another folder)";
}

TRegionalSettings germanSettings() {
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
  setenv("TZ", "UTC", 1);
  tzset();
  return true;
}();
}  // namespace
