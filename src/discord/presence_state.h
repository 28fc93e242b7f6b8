#pragma once
// The shared state of the Discord presence: the switch, the options, the status the settings
// page shows and the wake signal of the presence thread, the three settings that shape it
// ("discord_rpc", "discord_stats", "discord_apps") and where the status goes (`DiscordEvents`;
// the JSON of status and options is written in commands/discord_json).
//
// Created once by the start-up task "discord" and registered as a managed state; the commands
// and the presence thread share it. Locks: `status` and `config` each behind their own
// reader/writer lock, never held together; the wake mutex last.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>

#include "app/app_handle.h"
#include "base/mutex.h"
#include "db/sqlite.h"
#include "discord/presence_content.h"

// How long the shutdown gives the presence thread to clear the profile.
inline constexpr int64_t kPresenceStopWaitMs = 300;

// The words of DiscordStatus::state.
namespace discord_state {
inline constexpr const char* kNotConfigured = "not_configured";
inline constexpr const char* kDisabled = "disabled";
inline constexpr const char* kNotRunning = "discord_not_running";
inline constexpr const char* kConnecting = "connecting";
inline constexpr const char* kConnected = "connected";
inline constexpr const char* kError = "error";
}  // namespace discord_state

struct DiscordStatus {
  std::string state = discord_state::kNotConfigured;
  std::optional<std::string> message;
  std::optional<DiscordPreview> preview;
  bool configured = false;
  bool enabled = false;
  bool community_configured = false;
  bool operator==(const DiscordStatus&) const = default;
};

struct DiscordPresence {
  DiscordPresence(std::string application_id, bool enabled, DiscordPresenceConfig config);
  ~DiscordPresence();
  DiscordPresence(const DiscordPresence&) = delete;
  DiscordPresence& operator=(const DiscordPresence&) = delete;

  const std::string application_id;
  mutable SharedMutex status_mutex;
  DiscordStatus status GUARDED_BY(status_mutex);
  mutable SharedMutex config_mutex;
  DiscordPresenceConfig config GUARDED_BY(config_mutex);
  Mutex wake_mutex;
  bool wake_pending GUARDED_BY(wake_mutex) = false;
  std::condition_variable_any wake_signal;
  // Readable after a wake, so the thread can wait for a wake and for its sockets in one poll;
  // -1 when it could not be created (waits then rest on the condition variable alone).
  const int wake_fd;
  std::atomic<bool> enabled;
  std::atomic<bool> stop{false};
  // Set by the presence thread as it ends, so the shutdown need not wait longer than it takes.
  Mutex ended_mutex;
  bool ended GUARDED_BY(ended_mutex) = false;
  std::condition_variable_any ended_signal;

  DiscordStatus status_copy() const;
  void reset_status(DiscordStatus next);
  DiscordPresenceConfig config_copy() const;
};

// Settings; the caller holds the database lock. Read failures count as missing.
bool discord_rpc_enabled(Database& db);
DiscordPresenceConfig load_presence_config(Database& db);

// "connecting" with a valid id and the switch on, "disabled" with it off, else "not_configured".
DiscordStatus initial_discord_status(bool id_valid, bool enabled, const DiscordPresenceConfig& config);

// Where the presence reports its status (the pages' "discord-status"). Registered as managed
// state by the host; none: nowhere. A failed send is the implementation's to ignore.
class DiscordEvents {
 public:
  virtual ~DiscordEvents() = default;
  virtual void status_changed(const DiscordStatus& status) = 0;
};

// Replaces state, message and preview and tells the registered DiscordEvents; a repetition of
// all three does nothing, and only a change of the state word is logged.
void set_discord_status(DiscordPresence& presence, AppHandle& app, std::string_view state,
                        std::optional<std::string> message, std::optional<DiscordActivity> preview);

// Sets the wake flag and wakes the waiting thread (condition variable and wake_fd).
void wake_discord_presence(DiscordPresence& presence);
// Consumes the wake flag (and drains wake_fd); true when a wake was pending.
bool take_discord_wakeup(DiscordPresence& presence);
// Waits until woken or `timeout_ms` passed, then consumes the wake flag. A wake requested while
// the thread was busy ends the next wait at once. Returns whether a wake was consumed.
bool wait_for_discord_wakeup(DiscordPresence& presence, int64_t timeout_ms);
// The presence thread's last act.
void mark_presence_ended(DiscordPresence& presence);
// Waits until the thread has ended or `timeout_ms` passed; true when it ended.
bool wait_presence_ended(DiscordPresence& presence, int64_t timeout_ms);
