/*
 * Stores the full thread name per thread and gives the kernel only its first 15 bytes.
 */
#include "base/thread_name.h"

#include <pthread.h>
#include <unistd.h>

namespace {
thread_local std::string full_name;
}

void set_current_thread_name(const std::string& name) {
  full_name = name;
  pthread_setname_np(pthread_self(), name.substr(0, 15).c_str());
}

std::string current_thread_name() {
  if (!full_name.empty()) return full_name;
  // The main thread's id equals the process id.
  return gettid() == getpid() ? "main" : "<unnamed>";
}
