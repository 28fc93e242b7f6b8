#pragma once
// The rows the metadata pass keeps per Steam game: `game_metadata` (store data and the outcome of
// the last store request) and `game_images` (per kind: the cached file or "missing"). Callers hold
// the database lock. Reads that fail count as no row; writes report their error, which the pass
// ignores.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "db/sqlite.h"
#include "metadata/store_details.h"

struct MetadataStatusRow {
  std::string status;  // "ok", "not_found", "error"
  int64_t fetched_at = 0;
  std::optional<std::string> header_url;
  std::optional<std::string> background_url;
};
std::optional<MetadataStatusRow> load_metadata_status(Database& db, uint32_t app_id);

// The whole row from a store answer: status "ok", no error.
AppResult<void> store_metadata_details(Database& db, uint32_t app_id, const StoreDetails& details, int64_t now);
// A "not_found" or "error" outcome. A row that once had store data keeps status "ok" and its data.
AppResult<void> record_metadata_error(Database& db, uint32_t app_id, std::string_view status, std::string_view message,
                                      int64_t now);

struct ImageStatusRow {
  std::string status;  // "ok", "missing"
  std::optional<std::string> source;
  int64_t checked_at = 0;
};
std::optional<ImageStatusRow> load_image_status(Database& db, uint32_t app_id, std::string_view kind);
// "ok" with the file name, "missing" without one.
AppResult<void> record_image_status(Database& db, uint32_t app_id, std::string_view kind,
                                    const std::optional<std::string>& file_name,
                                    const std::optional<std::string>& source, int64_t now);
