#pragma once
// The window system's side of global shortcuts, driven by the hotkey service's own thread only
// (grabs belong to the connection that made them). `wake` is the one call other threads make.
#include <cstdint>
#include <optional>
#include <vector>

#include "hotkey/hotkey_rules.h"

struct GrabFailure {
  enum class Kind {
    Taken,   // another program holds the combination
    NoKey,   // the keyboard layout has no key for the virtual-key code
    Failed,  // any other refusal; `code` is the window system's error code
  };
  Kind kind = Kind::Failed;
  int code = 0;
};

class HotkeyBackend {
 public:
  virtual ~HotkeyBackend() = default;
  // Grabs `key` system-wide as `id` (an earlier grab of `id` must have been released). A failed
  // grab leaves nothing of it behind.
  virtual std::optional<GrabFailure> grab(uint32_t id, Hotkey key) = 0;
  // Releases `id`; nothing when it is not grabbed.
  virtual void release(uint32_t id) = 0;
  // Blocks until grabbed keys were pressed (their ids, auto-repeat left out) or wake() was called
  // (an empty list). Nothing when the connection is lost: the service thread then ends.
  virtual std::optional<std::vector<uint32_t>> wait() = 0;
  // Ends the current or next wait() early. Safe from any thread.
  virtual void wake() = 0;
  // The error sound.
  virtual void beep() = 0;
};
