#pragma once
// Filling the image cache of one Steam game, kind by kind: from the Steam client's own cache
// first, then (online, and for a "missing" kind at most every 3 days or when forced) from the
// CDN and the store's addresses; each outcome is kept in `game_images`.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "app/app_state.h"
#include "metadata/http_agent.h"
#include "metadata/metadata_rows.h"

// What the image steps of one pass share.
struct ImageFill {
  AppState& state;
  HttpAgent& agent;
  std::string cdn_base;  // "https://host"
};

inline constexpr int64_t kMissingImageRetrySeconds = 259'200;
// A kind is looked for online again: no row, forced, not "missing", or checked over 3 days ago.
bool image_retry_due(const std::optional<ImageStatusRow>& row, int64_t now, bool forced);

// The kind's file in the Steam client cache (<steam>/appcache/librarycache): for each candidate
// name, in order, <app>/<name>, then <app>/<entry>/<name> for each entry, then <app>_<name>.
std::optional<std::filesystem::path> find_steam_client_image(const std::filesystem::path& steam_folder, uint32_t app_id,
                                                             std::string_view kind);

// True when a new file was stored for at least one kind. Stops before the next kind once the
// program is closing, leaving the rows of unfinished kinds as they were.
bool fill_steam_images(ImageFill& fill, uint32_t app_id, const std::optional<std::filesystem::path>& steam_folder,
                       const std::optional<MetadataStatusRow>& metadata, bool forced, bool online);
