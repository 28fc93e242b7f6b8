#pragma once
// The application on GTK 3 and WebKitGTK 4.1: one web context with the page scheme, the asset
// scheme and further registered schemes; windows by label, each with its own command channel
// "ipc"; events; tray; the worker pools; the main loop and the exit code.
#include <webkit2/webkit2.h>

#include <map>
#include <mutex>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/app_handle.h"
#include "host/asset_scope.h"
#include "base/task_pool.h"
#include "host/url_scheme.h"

struct HostOptions {
  std::optional<std::filesystem::path> data_dir;  // web storage lives below it
  bool automation = false;                        // allow WebDriver (only with --automation)
  std::vector<std::pair<std::string, SchemeHandler>> schemes;
};

struct WindowSpec {
  std::string label;
  std::string page;  // path in the page table, e.g. "index.html"
  std::string title;
  int width = 1280, height = 820, min_width = 1024, min_height = 660;
};

struct HostWindow;

class GtkHost final : public AppHandle {
 public:
  explicit GtkHost(HostOptions options);

  // Sets up the web context and schemes; before any window. Error text on failure.
  std::optional<std::string> build();
  // Creates a hidden window showing its page. In automation mode the main window is created when
  // the WebDriver session asks for its view.
  WebKitWebView* create_window(const WindowSpec& spec, bool controlled_by_automation = false);
  // Runs the main loop until exit(); returns the exit code.
  int run_loop();

  // AppHandle
  ManagedStates& states() override { return states_; }
  std::shared_ptr<AppWindow> get_window(std::string_view label) override;
  void emit(std::string_view event, const nlohmann::ordered_json& payload) override;
  void emit_to(std::string_view window_label, std::string_view event,
               const nlohmann::ordered_json& payload) override;
  void exit(int code) override;
  void spawn_task(std::function<void()> task) override { tasks_.post(std::move(task)); }
  void spawn_blocking(std::function<void()> task) override { blocking_.post(std::move(task)); }
  std::optional<std::string> build_tray(const TraySpec& spec) override;
  std::shared_ptr<TrayIcon> find_tray_icon(std::string_view id) override;

  // Used by the GTK callbacks.
  HostWindow* window_by_label(const std::string& label);
  void forget_window(HostWindow* window);
  void handle_ipc(HostWindow* window, JSCValue* message, WebKitScriptMessageReply* reply);
  void serve_page_request(WebKitURISchemeRequest* request);
  void serve_asset_request(WebKitURISchemeRequest* request);
  void serve_custom_request(const std::string& scheme, WebKitURISchemeRequest* request);
  void on_automation_started(WebKitAutomationSession* session);
  std::string window_command(HostWindow* caller, const nlohmann::json& args,
                             nlohmann::ordered_json& result);

 private:
  void evaluate_event(HostWindow* window, const std::string& script);

  HostOptions options_;
  ManagedStates states_;
  std::shared_ptr<AssetScope> asset_scope_;
  WebKitWebContext* context_ = nullptr;
  std::map<std::string, SchemeHandler> schemes_;
  std::map<std::string, std::unique_ptr<HostWindow>> windows_;  // UI thread only
  TaskPool tasks_{"orrelin-task", 4};
  TaskPool blocking_{"orrelin-blocking", 8};
  int exit_code_ = 0;
  bool loop_running_ = false;
  bool quit_requested_ = false;
  struct Tray;
  std::mutex tray_mutex_;
  std::shared_ptr<Tray> tray_;  // guarded by tray_mutex_
};
