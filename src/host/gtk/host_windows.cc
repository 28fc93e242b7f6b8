/*
 * Builds and runs the program's GTK windows, each a HostWindow record kept in windows_ under its
 * label that owns one web view and its content manager. create and move_view set up the window and
 * call attach_view, which wires the view's command channel, injected globals and signal handlers
 * with the record as their user data. The static handlers turn GTK and WebKit signals into page
 * events (through emit_to and evaluate), close and destroy callbacks, navigation decisions and
 * window drags, most of them wrapped in guarded. A record leaves the map through forget, which the
 * destroy handler calls, and its destructor disconnects its handlers before it is freed.
 * GtkAppWindow gives the program's code a handle that looks the window up by label on the UI
 * thread for each call.
 */
#include "host/gtk/host_windows.h"

#include <algorithm>
#include <exception>
#include <utility>

#include "app/app_info.h"
#include "base/log.h"
#include "base/text_util.h"
#include "host/gtk/command_bridge.h"
#include "host/gtk/view_release.h"
#include "host/gtk/window_icon.h"
#include "host/navigation_policy.h"
#include "host/page_event.h"
#include "host/render_node.h"
#include "host/ui_thread.h"
#include "host/window_request.h"

using nlohmann::json;
using nlohmann::ordered_json;

// One window's record. Its address is the user data of every signal handler connected in create
// and attach_view, so it must not move; the unique_ptr in windows_ keeps it at one address.
struct HostWindow {
  // Back pointer the static handlers use to reach the map, the callbacks and the browser opener.
  HostWindows* owner = nullptr;
  std::string label;
  // A copy of the spec the window was created from; move_view reads page and release_when_hidden
  // from it again.
  WindowSpec spec;
  // Owned by GTK. Destroying it fires on_destroy, which frees this record.
  GtkWidget* window = nullptr;
  WebKitWebView* view = nullptr;                // referenced while the record lives
  WebKitUserContentManager* content = nullptr;  // referenced while the record lives
  // The last primary button press on the page, for window drags.
  guint press_button = 0;
  // Root (screen) coordinates, which is what gtk_window_begin_move_drag takes.
  double press_x = 0, press_y = 0;
  // Event time of the press, passed on as the drag's timestamp.
  guint32 press_time = 0;
  // True between a primary press and its release. StartDragging drags only while it is set, and
  // move_view clears it because the new view never sees the old view's release.
  bool button_down = false;
  // Starts at -1 so the first configure event always reports a size.
  int last_width = -1, last_height = -1;
  std::unique_ptr<ViewRelease> release;  // for a window that gives up its page when hidden

  // False when there is no ViewRelease, that is, when the spec had no release_when_hidden.
  bool page_released() const { return release && release->released(); }

  ~HostWindow() {
    release.reset();  // its timer and handlers point at the window and view
    // No signal may reach a freed record.
    if (window) g_signal_handlers_disconnect_by_data(window, this);
    if (view) {
      g_signal_handlers_disconnect_by_data(view, this);
      // Drops the reference that g_object_ref_sink took in attach_view.
      g_object_unref(view);
    }
    if (content) {
      g_signal_handlers_disconnect_by_data(content, this);
      // Drops the reference from webkit_user_content_manager_new.
      g_object_unref(content);
    }
  }
};

namespace {

// GTK and WebKit call in from C: nothing may unwind into them.
template <class F>
void guarded(const char* what, F&& f) {
  try {
    f();
  } catch (const std::exception& e) {
    // Errors are only logged. The caller then returns its own default; for example, on_delete lets
    // the window close.
    log_error(std::string(what) + ": " + e.what());
  } catch (...) {
    log_error(std::string(what) + ": unbekannte Ausnahme");
  }
}

// Checks for a GPU render node once per process; every later call returns the cached answer.
bool has_gpu() {
  static const bool gpu = gpu_render_node_available();
  return gpu;
}

// A view with no URI yet, as before its first load, does not count as showing the program's page.
bool shows_own_page(WebKitWebView* view) {
  const char* uri = webkit_web_view_get_uri(view);
  return uri && is_own_page_uri(uri);
}

// Builds the event script on the calling thread, then evaluates it on the UI thread by label. A
// window closed in the meantime is skipped by evaluate's lookup.
void emit_to(HostWindows* owner, const std::string& label, std::string_view event, const ordered_json& payload) {
  run_on_ui([owner, label, script = page_event_script(event, payload)] { owner->evaluate(label, script); });
}

gboolean on_script_message(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply,
                           gpointer data) {
  auto* w = static_cast<HostWindow*>(data);
  // handle_page_message answers every message itself, also when it fails.
  guarded("Befehlskanal", [&] {
    HostWindows* owner = w->owner;
    // The page's current URI goes along with each message; the last argument routes window
    // commands to window_action with the calling window's label.
    handle_page_message(
        webkit_web_view_get_uri(w->view), w->label, message, reply, owner->callbacks().dispatch,
        [owner](const std::string& caller, const json& args) { return owner->window_action(caller, args); });
  });
  // TRUE tells WebKit that the message and its reply are handled here.
  return TRUE;
}

gboolean on_delete(GtkWidget*, GdkEvent*, gpointer data) {
  auto* w = static_cast<HostWindow*>(data);
  bool keep = false;
  guarded("Fenster schließen", [&] {
    const auto& close_requested = w->owner->callbacks().close_requested;
    keep = close_requested && close_requested(w->label);
  });
  // TRUE keeps the window open. The close_requested callback decides; if none is set, or it threw,
  // the window closes.
  return keep;
}

void on_destroy(GtkWidget*, gpointer data) {
  auto* w = static_cast<HostWindow*>(data);
  // forget frees w, so nothing may touch the record after this call.
  guarded("Fenster zerstört", [&] { w->owner->forget(w); });
}

gboolean on_configure(GtkWidget* widget, GdkEventConfigure*, gpointer data) {
  auto* w = static_cast<HostWindow*>(data);
  guarded("Fenstergröße", [&] {
    int width = 0, height = 0;
    gtk_window_get_size(GTK_WINDOW(widget), &width, &height);
    // Configure events also come for moves. Only a changed size is sent: moving a 1280×820 window
    // sends nothing.
    if (width == w->last_width && height == w->last_height) return;
    w->last_width = width;
    w->last_height = height;
    ordered_json size;
    size["width"] = width;
    size["height"] = height;
    emit_to(w->owner, w->label, "window:resized", size);
  });
  // FALSE lets GTK continue its own configure handling.
  return FALSE;
}

gboolean on_focus_in(GtkWidget*, GdkEvent*, gpointer data) {
  auto* w = static_cast<HostWindow*>(data);
  guarded("Fensterfokus", [&] { emit_to(w->owner, w->label, "window:focus-changed", true); });
  // FALSE so GTK's own focus handling still runs.
  return FALSE;
}

gboolean on_focus_out(GtkWidget*, GdkEvent*, gpointer data) {
  auto* w = static_cast<HostWindow*>(data);
  guarded("Fensterfokus", [&] { emit_to(w->owner, w->label, "window:focus-changed", false); });
  return FALSE;
}

// The press and release handlers only copy fields: nothing there can throw.
gboolean on_button_press(GtkWidget*, GdkEventButton* event, gpointer data) {
  auto* w = static_cast<HostWindow*>(data);
  // Only a single primary press is kept. Double- and triple-click events leave the earlier press
  // in place.
  if (event->button == 1 && event->type == GDK_BUTTON_PRESS) {
    w->press_button = event->button;
    w->press_x = event->x_root;
    w->press_y = event->y_root;
    w->press_time = event->time;
    w->button_down = true;
  }
  // FALSE so the web page still gets the click.
  return FALSE;
}

gboolean on_button_release(GtkWidget*, GdkEventButton* event, gpointer data) {
  auto* w = static_cast<HostWindow*>(data);
  // Any primary release ends the drag window, even after a double click.
  if (event->button == 1) w->button_down = false;
  return FALSE;
}

// Fired when the page asks to close its view; this destroys the whole window.
void on_view_close(WebKitWebView*, gpointer data) {
  auto* w = static_cast<HostWindow*>(data);
  // The destroy handler guards itself; the record is gone after this call.
  gtk_widget_destroy(w->window);
}

void on_web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer data) {
  auto* w = static_cast<HostWindow*>(data);
  guarded("Webprozess", [&] {
    // A web process that the ViewRelease ended on purpose while the window was hidden is expected
    // and is not logged.
    if (w->release && w->release->ended_on_purpose(reason)) return;
    log_error("Webprozess des Fensters " + w->label + " beendet (Grund " + std::to_string(static_cast<int>(reason)) +
              ")");
  });
}

gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                          gpointer data) {
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;  // WebKit's own handling
  auto* w = static_cast<HostWindow*>(data);
  bool handled = false;
  guarded("Navigation", [&] {
    WebKitNavigationAction* action =
        webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    WebKitURIRequest* request = webkit_navigation_action_get_request(action);
    const char* uri_text = request ? webkit_uri_request_get_uri(request) : nullptr;
    const std::string uri = uri_text ? uri_text : "";
    // Only a request for a new window counts as NewWindow; every other navigation is treated as
    // InView.
    const auto kind =
        type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION ? NavigationKind::NewWindow : NavigationKind::InView;
    switch (decide_navigation(uri, kind)) {
      case NavigationDecision::Load:
        webkit_policy_decision_use(decision);
        break;
      case NavigationDecision::OpenInBrowser:
        webkit_policy_decision_ignore(decision);
        // The view loads nothing, and the URI goes to the open_in_browser callback instead.
        w->owner->open_in_browser(uri);
        break;
      case NavigationDecision::Refuse:
        webkit_policy_decision_ignore(decision);
        // The logged URI is cut to its first 200 characters.
        log_warn("Navigation abgelehnt: " + uri.substr(0, 200));
        break;
    }
    handled = true;
  });
  // If the decision code threw, the navigation is ignored, so a failure never lets an unchecked
  // URI load.
  if (!handled) webkit_policy_decision_ignore(decision);
  // TRUE because a decision was made here on every path.
  return TRUE;
}

// Turns a spec.overlay window into a notice: transparent, kept above other windows, outside the
// taskbar and pager, never focused, and fixed in size.
void make_overlay(GtkWidget* window) {
  GtkWindow* win = GTK_WINDOW(window);
  gtk_widget_set_app_paintable(window, TRUE);
  if (GdkVisual* rgba = gdk_screen_get_rgba_visual(gtk_widget_get_screen(window))) gtk_widget_set_visual(window, rgba);
  gtk_window_set_type_hint(win, GDK_WINDOW_TYPE_HINT_NOTIFICATION);
  gtk_window_set_keep_above(win, TRUE);
  gtk_window_set_skip_taskbar_hint(win, TRUE);
  gtk_window_set_skip_pager_hint(win, TRUE);
  gtk_window_set_accept_focus(win, FALSE);
  gtk_window_set_focus_on_map(win, FALSE);
  gtk_window_set_resizable(win, FALSE);
  // An empty input shape lets every pointer event pass through to the windows beneath.
  cairo_region_t* nothing = cairo_region_create();
  gtk_widget_input_shape_combine_region(window, nothing);
  cairo_region_destroy(nothing);
}

// Holds only the owner pointer and the label, never a widget, so a call for a window already
// destroyed finds nothing and does nothing.
class GtkAppWindow final : public AppWindow {
 public:
  GtkAppWindow(HostWindows* owner, std::string label) : owner_(owner), label_(std::move(label)) {}
  std::string label() const override { return label_; }
  void show() override {
    with_window([](GtkWidget* w) { gtk_widget_show(w); });
  }
  void hide() override {
    with_window([](GtkWidget* w) { gtk_widget_hide(w); });
  }
  void unminimize() override {
    with_window([](GtkWidget* w) { gtk_window_deiconify(GTK_WINDOW(w)); });
  }
  void set_focus() override {
    with_window([](GtkWidget* w) { gtk_window_present(GTK_WINDOW(w)); });
  }
  // Blocks until the UI thread has answered. A missing window counts as hidden.
  bool is_visible() override {
    bool visible = false;
    run_on_ui_sync([&] {
      if (auto* w = owner_->find(label_)) visible = gtk_widget_get_visible(w->window);
    });
    return visible;
  }

 private:
  template <class F>
  void with_window(F f) {
    // Queued to the UI thread without waiting. The label is looked up when the task runs, not when
    // it is queued.
    run_on_ui([owner = owner_, label = label_, f] {
      if (auto* w = owner->find(label)) f(w->window);
    });
  }
  HostWindows* owner_;
  std::string label_;
};

}  // namespace

HostWindows::HostWindows(WebKitWebContext* context, const HostCallbacks& callbacks,
                         std::function<void(std::string url)> open_in_browser,
                         std::optional<std::vector<std::filesystem::path>> media_folders,
                         std::vector<std::filesystem::path> refused_folders)
    : context_(context),
      callbacks_(callbacks),
      open_in_browser_(std::move(open_in_browser)),
      media_folders_(std::move(media_folders)),
      refused_folders_(std::move(refused_folders)) {}

// The labels are copied first because each gtk_widget_destroy runs on_destroy, which erases from
// windows_. A loop over the map itself would be walking entries that are being erased. The find
// skips any label that is already gone.
HostWindows::~HostWindows() {
  std::vector<std::string> labels;
  for (const auto& [label, w] : windows_) labels.push_back(label);
  for (const auto& label : labels)
    if (auto* w = find(label)) gtk_widget_destroy(w->window);
}

void HostWindows::add_globals_script(HostWindow* w) const {
  // Without a GPU the pages leave out blurs that would be drawn again on the CPU each time
  // anything beneath them changes (a running game's clock, every second).
  const std::string globals = "window.__ORRELIN_WINDOW__ = " + json(w->label).dump() + ";" +
                              (has_gpu() ? "" : "window.__ORRELIN_SOFTWARE_RENDERING__ = true;") +
                              player_folders_script();
  // Injected into the top frame only, before any page script runs, so the page sees these globals
  // from its first line.
  WebKitUserScript* script = webkit_user_script_new(globals.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                    WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(w->content, script);
  // The content manager keeps its own reference, so this one is dropped.
  webkit_user_script_unref(script);
}

std::string HostWindows::player_folders_script() const {
  // The clip player tells a clip it cannot read (its folder came after the sandbox started, or
  // the sandbox refused it) instead of showing a broken video.
  if (!media_folders_) return "";
  auto list = [](const std::vector<std::filesystem::path>& folders) {
    json out = json::array();
    // Paths are made valid UTF-8 first, since dump would otherwise fail on invalid UTF-8.
    for (const auto& folder : folders) out.push_back(utf8_make_valid(folder.string()));
    return out.dump();
  };
  return "window.__ORRELIN_MEDIA_FOLDERS__ = " + list(*media_folders_) +
         ";window.__ORRELIN_REFUSED_FOLDERS__ = " + list(refused_folders_) + ";";
}

// Builds a fresh content manager and view for w and puts the view into the window. Both create and
// move_view use it, so everything a view needs is set up here.
void HostWindows::attach_view(HostWindow* w, bool controlled_by_automation) {
  const WindowSpec& spec = w->spec;
  w->content = webkit_user_content_manager_new();
  // Pages post to the handler "ipc", and replies go back through on_script_message.
  webkit_user_content_manager_register_script_message_handler_with_reply(w->content, "ipc", nullptr);
  g_signal_connect(w->content, "script-message-with-reply-received::ipc", G_CALLBACK(on_script_message), w);
  add_globals_script(w);

  // Built with g_object_new because the context, the content manager and the automation flag are
  // construct-time properties.
  w->view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context_, "user-content-manager",
                                         w->content, "is-controlled-by-automation", controlled_by_automation, nullptr));
  // Sinks the floating reference so the record holds a reference of its own; gtk_container_add
  // then adds the container's.
  g_object_ref_sink(w->view);
  WebKitSettings* settings = webkit_web_view_get_settings(w->view);
  webkit_settings_set_enable_developer_extras(settings, FALSE);
  if (g_getenv("ORRELIN_PAGE_CONSOLE")) webkit_settings_set_enable_write_console_messages_to_stdout(settings, TRUE);
  // Without a GPU, WebKit would composite through a software GL driver: a frame with the pages'
  // background blurs took close to a second, and the web process needed about twice the memory.
  if (!has_gpu()) webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  // Both overlay kinds and spec.overlay get a transparent background. A Normal window gets opaque
  // RGB 18, 19, 24.
  const bool overlay = spec.kind != WindowKind::Normal;
  GdkRGBA background = {18 / 255.0, 19 / 255.0, 24 / 255.0, 1.0};
  if (overlay || spec.overlay) background = {0, 0, 0, 0};
  webkit_web_view_set_background_color(w->view, &background);
  // An overlay-kind view asks for the spec size, because those windows cannot be resized by the
  // user.
  if (overlay) gtk_widget_set_size_request(GTK_WIDGET(w->view), spec.width, spec.height);
  // The view asks for no size of its own: the window keeps the size it is given.
  if (spec.overlay) gtk_widget_set_size_request(GTK_WIDGET(w->view), 1, 1);

  // Every handler gets w as its data, which is what lets the destructor and move_view disconnect
  // them all at once.
  g_signal_connect(w->view, "button-press-event", G_CALLBACK(on_button_press), w);
  g_signal_connect(w->view, "button-release-event", G_CALLBACK(on_button_release), w);
  g_signal_connect(w->view, "close", G_CALLBACK(on_view_close), w);
  g_signal_connect(w->view, "web-process-terminated", G_CALLBACK(on_web_process_terminated), w);
  g_signal_connect(w->view, "decide-policy", G_CALLBACK(on_decide_policy), w);
  gtk_container_add(GTK_CONTAINER(w->window), GTK_WIDGET(w->view));
  gtk_widget_show(GTK_WIDGET(w->view));  // the window itself stays hidden until asked
}

WebKitWebView* HostWindows::create(const WindowSpec& spec, bool controlled_by_automation) {
  // One window per label: a second call returns the existing view and ignores the new spec.
  if (auto* existing = view(spec.label)) return existing;
  auto record = std::make_unique<HostWindow>();
  HostWindow* w = record.get();
  w->owner = this;
  w->label = spec.label;
  w->spec = spec;

  const bool overlay = spec.kind != WindowKind::Normal;
  // Only Overlay is a popup (override-redirect). OverlayPopup and Normal are toplevels that the
  // window manager manages.
  w->window = gtk_window_new(spec.kind == WindowKind::Overlay ? GTK_WINDOW_POPUP : GTK_WINDOW_TOPLEVEL);
  GtkWindow* win = GTK_WINDOW(w->window);
  gtk_window_set_title(win, spec.title.c_str());
  set_product_icon(win);
  gtk_window_set_decorated(win, FALSE);
  gtk_window_set_default_size(win, spec.width, spec.height);
  if (overlay) {
    if (GdkVisual* rgba = gdk_screen_get_rgba_visual(gtk_widget_get_screen(w->window)))
      gtk_widget_set_visual(w->window, rgba);
    gtk_widget_set_app_paintable(w->window, TRUE);
    gtk_style_context_add_class(gtk_widget_get_style_context(w->window), "orrelin-overlay");
    gtk_window_set_resizable(win, FALSE);
    gtk_window_set_keep_above(win, TRUE);
    gtk_window_set_skip_taskbar_hint(win, TRUE);
    gtk_window_set_skip_pager_hint(win, TRUE);
    if (spec.kind == WindowKind::Overlay) {
      gtk_window_set_accept_focus(win, FALSE);
      gtk_window_set_focus_on_map(win, FALSE);
    } else {
      // OverlayPopup stays able to take focus and is marked as a utility window instead.
      gtk_window_set_type_hint(win, GDK_WINDOW_TYPE_HINT_UTILITY);
    }
  } else if (!spec.overlay) {
    // A fixed window gets min equal to max, for example 1280×820 for both. A resizable one gets
    // only the minimum, for example 1024×660, and no maximum, because only GDK_HINT_MIN_SIZE is
    // passed.
    GdkGeometry hints{};
    hints.min_width = spec.resizable ? spec.min_width : spec.width;
    hints.min_height = spec.resizable ? spec.min_height : spec.height;
    hints.max_width = spec.width;
    hints.max_height = spec.height;
    gtk_window_set_geometry_hints(
        win, nullptr, &hints,
        spec.resizable ? GDK_HINT_MIN_SIZE : GdkWindowHints(GDK_HINT_MIN_SIZE | GDK_HINT_MAX_SIZE));
    if (!spec.resizable) gtk_window_set_resizable(win, FALSE);
    gtk_window_set_position(win, GTK_WIN_POS_CENTER);
  }
  // Runs after the kind-specific setup, so a notice's settings, including its type hint, take
  // effect last.
  if (spec.overlay) make_overlay(w->window);
  attach_view(w, controlled_by_automation);

  // The window's handlers also take w, and on_destroy is what removes the record from the map.
  g_signal_connect(w->window, "delete-event", G_CALLBACK(on_delete), w);
  g_signal_connect(w->window, "destroy", G_CALLBACK(on_destroy), w);
  g_signal_connect(w->window, "configure-event", G_CALLBACK(on_configure), w);
  g_signal_connect(w->window, "focus-in-event", G_CALLBACK(on_focus_in), w);
  g_signal_connect(w->window, "focus-out-event", G_CALLBACK(on_focus_out), w);

  // A view WebDriver drives is hidden until the driver's page shows it: it counts from a hide.
  if (spec.release_when_hidden)
    w->release = std::make_unique<ViewRelease>(w->window, w->view, spec.label, *spec.release_when_hidden,
                                               !controlled_by_automation);

  // The record moves into the map; w stays valid because the unique_ptr keeps its address.
  windows_.emplace(spec.label, std::move(record));
  // Under automation the view stays empty, and the driver chooses what it loads.
  if (!controlled_by_automation)
    webkit_web_view_load_uri(w->view, (std::string(kPageOrigin) + "/" + spec.page).c_str());
  return w->view;
}

WebKitWebView* HostWindows::move_view(std::string_view label, bool controlled_by_automation, const std::string& query) {
  HostWindow* w = find(label);
  if (!w) return nullptr;
  // Read before the ViewRelease is reset, since the reset discards that state.
  const bool was_released = w->page_released();
  // The old page goes with its view: its handlers first, so its end is no crash to report.
  w->release.reset();
  WebKitWebView* old_view = std::exchange(w->view, nullptr);
  WebKitUserContentManager* old_content = std::exchange(w->content, nullptr);
  g_signal_handlers_disconnect_by_data(old_view, w);
  g_signal_handlers_disconnect_by_data(old_content, w);
  // The new view will never see the release of a press that the old view got.
  w->button_down = false;
  gtk_container_remove(GTK_CONTAINER(w->window), GTK_WIDGET(old_view));
  // Destroyed, not only dropped: a WebDriver session of the old context may still hold it, and a
  // view kept alive keeps its web process.
  gtk_widget_destroy(GTK_WIDGET(old_view));
  // Drops the record's own references, which were taken in attach_view.
  g_object_unref(old_view);
  g_object_unref(old_content);

  attach_view(w, controlled_by_automation);
  // Keeps the keyboard focus inside an active window after the swap.
  if (gtk_window_is_active(GTK_WINDOW(w->window))) gtk_widget_grab_focus(GTK_WIDGET(w->view));
  if (w->spec.release_when_hidden)
    w->release = std::make_unique<ViewRelease>(w->window, w->view, w->label, *w->spec.release_when_hidden, true);
  // query is appended as given: page "index.html" with "?page=x" loads index.html?page=x under
  // kPageOrigin.
  const std::string uri = std::string(kPageOrigin) + "/" + w->spec.page + query;
  // A hidden window that had given up its page stays without one until it is shown.
  if (was_released && w->release && !gtk_widget_get_visible(w->window)) {
    w->release->start_released(uri);
  } else {
    webkit_web_view_load_uri(w->view, uri.c_str());
  }
  return w->view;
}

// Checks every record; false when there are no windows.
bool HostWindows::uses(WebKitWebContext* context) const {
  return std::any_of(windows_.begin(), windows_.end(),
                     [&](const auto& entry) { return webkit_web_view_get_context(entry.second->view) == context; });
}

bool HostWindows::page_shown(std::string_view label) const {
  auto* w = find(label);
  return w && !w->page_released() && shows_own_page(w->view);
}

void HostWindows::set_player_folders(std::vector<std::filesystem::path> readable,
                                     std::vector<std::filesystem::path> refused) {
  if (!media_folders_) return;  // no sandbox: the player reads any file
  media_folders_ = std::move(readable);
  refused_folders_ = std::move(refused);
  const std::string update = player_folders_script();
  // A page loaded later gets the new lists; the one shown now gets them at once.
  for (auto& [label, w] : windows_) {
    // Removing every script and adding the globals again is how the changed lists reach pages
    // loaded later. The label and rendering globals come back with them.
    webkit_user_content_manager_remove_all_scripts(w->content);
    add_globals_script(w.get());
  }
  // The update sets only the folder globals. evaluate_all skips released pages, which read the
  // lists from the injected script when they load again.
  evaluate_all(update);
}

GtkWidget* HostWindows::widget(std::string_view label) const {
  auto* w = find(label);
  return w ? w->window : nullptr;
}

// The std::less<> comparator lets the map look up a string_view without building a std::string.
HostWindow* HostWindows::find(std::string_view label) const {
  auto it = windows_.find(label);
  return it == windows_.end() ? nullptr : it->second.get();
}

WebKitWebView* HostWindows::view(std::string_view label) const {
  auto* w = find(label);
  return w ? w->view : nullptr;
}

// Searches linearly by pointer, since the handlers know only the record. A record not in the map
// is ignored and no callback runs.
void HostWindows::forget(HostWindow* window) {
  for (auto it = windows_.begin(); it != windows_.end(); ++it) {
    if (it->second.get() != window) continue;
    const std::string label = it->first;
    windows_.erase(it);  // disconnects the record's handlers, then frees it
    // The callback runs after the erase, so the label is already gone from the map when it is
    // called.
    if (callbacks_.window_destroyed) callbacks_.window_destroyed(label);
    return;
  }
}

void HostWindows::evaluate(std::string_view label, const std::string& script) {
  auto* w = find(label);
  // A released page misses what happens meanwhile; it reads the state afresh when it loads.
  if (!w || w->page_released() || !shows_own_page(w->view)) return;
  // The result is not awaited, since no callback is passed.
  webkit_web_view_evaluate_javascript(w->view, script.c_str(), -1, nullptr, nullptr, nullptr, nullptr, nullptr);
}

void HostWindows::evaluate_all(const std::string& script) {
  for (auto& [label, w] : windows_) {
    if (w->page_released() || !shows_own_page(w->view)) continue;
    webkit_web_view_evaluate_javascript(w->view, script.c_str(), -1, nullptr, nullptr, nullptr, nullptr, nullptr);
  }
}

AppResult<ordered_json> HostWindows::window_action(const std::string& caller, const json& args) {
  // read_window_request checks the arguments against the caller; its error is returned unchanged.
  auto request = read_window_request(args, caller);
  if (!request) return std::unexpected(request.error());
  HostWindow* target = find(request->target);
  if (!target) return message_error("Fenster " + request->target + " nicht gefunden");
  GtkWindow* win = GTK_WINDOW(target->window);
  switch (request->action) {
    case WindowAction::Show:
      gtk_widget_show(target->window);
      break;
    case WindowAction::Hide:
      gtk_widget_hide(target->window);
      break;
    case WindowAction::Close:
      // gtk_window_close goes through delete-event, so close_requested can still keep the window
      // open.
      gtk_window_close(win);
      break;
    case WindowAction::Minimize:
      gtk_window_iconify(win);
      break;
    case WindowAction::Unminimize:
      gtk_window_deiconify(win);
      break;
    case WindowAction::ToggleMaximize:
      if (gtk_window_is_maximized(win)) {
        gtk_window_unmaximize(win);
      } else {
        gtk_window_maximize(win);
      }
      break;
    case WindowAction::IsMaximized:
      // The only action that answers with a value; every other action returns null.
      return ordered_json(static_cast<bool>(gtk_window_is_maximized(win)));
    case WindowAction::SetFocus:
      gtk_window_present(win);
      break;
    case WindowAction::StartDragging:
      // The request arrives after the press; a click already released must not start a drag.
      if (target->button_down)
        gtk_window_begin_move_drag(win, static_cast<gint>(target->press_button), static_cast<gint>(target->press_x),
                                   static_cast<gint>(target->press_y), target->press_time);
      break;
  }
  return ordered_json(nullptr);
}

// Each call builds a new handle, which checks whether the window exists only when it is used.
std::shared_ptr<AppWindow> HostWindows::app_window(std::string_view label) {
  return std::make_shared<GtkAppWindow>(this, std::string(label));
}
