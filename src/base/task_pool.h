#pragma once
// A fixed set of named worker threads taking jobs in arrival order. Workers live as long as the
// process; jobs left at exit are dropped.
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>

class TaskPool {
 public:
  TaskPool(std::string name_prefix, unsigned workers);
  TaskPool(const TaskPool&) = delete;
  TaskPool& operator=(const TaskPool&) = delete;
  void post(std::function<void()> job);

 private:
  void work();
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> jobs_;  // guarded by mutex_
};
