/*
 * Validates the updater configuration, takes the manifest from the first endpoint that answers
 * with one that parses, and turns a newer version into a PendingUpdate. run_update_check claims
 * Updater::busy by atomic exchange so it never overlaps an installation, marks the status as
 * checking and emits it, then runs the blocking network check outside any lock. Afterwards it
 * stores the pending update and the status under their separate mutexes and emits again. Any
 * failure is reduced by friendly_update_error to one user text, which is both stored as last_error
 * and returned.
 */
#include "update/update_check.h"

#include <fmt/format.h>

#include <array>

#include "base/clock.h"
#include "base/log.h"
#include "base/text_util.h"
#include "update/https_fetch.h"
#include "update/manifest.h"

namespace {

bool is_https_url(std::string_view url) { return url.size() > 8 && ascii_lower(url.substr(0, 8)) == "https://"; }

// Runs before any request, so a bad configuration costs no network traffic; the version is parsed
// here so that ask_for_update can dereference parse_semver later without checking it.
AppResult<void> check_config(const UpdaterConfig& config) {
  if (config.endpoints.empty()) return not_set_up_error("the updater has no endpoint");
  for (const auto& e : config.endpoints)
    if (!is_https_url(e)) return invalid_error(fmt::format("the update endpoint {} is not an https URL", echo_text(e)));
  if (!parse_semver(config.current_version))
    return invalid_error(fmt::format("the running version {} is not a semantic version", config.current_version));
  return {};
}

// The first endpoint's manifest that arrives and parses; else the last endpoint's error.
AppResult<UpdateManifest> fetch_manifest(const UpdaterConfig& config) {
  HttpsOptions options;
  options.ca_file = config.ca_file;
  // The same 30-second limit is applied to each https_get call in turn, one endpoint after
  // another.
  options.total_timeout_s = 30;
  // check_config guarantees at least one endpoint, so the loop runs and last_error holds a real
  // error by the time it is returned.
  AppError last_error;
  for (const auto& endpoint : config.endpoints) {
    auto body = https_get(endpoint, options);
    if (!body) {
      last_error = body.error();
      continue;
    }
    // The body's bytes are viewed as text without copying; a body that arrives but does not parse
    // still moves on to the next endpoint.
    auto manifest = parse_update_manifest(std::string_view(reinterpret_cast<const char*>(body->data()), body->size()));
    if (manifest) return manifest;
    last_error = manifest.error();
  }
  return std::unexpected(last_error);
}

// The offered update, none when the manifest's version is not greater than the running one.
AppResult<std::optional<PendingUpdate>> ask_for_update(const UpdaterConfig& config) {
  if (auto ok = check_config(config); !ok) return std::unexpected(ok.error());
  auto manifest = fetch_manifest(config);
  if (!manifest) return std::unexpected(manifest.error());
  // Equal versions count as no update: a manifest 1.4.0 against a running 1.4.0 compares to 0 and
  // answers nullopt, as does any lower manifest version.
  if (compare_semver(manifest->version, *parse_semver(config.current_version)) <= 0) return std::nullopt;
  // A failure to find a download for the target keys ends the check as an error, not as "no
  // update".
  auto download = select_download(*manifest, config.target_keys);
  if (!download) return std::unexpected(download.error());
  // The download URL comes from the manifest, so it gets the same https check the endpoints got.
  if (!is_https_url(download->url))
    return corrupt_error(fmt::format("the update download {} is not an https URL", echo_text(download->url)));
  PendingUpdate update;
  update.info.version = manifest->version_text;
  // Notes made only of Unicode white space are left unset rather than copied.
  if (manifest->notes && !trim_unicode_space(*manifest->notes).empty()) update.info.notes = manifest->notes;
  update.info.date = manifest->pub_date;
  update.url = std::move(download->url);
  update.signature = std::move(download->signature);
  return update;
}

}  // namespace

std::string friendly_update_error(std::string_view error) {
  const std::string lower = utf8_lower(error);
  // Tested first on the lowercased text, so "Signature" matches and an error naming both a
  // signature and the network yields the signature text.
  if (lower.find("signature") != std::string::npos) return std::string(kUpdateSignatureText);
  // Matched as substrings, not whole words: "connection refused" matches "connect".
  static constexpr std::array kServerWords = {"network", "dns", "connect", "timed out", "request", "status code"};
  for (const char* word : kServerWords)
    if (lower.find(word) != std::string::npos) return std::string(kUpdateServerText);
  return fmt::format("Update fehlgeschlagen: {}", error);
}

AppResult<UpdateStatus> run_update_check(AppHandle& app, Updater& updater) {
  // Both early returns only report the current snapshot; they neither change the status nor emit.
  if (!updater.config.configured()) return snapshot_update_status(app, updater);
  // exchange returns the previous value: true means a check or an installation holds the flag, so
  // it is left set and this call returns.
  if (updater.busy.exchange(true)) return snapshot_update_status(app, updater);
  {
    // The lock is released before emitting, since the snapshot reads the database and the emit
    // calls out to the event sink.
    MutexLock lock(updater.status_mutex);
    updater.status.checking = true;
    updater.status.last_error.reset();
  }
  (void)emit_update_status(app, snapshot_update_status(app, updater));

  auto found = ask_for_update(updater.config);
  // busy is released before the result is recorded, so another check may start while this one is
  // still writing its status.
  updater.busy.exchange(false);
  const int64_t now = SystemClock::instance().now_unix();

  if (!found) {
    std::string text = friendly_update_error(found.error().text);
    {
      MutexLock lock(updater.status_mutex);
      updater.status.checking = false;
      updater.status.last_checked_at = now;
      updater.status.last_error = text;
    }
    (void)emit_update_status(app, snapshot_update_status(app, updater));
    return message_error(std::move(text));
  }

  std::optional<UpdateInfo> info;
  // Only a found update yields info; with none, available becomes empty below.
  if (*found) {
    info = (*found)->info;
    log_info(fmt::format("Update verfügbar: {}", info->version));
  }
  {
    // pending is replaced even when nothing was found, so a later empty check clears an earlier
    // offer and install_update then reports that no update is available.
    MutexLock lock(updater.pending_mutex);
    updater.pending = std::move(*found);
  }
  {
    MutexLock lock(updater.status_mutex);
    updater.status.checking = false;
    updater.status.available = std::move(info);
    updater.status.last_checked_at = now;
  }
  UpdateStatus status = snapshot_update_status(app, updater);
  (void)emit_update_status(app, status);
  return status;
}
