#include "platform/worker_threads.h"

#include <system_error>

namespace orvelta {

WorkerThreads::WorkerThreads(int count, const std::function<void()>& body, Placement placement) {
  std::vector<int> processors;
  if (placement == Placement::ownProcessors && count > 0) processors = threadProcessors();
  // The caller keeps the processor it is on; worker i takes the next one.
  const bool bind = processors.size() > static_cast<size_t>(count) && bindThread({processors.front()});
  if (bind) {
    callerProcessors_ = processors;
    caller_ = currentThreadHandle();
  }
  threads_.reserve(count > 0 ? static_cast<size_t>(count) : 0);
  for (int i = 0; i < count; ++i) {
    const int processor = bind ? processors[static_cast<size_t>(i) + 1] : -1;
    try {
      // Each waits until it is placed, so that it starts where it runs.
      threads_.emplace_back([this, body] {
        placed_.wait(false, std::memory_order_acquire);
        body();
      });
    } catch (const std::system_error&) {
      break;  // the system gives no more threads: work with those there are
    }
    // Bound here rather than by the thread itself, so that an unbind() that
    // follows is never undone. Refused: it runs where the system puts it.
    if (processor >= 0) bindThreadOf(threads_.back().native_handle(), {processor});
  }
  placed_.store(true, std::memory_order_release);
  placed_.notify_all();
}

void WorkerThreads::unbind() {
  if (callerProcessors_.empty()) return;
  for (std::thread& thread : threads_) bindThreadOf(thread.native_handle(), callerProcessors_);
  bindThreadOf(caller_, callerProcessors_);
}

WorkerThreads::~WorkerThreads() {
  for (std::thread& thread : threads_) thread.join();
  if (!callerProcessors_.empty()) bindThread(callerProcessors_);
}

}  // namespace orvelta
