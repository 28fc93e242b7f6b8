#pragma once
// Time sources behind one interface so tests can replace them.
#include <cstdint>

#include "base/closing_flag.h"

class Clock {
 public:
  virtual ~Clock() = default;
  // Wall time, Unix seconds.
  virtual int64_t now_unix() const = 0;
  // Monotonic milliseconds since an arbitrary start.
  virtual int64_t monotonic_ms() const = 0;
  // Sleeps until monotonic_ms() reaches `deadline_ms` or `closing` is set, whichever comes
  // first; true when `closing` is set. The default sleeps on the flag for the remaining real
  // time, so setting it ends the wait at once; clocks whose time does not pass in real time
  // override it.
  virtual bool wait_until(int64_t deadline_ms, const ClosingFlag& closing) const;
};

class SystemClock final : public Clock {
 public:
  int64_t now_unix() const override;
  int64_t monotonic_ms() const override;
  static const SystemClock& instance();
};
