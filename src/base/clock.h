#pragma once
// Time sources behind one interface so tests can replace them.
#include <cstdint>

class Clock {
 public:
  virtual ~Clock() = default;
  // Wall time, Unix seconds.
  virtual int64_t now_unix() const = 0;
  // Monotonic milliseconds since an arbitrary start.
  virtual int64_t monotonic_ms() const = 0;
};

class SystemClock final : public Clock {
 public:
  int64_t now_unix() const override;
  int64_t monotonic_ms() const override;
  static const SystemClock& instance();
};
