#include "host/gtk/run.h"

#include <glib-unix.h>
#include <gtk/gtk.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "app/app_info.h"
#include "startup/app_shell.h"
#include "app/data_dir.h"
#include "startup/shutdown.h"
#include "app/single_instance.h"
#include "base/fatal_error.h"
#include "base/heap_trim.h"
#include "base/log.h"
#include "base/named_thread.h"
#include "base/process_start.h"
#include "clips/clip_read_folders.h"
#include "clips/clip_toast.h"
#include "clips/clips_commands.h"
#include "clips/clips_state.h"
#include "commands/app_tracker_events.h"
#include "commands/dispatcher.h"
#include "commands/page_events.h"
#include "crosshair/crosshair_hotkeys.h"
#include "crosshair/crosshair_restore.h"
#include "db/database.h"
#include "discord/application_id.h"
#include "host/gtk/clip_toast_window.h"
#include "host/gtk/german_dates.h"
#include "host/gtk/gtk_host.h"
#include "host/gtk/gtk_overlay_platform.h"
#include "host/gtk/program_identity.h"
#include "host/gtk/view_release.h"
#include "host/gtk/web_sandbox.h"
#include "host/image_protocol.h"
#include "hotkey/hotkey_service.h"
#include "metadata/metadata_refresh.h"
#include "platform/proc_process_lister.h"
#include "platform/user_dirs.h"
#include "platform/x11/x11_capture_screens.h"
#include "platform/x11/x11_desktop.h"
#include "platform/x11/x11_hotkey_backend.h"
#include "platform/x11/x11_window_lister.h"
#include "platform/x11/xss_idle_source.h"
#include "psn/psn_startup.h"
#include "psn/psn_thread.h"
#include "startup/feature_setup.h"
#include "startup/sequence.h"

namespace {

constexpr std::size_t kConfigStack = 8'388'608;

struct AppConfig {
  WindowSpec main_window;
};

AppConfig create_context() {
  AppConfig config;
  config.main_window = {std::string(kMainWindowLabel), "index.html", std::string(kProductName)};
  return config;
}

// The program behind the host: page commands, the window-close rules and the tray menu.
HostCallbacks program_callbacks(AppHandle& app) {
  HostCallbacks callbacks;
  callbacks.dispatch = [&app](PageCommand&& command) {
    CommandRequest request{std::move(command.name),   std::move(command.payload), &app,
                           std::move(command.window), std::move(command.reply),   std::move(command.repeated_keys)};
    if (!dispatch_command(request)) request.reply->fail(command_not_found_text(request.name));
  };
  callbacks.close_requested = [&app](std::string_view label) {
    return on_window_close_requested(app, label) == CloseDecision::Hide;
  };
  callbacks.window_destroyed = [&app](std::string_view label) { on_window_destroyed(app, label); };
  callbacks.tray_menu_event = [&app](std::string_view item) { on_tray_menu_event(app, item); };
  return callbacks;
}

gboolean on_quit_signal(gpointer data) {
  static_cast<GtkHost*>(data)->exit(0);
  return G_SOURCE_CONTINUE;
}

struct InstanceWatch {
  SingleInstance* instance;
  GtkHost* host;
};

gboolean on_instance_connection(gint, GIOCondition, gpointer data) {
  auto* watch = static_cast<InstanceWatch*>(data);
  try {
    if (auto start = watch->instance->accept_one()) on_second_instance(*watch->host, start->args, start->cwd);
  } catch (const std::exception& e) {
    log_error(std::string("Zweiter Start nicht übernommen: ") + e.what());
  } catch (...) {
    log_error("Zweiter Start nicht übernommen");
  }
  return G_SOURCE_CONTINUE;
}

// Where clips and their thumbnails go: below the data folder (the Videos folder is the platform
// layer's).
void set_clip_folders(ClipsPlatform& p) {
  if (auto dir = resolve_data_dir()) p.local_data_dir = *dir;
}

// The clip feature's view of this machine: monitors and the active window from X, the data
// folder.
void setup_clips_platform(AppHandle& app) {
  ClipsPlatform& p = clips_of(app)->platform;
  auto screens = std::make_shared<X11CaptureScreens>();
  if (screens->connected()) {
    const auto own_pid = static_cast<uint32_t>(::getpid());
    p.list_outputs = [screens] { return screens->monitors(); };
    p.foreground_window_rect = [screens, own_pid] { return screens->foreground_window_rect(own_pid); };
    p.display_name = screens->display_name();
  }
  set_clip_folders(p);
}

// The web processes run in WebKit's sandbox where bubblewrap works here; the pages may then read
// only the clip folders (for the player's file: URLs), all of them known before any page runs.
struct SandboxChoice {
  WebSandbox sandbox;
  std::optional<std::string> unavailable;  // why the pages run without it
};

SandboxChoice choose_web_sandbox() {
  if (auto why = web_sandbox_unavailable()) return {{}, why};
  ClipsPlatform clips;
  set_clip_folders(clips);
  auto data_dir = resolve_data_dir();
  return {{true, sandbox_read_folders(
                     clip_read_folders(clips, data_dir ? *data_dir / kDatabaseFileName : std::filesystem::path()))},
          std::nullopt};
}

// Said once the display is there, so a start that ends before says only why it ended. The host
// names the folders the sandbox took once it is built.
void log_web_sandbox(const SandboxChoice& choice) {
  if (choice.unavailable) log_warn("Web-Inhalte laufen ohne Sandbox: " + *choice.unavailable);
}

StartupEnvironment real_environment() {
  StartupEnvironment env;
  env.library = LibrarySources::from_environment();
  env.tracker_events = [](AppHandle& app) { return std::make_shared<AppTrackerEvents>(app); };
  env.discord_application_id = discord_application_id();
  env.make_psn_client = create_real_psn_client;
  env.psn_loop = run_psn_loop;
  env.tracker_platform = [] {
    TrackerPlatform platform;
    platform.processes = std::make_shared<ProcProcessLister>("/proc", UserDirs::from_environment().home);
    auto windows = std::make_shared<X11WindowLister>();
    if (windows->connected()) platform.windows = windows;
    auto idle = std::make_shared<XssIdleSource>();
    if (idle->available()) platform.idle = idle;
    platform.own_pid = static_cast<uint32_t>(::getpid());
    return platform;
  };
  // One thread brings back the crosshair, then the clips.
  env.start_crosshair_restore = [](AppHandle& app) {
    (void)start_crosshair_restore_thread("orrelin-crosshair-restore", app, restore_clips);
  };
  return env;
}

UpdaterConfig updater_config(const std::vector<std::string>& args, bool automation) {
  UpdaterConfig config = default_updater_config(args);
  // Under WebDriver the tests point the updater at their own server and key.
  if (automation)
    apply_automation_overrides(config, [](const char* name) -> std::optional<std::string> {
      const char* v = g_getenv(name);
      return v && *v ? std::optional<std::string>(v) : std::nullopt;
    });
  return config;
}

// Why GTK could not start: which display it was told to open, or that it was told none.
std::string display_failure_text() {
  const char* display = g_getenv("DISPLAY");
  if (!display || !*display) return "Keine Anzeige: DISPLAY ist nicht gesetzt, Quellarc braucht eine X11-Sitzung";
  return std::string("Die Anzeige „") + display + "“ (DISPLAY) lässt sich nicht öffnen";
}

std::string current_dir() {
  std::error_code ec;
  auto p = std::filesystem::current_path(ec);
  return ec ? std::string() : p.string();
}

}  // namespace

int run(int argc, char** argv) {
  limit_heap_arenas();  // before any thread
  record_process_start();
  install_fatal_error_hook();
  std::signal(SIGPIPE, SIG_IGN);

  std::vector<std::string> args(argv + 1, argv + argc);
  const bool automation = std::find(args.begin(), args.end(), std::string("--automation")) != args.end();

  // A second start hands its arguments to the first and ends.
  static SingleInstance instance;
  bool single_instance = false;
  if (auto dir = instance_runtime_dir()) {
    auto role = instance.acquire(*dir, std::string(kAppIdentifier));
    if (role && *role == SingleInstance::Role::Secondary) {
      auto forwarded = instance.forward({args, current_dir()});
      if (!forwarded) {
        std::fprintf(stderr, "orrelin: %s\n", forwarded.error().display().c_str());
        return 1;
      }
      return 0;
    }
    single_instance = role.has_value();
    if (!role) std::fprintf(stderr, "orrelin: keine Einzelinstanz: %s\n", role.error().display().c_str());
  } else {
    std::fprintf(stderr, "orrelin: keine Einzelinstanz: %s\n", dir.error().display().c_str());
  }

  // Only the holder of the data folder's lock opens the database, whatever runtime folder the
  // socket above used.
  static DataFolderLock data_lock;
  // The database's quick check runs while the window and its page load.
  auto early_check = std::make_shared<EarlyIntegrityCheck>();
  if (auto data_dir = resolve_data_dir()) {
    const auto socket = single_instance ? instance.socket_path() : std::filesystem::path();
    if (auto code = claim_data_folder(data_lock, *data_dir, socket, {args, current_dir()})) return *code;
    early_check->start(*data_dir / kDatabaseFileName);
  }
  open_program_log();
  // Found while GTK starts; the web context needs it before its first view.
  auto sandbox = std::make_shared<SandboxChoice>();
  auto sandbox_thread = spawn_joinable_named_thread("orrelin-sandbox", [sandbox] { *sandbox = choose_web_sandbox(); });
  if (!sandbox_thread) *sandbox = choose_web_sandbox();

  AppConfig config;
  auto built = run_on_sized_thread("orrelin-config", kConfigStack, [&config] { config = create_context(); });
  if (!built) fatal_error("failed to spawn the configuration thread: " + built.error().display());

  set_program_identity(kAppIdentifier, kProductName);
  if (!gtk_init_check(&argc, &argv)) {
    const std::string why = display_failure_text();
    std::fprintf(stderr, "orrelin: %s\n", why.c_str());
    log_error(why);
    fatal_error("error while building Quellarc");
  }
  set_window_class(kAppIdentifier);
  // After GTK took the system's locale, before the first window: the date fields' calendar names
  // months and weekdays through this thread's locale.
  if (!use_german_dates_on_this_thread())
    log_info("Kein deutsches Gebietsschema installiert: der Kalender der Datumsfelder folgt der Sprache des Systems.");
  // Global shortcuts get an X connection of their own, opened on the hotkey thread.
  set_hotkey_backend_factory([] { return X11HotkeyBackend::connect(); });

  HostOptions options;
  if (auto dir = resolve_data_dir()) options.data_dir = *dir;
  options.automation = automation;
  if (sandbox_thread) sandbox_thread->join();
  log_web_sandbox(*sandbox);
  options.sandbox = sandbox->sandbox;
  // The main window left in the tray gives up its page; a WebDriver session gets the same window.
  config.main_window.release_when_hidden = view_release_delay(automation);
  options.automation_window = config.main_window;
  // The image scheme finds the image folder through the shared state once start-up built it.
  auto host_slot = std::make_shared<std::atomic<GtkHost*>>(nullptr);
  options.schemes.emplace_back("qlimg", [host_slot](const SchemeRequest& request) {
    std::optional<std::filesystem::path> images_dir;
    if (GtkHost* h = host_slot->load())
      if (auto state = h->states().get<AppState>()) images_dir = state->image_dir;
    return serve_cached_image(request, images_dir);
  });
  // Never destroyed: worker threads may still reach it while the process ends.
  auto* host = new GtkHost(std::move(options));
  host_slot->store(host);
  host->set_callbacks(program_callbacks(*host));
  if (auto built = host->build(); !built) fatal_error("error while building Quellarc: " + built.error().display());
  manage_page_events(*host);
  host->states().manage(std::make_shared<MetadataService>(MetadataService{MetadataNetwork::real()}));
  if (auto desktop = std::make_shared<X11Desktop>(); desktop->connected())
    host->states().manage<OverlayPlatform>(std::make_shared<GtkOverlayPlatform>(*host, desktop));
  host->states().manage<ClipToastWindow>(make_gtk_clip_toast_window(*host));
  setup_clips_platform(*host);

  SetupOptions setup;
  setup.args = args;
  StartupEnvironment environment = real_environment();
  environment.early_check = early_check;
  setup.sequence = default_startup_sequence(std::move(environment));
  setup.setup_features = [args, automation](AppHandle& app) {
    setup_features(app, {updater_config(args, automation)});
  };
  setup_app(*host, setup);
  install_crosshair_hotkey_handlers(*host);

  if (!automation) host->create_window(config.main_window);

  if (single_instance)
    g_unix_fd_add(instance.listen_fd(), G_IO_IN, on_instance_connection, new InstanceWatch{&instance, host});
  g_unix_signal_add(SIGTERM, on_quit_signal, host);
  g_unix_signal_add(SIGINT, on_quit_signal, host);

  const int code = host->run_loop();
  shutdown_app(*host);
  // Detached threads (tracker, workers) may still run; ending here keeps them from meeting
  // globals that static destruction already tore down. Log lines are written unbuffered.
  std::fflush(nullptr);
  std::_Exit(code);
}
