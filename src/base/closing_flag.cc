#include "base/closing_flag.h"

void ClosingFlag::store(bool value) {
  {
    // Set under the waiters' mutex: a waiter between its check and its sleep cannot miss it.
    std::lock_guard lock(mutex_);
    set_ = value;
  }
  changed_.notify_all();
}

bool ClosingFlag::wait_for(std::chrono::milliseconds timeout) const {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, timeout, [this] { return set_.load(); });
}
