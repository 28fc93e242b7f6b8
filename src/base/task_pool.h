#pragma once
// A fixed set of named worker threads taking jobs in arrival order. Stopping (at the latest in
// the destructor) joins the workers: running jobs are finished, queued ones dropped unrun.
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "base/named_thread.h"

class TaskPool {
 public:
  TaskPool(std::string name_prefix, unsigned workers);
  ~TaskPool();
  TaskPool(const TaskPool&) = delete;
  TaskPool& operator=(const TaskPool&) = delete;
  // Jobs posted once the pool is stopping are dropped.
  void post(std::function<void()> job);
  // Stops and joins the workers; idempotent. Never from one of the pool's own jobs.
  void stop();

 private:
  void work();
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> jobs_;  // guarded by mutex_
  bool stopping_ = false;                   // guarded by mutex_
  std::mutex join_mutex_;
  std::vector<JoinableThread> workers_;  // guarded by join_mutex_
};
