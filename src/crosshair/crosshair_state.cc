/*
 * Looks up or creates the single shared Crosshair state in the application's managed states,
 * together with its configuration saver and the popup-closed notifier. The monitor helpers turn
 * the platform's monitor list into ids and labels for the page. `snapshot_crosshair_state` copies
 * the shared data under the lock and reads the monitors after releasing it. `emit_crosshair_state`
 * hands that snapshot to the registered CrosshairEvents.
 */
#include "crosshair/crosshair_state.h"

#include <fmt/format.h>

#include "crosshair/config_saver.h"
#include "crosshair/crosshair_popup.h"
#include "crosshair/crosshair_hotkeys.h"
#include "hotkey/hotkey_service.h"

Crosshair::Crosshair() = default;
Crosshair::~Crosshair() = default;

std::shared_ptr<Crosshair> setup_crosshair_state(AppHandle& app) {
  if (auto existing = app.states().get<Crosshair>()) return existing;
  auto state = std::make_shared<Crosshair>();
  // The saver is built against this instance before it is registered.
  state->saver = std::make_unique<CrosshairConfigSaver>(app, *state);
  // If another state was registered first, that one is kept, which is why the managed state is
  // fetched again at the end instead of returning `state`.
  app.states().manage(state);
  // Clips refuse the crosshair's pair from the start, before the stored one is restored.
  publish_configured_hotkey(HotkeyAction::Crosshair, kDefaultCrosshairHotkey);
  // The user closed the popup through the window manager: it is hidden already; the state
  // follows and the focus goes back.
  auto closed = std::make_shared<CrosshairPopupClosed>();
  // The close runs through `spawn_blocking` rather than inside the callback, and it returns the
  // focus.
  closed->notify = [&app] { app.spawn_blocking([&app] { close_crosshair_popup(app, true); }); };
  app.states().manage(closed);
  return app.states().get<Crosshair>();
}

std::shared_ptr<Crosshair> crosshair_state(AppHandle& app) {
  if (auto state = app.states().get<Crosshair>()) return state;
  return setup_crosshair_state(app);
}

std::shared_ptr<OverlayPlatform> overlay_platform(AppHandle& app) { return app.states().get<OverlayPlatform>(); }

bool is_monitor_id(std::string_view text) {
  // For example, "DP-1" is an id. An empty text, a text over 64 bytes, or any text containing a
  // control character, "/" or "\" is not.
  if (text.empty() || text.size() > kMonitorIdMaxBytes) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x20 || c == 0x7F || c == '/' || c == '\\') return false;
    // U+0080 to U+009F, the second set of control characters, as UTF-8.
    if (c == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) <= 0x9F) return false;
  }
  return true;
}

std::string monitor_id(const MonitorInfo& monitor, std::size_t index) {
  // Ids depend on position when the name is missing or unusable. For example, the third monitor
  // without a usable name is "monitor-2", so reordering the list changes that id.
  if (monitor.name && is_monitor_id(*monitor.name)) return *monitor.name;
  return fmt::format("monitor-{}", index);
}

std::vector<MonitorChoice> monitor_choices(const std::vector<MonitorInfo>& monitors,
                                           const std::optional<MonitorInfo>& primary) {
  std::vector<MonitorChoice> out;
  const std::optional<std::string> primary_name = primary ? primary->name : std::nullopt;
  for (std::size_t i = 0; i < monitors.size(); ++i) {
    MonitorChoice choice;
    choice.id = monitor_id(monitors[i], i);
    // The primary monitor is found by name equality. A primary monitor without a name marks no
    // choice, and every monitor sharing the primary's name is marked.
    choice.primary = primary_name && monitors[i].name == primary_name;
    // For example, the first monitor, 1920 by 1080 and primary, becomes "Bildschirm 1 · 1920×1080
    // (Hauptbildschirm)".
    choice.label = fmt::format("Bildschirm {} \u00B7 {}\u00D7{}{}", i + 1, monitors[i].width, monitors[i].height,
                               choice.primary ? " (Hauptbildschirm)" : "");
    out.push_back(std::move(choice));
  }
  return out;
}

CrosshairState snapshot_crosshair_state(AppHandle& app) {
  auto crosshair = crosshair_state(app);
  CrosshairState s;
  {
    MutexLock lock(crosshair->mutex);
    s.enabled = crosshair->data.enabled;
    s.visible = crosshair->data.visible;
    s.config = crosshair->data.config;
    s.hotkey = crosshair->data.hotkey;
    s.hotkey_error = crosshair->data.hotkey_error;
    s.monitor = crosshair->data.monitor;
    s.popup_open = crosshair->data.popup_open;
  }
  // The monitors are read after the lock is released. Without a platform, or when `monitors()`
  // gives nothing, the list stays empty.
  if (auto platform = overlay_platform(app)) {
    auto primary = platform->primary_monitor();
    if (auto list = platform->monitors()) s.monitors = monitor_choices(*list, primary);
  }
  return s;
}

void emit_crosshair_state(AppHandle& app) {
  auto events = app.states().get<CrosshairEvents>();
  // With no events registered, no snapshot is even built.
  if (!events) return;
  events->state_changed(snapshot_crosshair_state(app));
}
