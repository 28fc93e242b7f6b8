/*
 * Remembers one steady-clock instant for the whole process and reports the whole milliseconds
 * elapsed since it.
 */
#include "base/process_start.h"

#include <atomic>
#include <chrono>

namespace {
std::atomic<std::int64_t> start_ns{0};
std::atomic<bool> recorded{false};
}  // namespace

void record_process_start() {
  // exchange lets only the first caller store the instant.
  if (recorded.exchange(true)) return;
  start_ns = std::chrono::steady_clock::now().time_since_epoch().count();
}

std::uint64_t ms_since_process_start() {
  if (!recorded) return 0;
  auto now = std::chrono::steady_clock::now().time_since_epoch().count();
  // duration_cast truncates, so 1999999 ns is reported as 1 ms.
  auto diff = std::chrono::steady_clock::duration(now - start_ns.load());
  return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(diff).count());
}
