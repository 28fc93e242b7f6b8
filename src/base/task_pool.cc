/*
 * Runs posted jobs on a fixed set of worker threads. Each worker loops in work, taking the oldest
 * job from the shared queue under mutex_ and running it outside the lock. stop sets stopping_,
 * empties the queue and joins the workers, and post drops any job that comes after that.
 */
#include "base/task_pool.h"

#include <exception>

#include "base/fatal_error.h"
#include "base/log.h"

TaskPool::TaskPool(std::string name_prefix, unsigned workers) {
  for (unsigned i = 0; i < workers; ++i) {
    // A worker that fails to start is logged and skipped, so the pool may run fewer threads than
    // asked.
    auto started = spawn_joinable_named_thread(name_prefix + "-" + std::to_string(i), [this] { work(); });
    if (started) {
      workers_.push_back(std::move(*started));
    } else {
      log_error("Arbeitsthread nicht gestartet: " + started.error().display());
    }
  }
}

TaskPool::~TaskPool() { stop(); }

void TaskPool::stop() {
  std::deque<std::function<void()>> dropped;
  {
    MutexLock lock(mutex_);
    stopping_ = true;
    dropped.swap(jobs_);
  }
  wake_.notify_all();
  MutexLock lock(join_mutex_);
  workers_.clear();  // joins
  // The dropped jobs go last, outside the lock: destroying their captures may answer requests.
}

void TaskPool::post(std::function<void()> job) {
  {
    MutexLock lock(mutex_);
    if (stopping_) return;
    jobs_.push_back(std::move(job));
  }
  wake_.notify_one();
}

void TaskPool::work() {
  for (;;) {
    std::function<void()> job;
    {
      MutexLock lock(mutex_);
      while (!stopping_ && jobs_.empty()) wake_.wait(mutex_);
      // Checked before the queue, so after a stop no worker starts another job.
      if (stopping_) return;
      job = std::move(jobs_.front());
      jobs_.pop_front();
    }
    try {
      job();
    } catch (const std::exception& e) {
      report_thread_panic(e.what());
    } catch (...) {
      report_thread_panic("unknown exception");
    }
  }
}
