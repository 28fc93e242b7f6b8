/*
 * Downloads the pending installer into a private file, verifies its minisign signature, runs the
 * orderly shutdown and hands over to the installer. install_update copies the pending update under
 * its lock, claims busy, sets installing and emits the status; fetch_installer then streams the
 * body into an InstallerWriter, emitting progress per piece, and checks the signature. Every
 * failure before the shutdown goes through fail_install, which releases busy, stores the user text
 * and emits. After the shutdown the program exits either way: with 0 once the installer started,
 * or with 1 after trying to start itself again.
 */
#include "update/update_install.h"

#include <fmt/format.h>

#include "app/app_state.h"
#include "app/orderly_shutdown.h"
#include "base/log.h"
#include "update/https_fetch.h"
#include "update/installer_launch.h"
#include "update/minisign.h"
#include "update/private_installer.h"
#include "update/update_check.h"

namespace {

// Download, writing and verification: everything that can fail before the program stops. The
// body goes straight into the private file, so memory stays flat whatever its size; the file
// is made at the first piece, when the announced size can be reserved for it.
AppResult<PrivateInstaller> fetch_installer(AppHandle& app, const UpdaterConfig& config, const PendingUpdate& update) {
  // The key is parsed before any download, so a malformed configured key fails without network
  // traffic.
  auto key = parse_minisign_public_key(config.public_key);
  if (!key) return std::unexpected(key.error());

  const std::string name = installer_file_name(update.info.version);
  std::optional<InstallerWriter> writer;
  HttpsOptions options;
  options.ca_file = config.ca_file;
  options.max_bytes = config.max_installer_bytes;
  options.accept = "application/octet-stream";
  auto state = app.states().get<AppState>();
  // Hands the stream the application's closing flag as its cancel signal; without an AppState none
  // is given.
  if (state) options.cancel = &state->closing;
  const auto take = [&](std::span<const std::uint8_t> piece, std::uint64_t received,
                        std::optional<std::uint64_t> total) -> AppResult<void> {
    if (!writer) {
      // Created at the first piece, since only then is the announced total known and can be
      // reserved.
      auto made = InstallerWriter::create(name, config.installer_bases, total);
      if (!made) return std::unexpected(made.error());
      writer.emplace(std::move(*made));
    }
    // An append error is handed back to https_stream as the callback's result.
    if (auto written = writer->append(piece); !written) return written;
    (void)emit_update_progress(app, UpdateProgress{received, total, false});
    return {};
  };
  auto streamed = https_stream(update.url, options, take);
  if (!streamed) return std::unexpected(streamed.error());
  (void)emit_update_progress(app, UpdateProgress{0, std::nullopt, true});

  // With no piece the callback never ran, so the file is created here without a size to reserve.
  if (!writer) {  // an empty body
    auto made = InstallerWriter::create(name, config.installer_bases);
    if (!made) return std::unexpected(made.error());
    writer.emplace(std::move(*made));
  }
  auto installer = writer->finish();
  if (!installer) return std::unexpected(installer.error());
  // A file that fails verification is removed before the error is returned, so no unverified
  // installer stays in the private folder.
  if (auto verified = verify_minisign_file(installer->file, update.signature, *key); !verified) {
    remove_private_installer(*installer);
    return std::unexpected(verified.error());
  }
  return installer;
}

std::unexpected<AppError> fail_install(AppHandle& app, Updater& updater, const std::string& error) {
  // Released first, so a new check or retry may begin even before the status below is written.
  updater.busy.exchange(false);
  std::string text = friendly_update_error(error);
  // The log keeps the raw error; the status and the answer get the friendly text.
  log_warn(fmt::format("Update fehlgeschlagen: {}", error));
  {
    MutexLock lock(updater.status_mutex);
    updater.status.installing = false;
    updater.status.last_error = text;
  }
  (void)emit_update_status(app, snapshot_update_status(app, updater));
  return message_error(std::move(text));
}

}  // namespace

// For example version "1.4.0" gives "Quellarc_1.4.0_x64-setup".
std::string installer_file_name(std::string_view version) { return fmt::format("Quellarc_{}_x64-setup", version); }

void on_update_before_exit(AppHandle& app) {
  log_info("Update wird installiert, Quellarc beendet sich");
  // The shutdown runs only when an OrderlyShutdown with a run callback is registered; otherwise
  // this just logs.
  if (auto shutdown = app.states().get<OrderlyShutdown>(); shutdown && shutdown->run) shutdown->run(app);
}

AppResult<void> install_update(AppHandle& app, Updater& updater) {
  std::optional<PendingUpdate> update;
  {
    MutexLock lock(updater.pending_mutex);
    // A copy, so the pending lock is held only for copying and not during the download.
    update = updater.pending;
  }
  if (!update) return message_error(std::string(kNoUpdateText));
  // Tested after the pending update, so a missing update reports kNoUpdateText even while another
  // operation holds busy.
  if (updater.busy.exchange(true)) return message_error(std::string(kUpdateBusyText));
  {
    MutexLock lock(updater.status_mutex);
    updater.status.installing = true;
    updater.status.last_error.reset();
  }
  (void)emit_update_status(app, snapshot_update_status(app, updater));
  log_info(fmt::format("Lade Update {} herunter", update->info.version));

  auto installer = fetch_installer(app, updater.config, *update);
  if (!installer) return fail_install(app, updater, installer.error().text);

  // From here the program no longer returns to normal running: the shutdown happens before the
  // installer starts, whether or not that start succeeds.
  on_update_before_exit(app);
  auto started = start_installer(installer->file, installer_arguments(updater.config.program_args), installer->lock);
  if (started) {
    // busy stays set, so no check or installation can begin while the program exits.
    app.exit(0);
    return {};
  }
  // The sessions are saved and the features stopped: rather than run on half-stopped, start
  // afresh; the next start takes the saved sessions up again.
  log_error(fmt::format("Installationsprogramm konnte nicht gestartet werden: {} – Quellarc startet neu",
                        started.error().text));
  remove_private_installer(*installer);
  // Whatever restart_self returns is logged as the reason the restart failed, and the program is
  // asked to exit with code 1 either way.
  const std::string why = restart_self(updater.config.self_exe, updater.config.program_args);
  log_error(fmt::format("Neustart fehlgeschlagen: {}", why));
  app.exit(1);
  // Even after the exit request the failure is recorded: busy is released, last_error set and the
  // status emitted.
  return fail_install(app, updater, started.error().text);
}
