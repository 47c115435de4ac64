#pragma once

#include <locale.h>

#include <string>
#include <string_view>

#include "platform/regional_settings.h"

namespace orvelta::testing {

// A fresh folder under the system's temporary folder, removed with its
// contents when the object goes. path() ends without a delimiter.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  // path() + "/" + relative
  std::string operator/(std::string_view relative) const;

 private:
  std::string path_;
};

// Writes `bytes` to `path`, creating missing parent folders.
void writeFile(const std::string& path, std::string_view bytes);
// Creates the folder `path` and missing parents.
void makeFolders(const std::string& path);
// The whole content of `path`; empty when it can't be read.
std::string readFile(const std::string& path);
bool fileExists(const std::string& path);
// Sets the modification time of `path` to `secondsSinceEpoch`.
void setModificationTime(const std::string& path, long long secondsSinceEpoch);
// Makes a named locale the calling thread's locale for the object's lifetime.
class ThreadLocale {
 public:
  explicit ThreadLocale(const char* name) : locale_(newlocale(LC_ALL_MASK, name, nullptr)) {
    if (locale_ != nullptr) previous_ = uselocale(locale_);
  }
  ~ThreadLocale() {
    if (locale_ == nullptr) return;
    uselocale(previous_);
    freelocale(locale_);
  }
  ThreadLocale(const ThreadLocale&) = delete;
  ThreadLocale& operator=(const ThreadLocale&) = delete;
  bool available() const { return locale_ != nullptr; }

 private:
  locale_t locale_;
  locale_t previous_ = nullptr;
};

// The shared test pictures: real files from other programs, kept beside the
// project and never in it. The folder is ORVELTA_TESTDATA when that is set,
// else the one the tests were built with.
std::string testdataFolder();
// Path of a file below the shared test pictures.
std::string testdataPath(std::string_view relative);
// Whether the shared test pictures are there; a test that needs them skips
// with ORVELTA_SKIP_WITHOUT_TESTDATA() when they are not.
bool testdataPresent();
// The one-line reason a test gives for skipping without them.
std::string testdataMissingReason();

// A German user's date column: "19.06.2005 14:03:22".
TRegionalSettings germanSettings();

}  // namespace orvelta::testing

// Skips the calling test, naming the folder, when the shared test pictures
// are missing: a clone without them still runs every test that makes its
// own pictures.
#define ORVELTA_SKIP_WITHOUT_TESTDATA()                                                     \
  do {                                                                                      \
    if (!::orvelta::testing::testdataPresent()) {                                           \
      GTEST_SKIP() << ::orvelta::testing::testdataMissingReason();                          \
    }                                                                                       \
  } while (false)
