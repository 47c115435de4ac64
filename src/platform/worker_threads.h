#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <thread>
#include <vector>

namespace orvelta {

// Where the threads run.
enum class Placement : unsigned char {
  // Wherever the system puts them.
  any,
  // The calling thread and each worker on a processor of its own, as long
  // as the process may use one more processor than there are workers;
  // else as `any`. The calling thread may run anywhere again once the
  // workers are joined.
  ownProcessors,
};

// Threads that each run one function until it returns; joined when this is
// destroyed (the function must have been told to return by then). Starts
// fewer than asked for when the system refuses more; count() says how many.
class WorkerThreads {
 public:
  WorkerThreads(int count, const std::function<void()>& body, Placement placement = Placement::any);
  ~WorkerThreads();
  WorkerThreads(const WorkerThreads&) = delete;
  WorkerThreads& operator=(const WorkerThreads&) = delete;

  int count() const { return static_cast<int>(threads_.size()); }

  // Where they were bound (ownProcessors): the caller and every worker may
  // run on all the caller's processors again from now on, as with `any`.
  // From any thread; no effect where nothing was bound.
  void unbind();

 private:
  std::vector<std::thread> threads_;
  std::vector<int> callerProcessors_;  // the caller's own, to give back; empty: not bound
  std::thread::native_handle_type caller_{};  // the thread that made them
  std::atomic<bool> unbound_{false};
};

// The processors the calling thread may run on, the one it runs on now
// first; empty where threads are not bound to processors.
std::vector<int> threadProcessors();

// Lets the calling thread run on `processors` only; false when the system
// refuses.
bool bindThread(const std::vector<int>& processors);

// As bindThread, for the thread `thread` of this process.
bool bindThreadOf(std::thread::native_handle_type thread, const std::vector<int>& processors);

// The calling thread's own handle, for bindThreadOf.
std::thread::native_handle_type currentThreadHandle();

// The blocks the calling thread has had read from a device so far (data and
// metadata alike, not what the page cache held); 0 where the system doesn't
// count them.
uint64_t threadDeviceReads();

// How many threads of this process can run at once (at least 1): the
// processors it may use.
int processorCount();

}  // namespace orvelta
