#include "host/gtk/gtk_host.h"

#include "app/app_info.h"
#include "base/log.h"
#include "host/gtk/automation.h"
#include "host/gtk/gio_desktop.h"
#include "host/gtk/tray.h"
#include "host/gtk/web_context.h"
#include "host/page_event.h"
#include "host/page_table.h"
#include "host/ui_thread.h"

namespace {

// Runs what is queued for the UI thread, so nothing queued outlives what it points to.
void drain_ui_queue() {
  for (int i = 0; i < 10000 && g_main_context_pending(nullptr); ++i) g_main_context_iteration(nullptr, FALSE);
}

}  // namespace

GtkHost::GtkHost(HostOptions options)
    : options_(std::move(options)),
      asset_scope_(std::make_shared<AssetScope>()),
      desktop_(options_.desktop ? options_.desktop : std::make_shared<GioDesktop>()),
      tray_(std::make_unique<GtkTray>(options_.data_dir ? std::optional(*options_.data_dir / "icons") : std::nullopt)) {
  states_.manage(asset_scope_);
  states_.manage<Desktop>(desktop_);
}

GtkHost::~GtkHost() {
  // Workers first: what they queue still finds the windows. Then the windows, each queued
  // function and finally the context the views used.
  tasks_.stop();
  blocking_.stop();
  drain_ui_queue();
  automation_.reset();
  tray_.reset();
  windows_.reset();
  drain_ui_queue();
  web_.reset();
}

AppResult<void> GtkHost::build() {
  mark_ui_thread();
  WebContextOptions web;
  web.data_dir = options_.data_dir;
  web.automation = options_.automation;
  web.pages = options_.pages.empty() ? embedded_page_files() : options_.pages;
  web.asset_scope = asset_scope_;
  web.schemes = options_.schemes;
  web.content_security_policy = options_.content_security_policy;
  web.run_blocking = [this](std::function<void()> job) { spawn_blocking(std::move(job)); };
  web.sandbox = options_.sandbox;
  auto context = WebContext::create(std::move(web));
  if (!context) return std::unexpected(context.error());
  web_ = std::move(*context);

  windows_ = std::make_unique<HostWindows>(
      web_->get(), callbacks_,
      [this](std::string url) {
        spawn_blocking([desktop = desktop_, url = std::move(url)] {
          if (auto opened = desktop->open_url(url); !opened) log_warn("Link nicht geöffnet: " + opened.error().text);
        });
      },
      options_.sandbox.enabled ? std::optional(options_.sandbox.read_only) : std::nullopt);

  if (options_.automation) {
    automation_ = std::make_unique<Automation>(web_->get(), [this] {
      return create_window(options_.automation_window
                               ? *options_.automation_window
                               : WindowSpec{std::string(kMainWindowLabel), "index.html", std::string(kProductName)},
                           true);
    });
  }

  g_object_set(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", TRUE, nullptr);
  GtkCssProvider* css = gtk_css_provider_new();
  gtk_css_provider_load_from_data(
      css, "window { background-color: #121318; } window.orrelin-overlay { background-color: transparent; }", -1,
      nullptr);
  gtk_style_context_add_provider_for_screen(gdk_screen_get_default(), GTK_STYLE_PROVIDER(css),
                                            GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  g_object_unref(css);
  return {};
}

WebKitWebView* GtkHost::window_view(std::string_view label) const { return windows_ ? windows_->view(label) : nullptr; }

WebKitWebView* GtkHost::create_window(const WindowSpec& spec, bool controlled_by_automation) {
  return windows_ ? windows_->create(spec, controlled_by_automation) : nullptr;
}

int GtkHost::run_loop() {
  loop_running_ = true;
  if (!quit_requested_) gtk_main();
  loop_running_ = false;
  return exit_code_;
}

std::shared_ptr<AppWindow> GtkHost::get_window(std::string_view label) {
  bool exists = false;
  run_on_ui_sync([&] { exists = windows_ && windows_->exists(label); });
  if (!exists) return nullptr;
  return windows_->app_window(label);
}

void GtkHost::emit(std::string_view event, const nlohmann::ordered_json& payload) {
  run_on_ui([this, script = page_event_script(event, payload)] {
    if (windows_) windows_->evaluate_all(script);
  });
}

void GtkHost::emit_to(std::string_view window_label, std::string_view event, const nlohmann::ordered_json& payload) {
  run_on_ui([this, label = std::string(window_label), script = page_event_script(event, payload)] {
    if (windows_) windows_->evaluate(label, script);
  });
}

void GtkHost::exit(int code) {
  run_on_ui([this, code] {
    exit_code_ = code;
    if (loop_running_) {
      gtk_main_quit();
    } else {
      quit_requested_ = true;
    }
  });
}

void GtkHost::spawn_task(std::function<void()> task) { tasks_.post(std::move(task)); }

void GtkHost::spawn_blocking(std::function<void()> task) { blocking_.post(std::move(task)); }

AppResult<void> GtkHost::build_tray(const TraySpec& spec) {
  return tray_->build(spec, [this](std::string_view item_id) {
    if (callbacks_.tray_menu_event) callbacks_.tray_menu_event(item_id);
  });
}

std::shared_ptr<TrayIcon> GtkHost::find_tray_icon(std::string_view id) { return tray_ ? tray_->find(id) : nullptr; }
