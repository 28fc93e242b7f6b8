#pragma once
// What the program's own code needs of the running application: windows by label, events to the
// pages, managed states, tasks and exit. The host implements it on GTK/WebKit; tests use a fake.
#include <filesystem>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "app/managed_states.h"
#include "base/app_error.h"

// One window. Requests may come from any thread; failures are ignored by the callers.
class AppWindow {
 public:
  virtual ~AppWindow() = default;
  virtual std::string label() const = 0;
  virtual void show() = 0;
  virtual void hide() = 0;
  virtual void unminimize() = 0;
  virtual void set_focus() = 0;
  virtual bool is_visible() = 0;
};

// The tray icon while it exists; the tracker sets its tooltip.
class TrayIcon {
 public:
  virtual ~TrayIcon() = default;
  virtual void set_tooltip(const std::string& text) = 0;
};

struct TrayMenuItem {
  std::string id;  // empty for a separator
  std::string text;
};

struct TraySpec {
  std::string id;
  std::string tooltip;
  std::vector<TrayMenuItem> menu;
};

class AppHandle {
 public:
  virtual ~AppHandle() = default;
  virtual ManagedStates& states() = 0;
  virtual std::shared_ptr<AppWindow> get_window(std::string_view label) = 0;
  // Emits to every page, in call order.
  virtual void emit(std::string_view event, const nlohmann::ordered_json& payload) = 0;
  virtual void emit_to(std::string_view window_label, std::string_view event,
                       const nlohmann::ordered_json& payload) = 0;
  // Asks the event loop to end with this exit code; the shutdown routine runs on the way out.
  virtual void exit(int code) = 0;
  // Runs a command task on the shared worker pool; `spawn_blocking` for work that blocks.
  virtual void spawn_task(std::function<void()> task) = 0;
  virtual void spawn_blocking(std::function<void()> task) = 0;
  // Builds the tray icon; an error when there is none (also when no panel would show it).
  virtual AppResult<void> build_tray(const TraySpec& spec) = 0;
  virtual std::shared_ptr<TrayIcon> find_tray_icon(std::string_view id) = 0;
};
