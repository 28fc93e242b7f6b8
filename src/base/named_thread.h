#pragma once
// Named threads, detached or joinable. Each gets a 2 MiB stack unless ORRELIN_MIN_STACK (bytes) asks for
// another; the full name is kept for the log. An exception escaping the body is logged as PANIC
// and ends only that thread.
#include <cstddef>
#include <functional>
#include <pthread.h>
#include <string>

#include "base/app_error.h"

inline constexpr std::size_t kDefaultThreadStack = 2'097'152;

// Stack size for named threads: the environment's override when it is a valid number.
std::size_t named_thread_stack_size();

// Starts `body` on a new detached thread; an error (the system's reason) when the thread cannot
// be created.
AppResult<void> spawn_named_thread(std::string name, std::function<void()> body, std::size_t stack_size = 0);

// A started joinable thread; joins it when destroyed.
class JoinableThread {
 public:
  JoinableThread() = default;
  explicit JoinableThread(pthread_t id) : id_(id), joinable_(true) {}
  JoinableThread(JoinableThread&& other) noexcept : id_(other.id_), joinable_(other.joinable_) {
    other.joinable_ = false;
  }
  JoinableThread& operator=(JoinableThread&& other) noexcept;
  JoinableThread(const JoinableThread&) = delete;
  JoinableThread& operator=(const JoinableThread&) = delete;
  ~JoinableThread() { join(); }
  void join();

 private:
  pthread_t id_{};
  bool joinable_ = false;
};

// Starts `body` on a new thread that the returned handle joins.
AppResult<JoinableThread> spawn_joinable_named_thread(std::string name, std::function<void()> body,
                                                      std::size_t stack_size = 0);

// Runs `body` on a thread with the given stack and waits for it (the configuration is built this
// way on an 8 MiB stack).
AppResult<void> run_on_sized_thread(std::string name, std::size_t stack_size, std::function<void()> body);
