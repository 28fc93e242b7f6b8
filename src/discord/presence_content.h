#pragma once
// What the Discord profile shows: one pure builder turns the running games, the figures of this
// cycle and the presence options into the activity sent with SET_ACTIVITY. Texts are German;
// shown texts are trimmed, cut to 128 characters and padded to the two Discord requires.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sessions/status.h"

// The tracked application in use while no game runs.
struct PresenceAppUsage {
  std::string name;
  std::string exe_name;  // as stored: lower case, ".exe" form
  std::string mode;      // "focus", "running" or "media"
  int64_t started_at = 0;
  int64_t today_seconds = 0;
  bool operator==(const PresenceAppUsage&) const = default;
};

// The inputs of one cycle besides games and options; an empty context has every field absent.
struct PresenceContext {
  std::optional<int64_t> today_seconds;  // of the running game's title, else of all sessions
  std::optional<int64_t> total_seconds;  // of the running game's title
  std::optional<std::string> image_url;  // https cover of the running game
  std::optional<PresenceAppUsage> app;
};

struct PresenceButton {
  std::string label;
  std::string url;
  bool operator==(const PresenceButton&) const = default;
};

struct DiscordActivity {
  std::optional<int64_t> start;  // Unix seconds, shown as elapsed time
  std::string details;
  std::string state;
  std::vector<PresenceButton> buttons;  // at most 2
  std::optional<std::string> large_image;
  std::optional<std::string> large_text;
  std::optional<std::string> small_image;  // never set by this program
  std::optional<std::string> small_text;   // never set by this program
  bool operator==(const DiscordActivity&) const = default;
};
// The copy the settings page shows; the same fields.
using DiscordPreview = DiscordActivity;

struct DiscordPresenceConfig {
  std::optional<std::string> website_url;
  std::optional<std::string> invite_url;
  bool buttons = true;
  bool stats = true;
  bool apps = false;
  bool operator==(const DiscordPresenceConfig&) const = default;
};

inline constexpr int64_t kPresenceFigureMinSeconds = 300;
inline constexpr size_t kPresenceTextMaxChars = 128;

// "{m} Min." up to 3,599 s, else "{h} Std." or "{h} Std. {m} Min.", minutes rounded down to 5.
std::string presence_time_text(int64_t seconds);
// Unicode white space trimmed, at most 128 characters, padded with U+2800 to at least 2.
std::string clamp_presence_text(std::string_view text);

DiscordActivity build_presence_activity(const std::vector<ActiveGame>& games, const PresenceContext& context,
                                        const DiscordPresenceConfig& config);
inline DiscordPreview build_presence_preview(const DiscordActivity& activity) { return activity; }
