#pragma once
// The record each poll publishes ("tracking-status", "get_tracking_status"; its JSON is written in
// commands/tracking_json) and the tray tooltip derived from it.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/app_error.h"
#include "base/mutex.h"
#include "db/art_ref.h"
#include "db/sqlite.h"

inline constexpr uint64_t kPollIntervalSeconds = 3;

struct ActiveGame {
  int64_t session_id = 0;
  int64_t app_id = 0;
  std::optional<int64_t> title_id;
  std::string name;
  std::string platform;
  std::optional<std::string> device;
  bool estimated = false;
  ArtRef art;
  int64_t started_at = 0;
  uint64_t process_count = 0;
  bool operator==(const ActiveGame&) const = default;
};

// What the tracker is doing; "starting" only before the first poll.
enum class TrackingState { Starting, Idle, Playing, Afk, Paused, Unavailable, Error };
// The state's word in the JSON: "starting", "idle", "playing", "afk", "paused", "unavailable",
// "error".
std::string_view tracking_state_word(TrackingState state);

struct TrackingStatus {
  TrackingState state = TrackingState::Starting;
  std::vector<ActiveGame> active_games;
  bool steam_installed = false;
  bool steam_running = false;
  uint64_t installed_game_count = 0;
  std::optional<int64_t> last_poll_at;
  uint64_t poll_interval_seconds = kPollIntervalSeconds;
  std::vector<std::string> warnings;
  bool operator==(const TrackingStatus&) const = default;
};

// Fills title_id and art from the game's title; no row or any error leaves both empty.
void fill_active_game_title(Database& db, ActiveGame& game);

std::string tooltip_text(const TrackingStatus& status);

// Where the tooltip goes: the tray icon's title; an error when there is no tray icon or the title
// was not set.
class TrayTitle {
 public:
  virtual ~TrayTitle() = default;
  virtual AppResult<void> set_tray_title(const std::string& text) = 0;
};

// The last tooltip set successfully; the tray is touched only when the text changes, and a
// failed change is tried again at the next poll.
class TooltipCache {
 public:
  void update(const TrackingStatus& status, TrayTitle& tray);
  std::string current() const;

 private:
  mutable Mutex mutex_;
  std::string text_ GUARDED_BY(mutex_);
};
