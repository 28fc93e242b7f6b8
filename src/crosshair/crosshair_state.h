#pragma once
// The one shared state of the crosshair overlay, its status record "CrosshairState" for the
// pages and what the feature reports (`CrosshairEvents`; the JSON is written in
// commands/crosshair_json). The lock is held only to copy or set fields: never
// while windows are touched, hotkeys asked, settings written, events emitted or monitors read.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/app_handle.h"
#include "base/mutex.h"
#include "crosshair/crosshair_config.h"
#include "crosshair/overlay_platform.h"
#include "hotkey/hotkey_rules.h"

// Told when the user closed the crosshair popup through the window manager; the window-close
// rules of the application call it.
struct CrosshairPopupClosed {
  std::function<void()> notify;
};

// The popup hotkey: modifier bits 1 Alt, 2 Ctrl, 4 Shift and a Windows virtual-key code.
using HotkeyPair = Hotkey;
inline constexpr HotkeyPair kDefaultCrosshairHotkey{0, 113};  // F2

struct Placement {
  std::int32_t x = 0, y = 0;
  std::uint32_t width = 0, height = 0;
  bool operator==(const Placement&) const = default;
};

struct CrosshairData {
  CrosshairConfig config;
  bool enabled = false;
  bool visible = true;
  HotkeyPair hotkey = kDefaultCrosshairHotkey;
  std::optional<std::string> hotkey_error;
  std::optional<std::string> monitor;  // a monitor id; none is the primary monitor
  bool popup_open = false;
  std::optional<std::chrono::steady_clock::time_point> popup_opened_at;
  NativeWindow saved_foreground = 0;
  std::optional<Placement> last_placement;
};

class CrosshairConfigSaver;

struct Crosshair {
  Crosshair();
  ~Crosshair();
  Mutex mutex;
  CrosshairData data GUARDED_BY(mutex);
  // Raised by every accepted configuration change.
  std::atomic<std::uint64_t> generation{0};
  // Set while the watch thread runs.
  std::atomic<bool> watch_running{false};
  // The delayed store of the configuration; one worker for the life of the state.
  std::unique_ptr<CrosshairConfigSaver> saver;
  // The hotkey commands run one at a time, so the end of a capture registers the pair in force.
  Mutex hotkey_commands;
};

struct MonitorChoice {
  std::string id;
  std::string label;
  bool primary = false;
};

struct CrosshairState {
  bool enabled = false;
  bool visible = true;
  CrosshairConfig config;
  HotkeyPair hotkey;
  std::optional<std::string> hotkey_error;
  std::optional<std::string> monitor;
  std::vector<MonitorChoice> monitors;
  bool popup_open = false;
};

// Creates and registers the state (first registration wins) and returns the managed one.
std::shared_ptr<Crosshair> setup_crosshair_state(AppHandle& app);
// The managed state; created on first use when set-up has not run (tests).
std::shared_ptr<Crosshair> crosshair_state(AppHandle& app);
// The desktop layer, or null when the program runs without one.
std::shared_ptr<OverlayPlatform> overlay_platform(AppHandle& app);

// What can be a monitor id: 1 to 64 bytes, no control characters, no "/" or "\\". An id of a
// monitor that is not connected now has this form too, so a choice outlives unplugging.
inline constexpr std::size_t kMonitorIdMaxBytes = 64;
bool is_monitor_id(std::string_view text);
// A monitor's id: its name when that is a monitor id, else "monitor-{i}" by its position.
std::string monitor_id(const MonitorInfo& monitor, std::size_t index);
std::vector<MonitorChoice> monitor_choices(const std::vector<MonitorInfo>& monitors,
                                           const std::optional<MonitorInfo>& primary);

CrosshairState snapshot_crosshair_state(AppHandle& app);

// Where the crosshair reports: its status record (the pages' "crosshair-state") and the wish to
// see the studio (the main window's "navigate" to "crosshair"). Registered as managed state by
// the host; none: nowhere.
class CrosshairEvents {
 public:
  virtual ~CrosshairEvents() = default;
  virtual void state_changed(const CrosshairState& state) = 0;
  virtual void navigate_to_studio() = 0;
};

// To the registered CrosshairEvents: a fresh status record.
void emit_crosshair_state(AppHandle& app);
