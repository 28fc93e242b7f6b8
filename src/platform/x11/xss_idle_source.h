#pragma once
// Idle time from the X server's MIT-SCREEN-SAVER extension, on a connection of its own.
#include <memory>
#include <string>

#include "platform/idle_source.h"

class XssIdleSource final : public IdleSource {
 public:
  // Connects to `display_name` (empty: $DISPLAY). Without a display or the extension every
  // query reports none.
  explicit XssIdleSource(const std::string& display_name = {});
  ~XssIdleSource() override;
  XssIdleSource(const XssIdleSource&) = delete;
  XssIdleSource& operator=(const XssIdleSource&) = delete;

  bool available() const;
  std::optional<uint64_t> idle_milliseconds() override;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};
