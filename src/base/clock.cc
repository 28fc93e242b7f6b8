/*
 * Implements the real clock: wall seconds from system_clock, monotonic milliseconds from
 * steady_clock, and the default wait that sleeps on the closing flag.
 */
#include "base/clock.h"

#include <chrono>

int64_t SystemClock::now_unix() const {
  using namespace std::chrono;
  return duration_cast<seconds>(system_clock::now().time_since_epoch()).count();
}

int64_t SystemClock::monotonic_ms() const {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

const SystemClock& SystemClock::instance() {
  static const SystemClock clock;
  return clock;
}

bool Clock::wait_until(int64_t deadline_ms, const ClosingFlag& closing) const {
  // Loops because wait_for can return before the deadline without the flag set; the remaining time
  // is recomputed on each pass, and a deadline already passed returns false without sleeping.
  while (!closing) {
    const int64_t left = deadline_ms - monotonic_ms();
    if (left <= 0) return false;
    closing.wait_for(std::chrono::milliseconds(left));
  }
  return true;
}
