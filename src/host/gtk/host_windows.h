#pragma once
// The program's windows by label: each a frameless GTK window holding one web view with its own
// command channel "ipc", created hidden. Views only load the program's pages (web links go to
// the browser, all else is refused). A window's signal handlers are disconnected before its
// record is freed. UI thread only, except where noted.
#include <webkit2/webkit2.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "app/app_handle.h"
#include "base/app_error.h"
#include "host/host_callbacks.h"

// Normal: the framed-less main window. Overlay: override-redirect (no window manager frame
// takes its clicks), never focused. OverlayPopup: managed, so it can take the keyboard focus.
// Both overlay kinds: RGBA visual and a transparent view, always on top, no taskbar entry, not
// resizable by the user.
enum class WindowKind { Normal, Overlay, OverlayPopup };

struct WindowSpec {
  std::string label;
  std::string page;  // path in the page table, e.g. "index.html"
  std::string title;
  int width = 1280, height = 820, min_width = 1024, min_height = 660;
  bool resizable = true;  // a fixed window has exactly width × height and cannot be maximised
  // A notice over other programs: transparent, undecorated, always on top, never focused, no
  // taskbar entry, mouse input passes through.
  bool overlay = false;
  WindowKind kind = WindowKind::Normal;
  // Hidden this long, the window gives up its page's web process and loads the page again when
  // shown (see view_release.h). Never for a window that was not asked.
  std::optional<std::chrono::milliseconds> release_when_hidden = std::nullopt;
};

struct HostWindow;

class HostWindows {
 public:
  // `callbacks` must outlive the windows; `open_in_browser` takes web links the views refuse.
  // `media_folders`: the only folders the pages' media players can read (the web processes'
  // sandbox), told to every page; none when they can read any file. `refused_folders`: those the
  // sandbox would not take.
  HostWindows(WebKitWebContext* context, const HostCallbacks& callbacks,
              std::function<void(std::string url)> open_in_browser,
              std::optional<std::vector<std::filesystem::path>> media_folders = std::nullopt,
              std::vector<std::filesystem::path> refused_folders = {});
  // Destroys every window (the destroyed callback runs for each).
  ~HostWindows();
  HostWindows(const HostWindows&) = delete;
  HostWindows& operator=(const HostWindows&) = delete;

  // A hidden window showing its page; in automation mode the view loads what the driver asks.
  // A label already in use returns that window's view.
  WebKitWebView* create(const WindowSpec& spec, bool controlled_by_automation);
  WebKitWebView* view(std::string_view label) const;
  // Windows created from now on use `context`.
  void use_context(WebKitWebContext* context) { context_ = context; }
  // Moves the page of window `label` into a new view of the windows' context (see use_context),
  // loading its page with `query` ("?page=…" or empty); the old view and its web process end. The
  // window itself (place, size, focus, visibility) stays. Null when there is no such window.
  WebKitWebView* move_view(std::string_view label, bool controlled_by_automation, const std::string& query);
  // The window shows one of the program's pages, running (not given up while hidden).
  bool page_shown(std::string_view label) const;
  // Some window's view belongs to `context`.
  bool uses(WebKitWebContext* context) const;
  // The folders the pages' media player reads now, and those the sandbox refused: told to every
  // page now and to every page loaded later. Nothing without the sandbox.
  void set_player_folders(std::vector<std::filesystem::path> readable, std::vector<std::filesystem::path> refused);
  bool exists(std::string_view label) const { return view(label) != nullptr; }
  // Runs a script in one window's page / in every page (only pages of the program).
  void evaluate(std::string_view label, const std::string& script);
  void evaluate_all(const std::string& script);

  // The host's own page command "__window" from the page of `caller`.
  AppResult<nlohmann::ordered_json> window_action(const std::string& caller, const nlohmann::json& args);

  // A handle for the program's code; usable from any thread while these windows exist.
  std::shared_ptr<AppWindow> app_window(std::string_view label);

  // The GTK window of a label, or null.
  GtkWidget* widget(std::string_view label) const;
  // Used by the windows' signal handlers.
  HostWindow* find(std::string_view label) const;
  void forget(HostWindow* window);
  const HostCallbacks& callbacks() const { return callbacks_; }
  void open_in_browser(std::string url) const { open_in_browser_(std::move(url)); }

 private:
  WebKitWebContext* context_;
  const HostCallbacks& callbacks_;
  std::function<void(std::string)> open_in_browser_;
  // The page's globals (its window label, software rendering, the player's folders), run at
  // the start of every page the window loads.
  void add_globals_script(HostWindow* w) const;
  std::string player_folders_script() const;
  void attach_view(HostWindow* w, bool controlled_by_automation);

  std::optional<std::vector<std::filesystem::path>> media_folders_;
  std::vector<std::filesystem::path> refused_folders_;
  std::map<std::string, std::unique_ptr<HostWindow>, std::less<>> windows_;
};
