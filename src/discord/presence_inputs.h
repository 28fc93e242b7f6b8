#pragma once
// What the presence thread gathers for one cycle besides the games: the cover image of the
// running game, the play-time figures and the tracked application in use. They read through the
// reading connection (so the tracker's writes never wait for them) and hold no lock during
// network access; a failure only removes the value concerned.
#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <unordered_map>

#include "app/app_state.h"
#include "discord/presence_content.h"

// A game as the caches know it: platform text and app id.
struct PresenceTitleKey {
  std::string platform;
  uint64_t app_id = 0;
  bool operator==(const PresenceTitleKey&) const = default;
};
struct PresenceTitleKeyHash {
  size_t operator()(const PresenceTitleKey& key) const {
    return std::hash<std::string>()(key.platform) ^ (std::hash<uint64_t>()(key.app_id) * 31);
  }
};

inline constexpr int64_t kCoverRetryMs = 300'000;
inline constexpr int64_t kFiguresReuseMs = 60'000;
inline constexpr size_t kCoverUrlMaxBytes = 512;

// Cover lookups of this thread's life: found covers for good, misses for 300 s.
struct PresenceImageCache {
  struct Entry {
    std::optional<std::string> url;
    int64_t looked_up_ms = 0;
  };
  std::unordered_map<PresenceTitleKey, Entry, PresenceTitleKeyHash> entries;
};

// The last play-time figures and for which game (none: no game ran).
struct PresenceStatsCache {
  bool filled = false;
  std::optional<PresenceTitleKey> key;
  int64_t computed_ms = 0;
  std::optional<int64_t> today_seconds;
  std::optional<int64_t> total_seconds;
};

// A HEAD request: the response status, or 0 when the request failed.
using CoverProbe = std::function<long(const std::string& url)>;

struct CoverSources {
  // Scheme and host of Steam's image server.
  std::string steam_image_base = "https://shared.steamstatic.com";
  CoverProbe probe;
};

// "https://", 8 to 512 bytes: the only cover URLs probed or sent, whatever their source.
bool acceptable_cover_url(std::string_view url);

std::optional<std::string> lookup_cover_image(AppState& state, PresenceImageCache& cache, const PresenceTitleKey& key,
                                              int64_t now_ms, const CoverSources& sources);

// Fills today_seconds and total_seconds of `context` for the first running game (or for all
// sessions when none runs), reusing figures younger than 60 s for the same game.
void fill_play_figures(AppState& state, PresenceStatsCache& cache, const ActiveGame* game, int64_t now_ms,
                       int64_t now_unix, PresenceContext& context);

// The tracked application in use: of the active ones, "focus" before "media" before the
// rest, then the lowest id; none on any failure.
std::optional<PresenceAppUsage> find_app_in_use(AppState& state, int64_t now_unix);
