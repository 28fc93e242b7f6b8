#pragma once
// Global shortcuts on X11: passive key grabs on the root window over a connection of its own,
// one grab per lock-key variant (none, Caps Lock, Num Lock, both) so a shortcut works whatever
// those locks are. A grab another client holds is reported as taken. Auto-repeat presses are
// dropped. Used only by the hotkey service's thread; wake() from anywhere.
#include <memory>
#include <string>

#include "base/app_error.h"
#include "hotkey/hotkey_backend.h"

class X11HotkeyBackend final : public HotkeyBackend {
 public:
  // Connects to `display_name` (empty: $DISPLAY).
  static AppResult<std::unique_ptr<HotkeyBackend>> connect(const std::string& display_name = {});
  ~X11HotkeyBackend() override;

  std::optional<GrabFailure> grab(uint32_t id, Hotkey key) override;
  void release(uint32_t id) override;
  std::optional<std::vector<uint32_t>> wait() override;
  void wake() override;
  void beep() override;

  struct Impl;
  explicit X11HotkeyBackend(std::unique_ptr<Impl> impl);

 private:
  std::unique_ptr<Impl> impl_;
};
