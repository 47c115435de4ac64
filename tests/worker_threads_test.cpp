// Workers placed on processors of their own: the calling thread is bound
// only while they run, and gets back the processors it had.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <vector>

#include "platform/worker_threads.h"

namespace orvelta {
namespace {

std::vector<int> sorted(std::vector<int> processors) {
  std::sort(processors.begin(), processors.end());
  return processors;
}

TEST(WorkerThreads, OwnProcessorsEachThreadOnAnotherUntilTheWorkersAreJoined) {
  const std::vector<int> before = sorted(threadProcessors());
  if (before.size() < 2) GTEST_SKIP() << "needs two processors the process may use, and threads it can bind";
  std::mutex mutex;
  std::vector<std::vector<int>> seen;
  std::vector<int> callerWhileRunning;
  {
    WorkerThreads workers(static_cast<int>(before.size()) - 1, [&] {
      std::lock_guard<std::mutex> lock(mutex);
      seen.push_back(threadProcessors());
    }, Placement::ownProcessors);
    callerWhileRunning = threadProcessors();
  }
  ASSERT_EQ(seen.size(), before.size() - 1);
  ASSERT_EQ(callerWhileRunning.size(), 1u);
  std::vector<int> used = callerWhileRunning;
  for (const std::vector<int>& worker : seen) {
    ASSERT_EQ(worker.size(), 1u);
    used.push_back(worker.front());
  }
  EXPECT_EQ(sorted(used), before);  // one each, none shared
  EXPECT_EQ(sorted(threadProcessors()), before);
}

// Threads that wait for a device gain nothing from a processor each: once
// unbound, the caller and every worker may run on all of them again.
TEST(WorkerThreads, UnboundThreadsRunOnAllTheCallersProcessors) {
  const std::vector<int> before = sorted(threadProcessors());
  if (before.size() < 2) GTEST_SKIP() << "needs two processors the process may use, and threads it can bind";
  std::mutex mutex;
  std::vector<std::vector<int>> seen;
  std::atomic<bool> unbound{false};
  std::vector<int> callerBound;
  std::vector<int> callerUnbound;
  {
    WorkerThreads workers(static_cast<int>(before.size()) - 1, [&] {
      unbound.wait(false);
      std::lock_guard<std::mutex> lock(mutex);
      seen.push_back(sorted(threadProcessors()));
    }, Placement::ownProcessors);
    callerBound = threadProcessors();
    workers.unbind();
    callerUnbound = sorted(threadProcessors());
    unbound = true;
    unbound.notify_all();
  }
  EXPECT_EQ(callerBound.size(), 1u);
  EXPECT_EQ(callerUnbound, before);
  EXPECT_EQ(seen, std::vector<std::vector<int>>(before.size() - 1, before));
}

TEST(WorkerThreads, NoProcessorOfTheirOwnWhenThereAreTooFew) {
  const std::vector<int> before = sorted(threadProcessors());
  if (before.empty()) GTEST_SKIP() << "threads are not bound to processors here";
  std::atomic<int> unbound{0};
  std::vector<int> callerWhileRunning;
  {
    WorkerThreads workers(static_cast<int>(before.size()), [&] {
      if (sorted(threadProcessors()) == before) ++unbound;
    }, Placement::ownProcessors);
    callerWhileRunning = sorted(threadProcessors());
  }
  EXPECT_EQ(unbound.load(), static_cast<int>(before.size()));
  EXPECT_EQ(callerWhileRunning, before);
  EXPECT_EQ(sorted(threadProcessors()), before);
}

}  // namespace
}  // namespace orvelta
