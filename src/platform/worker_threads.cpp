#include "platform/worker_threads.h"

#include <system_error>

namespace orvelta {

WorkerThreads::WorkerThreads(int count, const std::function<void()>& body) {
  threads_.reserve(count > 0 ? static_cast<size_t>(count) : 0);
  for (int i = 0; i < count; ++i) {
    try {
      threads_.emplace_back(body);
    } catch (const std::system_error&) {
      break;  // the system gives no more threads: work with those there are
    }
  }
}

WorkerThreads::~WorkerThreads() {
  for (std::thread& thread : threads_) thread.join();
}

}  // namespace orvelta
