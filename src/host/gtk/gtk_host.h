#pragma once
// The application on GTK 3 and WebKitGTK 4.1: the web context with its schemes, the windows, the
// tray, WebDriver automation, the worker pools, events to the pages, the main loop and the exit
// code. It knows the program only through the HostCallbacks the run routine hands in.
#include <webkit2/webkit2.h>

#include <chrono>
#include <deque>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "app/app_handle.h"
#include "base/app_error.h"
#include "base/asset_scope.h"
#include "base/task_pool.h"
#include "host/gtk/host_windows.h"
#include "host/gtk/web_sandbox.h"
#include "host/host_callbacks.h"
#include "host/page_files.h"
#include "host/url_scheme.h"
#include "platform/desktop.h"

class Automation;
class GtkTray;
class WebContext;

struct HostOptions {
  std::optional<std::filesystem::path> data_dir;  // web storage lives below it
  bool automation = false;                        // allow WebDriver (only with --automation)
  std::vector<std::pair<std::string, SchemeHandler>> schemes;
  // The pages served by the page scheme; the pages built into the program when empty.
  std::span<const EmbeddedFile> pages;
  // Dialogs and the opener; GIO's when not given.
  std::shared_ptr<Desktop> desktop;
  // The page policy; the main program's when empty.
  std::string content_security_policy;
  // The window a WebDriver session gets; the main window when not given.
  std::optional<WindowSpec> automation_window;
  // The web processes' sandbox; off unless asked.
  WebSandbox sandbox;
};

class GtkHost final : public AppHandle {
 public:
  explicit GtkHost(HostOptions options);
  // Destroys the windows and joins the workers; on the UI thread, with no worker waiting on it.
  ~GtkHost() override;
  GtkHost(const GtkHost&) = delete;
  GtkHost& operator=(const GtkHost&) = delete;

  // What the host calls in the program; before build().
  void set_callbacks(HostCallbacks callbacks) { callbacks_ = std::move(callbacks); }
  // Sets up the web context and schemes; on the thread that runs the loop, before any window.
  AppResult<void> build();
  // Creates a hidden window showing its page. In automation mode the main window is created when
  // the WebDriver session asks for its view.
  WebKitWebView* create_window(const WindowSpec& spec, bool controlled_by_automation = false);
  // The windows; UI thread only. Null before build().
  HostWindows* windows() { return windows_.get(); }
  // The view of a window by label; UI thread only.
  WebKitWebView* window_view(std::string_view label) const;
  // Runs the main loop until exit(); returns the exit code.
  int run_loop();
  // Lets the pages' media player read `folder` from now on; looks at the disk on the calling
  // thread (a worker), the rest is queued to the UI thread. A folder the sandbox of the current
  // web context cannot read moves the main window's page into a new context whose sandbox holds
  // it too (on the page it showed). Done in order, one at a time.
  void open_player_folder(const std::filesystem::path& folder);

  // AppHandle
  ManagedStates& states() override { return states_; }
  std::shared_ptr<AppWindow> get_window(std::string_view label) override;
  void emit(std::string_view event, const nlohmann::ordered_json& payload) override;
  void emit_to(std::string_view window_label, std::string_view event, const nlohmann::ordered_json& payload) override;
  void exit(int code) override;
  void spawn_task(std::function<void()> task) override;
  void spawn_blocking(std::function<void()> task) override;
  AppResult<void> build_tray(const TraySpec& spec) override;
  std::shared_ptr<TrayIcon> find_tray_icon(std::string_view id) override;

 private:
  struct PageQuery;
  static void on_shown_page(GObject* object, GAsyncResult* result, gpointer data);
  static void answer_page_query(PageQuery* query, const std::string& page);
  void next_player_folder();
  void move_pages(std::unique_ptr<WebContext> next, const std::string& shown_page,
                  std::chrono::steady_clock::time_point asked);

  HostOptions options_;
  HostCallbacks callbacks_;
  ManagedStates states_;
  std::shared_ptr<AssetScope> asset_scope_;
  std::shared_ptr<Desktop> desktop_;
  TaskPool tasks_{"orrelin-task", 4};
  TaskPool blocking_{"orrelin-blocking", 8};
  std::unique_ptr<WebContext> web_;
  // Contexts the main window's page left; other windows may still show pages of them.
  std::vector<std::unique_ptr<WebContext>> retired_webs_;
  // Waiting to be opened: each folder as the sandbox would bind it (see sandbox_read_folders).
  std::deque<std::vector<std::filesystem::path>> player_folders_;
  std::vector<std::filesystem::path> refused_folders_;
  PageQuery* page_query_ = nullptr;  // while the main window is asked which page it shows
  std::unique_ptr<HostWindows> windows_;
  std::unique_ptr<Automation> automation_;
  std::unique_ptr<GtkTray> tray_;
  int exit_code_ = 0;
  bool loop_running_ = false;
  bool quit_requested_ = false;
  bool closing_ = false;
};
