/*
 * Runs the application on GTK and WebKitGTK. The constructor registers shared states, build()
 * creates the web context, windows, optional automation and dark styling, and run_loop() drives
 * gtk_main until exit(). Other threads reach the UI thread through run_on_ui, and two task pools
 * run work off it. A player folder the web sandbox cannot read moves the main window's page into a
 * new WebContext with a wider sandbox. Such requests queue in player_folders_ and are handled one
 * at a time by next_player_folder, with page_query_ set while the page is asked which page it
 * shows. Left contexts stay in retired_webs_ until no window uses them.
 */
#include "host/gtk/gtk_host.h"

#include <algorithm>
#include <exception>

#include "app/app_info.h"
#include "app/player_folders.h"
#include "base/log.h"
#include "host/gtk/automation.h"
#include "host/gtk/gio_desktop.h"
#include "host/gtk/tray.h"
#include "host/gtk/web_context.h"
#include "host/page_event.h"
#include "host/page_table.h"
#include "host/ui_thread.h"

namespace fs = std::filesystem;

namespace {

// Runs what is queued for the UI thread, so nothing queued outlives what it points to.
void drain_ui_queue() {
  // Dispatches without blocking until nothing is pending. The 10000 iteration cap keeps a source
  // that keeps re-arming from holding the destructor forever.
  for (int i = 0; i < 10000 && g_main_context_pending(nullptr); ++i) g_main_context_iteration(nullptr, FALSE);
}

// Registered as the PlayerFolders state, so program code asking for a folder reaches
// GtkHost::open_player_folder. It holds a plain reference to the host and must not be used after
// the host is gone.
class HostPlayerFolders final : public PlayerFolders {
 public:
  explicit HostPlayerFolders(GtkHost& host) : host_(host) {}
  void open(const fs::path& folder) override { host_.open_player_folder(folder); }

 private:
  GtkHost& host_;
};

// Builds a comma-separated list for log lines. For example, {/a, /b} gives "/a, /b", and an empty
// list gives an empty string.
std::string joined(const std::vector<fs::path>& folders) {
  std::string out;
  for (const auto& folder : folders) out += (out.empty() ? "" : ", ") + folder.string();
  return out;
}

// Compares paths element by element as std::filesystem does, with no normalising or resolving of
// links.
bool contains(const std::vector<fs::path>& folders, const fs::path& folder) {
  return std::find(folders.begin(), folders.end(), folder) != folders.end();
}

// Tells once how long the main window's page took to load again in its new context.
struct MoveTiming {
  // When the folder was asked for; the start of the logged time.
  std::chrono::steady_clock::time_point asked;
};

// Ignores every load event except the finish. It then logs the time since the folder request; for
// example, a request at t and a finish at t+850 ms logs 850.
void on_moved_page_loaded(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
  if (event != WEBKIT_LOAD_FINISHED) return;
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                                        static_cast<MoveTiming*>(data)->asked);
  // Only C calls and a log line: nothing here can throw past WebKit.
  try {
    log_info("Wiedergabe: Seite " + std::to_string(ms.count()) + " ms nach der Ordnerwahl wieder geladen");
  } catch (...) {
  }
  // Disconnecting by function and data removes only this move's handler. It also runs the
  // connection's destroy notify, which deletes the MoveTiming, so data is not touched after this.
  g_signal_handlers_disconnect_by_func(view, reinterpret_cast<gpointer>(on_moved_page_loaded), data);
}

}  // namespace

// The main window is asked which page it shows before its page moves; the answer, or after a
// while the timer, carries on. Freed by the answer's callback, which always comes (at the latest
// when the old view goes).
struct GtkHost::PageQuery {
  GtkHost* host = nullptr;  // null once answered, or once the host is gone
  // The context the page moves into; answer_page_query moves it out.
  std::unique_ptr<WebContext> next;
  std::chrono::steady_clock::time_point asked;
  // The 2000 ms fallback source. It is zero once it fired or before it is added, so the destructor
  // removes only a live source.
  guint timer = 0;
  ~PageQuery() {
    if (timer) g_source_remove(timer);
  }
};

// desktop_ may read options_ because options_ is declared, and so initialised, first. The tray
// looks for icons in the icons folder under data_dir, or gets no folder. The three states go into
// states_, so the program can fetch the asset scope, the desktop and the folder opener by type.
GtkHost::GtkHost(HostOptions options)
    : options_(std::move(options)),
      asset_scope_(std::make_shared<AssetScope>()),
      desktop_(options_.desktop ? options_.desktop : std::make_shared<GioDesktop>()),
      tray_(std::make_unique<GtkTray>(options_.data_dir ? std::optional(*options_.data_dir / "icons") : std::nullopt)) {
  states_.manage(asset_scope_);
  states_.manage<Desktop>(desktop_);
  states_.manage<PlayerFolders>(std::make_shared<HostPlayerFolders>(*this));
}

GtkHost::~GtkHost() {
  // closing_ stops next_player_folder from starting further moves. A pending query is only cut
  // loose, not deleted. Its JavaScript reply still arrives later, finds host null and frees it.
  closing_ = true;
  if (page_query_) {
    page_query_->host = nullptr;
    page_query_ = nullptr;
  }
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
  retired_webs_.clear();
}

// Must run first, on the loop's thread, because it marks that thread as the UI thread. If context
// creation fails, the error is returned and windows_ stays null, so create_window and window_view
// give null.
AppResult<void> GtkHost::build() {
  mark_ui_thread();
  WebContextOptions web;
  web.data_dir = options_.data_dir;
  web.automation = options_.automation;
  web.pages = options_.pages.empty() ? embedded_page_files() : options_.pages;
  web.asset_scope = asset_scope_;
  web.schemes = options_.schemes;
  web.content_security_policy = options_.content_security_policy;
  // Blocking work of the web context goes to the blocking pool.
  web.run_blocking = [this](std::function<void()> job) { spawn_blocking(std::move(job)); };
  web.sandbox = options_.sandbox;
  auto context = WebContext::create(std::move(web));
  if (!context) return std::unexpected(context.error());
  web_ = std::move(*context);
  // Folders the sandbox could not take are remembered, so later requests for them are dropped
  // rather than retried.
  refused_folders_ = web_->sandbox_refused();
  if (web_->sandboxed()) {
    log_info("Web-Inhalte laufen in der Sandbox (bubblewrap), lesbar: " + joined(web_->sandbox_readable()));
    if (!refused_folders_.empty())
      log_warn("Die Sandbox nimmt diese Ordner nicht auf, ihre Clips spielen nicht im Fenster: " +
               joined(refused_folders_));
  }

  windows_ = std::make_unique<HostWindows>(
      web_->get(), callbacks_,
      [this](std::string url) {
        // Links open in the blocking pool, off the UI thread. The job holds its own desktop
        // pointer rather than reaching back into the host.
        spawn_blocking([desktop = desktop_, url = std::move(url)] {
          if (auto opened = desktop->open_url(url); !opened) log_warn("Link nicht geöffnet: " + opened.error().text);
        });
      },
      web_->sandboxed() ? std::optional(web_->sandbox_readable()) : std::nullopt, refused_folders_);

  if (options_.automation) {
    // The factory creates the automation window on demand. Without automation_window, it is the
    // main window with index.html and the product name as title.
    automation_ = std::make_unique<Automation>(web_->get(), [this] {
      return create_window(options_.automation_window
                               ? *options_.automation_window
                               : WindowSpec{std::string(kMainWindowLabel), "index.html", std::string(kProductName)},
                           true);
    });
  }

  // Prefers the dark theme and paints ordinary windows dark and windows with the overlay class
  // transparent. The styling covers the whole screen at application priority.
  g_object_set(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", TRUE, nullptr);
  GtkCssProvider* css = gtk_css_provider_new();
  gtk_css_provider_load_from_data(
      css, "window { background-color: #121318; } window.orrelin-overlay { background-color: transparent; }", -1,
      nullptr);
  gtk_style_context_add_provider_for_screen(gdk_screen_get_default(), GTK_STYLE_PROVIDER(css),
                                            GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  // The screen keeps its own reference to the provider, so this one can be dropped.
  g_object_unref(css);
  return {};
}

WebKitWebView* GtkHost::window_view(std::string_view label) const { return windows_ ? windows_->view(label) : nullptr; }

WebKitWebView* GtkHost::create_window(const WindowSpec& spec, bool controlled_by_automation) {
  return windows_ ? windows_->create(spec, controlled_by_automation) : nullptr;
}

// When exit() was handled before the loop started, quit_requested_ makes this return its code at
// once. gtk_main_quit only works on a running loop.
int GtkHost::run_loop() {
  loop_running_ = true;
  if (!quit_requested_) gtk_main();
  loop_running_ = false;
  return exit_code_;
}

void GtkHost::open_player_folder(const fs::path& folder) {
  // The disk is asked here, on the calling thread: a folder that does not exist cannot be bound.
  run_on_ui([this, wanted = sandbox_read_folders({folder})] {
    // Each call queues one entry and then kicks the queue, so entries are handled in call order on
    // the UI thread.
    player_folders_.push_back(wanted);
    next_player_folder();
  });
}

// Handles queued entries until one starts a page query, the host closes or the queue is empty.
// Entries that need nothing are dropped. For example, with readable {/media}, a request for
// /media/clips passes folders_inside and is dropped. A request for /data instead builds a context
// reading {/media, /data}. If the new context gains a folder and the main window shows no page,
// the move happens at once; otherwise the page is asked first.
void GtkHost::next_player_folder() {
  // While page_query_ is set, later entries wait; answer_page_query calls back here once the move
  // is done.
  while (!page_query_ && !closing_ && !player_folders_.empty()) {
    const std::vector<fs::path> wanted = player_folders_.front();
    player_folders_.pop_front();
    if (!web_ || !web_->sandboxed() || !windows_) continue;  // without the sandbox it reads any file
    // One inside a readable folder is readable.
    if (wanted.empty() || folders_inside(web_->sandbox_readable(), wanted)) continue;
    // A new context would refuse these again, so nothing is built.
    if (std::all_of(wanted.begin(), wanted.end(), [&](const fs::path& f) { return contains(refused_folders_, f); }))
      continue;
    const auto asked = std::chrono::steady_clock::now();
    std::vector<fs::path> folders = web_->sandbox_readable();
    folders.insert(folders.end(), wanted.begin(), wanted.end());
    // The current readable set is kept and the wanted folders are added, so nothing readable
    // before is lost.
    auto next = web_->with_sandbox_folders(std::move(folders));
    if (!next) {
      log_error("Wiedergabe: kein neuer Web-Kontext für " + wanted.front().string() + ": " + next.error().display());
      continue;
    }
    // Becomes true as soon as the new context accepts one wanted folder. Each refused folder is
    // recorded and warned about only once.
    bool gained = false;
    for (const auto& f : wanted) {
      if (!contains((*next)->sandbox_refused(), f)) {
        gained = true;
      } else if (!contains(refused_folders_, f)) {
        refused_folders_.push_back(f);
        log_warn("Die Sandbox nimmt den Ordner nicht auf, seine Clips spielen nicht im Fenster: " + f.string());
      }
    }
    if (!gained) {
      // The unused context never started a process; the pages learn the refusal.
      windows_->set_player_folders(web_->sandbox_readable(), refused_folders_);
      continue;
    }
    const std::string main(kMainWindowLabel);
    // With no page shown there is nothing to restore, so the page moves straight to its first
    // page.
    if (!windows_->page_shown(main)) {
      move_pages(std::move(*next), "", asked);
      continue;
    }
    // The pending JavaScript call owns the query, and on_shown_page deletes it. Both that reply
    // and the timer end in answer_page_query, and only the first of them acts.
    page_query_ = new PageQuery{this, std::move(*next), asked};
    // The script returns JSON text: a page name "library" arrives as "\"library\"" including the
    // quotes, and an unset value arrives as "null".
    webkit_web_view_evaluate_javascript(windows_->view(main), "JSON.stringify(window.__ORRELIN_SHOWN_PAGE__ ?? null)",
                                        -1, nullptr, nullptr, nullptr, on_shown_page, page_query_);
    // A page that does not answer moves anyway, to its first page.
    page_query_->timer = g_timeout_add(
        2000,
        [](gpointer data) {
          auto* query = static_cast<PageQuery*>(data);
          // Zeroed first, so the PageQuery destructor does not remove a source that
          // G_SOURCE_REMOVE ends anyway.
          query->timer = 0;
          answer_page_query(query, "");
          return G_SOURCE_REMOVE;
        },
        page_query_);
  }
}

// The exchange makes the first caller win. Whichever of the timer and the JavaScript reply comes
// first moves the page. A later call, or any call after the destructor cut the query loose, finds
// host null and returns. page_query_ is cleared before the move, so next_player_folder can start
// the next entry.
void GtkHost::answer_page_query(PageQuery* query, const std::string& page) {
  GtkHost* host = std::exchange(query->host, nullptr);
  if (!host) return;
  host->page_query_ = nullptr;
  // GTK and WebKit call in from C: nothing may unwind into them.
  try {
    // Only next is moved out; the query stays alive until on_shown_page's unique_ptr frees it.
    host->move_pages(std::move(query->next), page, query->asked);
  } catch (const std::exception& e) {
    log_error(std::string("Wiedergabe: Seite nicht verlegt: ") + e.what());
  } catch (...) {
    log_error("Wiedergabe: Seite nicht verlegt");
  }
  try {
    host->next_player_folder();
  } catch (const std::exception& e) {
    log_error(std::string("Wiedergabe: Ordner nicht geöffnet: ") + e.what());
  } catch (...) {
    log_error("Wiedergabe: Ordner nicht geöffnet");
  }
}

void GtkHost::on_shown_page(GObject* object, GAsyncResult* result, gpointer data) {
  // Taking ownership frees the query on every path, also when the view went away and the call
  // failed.
  std::unique_ptr<PageQuery> query(static_cast<PageQuery*>(data));
  GError* error = nullptr;
  JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(object), result, &error);
  std::string page;
  // A failure or a non-string result leaves page empty. The main window then moves to its first
  // page, unless the timer already moved it.
  if (value) {
    if (jsc_value_is_string(value)) {
      char* text = jsc_value_to_string(value);
      page = text ? text : "";
      g_free(text);
    }
    g_object_unref(value);
  }
  g_clear_error(&error);
  answer_page_query(query.get(), page);
}

// Swaps the host onto the new context. Automation, web_, the windows' context and the pages'
// folder lists move together. Then the main window's view is recreated with the page query so it
// returns to the page it showed.
void GtkHost::move_pages(std::unique_ptr<WebContext> next, const std::string& shown_page,
                         std::chrono::steady_clock::time_point asked) {
  std::string query;
  if (!shown_page.empty() && shown_page != "null") {
    // Escapes every reserved character; for example, the shown value "\"a b\"" becomes
    // ?page=%22a%20b%22.
    char* escaped = g_uri_escape_string(shown_page.c_str(), nullptr, FALSE);
    query = std::string("?page=") + escaped;
    g_free(escaped);
  }
  const std::string readable = joined(next->sandbox_readable());
  // Reserving here means push_back below cannot allocate and throw after the swap has begun.
  retired_webs_.reserve(retired_webs_.size() + 1);
  auto timing = std::make_unique<MoveTiming>(MoveTiming{asked});
  // From here on nothing throws: WebDriver, the context and the page move together.
  if (automation_) automation_->move_to(next->get());
  // The old context is kept, because other windows may still show its pages.
  retired_webs_.push_back(std::move(web_));
  web_ = std::move(next);
  windows_->use_context(web_->get());
  windows_->set_player_folders(web_->sandbox_readable(), refused_folders_);
  WebKitWebView* view = windows_->move_view(kMainWindowLabel, automation_ != nullptr, query);
  // A context no window uses any more goes (a view being finalised holds its own reference).
  std::erase_if(retired_webs_, [&](const std::unique_ptr<WebContext>& old) { return !windows_->uses(old->get()); });
  log_info("Web-Inhalte laufen in einer neuen Sandbox (bubblewrap), lesbar: " + readable);
  // With no main view there is no load to time, and the MoveTiming is freed when timing leaves
  // scope.
  if (!view) return;
  // The connection owns the MoveTiming. Its destroy notify deletes it on disconnect or when the
  // view is finalised.
  g_signal_connect_data(
      view, "load-changed", G_CALLBACK(on_moved_page_loaded), timing.release(),
      [](gpointer data, GClosure*) { delete static_cast<MoveTiming*>(data); }, GConnectFlags(0));
}

std::shared_ptr<AppWindow> GtkHost::get_window(std::string_view label) {
  bool exists = false;
  // Waits for the UI thread to check existence; app_window is then called on the calling thread.
  run_on_ui_sync([&] { exists = windows_ && windows_->exists(label); });
  if (!exists) return nullptr;
  return windows_->app_window(label);
}

void GtkHost::emit(std::string_view event, const nlohmann::ordered_json& payload) {
  // The script is built on the calling thread, and only running it in every window is queued.
  // windows_ is checked in the job because the destructor may have reset it by then.
  run_on_ui([this, script = page_event_script(event, payload)] {
    if (windows_) windows_->evaluate_all(script);
  });
}

void GtkHost::emit_to(std::string_view window_label, std::string_view event, const nlohmann::ordered_json& payload) {
  // The label is copied because the string_view need not outlive the queued job.
  run_on_ui([this, label = std::string(window_label), script = page_event_script(event, payload)] {
    if (windows_) windows_->evaluate(label, script);
  });
}

void GtkHost::exit(int code) {
  // Queued, so it may be called from any thread. The code is stored before quitting, and run_loop
  // returns it.
  run_on_ui([this, code] {
    exit_code_ = code;
    if (loop_running_) {
      gtk_main_quit();
    } else {
      quit_requested_ = true;
    }
  });
}

// Runs on the 4-thread pool.
void GtkHost::spawn_task(std::function<void()> task) { tasks_.post(std::move(task)); }

// Runs on the separate 8-thread pool meant for waiting work, such as opening links.
void GtkHost::spawn_blocking(std::function<void()> task) { blocking_.post(std::move(task)); }

AppResult<void> GtkHost::build_tray(const TraySpec& spec) {
  // callbacks_ is read when a click arrives, not when the tray is built. A click without a
  // tray_menu_event callback is dropped.
  return tray_->build(spec, [this](std::string_view item_id) {
    if (callbacks_.tray_menu_event) callbacks_.tray_menu_event(item_id);
  });
}

std::shared_ptr<TrayIcon> GtkHost::find_tray_icon(std::string_view id) { return tray_ ? tray_->find(id) : nullptr; }
