/*
 * Implements the shared DiscordPresence record: copies of status and options under their
 * reader/writer locks, loading of the settings, the first status, status reporting to
 * DiscordEvents, and two signalling pairs. A wake sets a flag under wake_mutex and is announced
 * both through the condition variable and by writing to the eventfd, so the thread may wait on
 * either. Taking or waiting consumes the flag and drains the eventfd. The ended flag lets shutdown
 * wait a bounded time for the thread's last act.
 */
#include "discord/presence_state.h"

#include <fmt/format.h>

#include <sys/eventfd.h>
#include <unistd.h>

#include <chrono>

#include "app/app_links.h"
#include "base/log.h"
#include "db/meta.h"
#include "db/meta_keys.h"

DiscordPresence::DiscordPresence(std::string id, bool on, DiscordPresenceConfig options)
    : application_id(std::move(id)),
      config(std::move(options)),
      wake_fd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)),
      enabled(on) {}

DiscordPresence::~DiscordPresence() {
  if (wake_fd >= 0) ::close(wake_fd);
}

DiscordStatus DiscordPresence::status_copy() const {
  ReaderLock lock(status_mutex);
  return status;
}

void DiscordPresence::reset_status(DiscordStatus next) {
  WriterLock lock(status_mutex);
  status = std::move(next);
}

DiscordPresenceConfig DiscordPresence::config_copy() const {
  ReaderLock lock(config_mutex);
  return config;
}

bool discord_rpc_enabled(Database& db) { return meta_get_bool(db, meta_key::kDiscordRpc, true); }

DiscordPresenceConfig load_presence_config(Database& db) {
  DiscordPresenceConfig config;
  config.website_url = configured_website_url();
  config.invite_url = configured_community_url();
  // Buttons are always on; only stats and apps come from settings, with defaults on and off.
  config.buttons = true;
  config.stats = meta_get_bool(db, meta_key::kDiscordStats, true);
  config.apps = meta_get_bool(db, meta_key::kDiscordApps, false);
  return config;
}

DiscordStatus initial_discord_status(bool id_valid, bool enabled, const DiscordPresenceConfig& config) {
  DiscordStatus status;
  // A valid id with the switch off gives "disabled"; an invalid id gives "not_configured" whatever
  // the switch says.
  status.state = !id_valid ? discord_state::kNotConfigured
                 : enabled ? discord_state::kConnecting
                           : discord_state::kDisabled;
  status.configured = id_valid;
  status.enabled = enabled;
  status.community_configured = config.invite_url.has_value();
  return status;
}

void set_discord_status(DiscordPresence& presence, AppHandle& app, std::string_view state,
                        std::optional<std::string> message, std::optional<DiscordActivity> preview) {
  DiscordStatus snapshot;
  {
    WriterLock lock(presence.status_mutex);
    DiscordStatus& status = presence.status;
    // Compared under the writer lock. The preview comparison is field by field, so a new start
    // time alone counts as a change.
    if (status.state == state && status.message == message && status.preview == preview) return;
    if (status.state != state)
      log_info(fmt::format("Discord Rich Presence: {}{}", state, message ? " – " + *message : std::string()));
    status.state = std::string(state);
    status.message = std::move(message);
    status.preview = preview ? std::optional(build_presence_preview(*preview)) : std::nullopt;
    // The enabled flag is refreshed from the atomic switch on every reported change.
    status.enabled = presence.enabled.load();
    snapshot = status;
  }
  // The event is sent from a copy after the lock is released, so a handler calling status_copy
  // does not block on status_mutex.
  if (auto events = app.states().get<DiscordEvents>()) events->status_changed(snapshot);
}

void wake_discord_presence(DiscordPresence& presence) {
  {
    MutexLock lock(presence.wake_mutex);
    presence.wake_pending = true;
  }
  presence.wake_signal.notify_all();
  if (presence.wake_fd >= 0) {
    // Each write adds 1 to the eventfd counter. A failed write is ignored because the flag set
    // above still ends a condition-variable wait.
    const uint64_t one = 1;
    (void)!::write(presence.wake_fd, &one, sizeof one);
  }
}

bool take_discord_wakeup(DiscordPresence& presence) {
  MutexLock lock(presence.wake_mutex);
  if (presence.wake_fd >= 0) {
    uint64_t count = 0;
    (void)!::read(presence.wake_fd, &count, sizeof count);
  }
  return std::exchange(presence.wake_pending, false);
}

bool wait_for_discord_wakeup(DiscordPresence& presence, int64_t timeout_ms) {
  MutexLock lock(presence.wake_mutex);
  // A flag set while the thread was busy skips the wait entirely. This is a single wait_for rather
  // than a loop, so a spurious wakeup ends it early and returns false.
  if (!presence.wake_pending) presence.wake_signal.wait_for(presence.wake_mutex, std::chrono::milliseconds(timeout_ms));
  if (presence.wake_fd >= 0) {
    uint64_t count = 0;
    (void)!::read(presence.wake_fd, &count, sizeof count);
  }
  return std::exchange(presence.wake_pending, false);
}

void mark_presence_ended(DiscordPresence& presence) {
  {
    MutexLock lock(presence.ended_mutex);
    presence.ended = true;
  }
  presence.ended_signal.notify_all();
}

bool wait_presence_ended(DiscordPresence& presence, int64_t timeout_ms) {
  MutexLock lock(presence.ended_mutex);
  // A fixed deadline, so spurious wakeups loop back without stretching the total wait beyond
  // timeout_ms.
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  while (!presence.ended)
    if (presence.ended_signal.wait_until(presence.ended_mutex, until) == std::cv_status::timeout) break;
  // Returns the flag rather than the wait result, so an end that coincides with the timeout still
  // counts as ended.
  return presence.ended;
}
