#pragma once
// A fixed set of named worker threads taking jobs in arrival order. Stopping (at the latest in
// the destructor) joins the workers: running jobs are finished, queued ones dropped unrun.
#include <condition_variable>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "base/mutex.h"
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
  Mutex mutex_;
  // Waits on the annotated mutex itself, so the waiting loop stays checked.
  std::condition_variable_any wake_;
  std::deque<std::function<void()>> jobs_ GUARDED_BY(mutex_);
  bool stopping_ GUARDED_BY(mutex_) = false;
  Mutex join_mutex_;
  std::vector<JoinableThread> workers_ GUARDED_BY(join_mutex_);
};
