#pragma once
// Time since the user's last keyboard or mouse input, behind an interface tests replace.
#include <cstdint>
#include <optional>

class IdleSource {
 public:
  virtual ~IdleSource() = default;
  // Milliseconds since the last input, or none when the system does not report it.
  virtual std::optional<uint64_t> idle_milliseconds() = 0;
};
