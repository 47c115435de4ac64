// The probe child: a file handed to a process of its own, and the ways that
// process can fail to answer, each ending it and never the caller.

#include "platform/child/probe_child.h"
#include "platform/child/sanitized_build.h"

#ifndef _WIN32
#include <pthread.h>
#include <signal.h>
#endif

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "test_support.h"

using namespace orvelta;
using namespace orvelta::testing;

namespace {

// A quarter of what tests/probe_child_echo.cpp grows to when asked.
constexpr uint64_t kChildMemory = uint64_t{128} << 20;

class ProbeChildTest : public ::testing::Test {
 protected:
  void SetUp() override {
    program_ = helperProgramPath("probe_child_echo");
    ASSERT_FALSE(program_.empty()) << "probe_child_echo is not beside the test program";
    writeFile(dir_ / "picture.raw", "RAW HEADER 0123456789");
  }

  std::unique_ptr<ProbeChild> start(const TChildBudget& budget = budgetOf(2000, 30000)) {
    std::string error;
    auto child = ProbeChild::start(program_, budget, error);
    EXPECT_NE(child, nullptr) << error;
    return child;
  }

  static TChildBudget budgetOf(uint32_t cpu, uint32_t wall) {
    TChildBudget budget;
    budget.CpuMilliseconds = cpu;
    budget.WallMilliseconds = wall;
    budget.MemoryBytes = kChildMemory;
    return budget;
  }

  TChildAnswer ask(ProbeChild& child, std::string_view request, std::string& reply) {
    const ReadFile file = openForReading(dir_ / "picture.raw");
    EXPECT_TRUE(file.isOpen());
    return child.ask(file, request, reply);
  }

  TempDir dir_;
  std::string program_;
};

TEST_F(ProbeChildTest, AnswersEachRequestWithTheHandedFilesBytesAndTheCallerKeepsItsFile) {
  auto child = start();
  ASSERT_NE(child, nullptr);
  const ReadFile file = openForReading(dir_ / "picture.raw");
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    std::string reply;
    ASSERT_EQ(child->ask(file, "head", reply), TChildAnswer::answered);
    EXPECT_EQ(reply, "RAW HEADER 0123456789");
  }
  // The child read its own duplicate: the caller's handle still reads.
  ReadFile own = openForReading(dir_ / "picture.raw");
  char first[3];
  EXPECT_EQ(own.read(first, sizeof first), 3);
}

TEST_F(ProbeChildTest, AChildThatEndsOrRepliesTooMuchIsGoneAndANewOneWorks) {
  static const struct {
    const char* request;
    TChildAnswer answer, orAnswer;
  } cases[] = {
      {"crash", TChildAnswer::ended, TChildAnswer::ended},
      // A reply past the message limit: refused by the parent, or already
      // by the child's side, which then ends.
      {"long", TChildAnswer::failed, TChildAnswer::ended},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.request);
    auto child = start();
    ASSERT_NE(child, nullptr);
    std::string reply = "stale";
    const TChildAnswer answer = ask(*child, c.request, reply);
    EXPECT_TRUE(answer == c.answer || answer == c.orAnswer) << static_cast<int>(answer);
    EXPECT_EQ(reply, "");
    // Spent: asked again it fails at once.
    EXPECT_EQ(ask(*child, "head", reply), TChildAnswer::failed);

    auto next = start();
    ASSERT_NE(next, nullptr);
    EXPECT_EQ(ask(*next, "head", reply), TChildAnswer::answered);
    EXPECT_EQ(reply, "RAW HEADER 0123456789");
  }
}

TEST_F(ProbeChildTest, AChildThatSpinsOrSleepsIsEndedByItsBudget) {
  static const struct {
    const char* request;
    uint32_t cpu, wall;
  } cases[] = {
      {"spin", 300, 120000},   // by the processor time, long before the wall limit
      {"sleep", 120000, 500},  // by the time passed: a blocked child spends no processor time
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.request);
    auto child = start(budgetOf(c.cpu, c.wall));
    ASSERT_NE(child, nullptr);
    std::string reply;
    const auto before = std::chrono::steady_clock::now();
    EXPECT_EQ(ask(*child, c.request, reply), TChildAnswer::overBudget);
    const auto waited = std::chrono::steady_clock::now() - before;
    // Which limit ended it: the other one is far away.
    EXPECT_LT(waited, std::chrono::milliseconds(60000));
    EXPECT_EQ(ask(*child, "head", reply), TChildAnswer::failed);
  }
}

TEST_F(ProbeChildTest, AChildThatGrowsPastItsMemoryIsEnded) {
  if (kSanitizedBuild) GTEST_SKIP() << "a sanitizer build sets no memory limit on its children";
  auto child = start();
  ASSERT_NE(child, nullptr);
  std::string reply;
  EXPECT_EQ(ask(*child, "grow", reply), TChildAnswer::ended) << reply;
}

TEST_F(ProbeChildTest, TheChildOpensNoFileByName) {
#ifdef _WIN32
  GTEST_SKIP() << "on Windows the job object holds memory only; opening by name is not refused";
#else
  if (kSanitizedBuild) GTEST_SKIP() << "a sanitizer build filters no system calls of its children";
  auto child = start();
  ASSERT_NE(child, nullptr);
  std::string reply;
  const TChildAnswer answer = ask(*child, "open " + (dir_ / "picture.raw"), reply);
  EXPECT_NE(reply, "opened");
  EXPECT_TRUE(answer == TChildAnswer::answered || answer == TChildAnswer::ended);
#endif
}

#ifndef _WIN32
// A run started from a background shell ignores SIGINT, and one in a
// signal handler may block signals: its child gets neither.
TEST_F(ProbeChildTest, TheChildStartsWithEverySignalAtItsDefault) {
  struct sigaction ignore {}, keptInt {}, keptPipe {};
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGINT, &ignore, &keptInt);
  sigaction(SIGPIPE, &ignore, &keptPipe);
  sigset_t term, keptMask;
  sigemptyset(&term);
  sigaddset(&term, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &term, &keptMask);
  auto child = start();
  pthread_sigmask(SIG_SETMASK, &keptMask, nullptr);
  sigaction(SIGINT, &keptInt, nullptr);
  sigaction(SIGPIPE, &keptPipe, nullptr);
  ASSERT_NE(child, nullptr);
  std::string reply;
  EXPECT_EQ(ask(*child, "signals", reply), TChildAnswer::answered);
  EXPECT_EQ(reply, "default");
}
#endif

TEST(HelperProgramPath, IsEmptyForAProgramThatIsNotThere) {
  EXPECT_EQ(helperProgramPath("no_such_helper_program"), "");
}

}  // namespace
