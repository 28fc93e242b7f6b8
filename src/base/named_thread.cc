/*
 * Starts named POSIX threads with a chosen stack size, either detached or joinable. Every thread
 * enters through thread_main, which owns the heap-allocated name and body, names the thread, runs
 * the body and logs any exception that escapes it as a panic of that thread only. JoinableThread
 * holds a pthread id and joins it once, on join(), on reassignment or on destruction.
 */
#include "base/named_thread.h"

#include <pthread.h>

#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>

#include "base/fatal_error.h"
#include "base/thread_name.h"

namespace {

struct ThreadStart {
  std::string name;
  std::function<void()> body;
};

void* thread_main(void* arg) {
  // Takes ownership of what create allocated, so the name and body are freed when the thread ends,
  // whether the body returns or throws.
  std::unique_ptr<ThreadStart> start(static_cast<ThreadStart*>(arg));
  set_current_thread_name(start->name);
  // Catching here keeps an exception from leaving the thread's start routine, where the runtime
  // would end the whole process.
  try {
    start->body();
  } catch (const std::exception& e) {
    report_thread_panic(e.what());
  } catch (...) {
    report_thread_panic("unknown exception");
  }
  return nullptr;
}

AppResult<pthread_t> create(std::string name, std::function<void()> body, std::size_t stack_size, bool detached) {
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, stack_size);
  if (detached) pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
  // This is handed to the new thread, and it is freed here only when pthread_create fails and the
  // thread never received it.
  auto* start = new ThreadStart{std::move(name), std::move(body)};
  pthread_t id{};
  int rc = pthread_create(&id, &attr, thread_main, start);
  pthread_attr_destroy(&attr);
  if (rc != 0) {
    delete start;
    return message_error(std::strerror(rc));
  }
  return id;
}

}  // namespace

std::size_t named_thread_stack_size() {
  if (const char* env = std::getenv("ORRELIN_MIN_STACK")) {
    char* end = nullptr;
    unsigned long long v = std::strtoull(env, &end, 10);
    // Only a whole decimal number of at least 16384 counts: "65536" gives 65536, while "64k" or
    // "8000" fall back to the 2 MiB default.
    if (end != env && *end == '\0' && v >= 16384) return static_cast<std::size_t>(v);
  }
  return kDefaultThreadStack;
}

AppResult<void> spawn_named_thread(std::string name, std::function<void()> body, std::size_t stack_size) {
  if (stack_size == 0) stack_size = named_thread_stack_size();
  auto id = create(std::move(name), std::move(body), stack_size, true);
  if (!id) return std::unexpected(id.error());
  return {};
}

JoinableThread& JoinableThread::operator=(JoinableThread&& other) noexcept {
  if (this != &other) {
    // Joins the thread this handle held before taking the other's, and clears the other's flag so
    // that only this handle joins.
    join();
    id_ = other.id_;
    joinable_ = other.joinable_;
    other.joinable_ = false;
  }
  return *this;
}

void JoinableThread::join() {
  if (!joinable_) return;
  // Cleared first, so a second join, or the destructor after a join, returns at once.
  joinable_ = false;
  pthread_join(id_, nullptr);
}

AppResult<JoinableThread> spawn_joinable_named_thread(std::string name, std::function<void()> body,
                                                      std::size_t stack_size) {
  if (stack_size == 0) stack_size = named_thread_stack_size();
  auto id = create(std::move(name), std::move(body), stack_size, false);
  if (!id) return std::unexpected(id.error());
  return JoinableThread(*id);
}

// Takes stack_size as given, without the environment's default for 0, and joins before returning.
AppResult<void> run_on_sized_thread(std::string name, std::size_t stack_size, std::function<void()> body) {
  auto id = create(std::move(name), std::move(body), stack_size, false);
  if (!id) return std::unexpected(id.error());
  pthread_join(*id, nullptr);
  return {};
}
