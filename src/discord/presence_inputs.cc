/*
 * Gathers the per-cycle inputs of the presence besides the games: a cover URL for the running
 * title, today's and total play seconds, and the tracked application in use. lookup_cover_image
 * asks cover_candidates for URLs in order of preference and takes the first one for PSN, or for
 * other platforms the first that a HEAD probe answers with 200. It remembers the outcome in the
 * caller's PresenceImageCache. fill_play_figures and find_app_in_use read through with_read_db
 * and, like the cover lookup, turn any failed step into an absent value rather than an error.
 */
#include "discord/presence_inputs.h"

#include <fmt/format.h>

#include <limits>

#include "analytics/dashboard.h"
#include "apps/tracked_apps.h"
#include "base/log.h"
#include "db/column_read.h"
#include "db/session_history.h"
#include "db/title_catalogue.h"
#include "metadata/image_cache.h"

namespace {

// Epic images and Steam lookups are keyed by 32-bit ids, so an id above 4,294,967,295 gives no
// value instead of being truncated (4,294,967,296 would otherwise become 0).
std::optional<uint32_t> as_u32(uint64_t id) {
  if (id > std::numeric_limits<uint32_t>::max()) return std::nullopt;
  return static_cast<uint32_t>(id);
}

// Column 0 of a one-row query as an acceptable cover URL; no row, NULL or an error give none.
std::optional<std::string> stored_cover_url(Database& db, const char* sql, int64_t id) {
  auto stmt = db.prepare(sql);
  if (!stmt) return std::nullopt;
  stmt->bind(1, id);
  auto row = stmt->step();
  if (!row || !*row || stmt->is_null(0)) return std::nullopt;
  auto text = read_text(*stmt, 0);
  if (!text || !acceptable_cover_url(*text)) return std::nullopt;
  return *text;
}

// Candidates come in the order they are tried. Epic gives at most its cached tall image and PSN at
// most its stored URL. Any other platform is handled as Steam: the CDN "cover" image, then the
// stored header URL, then the CDN "header" image.
std::vector<std::string> cover_candidates(AppState& state, const PresenceTitleKey& key, const CoverSources& sources) {
  std::vector<std::string> candidates;
  if (key.platform == "epic") {
    auto id = as_u32(key.app_id);
    if (!id) return candidates;
    auto tall = state.library.epic_scan.read([&](const EpicScan& scan) -> std::optional<std::string> {
      auto it = scan.images.find(*id);
      if (it == scan.images.end()) return std::nullopt;
      return it->second.tall;
    });
    // The launcher's cache is outside input: it passes the same rule as every other source.
    if (tall && acceptable_cover_url(*tall)) candidates.push_back(*tall);
    return candidates;
  }
  if (key.platform == "psn") {
    // The PSN id is bound as a signed 64-bit value, and an id above INT64_MAX would turn negative
    // in the cast, so such an id yields no candidate.
    if (key.app_id > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) return candidates;
    auto url = with_read_db(state, [&](Database& db) {
      return stored_cover_url(db, "SELECT image_url FROM psn_titles WHERE id = ?1", static_cast<int64_t>(key.app_id));
    });
    if (url) candidates.push_back(*url);
    return candidates;
  }
  // Every platform other than "epic" and "psn" falls through to the Steam sources here.
  auto id = as_u32(key.app_id);
  if (!id) return candidates;
  auto header = with_read_db(state, [&](Database& db) {
    return stored_cover_url(db, "SELECT header_url FROM game_metadata WHERE platform = 'steam' AND app_id = ?1", *id);
  });
  if (auto cover = steam_cdn_image_url(sources.steam_image_base, *id, "cover")) candidates.push_back(*cover);
  if (header) candidates.push_back(*header);
  if (auto wide = steam_cdn_image_url(sources.steam_image_base, *id, "header")) candidates.push_back(*wide);
  return candidates;
}

}  // namespace

bool acceptable_cover_url(std::string_view url) {
  return url.starts_with("https://") && url.size() >= 8 && url.size() <= kCoverUrlMaxBytes;
}

std::optional<std::string> lookup_cover_image(AppState& state, PresenceImageCache& cache, const PresenceTitleKey& key,
                                              int64_t now_ms, const CoverSources& sources) {
  // A cached hit is returned for the rest of the cache's life. A cached miss suppresses new
  // lookups for 300,000 ms: a miss recorded at 1,000 ms is looked up again from 301,000 ms on.
  if (auto it = cache.entries.find(key); it != cache.entries.end()) {
    if (it->second.url) return it->second.url;
    if (now_ms - it->second.looked_up_ms < kCoverRetryMs) return std::nullopt;
  }
  const std::vector<std::string> candidates = cover_candidates(state, key, sources);
  std::optional<std::string> found;
  // PSN URLs come from the database and are taken without probing. Other candidates are only used
  // after the probe returns 200, so with online metadata off or no probe set the result is none.
  if (key.platform == "psn") {
    if (!candidates.empty()) found = candidates.front();
  } else if (state.online_metadata && sources.probe) {
    for (const std::string& url : candidates) {
      if (sources.probe(url) == 200) {
        found = url;
        break;
      }
    }
  }
  log_info(fmt::format("Discord Rich Presence: image for {} {}: {}", key.platform, key.app_id,
                       found ? "cover found" : "none available"));
  // Misses are stored too, with their time, so the retry window above applies to them; nothing
  // here removes entries.
  cache.entries[key] = {found, now_ms};
  return found;
}

void fill_play_figures(AppState& state, PresenceStatsCache& cache, const ActiveGame* game, int64_t now_ms,
                       int64_t now_unix, PresenceContext& context) {
  std::optional<PresenceTitleKey> key;
  if (game) key = PresenceTitleKey{game->platform, static_cast<uint64_t>(game->app_id)};
  // Recomputes when nothing is cached yet, when the game changed (including to or from no game),
  // or when the figures are 60,000 ms old. Otherwise the cached figures are copied: figures
  // computed at 10,000 ms for the same game are reused up to 69,999 ms.
  if (!cache.filled || cache.key != key || now_ms - cache.computed_ms >= kFiguresReuseMs) {
    std::optional<int64_t> today, total;
    // A running game without a title id gets neither figure, yet the cache is still marked filled,
    // so that absence is reused as well.
    if (!game || game->title_id) {
      // The reading connection: reading sessions must not hold up the tracker's writes.
      with_read_db(state, [&](Database& db) {
        const int64_t day_start = dashboard_today_start(now_unix);
        // Today's sessions only, through the start index.
        auto history = load_session_history_between(db, now_unix, day_start, now_unix);
        // A failed load leaves both figures absent.
        if (!history) return;
        int64_t sum = 0;
        for (const SessionHistoryRow& row : *history) {
          if (game && row.title_key != *game->title_id) continue;
          sum += std::max<int64_t>(0, std::min(row.end, now_unix) - std::max(row.start, day_start));
        }
        today = sum;
        if (game) {
          auto entry = load_title_entry(db, *game->title_id, now_unix);
          // The outer optional carries a read failure and the inner one a missing title; either
          // leaves the total absent.
          if (entry && *entry) total = (*entry)->total_seconds;
        }
      });
    }
    cache = {true, key, now_ms, today, total};
  }
  context.today_seconds = cache.today_seconds;
  context.total_seconds = cache.total_seconds;
}

std::optional<PresenceAppUsage> find_app_in_use(AppState& state, int64_t now_unix) {
  std::set<int64_t> active;
  {
    // The active set is copied and the lock released before any query, so app_sessions_mutex is
    // never held during database access.
    MutexLock lock(state.app_sessions_mutex);
    active = state.app_sessions.active_apps;
  }
  if (active.empty()) return std::nullopt;
  return with_read_db(state, [&](Database& db) -> std::optional<PresenceAppUsage> {
    auto apps = load_tracked_apps(db);
    if (!apps) return std::nullopt;
    // The rank is focus 0, media 1 and any other mode 2, with ties going to the lower id. With
    // media id 3 and running id 1 active, media id 3 is chosen.
    auto rank = [](const std::string& mode) { return mode == "focus" ? 0 : mode == "media" ? 1 : 2; };
    const TrackedApp* chosen = nullptr;
    for (const TrackedApp& app : *apps) {
      if (!app.enabled || !active.contains(app.id)) continue;
      if (!chosen || rank(app.mode) < rank(chosen->mode) ||
          (rank(app.mode) == rank(chosen->mode) && app.id < chosen->id))
        chosen = &app;
    }
    if (!chosen) return std::nullopt;

    // Needs the chosen app's active session row for started_at; with no such row the result is
    // none.
    auto started = db.prepare("SELECT started_at FROM app_sessions WHERE app_id = ?1 AND status = 'active'");
    if (!started) return std::nullopt;
    started->bind(1, chosen->id);
    auto row = started->step();
    if (!row || !*row) return std::nullopt;
    auto started_at = read_int64(*started, 0);
    if (!started_at) return std::nullopt;

    // Sums duration_seconds of the app's sessions started at or after the local day start.
    // COALESCE turns "no sessions" into 0 rather than NULL.
    auto today = db.prepare(
        "SELECT COALESCE(SUM(duration_seconds), 0) FROM app_sessions WHERE app_id = ?1 AND started_at >= ?2");
    if (!today) return std::nullopt;
    today->bind(1, chosen->id).bind(2, local_day_start(0, now_unix));
    auto sum_row = today->step();
    if (!sum_row || !*sum_row) return std::nullopt;
    auto seconds = read_int64(*today, 0);
    if (!seconds) return std::nullopt;

    return PresenceAppUsage{chosen->name, chosen->exe_name, chosen->mode, *started_at, *seconds};
  });
}
