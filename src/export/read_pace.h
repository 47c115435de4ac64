#pragma once

#include <atomic>

namespace orvelta {

// How many of the read-ahead's spare workers should be at work, from what
// the picture reads tell: each read that had to wait for the device wants one
// more (up to the spare count), every kCachedPerStep reads that found their
// bytes cached one less. A tree in the page cache never wants one, so the run
// keeps its lean shape; a cold one soon has them all reading, and a tree that
// turns out cached part of the way lets them go back to sleep. Called from
// any thread; the counts are advisory, so a race costs at most one step.
class ReadPace {
 public:
  static constexpr int kCachedPerStep = 16;

  explicit ReadPace(int spare) : spare_(spare > 0 ? spare : 0) {}

  int spare() const { return spare_; }

  // After the reads of one picture: whether any of them waited. True when
  // one more spare worker is wanted than before.
  bool record(bool waited);

  // The spare workers wanted now, 0 to spare().
  int wanted() const { return wanted_.load(std::memory_order_relaxed); }

  // Something of this run had to wait for the device (a picture read, a
  // folder's listing): true only for the first to say so. From then on the
  // run counts as cold.
  bool markCold() { return !cold_.load(std::memory_order_relaxed) && !cold_.exchange(true); }
  bool cold() const { return cold_.load(std::memory_order_relaxed); }

 private:
  const int spare_;
  std::atomic<bool> cold_{false};
  std::atomic<int> wanted_{0};
  std::atomic<int> cached_{0};  // cached reads since the last step down
};

}  // namespace orvelta
