#pragma once
// A clock that says what the test sets.
#include <cstdint>

#include "base/clock.h"

class FakeClock final : public Clock {
 public:
  explicit FakeClock(int64_t now_unix = 1'700'000'000) : now(now_unix) {}
  int64_t now;
  int64_t mono = 0;
  int64_t now_unix() const override { return now; }
  int64_t monotonic_ms() const override { return mono; }
};
