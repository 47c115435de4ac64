// The loader of the libraries a run needs only now and then (Linux).
#include "platform/shared_library.h"

#include <gtest/gtest.h>

#include <string>

namespace orvelta {
namespace {

TEST(SharedLibrary, BindsEveryFunctionOrSaysWhatIsMissing) {
  struct Case {
    const char* library;
    const char* second;    // the second function asked for
    bool loaded;
    const char* named;     // in the reason where it fails
  };
  const Case cases[] = {
      {"libz.so.1", "inflateEnd", true, ""},
      {"libz.so.1", "orvelta_no_such_function", false, "orvelta_no_such_function"},
      {"liborvelta-no-such-library.so.7", "inflateEnd", false, "liborvelta-no-such-library.so.7"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.library) + " " + c.second);
    const char* names[] = {"inflate", c.second};
    void* addresses[2] = {nullptr, nullptr};
    std::string error;
    EXPECT_EQ(loadLibraryFunctions(c.library, names, addresses, 2, error), c.loaded);
    if (c.loaded) {
      EXPECT_NE(addresses[0], nullptr);
      EXPECT_NE(addresses[1], nullptr);
      EXPECT_EQ(error, "");
    } else {
      EXPECT_NE(error.find(c.named), std::string::npos) << error;
    }
  }
}

// A library that can't be had is tried once: every later call gives the
// same answer and the same reason.
TEST(SharedLibrary, TheFirstAnswerStands) {
  static constexpr const char* kNames[] = {"orvelta_missing"};
  struct Functions {
    void (*missing)();
  };
  LibraryFunctions<Functions> missing("liborvelta-no-such-library.so.7", kNames);
  std::string first;
  std::string second;
  EXPECT_FALSE(missing.bound(first));
  EXPECT_FALSE(missing.bound(second));
  EXPECT_NE(first, "");
  EXPECT_EQ(first, second);
  EXPECT_EQ(missing.functions.missing, nullptr);
}

}  // namespace
}  // namespace orvelta
