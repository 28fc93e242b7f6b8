#pragma once
// A shutdown switch that threads can sleep on: reads like an atomic bool, and setting it wakes
// every thread waiting in `wait_for` at once, so a waiting loop needs no periodic wake-up to
// notice it.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

class ClosingFlag {
 public:
  ClosingFlag() = default;
  ClosingFlag(const ClosingFlag&) = delete;
  ClosingFlag& operator=(const ClosingFlag&) = delete;

  bool load() const noexcept { return set_.load(); }
  operator bool() const noexcept { return load(); }
  void store(bool value);
  ClosingFlag& operator=(bool value) {
    store(value);
    return *this;
  }
  // Sleeps until the flag is set or `timeout` has passed; returns the flag.
  bool wait_for(std::chrono::milliseconds timeout) const;

 private:
  std::atomic<bool> set_{false};
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
};
