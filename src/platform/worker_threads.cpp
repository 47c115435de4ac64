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
      threads_.emplace_back([this, body, processor] {
        // Refused: it runs where the system puts it. An unbind() that came
        // before this thread had bound itself is not undone: it looks again.
        if (processor >= 0 && bindThread({processor}) && unbound_.load()) bindThread(callerProcessors_);
        body();
      });
    } catch (const std::system_error&) {
      break;  // the system gives no more threads: work with those there are
    }
  }
}

void WorkerThreads::unbind() {
  if (callerProcessors_.empty()) return;
  unbound_.store(true);
  for (std::thread& thread : threads_) bindThreadOf(thread.native_handle(), callerProcessors_);
  bindThreadOf(caller_, callerProcessors_);
}

WorkerThreads::~WorkerThreads() {
  for (std::thread& thread : threads_) thread.join();
  if (!callerProcessors_.empty()) bindThread(callerProcessors_);
}

}  // namespace orvelta
