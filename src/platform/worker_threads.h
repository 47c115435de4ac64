#pragma once

#include <functional>
#include <thread>
#include <vector>

namespace orvelta {

// Threads that each run one function until it returns; joined when this is
// destroyed (the function must have been told to return by then). Starts
// fewer than asked for when the system refuses more; count() says how many.
class WorkerThreads {
 public:
  WorkerThreads(int count, const std::function<void()>& body);
  ~WorkerThreads();
  WorkerThreads(const WorkerThreads&) = delete;
  WorkerThreads& operator=(const WorkerThreads&) = delete;

  int count() const { return static_cast<int>(threads_.size()); }

 private:
  std::vector<std::thread> threads_;
};

// How many threads of this process can run at once (at least 1): the
// processors it may use.
int processorCount();

}  // namespace orvelta
