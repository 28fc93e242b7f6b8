#include "host/gtk/gtk_host.h"

#include <libayatana-appindicator/app-indicator.h>

#include <filesystem>
#include <fstream>

#include "app/app_info.h"
#include "app/app_shell.h"
#include "commands/dispatcher.h"
#include "host/gtk/gio_desktop.h"
#include "host/page_table.h"
#include "host/gtk/ui_thread.h"
#include "base/log.h"
#include "host/page_files.h"

namespace fs = std::filesystem;
using nlohmann::json;
using nlohmann::ordered_json;

struct HostWindow {
  GtkHost* host = nullptr;
  std::string label;
  GtkWidget* window = nullptr;
  WebKitWebView* view = nullptr;
  // The last primary button press on the page, for window drags.
  guint press_button = 0;
  double press_x = 0, press_y = 0;
  guint32 press_time = 0;
  bool button_down = false;
  int last_width = -1, last_height = -1;
};

namespace {

constexpr const char* kPagePrefix = "orrelin://localhost/";
constexpr std::size_t kRangeChunk = 8 * 1024 * 1024;

bool is_own_page(WebKitWebView* view) {
  const char* uri = webkit_web_view_get_uri(view);
  return uri && g_str_has_prefix(uri, kPagePrefix);
}

std::string dump(const ordered_json& value) {
  return value.dump(-1, ' ', false, json::error_handler_t::replace);
}

void finish_response(WebKitURISchemeRequest* request, int status, const std::string& mime,
                     std::string body, const std::map<std::string, std::string>& headers) {
  auto* holder = new std::string(std::move(body));
  GBytes* bytes = g_bytes_new_with_free_func(
      holder->data(), holder->size(), [](gpointer p) { delete static_cast<std::string*>(p); },
      holder);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  WebKitURISchemeResponse* response =
      webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(bytes)));
  webkit_uri_scheme_response_set_status(response, static_cast<guint>(status), nullptr);
  webkit_uri_scheme_response_set_content_type(response, mime.c_str());
  SoupMessageHeaders* h = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  for (const auto& [k, v] : headers) soup_message_headers_append(h, k.c_str(), v.c_str());
  webkit_uri_scheme_response_set_http_headers(response, h);
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
  g_bytes_unref(bytes);
}

std::map<std::string, std::string> request_headers(WebKitURISchemeRequest* request) {
  std::map<std::string, std::string> out;
  SoupMessageHeaders* h = webkit_uri_scheme_request_get_http_headers(request);
  if (!h) return out;
  if (const char* range = soup_message_headers_get_one(h, "Range")) out["Range"] = range;
  return out;
}

// The reply handle of one page request. Answers on the UI thread, exactly once; a handle dropped
// unanswered answers with an error so the page never waits on silence.
class WebkitReply final : public CommandReply {
 public:
  WebkitReply(WebKitScriptMessageReply* reply, JSCContext* context, std::string command)
      : reply_(webkit_script_message_reply_ref(reply)),
        context_(JSC_CONTEXT(g_object_ref(context))),
        command_(std::move(command)) {}
  ~WebkitReply() override {
    if (!answered_) fail("Command " + command_ + " gave no answer");
    auto* reply = reply_;
    auto* context = context_;
    run_on_ui([reply, context] {
      webkit_script_message_reply_unref(reply);
      g_object_unref(context);
    });
  }
  void ok(ordered_json value) override {
    if (answered_) return;
    answered_ = true;
    auto* reply = reply_;
    auto* context = context_;
    webkit_script_message_reply_ref(reply);
    g_object_ref(context);
    run_on_ui([reply, context, text = dump(value)] {
      JSCValue* v = jsc_value_new_from_json(context, text.c_str());
      webkit_script_message_reply_return_value(reply, v);
      g_object_unref(v);
      webkit_script_message_reply_unref(reply);
      g_object_unref(context);
    });
  }
  void fail(std::string text) override {
    if (answered_) return;
    answered_ = true;
    auto* reply = reply_;
    webkit_script_message_reply_ref(reply);
    run_on_ui([reply, text = std::move(text)] {
      webkit_script_message_reply_return_error_message(reply, text.c_str());
      webkit_script_message_reply_unref(reply);
    });
  }

 private:
  WebKitScriptMessageReply* reply_;
  JSCContext* context_;
  std::string command_;
  bool answered_ = false;
};

class GtkAppWindow final : public AppWindow {
 public:
  GtkAppWindow(GtkHost* host, std::string label) : host_(host), label_(std::move(label)) {}
  std::string label() const override { return label_; }
  void show() override {
    with_window([](HostWindow* w) { gtk_widget_show(w->window); });
  }
  void hide() override {
    with_window([](HostWindow* w) { gtk_widget_hide(w->window); });
  }
  void unminimize() override {
    with_window([](HostWindow* w) { gtk_window_deiconify(GTK_WINDOW(w->window)); });
  }
  void set_focus() override {
    with_window([](HostWindow* w) { gtk_window_present(GTK_WINDOW(w->window)); });
  }
  bool is_visible() override {
    bool visible = false;
    run_on_ui_sync([&] {
      if (auto* w = host_->window_by_label(label_)) visible = gtk_widget_get_visible(w->window);
    });
    return visible;
  }

 private:
  template <class F>
  void with_window(F f) {
    GtkHost* host = host_;
    run_on_ui([host, label = label_, f] {
      if (auto* w = host->window_by_label(label)) f(w);
    });
  }
  GtkHost* host_;
  std::string label_;
};

// GTK callbacks.

gboolean on_ipc_message(WebKitUserContentManager*, JSCValue* message,
                        WebKitScriptMessageReply* reply, gpointer data) {
  auto* w = static_cast<HostWindow*>(data);
  w->host->handle_ipc(w, message, reply);
  return TRUE;
}

gboolean on_delete(GtkWidget*, GdkEvent*, gpointer data) {
  auto* w = static_cast<HostWindow*>(data);
  return on_window_close_requested(*w->host, w->label) == CloseDecision::Hide;
}

void on_destroy(GtkWidget*, gpointer data) {
  auto* w = static_cast<HostWindow*>(data);
  GtkHost* host = w->host;
  const std::string label = w->label;
  host->forget_window(w);
  on_window_destroyed(*host, label);
}

gboolean on_configure(GtkWidget* widget, GdkEventConfigure*, gpointer data) {
  auto* w = static_cast<HostWindow*>(data);
  int width = 0, height = 0;
  gtk_window_get_size(GTK_WINDOW(widget), &width, &height);
  if (width != w->last_width || height != w->last_height) {
    w->last_width = width;
    w->last_height = height;
    ordered_json size;
    size["width"] = width;
    size["height"] = height;
    w->host->emit_to(w->label, "window:resized", size);
  }
  return FALSE;
}

gboolean on_focus_in(GtkWidget*, GdkEvent*, gpointer data) {
  auto* w = static_cast<HostWindow*>(data);
  w->host->emit_to(w->label, "window:focus-changed", true);
  return FALSE;
}

gboolean on_focus_out(GtkWidget*, GdkEvent*, gpointer data) {
  auto* w = static_cast<HostWindow*>(data);
  w->host->emit_to(w->label, "window:focus-changed", false);
  return FALSE;
}

gboolean on_button_press(GtkWidget*, GdkEventButton* event, gpointer data) {
  auto* w = static_cast<HostWindow*>(data);
  if (event->button == 1 && event->type == GDK_BUTTON_PRESS) {
    w->press_button = event->button;
    w->press_x = event->x_root;
    w->press_y = event->y_root;
    w->press_time = event->time;
    w->button_down = true;
  }
  return FALSE;
}

gboolean on_button_release(GtkWidget*, GdkEventButton* event, gpointer data) {
  auto* w = static_cast<HostWindow*>(data);
  if (event->button == 1) w->button_down = false;
  return FALSE;
}

void on_view_close(WebKitWebView*, gpointer data) {
  auto* w = static_cast<HostWindow*>(data);
  gtk_widget_destroy(w->window);
}

void on_web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason reason,
                               gpointer data) {
  auto* w = static_cast<HostWindow*>(data);
  log_error("Webprozess des Fensters " + w->label + " beendet (Grund " +
            std::to_string(static_cast<int>(reason)) + ")");
}

void on_page_scheme(WebKitURISchemeRequest* request, gpointer data) {
  static_cast<GtkHost*>(data)->serve_page_request(request);
}

void on_asset_scheme(WebKitURISchemeRequest* request, gpointer data) {
  static_cast<GtkHost*>(data)->serve_asset_request(request);
}

struct CustomScheme {
  GtkHost* host;
  std::string name;
};

void on_custom_scheme(WebKitURISchemeRequest* request, gpointer data) {
  auto* s = static_cast<CustomScheme*>(data);
  s->host->serve_custom_request(s->name, request);
}

void on_automation_started_cb(WebKitWebContext*, WebKitAutomationSession* session, gpointer data) {
  static_cast<GtkHost*>(data)->on_automation_started(session);
}

}  // namespace

GtkHost::GtkHost(HostOptions options)
    : options_(std::move(options)), asset_scope_(std::make_shared<AssetScope>()) {
  states_.manage(asset_scope_);
  states_.manage<Desktop>(std::make_shared<GioDesktop>());
}

std::optional<std::string> GtkHost::build() {
  mark_ui_thread();
  if (options_.data_dir) {
    const fs::path base = *options_.data_dir / "webview";
    WebKitWebsiteDataManager* manager = webkit_website_data_manager_new(
        "base-data-directory", base.c_str(), "base-cache-directory", (base / "cache").c_str(),
        nullptr);
    context_ = webkit_web_context_new_with_website_data_manager(manager);
    g_object_unref(manager);
  } else {
    context_ = webkit_web_context_new_ephemeral();
  }
  if (!context_) return "Web-Kontext nicht erstellt";

  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context_);
  webkit_web_context_register_uri_scheme(context_, "orrelin", on_page_scheme, this, nullptr);
  webkit_security_manager_register_uri_scheme_as_secure(security, "orrelin");
  webkit_security_manager_register_uri_scheme_as_local(security, "orrelin");
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, "orrelin");
  webkit_web_context_register_uri_scheme(context_, "asset", on_asset_scheme, this, nullptr);
  webkit_security_manager_register_uri_scheme_as_secure(security, "asset");
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, "asset");
  for (auto& [name, handler] : options_.schemes) {
    schemes_[name] = handler;
    auto* data = new CustomScheme{this, name};  // lives as long as the context
    webkit_web_context_register_uri_scheme(context_, name.c_str(), on_custom_scheme, data, nullptr);
    webkit_security_manager_register_uri_scheme_as_secure(security, name.c_str());
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, name.c_str());
  }

  if (options_.automation) {
    webkit_web_context_set_automation_allowed(context_, TRUE);
    g_signal_connect(context_, "automation-started", G_CALLBACK(on_automation_started_cb), this);
  }

  g_object_set(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", TRUE, nullptr);
  GtkCssProvider* css = gtk_css_provider_new();
  gtk_css_provider_load_from_data(css, "window { background-color: #121318; }", -1, nullptr);
  gtk_style_context_add_provider_for_screen(gdk_screen_get_default(), GTK_STYLE_PROVIDER(css),
                                            GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  g_object_unref(css);
  return std::nullopt;
}

WebKitWebView* GtkHost::create_window(const WindowSpec& spec, bool controlled_by_automation) {
  auto hw = std::make_unique<HostWindow>();
  HostWindow* w = hw.get();
  w->host = this;
  w->label = spec.label;

  WebKitUserContentManager* ucm = webkit_user_content_manager_new();
  webkit_user_content_manager_register_script_message_handler_with_reply(ucm, "ipc", nullptr);
  g_signal_connect(ucm, "script-message-with-reply-received::ipc", G_CALLBACK(on_ipc_message), w);
  const std::string label_script = "window.__ORRELIN_WINDOW__ = " + json(spec.label).dump() + ";";
  WebKitUserScript* script = webkit_user_script_new(
      label_script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(ucm, script);
  webkit_user_script_unref(script);

  w->view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context_,
                                         "user-content-manager", ucm,
                                         "is-controlled-by-automation", controlled_by_automation,
                                         nullptr));
  g_object_unref(ucm);
  WebKitSettings* settings = webkit_web_view_get_settings(w->view);
  webkit_settings_set_enable_developer_extras(settings, FALSE);
  if (g_getenv("ORRELIN_PAGE_CONSOLE"))
    webkit_settings_set_enable_write_console_messages_to_stdout(settings, TRUE);
  GdkRGBA background = {18 / 255.0, 19 / 255.0, 24 / 255.0, 1.0};
  webkit_web_view_set_background_color(w->view, &background);

  w->window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  GtkWindow* win = GTK_WINDOW(w->window);
  gtk_window_set_title(win, spec.title.c_str());
  gtk_window_set_decorated(win, FALSE);
  gtk_window_set_default_size(win, spec.width, spec.height);
  GdkGeometry hints{};
  hints.min_width = spec.min_width;
  hints.min_height = spec.min_height;
  gtk_window_set_geometry_hints(win, nullptr, &hints, GDK_HINT_MIN_SIZE);
  gtk_window_set_position(win, GTK_WIN_POS_CENTER);
  gtk_container_add(GTK_CONTAINER(w->window), GTK_WIDGET(w->view));
  gtk_widget_show(GTK_WIDGET(w->view));  // the window itself stays hidden until asked

  g_signal_connect(w->window, "delete-event", G_CALLBACK(on_delete), w);
  g_signal_connect(w->window, "destroy", G_CALLBACK(on_destroy), w);
  g_signal_connect(w->window, "configure-event", G_CALLBACK(on_configure), w);
  g_signal_connect(w->window, "focus-in-event", G_CALLBACK(on_focus_in), w);
  g_signal_connect(w->window, "focus-out-event", G_CALLBACK(on_focus_out), w);
  g_signal_connect(w->view, "button-press-event", G_CALLBACK(on_button_press), w);
  g_signal_connect(w->view, "button-release-event", G_CALLBACK(on_button_release), w);
  g_signal_connect(w->view, "close", G_CALLBACK(on_view_close), w);
  g_signal_connect(w->view, "web-process-terminated", G_CALLBACK(on_web_process_terminated), w);

  windows_[spec.label] = std::move(hw);
  if (!controlled_by_automation)
    webkit_web_view_load_uri(w->view, (std::string(kPagePrefix) + spec.page).c_str());
  return w->view;
}

int GtkHost::run_loop() {
  loop_running_ = true;
  if (!quit_requested_) gtk_main();
  loop_running_ = false;
  return exit_code_;
}

HostWindow* GtkHost::window_by_label(const std::string& label) {
  auto it = windows_.find(label);
  return it == windows_.end() ? nullptr : it->second.get();
}

void GtkHost::forget_window(HostWindow* window) {
  for (auto it = windows_.begin(); it != windows_.end(); ++it) {
    if (it->second.get() == window) {
      windows_.erase(it);
      return;
    }
  }
}

std::shared_ptr<AppWindow> GtkHost::get_window(std::string_view label) {
  bool exists = false;
  run_on_ui_sync([&] { exists = window_by_label(std::string(label)) != nullptr; });
  if (!exists) return nullptr;
  return std::make_shared<GtkAppWindow>(this, std::string(label));
}

void GtkHost::evaluate_event(HostWindow* window, const std::string& script) {
  if (!is_own_page(window->view)) return;
  webkit_web_view_evaluate_javascript(window->view, script.c_str(), -1, nullptr, nullptr, nullptr,
                                      nullptr, nullptr);
}

void GtkHost::emit(std::string_view event, const ordered_json& payload) {
  ordered_json message;
  message["event"] = event;
  message["payload"] = payload;
  std::string script = "window.__orrelinEvent && window.__orrelinEvent(" + dump(message) + ")";
  run_on_ui([this, script = std::move(script)] {
    for (auto& [label, w] : windows_) evaluate_event(w.get(), script);
  });
}

void GtkHost::emit_to(std::string_view window_label, std::string_view event,
                      const ordered_json& payload) {
  ordered_json message;
  message["event"] = event;
  message["payload"] = payload;
  std::string script = "window.__orrelinEvent && window.__orrelinEvent(" + dump(message) + ")";
  run_on_ui([this, label = std::string(window_label), script = std::move(script)] {
    if (auto* w = window_by_label(label)) evaluate_event(w, script);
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

void GtkHost::handle_ipc(HostWindow* w, JSCValue* message, WebKitScriptMessageReply* reply) {
  // Only our own pages may command the program.
  if (!is_own_page(w->view)) {
    webkit_script_message_reply_return_error_message(
        reply, "Befehle werden nur von den Seiten des Programms angenommen");
    return;
  }
  if (!jsc_value_is_object(message)) {
    webkit_script_message_reply_return_error_message(reply, "Ungültige Nachricht");
    return;
  }
  JSCValue* cmd_value = jsc_value_object_get_property(message, "cmd");
  if (!jsc_value_is_string(cmd_value)) {
    g_object_unref(cmd_value);
    webkit_script_message_reply_return_error_message(reply, "Ungültige Nachricht");
    return;
  }
  char* cmd_text = jsc_value_to_string(cmd_value);
  std::string cmd = cmd_text ? cmd_text : "";
  g_free(cmd_text);
  g_object_unref(cmd_value);

  CommandPayload payload = json::object();
  JSCValue* args = jsc_value_object_get_property(message, "args");
  if (jsc_value_is_array_buffer(args)) {
    gsize size = 0;
    auto* data = static_cast<const std::uint8_t*>(jsc_value_array_buffer_get_data(args, &size));
    payload = std::vector<std::uint8_t>(data, data + size);
  } else if (jsc_value_is_typed_array(args)) {
    gsize count = 0;
    auto* data = static_cast<const std::uint8_t*>(jsc_value_typed_array_get_data(args, &count));
    gsize size = jsc_value_typed_array_get_size(args);
    payload = std::vector<std::uint8_t>(data, data + size);
  } else if (!jsc_value_is_undefined(args) && !jsc_value_is_null(args)) {
    char* text = jsc_value_to_json(args, 0);
    payload = json::parse(text ? text : "null", nullptr, false);
    g_free(text);
    if (std::get<json>(payload).is_discarded()) payload = json::object();
  }
  g_object_unref(args);

  auto handle = std::make_unique<WebkitReply>(reply, jsc_value_get_context(message), cmd);
  if (cmd == "__window") {
    ordered_json result;
    const json* a = std::get_if<json>(&payload);
    std::string error = window_command(w, a ? *a : json::object(), result);
    if (error.empty()) {
      handle->ok(std::move(result));
    } else {
      handle->fail(std::move(error));
    }
    return;
  }
  CommandRequest request{cmd, std::move(payload), this, w->label, std::move(handle)};
  if (!dispatch_command(request)) request.reply->fail(command_not_found_text(cmd));
}

std::string GtkHost::window_command(HostWindow* caller, const json& args, ordered_json& result) {
  result = nullptr;
  if (!args.is_object() || !args.contains("action") || !args["action"].is_string())
    return "__window: action fehlt";
  const std::string action = args["action"].get<std::string>();
  std::string label = caller->label;
  if (args.contains("label") && args["label"].is_string()) label = args["label"].get<std::string>();
  // Overlay pages may only show, hide and focus themselves; the main page may do everything.
  const bool main = caller->label == kMainWindowLabel;
  if (!main && (label != caller->label || (action != "show" && action != "hide" &&
                                           action != "setFocus" && action != "unminimize")))
    return "__window " + action + " ist für das Fenster " + caller->label + " nicht erlaubt";
  HostWindow* target = window_by_label(label);
  if (!target) return "Fenster " + label + " nicht gefunden";
  GtkWindow* win = GTK_WINDOW(target->window);
  if (action == "show") {
    gtk_widget_show(target->window);
  } else if (action == "hide") {
    gtk_widget_hide(target->window);
  } else if (action == "close") {
    gtk_window_close(win);
  } else if (action == "minimize") {
    gtk_window_iconify(win);
  } else if (action == "unminimize") {
    gtk_window_deiconify(win);
  } else if (action == "toggleMaximize") {
    if (gtk_window_is_maximized(win)) {
      gtk_window_unmaximize(win);
    } else {
      gtk_window_maximize(win);
    }
  } else if (action == "isMaximized") {
    result = static_cast<bool>(gtk_window_is_maximized(win));
  } else if (action == "setFocus") {
    gtk_window_present(win);
  } else if (action == "startDragging") {
    // The request arrives after the press; a click already released must not start a drag.
    if (target->button_down)
      gtk_window_begin_move_drag(win, static_cast<gint>(target->press_button),
                                 static_cast<gint>(target->press_x),
                                 static_cast<gint>(target->press_y), target->press_time);
  } else {
    return "__window: unbekannte Aktion " + action;
  }
  return "";
}

void GtkHost::serve_page_request(WebKitURISchemeRequest* request) {
  const char* path = webkit_uri_scheme_request_get_path(request);
  auto page = serve_page(embedded_page_files(), path ? path : "/");
  if (!page) {
    GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "Seite nicht gefunden");
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
    return;
  }
  // Module scripts and preloads are fetched in CORS mode, even from the page's own origin.
  std::map<std::string, std::string> headers{{"Access-Control-Allow-Origin", std::string(kPageOrigin)}};
  if (page->html) headers["Content-Security-Policy"] = std::string(kContentSecurityPolicy);
  finish_response(request, 200, page->mime, std::move(page->bytes), headers);
}

void GtkHost::serve_asset_request(WebKitURISchemeRequest* request) {
  std::string path = webkit_uri_scheme_request_get_path(request);
  std::string decoded = percent_decode(path.size() > 1 ? std::string_view(path).substr(1) : "");
  auto range_header = request_headers(request);
  g_object_ref(request);
  spawn_blocking([this, request, decoded, range_header] {
    std::map<std::string, std::string> headers{
        {"Access-Control-Allow-Origin", std::string(kPageOrigin)}, {"Accept-Ranges", "bytes"}};
    auto finish = [request](int status, std::string mime, std::string body,
                            std::map<std::string, std::string> headers) {
      run_on_ui([request, status, mime = std::move(mime), body = std::move(body),
                 headers = std::move(headers)]() mutable {
        finish_response(request, status, mime, std::move(body), headers);
        g_object_unref(request);
      });
    };
    auto file = asset_scope_->resolve(decoded);
    if (!file) return finish(403, "text/plain", file.error(), headers);
    std::error_code ec;
    const std::uint64_t size = fs::file_size(*file, ec);
    if (ec) return finish(404, "text/plain", "Datei nicht lesbar", headers);
    const std::string mime = mime_for_path(file->string());
    std::uint64_t first = 0, last = size == 0 ? 0 : size - 1;
    int status = 200;
    auto it = range_header.find("Range");
    if (it != range_header.end()) {
      auto range = parse_byte_range(it->second, size);
      if (!range) {
        headers["Content-Range"] = "bytes */" + std::to_string(size);
        return finish(416, "text/plain", "", headers);
      }
      if (*range) {
        first = (*range)->first;
        last = std::min<std::uint64_t>((*range)->last, first + kRangeChunk - 1);
        status = 206;
        headers["Content-Range"] = "bytes " + std::to_string(first) + "-" + std::to_string(last) +
                                   "/" + std::to_string(size);
      }
    }
    std::string body;
    if (size > 0) {
      // A whole large file is served in chunks too: the player asks for the rest by range.
      if (status == 200 && size > kRangeChunk) {
        last = kRangeChunk - 1;
        status = 206;
        headers["Content-Range"] = "bytes 0-" + std::to_string(last) + "/" + std::to_string(size);
      }
      body.resize(static_cast<std::size_t>(last - first + 1));
      std::ifstream in(*file, std::ios::binary);
      in.seekg(static_cast<std::streamoff>(first));
      in.read(body.data(), static_cast<std::streamsize>(body.size()));
      if (!in) return finish(500, "text/plain", "Datei nicht lesbar", headers);
    }
    finish(status, mime, std::move(body), headers);
  });
}

void GtkHost::serve_custom_request(const std::string& scheme, WebKitURISchemeRequest* request) {
  auto it = schemes_.find(scheme);
  if (it == schemes_.end()) return;
  SchemeRequest req;
  req.uri = webkit_uri_scheme_request_get_uri(request);
  req.path = webkit_uri_scheme_request_get_path(request);
  req.headers = request_headers(request);
  g_object_ref(request);
  spawn_blocking([handler = it->second, req = std::move(req), request] {
    SchemeResponse response;
    try {
      response = handler(req);
    } catch (const std::exception& e) {
      response = SchemeResponse{500, "text/plain", e.what(), {}};
    }
    response.headers.try_emplace("Access-Control-Allow-Origin", std::string(kPageOrigin));
    // The type also as a header, so pages reading the response's headers see it.
    response.headers.try_emplace("Content-Type", response.mime);
    run_on_ui([request, response = std::move(response)]() mutable {
      finish_response(request, response.status, response.mime, std::move(response.body),
                      response.headers);
      g_object_unref(request);
    });
  });
}

void GtkHost::on_automation_started(WebKitAutomationSession* session) {
  WebKitApplicationInfo* info = webkit_application_info_new();
  webkit_application_info_set_name(info, "orrelin");
  webkit_application_info_set_version(info, 0, 1, 0);
  webkit_automation_session_set_application_info(session, info);
  webkit_application_info_unref(info);
  g_signal_connect(session, "create-web-view",
                   G_CALLBACK(+[](WebKitAutomationSession*, gpointer data) -> WebKitWebView* {
                     auto* host = static_cast<GtkHost*>(data);
                     if (auto* w = host->window_by_label(std::string(kMainWindowLabel)))
                       return w->view;
                     return host->create_window(
                         {std::string(kMainWindowLabel), "index.html", std::string(kProductName)},
                         true);
                   }),
                   this);
}

// Tray.

struct GtkHost::Tray {
  AppIndicator* indicator = nullptr;
  GtkWidget* menu = nullptr;
  std::string id;
};

namespace {

class GtkTrayIcon final : public TrayIcon {
 public:
  explicit GtkTrayIcon(AppIndicator* indicator) : indicator_(indicator) {}
  void set_tooltip(const std::string& text) override {
    AppIndicator* indicator = indicator_;
    run_on_ui([indicator, text] { app_indicator_set_title(indicator, text.c_str()); });
  }

 private:
  AppIndicator* indicator_;
};

// A tray that no panel shows is no tray: without a StatusNotifier watcher on the session bus the
// window must stay reachable.
std::optional<std::string> status_notifier_missing() {
  const char* address = g_getenv("DBUS_SESSION_BUS_ADDRESS");
  const char* runtime = g_getenv("XDG_RUNTIME_DIR");
  bool have_bus = address && *address;
  if (!have_bus && runtime && *runtime) {
    have_bus = g_file_test((std::string(runtime) + "/bus").c_str(), G_FILE_TEST_EXISTS);
  }
  if (!have_bus) return "keine D-Bus-Sitzung";
  GError* error = nullptr;
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  if (!bus) {
    std::string text = std::string("keine D-Bus-Sitzung: ") + (error ? error->message : "");
    g_clear_error(&error);
    return text;
  }
  GVariant* reply = g_dbus_connection_call_sync(
      bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "NameHasOwner",
      g_variant_new("(s)", "org.kde.StatusNotifierWatcher"), G_VARIANT_TYPE("(b)"),
      G_DBUS_CALL_FLAGS_NONE, 2000, nullptr, &error);
  g_object_unref(bus);
  if (!reply) {
    std::string text = std::string("D-Bus-Abfrage fehlgeschlagen: ") + (error ? error->message : "");
    g_clear_error(&error);
    return text;
  }
  gboolean owned = FALSE;
  g_variant_get(reply, "(b)", &owned);
  g_variant_unref(reply);
  if (!owned) return "kein StatusNotifier-Host (Infobereich) vorhanden";
  return std::nullopt;
}

struct MenuAction {
  GtkHost* host;
  std::string id;
};

}  // namespace

std::optional<std::string> GtkHost::build_tray(const TraySpec& spec) {
  std::optional<std::string> error;
  run_on_ui_sync([&] {
    if (auto missing = status_notifier_missing()) {
      error = missing;
      return;
    }
    auto tray = std::make_shared<Tray>();
    tray->id = spec.id;
    tray->indicator = app_indicator_new(spec.id.c_str(), "applications-games",
                                        APP_INDICATOR_CATEGORY_APPLICATION_STATUS);
    if (!tray->indicator) {
      error = "AppIndicator nicht erstellt";
      return;
    }
    app_indicator_set_title(tray->indicator, spec.tooltip.c_str());
    tray->menu = gtk_menu_new();
    for (const auto& item : spec.menu) {
      GtkWidget* entry = item.id.empty() ? gtk_separator_menu_item_new()
                                         : gtk_menu_item_new_with_label(item.text.c_str());
      if (!item.id.empty()) {
        auto* action = new MenuAction{this, item.id};  // lives with the menu
        g_signal_connect_data(
            entry, "activate", G_CALLBACK(+[](GtkMenuItem*, gpointer data) {
              auto* a = static_cast<MenuAction*>(data);
              on_tray_menu_event(*a->host, a->id);
            }),
            action, [](gpointer data, GClosure*) { delete static_cast<MenuAction*>(data); },
            GConnectFlags(0));
        if (item.id == "open") app_indicator_set_secondary_activate_target(tray->indicator, entry);
      }
      gtk_menu_shell_append(GTK_MENU_SHELL(tray->menu), entry);
    }
    gtk_widget_show_all(tray->menu);
    app_indicator_set_menu(tray->indicator, GTK_MENU(tray->menu));
    app_indicator_set_status(tray->indicator, APP_INDICATOR_STATUS_ACTIVE);
    std::lock_guard lock(tray_mutex_);
    tray_ = std::move(tray);
  });
  return error;
}

std::shared_ptr<TrayIcon> GtkHost::find_tray_icon(std::string_view id) {
  std::lock_guard lock(tray_mutex_);
  if (!tray_ || tray_->id != id) return nullptr;
  return std::make_shared<GtkTrayIcon>(tray_->indicator);
}
