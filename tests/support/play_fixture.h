/*
 * Declares row structs whose defaults describe an installed Steam game, a live session, and
 * minimal PSN and metadata rows. It also declares writers that insert one row each, so a test sets
 * only the fields that matter and the writers fill in the rest.
 */
#pragma once
// A migrated in-memory database and short writers for the rows the play-time queries read.
#include <cstdint>
#include <optional>
#include <string>

#include "db/sqlite.h"

Database open_play_database();

// Each field is bound to the games column of the same name in add_game. There is no install_dir
// field, because it is always written as NULL.
struct GameRow {
  std::string platform = "steam";
  int64_t app_id = 0;
  std::string name;
  std::optional<int64_t> title_id{};
  bool installed = true;
  int64_t state_flags = 4;
  bool ignored = false;
  int64_t size_on_disk = 0;
  std::optional<std::string> install_path{};
  std::optional<std::string> library_path{};
  std::optional<std::string> external_id{};
};

// duration_seconds has no field; add_session derives it from started_at and the resolved
// last_seen_at.
struct SessionRow {
  std::string platform = "steam";
  int64_t app_id = 0;
  std::string game_name;
  int64_t started_at = 0;
  std::optional<int64_t> ended_at{};      // none: active
  std::optional<int64_t> last_seen_at{};  // default: ended_at or started_at
  std::string source = "live";
  std::optional<std::string> device{};
  std::optional<std::string> status{};  // default: active without end, else completed
  std::optional<int64_t> edited_at{};
  std::optional<std::string> end_reason{};
};

// Inserted with updated_at 1. title_id is a plain integer, so it is always written, unlike the
// optional fields.
struct PsnTitleRow {
  std::string np_title_id;
  int64_t title_id = 0;
  std::string name;
  std::optional<std::string> category{};
  std::optional<int64_t> play_count{};
  std::optional<int64_t> play_duration_seconds{};
  std::optional<int64_t> first_played_at{};
  std::optional<int64_t> last_played_at{};
  std::optional<int64_t> imported_at{};
  std::optional<int64_t> trophy_progress{};
  std::optional<int64_t> trophies_earned{};
  std::optional<int64_t> trophies_defined{};
};

// add_metadata always adds status 'ok' and fetched_at 1 to these fields.
struct MetadataRow {
  std::string platform = "steam";
  int64_t app_id = 0;
  std::optional<std::string> store_name{};
  std::optional<std::string> developers{};
  std::optional<std::string> publishers{};
  std::optional<std::string> release_date{};
  std::optional<std::string> short_description{};
};

// Each returns the new row id (title id, session id, psn_titles id); failures abort the test.
int64_t add_title(Database& db, const std::string& name, const std::string& key,
                  std::optional<std::string> play_status = std::nullopt);
void add_game(Database& db, const GameRow& row);
int64_t add_session(Database& db, const SessionRow& row);
int64_t add_psn_title(Database& db, const PsnTitleRow& row);
void add_metadata(Database& db, const MetadataRow& row);
// Runs any SQL, such as setup the writers do not cover, and throws with the statement as the
// message on failure.
void exec_sql(Database& db, const std::string& sql);
