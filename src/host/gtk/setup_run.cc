/*
 * Runs the setup program on the shared GTK host: the window spec and content policy are built on a
 * thread with a large stack, the program is named for the desktop, GTK starts, and page commands
 * go to invoke_setup_command with a set of services. The services let commands pick a folder
 * through a modal dialog, run blocking jobs on the host and end the program.
 */
#include "host/gtk/setup_run.h"

#include <gtk/gtk.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "app/app_info.h"
#include "base/named_thread.h"
#include "host/gtk/gtk_host.h"
#include "host/gtk/program_identity.h"
#include "host/gtk/window_icon.h"
#include "host/ui_thread.h"
#include "setup/install_worker.h"
#include "setup/setup_commands.h"

namespace {

// 8,388,608 bytes is 8 MiB for the configuration thread's stack.
constexpr std::size_t kConfigStack = 8'388'608;
constexpr auto kShowDelay = std::chrono::seconds(3);

// Pages may load only their own files, inline styles and data: images, and may connect only to the
// IPC endpoints.
constexpr std::string_view kSetupPolicy =
    "default-src 'self'; style-src 'self' 'unsafe-inline'; script-src 'self'; img-src 'self' data:; "
    "connect-src ipc: http://ipc.localhost";

struct SetupConfig {
  WindowSpec window;
  std::string policy;
};

SetupConfig create_setup_config() {
  SetupConfig config;
  config.window = {
      std::string(kSetupWindowLabel), "index.html", std::string(kSetupProductName), 820, 520, 820, 520, false};
  config.policy = std::string(kSetupPolicy);
  return config;
}

// The classic installer when our window cannot be shown; everything that fails is dropped.
int run_fallback(std::span<const unsigned char> carried) {
  const SetupEnv env = SetupEnv::from_environment();
  auto installer = unpack_installer(carried, env);
  if (!installer) return 0;
  (void)run_installer(*installer, {}, true);
  // The unpacked folder is removed only after the installer run returned, whatever its result.
  remove_installer_folder(installer->file);
  return 0;
}

std::optional<std::filesystem::path> pick_folder_dialog(const std::filesystem::path& start) {
  std::optional<std::filesystem::path> chosen;
  // Called from a worker, it blocks until the dialog, run modally on the UI thread, closes; cancel
  // or a missing filename gives nullopt.
  run_on_ui_sync([&] {
    GtkWidget* dialog =
        gtk_file_chooser_dialog_new("Installationsordner wählen", nullptr, GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER,
                                    "Abbrechen", GTK_RESPONSE_CANCEL, "Auswählen", GTK_RESPONSE_ACCEPT, nullptr);
    set_product_icon(GTK_WINDOW(dialog));
    gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(dialog), start.c_str());
    if (gtk_dialog_run(GTK_DIALOG(dialog)) == GTK_RESPONSE_ACCEPT) {
      if (gchar* name = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog))) {
        chosen = std::filesystem::path(name);
        g_free(name);
      }
    }
    gtk_widget_destroy(dialog);
  });
  return chosen;
}

}  // namespace

int run_setup(int argc, char** argv, std::span<const EmbeddedFile> pages, std::span<const unsigned char> carried) {
  // Writes to a closed pipe then fail with an error instead of ending the process.
  std::signal(SIGPIPE, SIG_IGN);
  // Only the WebDriver switch counts; every other argument changes nothing.
  const std::vector<std::string> args(argv + 1, argv + argc);
  const bool automation = std::find(args.begin(), args.end(), "--automation") != args.end();

  SetupConfig config;
  auto built = run_on_sized_thread("quellarc-config", kConfigStack, [&config] { config = create_setup_config(); });
  if (!built) {
    std::fprintf(stderr, "quellarc_setup: Konfiguration nicht erstellt: %s\n", built.error().display().c_str());
    return 101;
  }

  // The folders of classic installers an earlier run started and could not wait for.
  (void)spawn_named_thread("setup-leftovers", [] { remove_setup_leftovers(SetupEnv::from_environment()); });

  set_program_identity(kSetupIdentifier, kSetupProductName);
  if (!gtk_init_check(&argc, &argv)) return run_fallback(carried);
  set_window_class(kSetupIdentifier);

  HostOptions options;
  options.pages = pages;
  options.automation = automation;
  options.content_security_policy = config.policy;
  options.automation_window = config.window;
  // Never destroyed: workers may still reach it while the process ends.
  auto* host = new GtkHost(std::move(options));
  SetupServices services;
  services.env = SetupEnv::from_environment();
  services.carried = carried;
  services.pick_folder = pick_folder_dialog;
  services.run_blocking = [host](std::function<void()> job) { host->spawn_blocking(std::move(job)); };
  services.exit_app = [host] { host->exit(0); };
  HostCallbacks callbacks;
  // Each dispatch gets a copy of the services and no app handle, so commands reach the host only
  // through these closures.
  callbacks.dispatch = [services](PageCommand&& command) {
    CommandRequest request{std::move(command.name),   std::move(command.payload), nullptr,
                           std::move(command.window), std::move(command.reply),   std::move(command.repeated_keys)};
    if (!invoke_setup_command(request, services)) request.reply->fail(command_not_found_text(request.name));
  };
  // Closing the setup window ends the event loop with code 0.
  callbacks.window_destroyed = [host](std::string_view) { host->exit(0); };
  host->set_callbacks(std::move(callbacks));
  if (auto ready = host->build(); !ready) return run_fallback(carried);

  if (!automation) {
    if (!host->create_window(config.window)) return run_fallback(carried);
    set_product_icon(GTK_WINDOW(host->windows()->widget(kSetupWindowLabel)));
    // Shows the window should the page never ask.
    std::thread([window = host->get_window(kSetupWindowLabel)] {
      std::this_thread::sleep_for(kShowDelay);
      if (window) window->show();
    }).detach();
  }
  const int code = host->run_loop();
  // _Exit skips static destructors while detached threads such as the show guard may still run;
  // fflush first writes out buffered output.
  std::fflush(nullptr);
  std::_Exit(code);
}
