#include "update/update_install.h"

#include <fmt/format.h>

#include "app/shutdown.h"
#include "base/log.h"
#include "update/https_fetch.h"
#include "update/installer_launch.h"
#include "update/minisign.h"
#include "update/private_installer.h"
#include "update/update_check.h"

namespace {

// Download, verification and writing: everything that can fail before the program stops.
std::expected<PrivateInstaller, std::string> fetch_installer(AppHandle& app, const UpdaterConfig& config,
                                                             const PendingUpdate& update) {
  auto key = parse_minisign_public_key(config.public_key);
  if (!key) return std::unexpected(key.error());

  HttpsOptions options;
  options.ca_file = config.ca_file;
  options.max_bytes = config.max_installer_bytes;
  options.accept = "application/octet-stream";
  auto body = https_get(update.url, options, [&app](std::size_t, std::uint64_t received, std::optional<std::uint64_t> total) {
    (void)emit_update_progress(app, UpdateProgress{received, total, false});
  });
  if (!body) return std::unexpected(body.error());
  (void)emit_update_progress(app, UpdateProgress{0, std::nullopt, true});

  if (auto verified = verify_minisign(*body, update.signature, *key); !verified) return std::unexpected(verified.error());
  return write_private_installer(*body, installer_file_name(update.info.version), config.installer_bases);
}

std::unexpected<std::string> fail_install(AppHandle& app, Updater& updater, const std::string& error) {
  updater.busy.exchange(false);
  std::string text = friendly_update_error(error);
  log_warn(fmt::format("Update fehlgeschlagen: {}", error));
  {
    MutexLock lock(updater.status_mutex);
    updater.status.installing = false;
    updater.status.last_error = text;
  }
  (void)emit_update_status(app, snapshot_update_status(app, updater));
  return std::unexpected(std::move(text));
}

}  // namespace

std::string installer_file_name(std::string_view version) { return fmt::format("Quellarc_{}_x64-setup", version); }

void on_update_before_exit(AppHandle& app) {
  log_info("Update wird installiert, Quellarc beendet sich");
  shutdown_app(app);
}

std::expected<void, std::string> install_update(AppHandle& app, Updater& updater) {
  std::optional<PendingUpdate> update;
  {
    MutexLock lock(updater.pending_mutex);
    update = updater.pending;
  }
  if (!update) return std::unexpected(std::string(kNoUpdateText));
  if (updater.busy.exchange(true)) return std::unexpected(std::string(kUpdateBusyText));
  {
    MutexLock lock(updater.status_mutex);
    updater.status.installing = true;
    updater.status.last_error.reset();
  }
  (void)emit_update_status(app, snapshot_update_status(app, updater));
  log_info(fmt::format("Lade Update {} herunter", update->info.version));

  auto installer = fetch_installer(app, updater.config, *update);
  if (!installer) return fail_install(app, updater, installer.error());

  on_update_before_exit(app);
  auto started = start_installer(installer->file, installer_arguments(updater.config.program_args));
  if (started) {
    app.exit(0);
    return {};
  }
  // The sessions are saved and the features stopped: rather than run on half-stopped, start
  // afresh; the next start takes the saved sessions up again.
  log_error(fmt::format("Installationsprogramm konnte nicht gestartet werden: {} – Quellarc startet neu", started.error()));
  remove_private_installer(*installer);
  const std::string why = restart_self(updater.config.self_exe, updater.config.program_args);
  log_error(fmt::format("Neustart fehlgeschlagen: {}", why));
  app.exit(1);
  return fail_install(app, updater, started.error());
}
