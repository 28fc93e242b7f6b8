#include "base/task_pool.h"

#include "base/fatal_error.h"
#include "base/log.h"
#include "base/named_thread.h"

TaskPool::TaskPool(std::string name_prefix, unsigned workers) {
  for (unsigned i = 0; i < workers; ++i) {
    auto started = spawn_named_thread(name_prefix + "-" + std::to_string(i), [this] { work(); });
    if (!started) log_error("Arbeitsthread nicht gestartet: " + started.error());
  }
}

void TaskPool::post(std::function<void()> job) {
  {
    std::lock_guard lock(mutex_);
    jobs_.push_back(std::move(job));
  }
  wake_.notify_one();
}

void TaskPool::work() {
  for (;;) {
    std::function<void()> job;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [this] { return !jobs_.empty(); });
      job = std::move(jobs_.front());
      jobs_.pop_front();
    }
    try {
      job();
    } catch (const std::exception& e) {
      report_thread_panic(e.what());
    }
  }
}
