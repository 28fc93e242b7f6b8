#pragma once
// The library as the pages see it: one GameEntry per title with its copies on Steam, Epic and
// PlayStation, its play time split by how it was recorded, its install state and store data.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "db/art_ref.h"
#include "db/session_history.h"
#include "db/sqlite.h"
#include "db/imported_play_time.h"

struct PlatformEntry {
  std::string platform;
  std::string external_id;
  int64_t local_id = 0;
  std::optional<std::string> device;
  std::optional<std::string> install_status;
  bool ignored = false;
  std::optional<std::string> install_path;
  std::optional<std::string> library_path;
  uint64_t size_on_disk = 0;
  std::optional<std::string> manifest_name;
  std::optional<int64_t> play_count;
  std::optional<int64_t> imported_seconds;
  std::optional<int64_t> imported_at;
  std::optional<int64_t> first_played_at;
  std::optional<int64_t> last_played_at;
  std::optional<int64_t> trophy_progress;
  std::optional<int64_t> trophies_earned;
  std::optional<int64_t> trophies_defined;
  int64_t session_seconds = 0;
  int64_t session_count = 0;
  bool operator==(const PlatformEntry&) const = default;
};

struct GameEntry {
  int64_t title_id = 0;
  std::string name;
  ArtRef art;
  std::vector<PlatformEntry> platforms;
  int64_t total_seconds = 0;      // live + estimated + manual + imported
  int64_t live_seconds = 0;       // non-manual sessions of Steam/Epic copies
  int64_t estimated_seconds = 0;  // non-manual sessions of PlayStation copies, after the import
  int64_t manual_seconds = 0;
  int64_t imported_seconds = 0;
  int64_t session_count = 0;
  std::optional<int64_t> last_played_at;
  std::string install_status;  // best copy status, "console" when no copy has one
  std::optional<std::string> play_status;
  bool ignored = false;
  std::optional<std::string> developers;
  std::optional<std::string> publishers;
  std::optional<std::string> release_date;
  std::optional<std::string> short_description;
};

// The device a PlayStation title's category stands for: "PS4", "PS5", "PC", or none.
std::optional<std::string> psn_category_device(const std::optional<std::string>& category);
// Steam, Epic, then other platforms; equal platforms by device (missing first, byte order).
bool order_platforms(const PlatformEntry& a, const PlatformEntry& b);
// Latest play first, titles never played last; otherwise by case-folded name.
bool order_titles(const GameEntry& a, const GameEntry& b);

// Builds the sorted catalogue from the history (cut at the caller's limit) and the import
// records, with a fixed set of statements and no per-title query.
AppResult<std::vector<GameEntry>> load_title_catalogue(Database& db, const std::vector<SessionHistoryRow>& history,
                                                       const std::vector<ImportedTotal>& imports);
// History up to `now`, import records, catalogue.
AppResult<std::vector<GameEntry>> list_games(Database& db, int64_t now);
// The entry list_games(db, now) lists for one title, reading that title's rows only; none when
// it is not listed.
AppResult<std::optional<GameEntry>> load_title_entry(Database& db, int64_t title_id, int64_t now);
// The same over a history the caller loaded already.
AppResult<std::vector<GameEntry>> list_games(Database& db, const std::vector<SessionHistoryRow>& history);
