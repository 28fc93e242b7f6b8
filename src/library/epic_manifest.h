#pragma once
// Parsers of the Epic launcher's files: ".item" manifests, the catalogue cache "catcache.bin",
// and Legendary's installed.json and metadata/<app>.json. Pure functions over bytes (also built
// by the fuzz targets, so no <expected>). Install locations are returned as written; the scan
// maps Windows paths through the Wine prefix.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "library/scan_types.h"

// FNV-1a (32-bit) of "epic:" + trimmed app name, low 31 bits, 0 -> 1.
uint32_t epic_app_id(std::string_view app_name);

struct EpicManifestParse {
  enum class Outcome { Accepted, Skipped, Rejected };
  Outcome outcome = Outcome::Rejected;
  EpicManifestGame game;  // when Accepted; installed reflects only bIsIncompleteInstall
  std::string reason;     // when Rejected: "kein gültiges JSON (...)", "AppName fehlt", ...
};

EpicManifestParse parse_epic_manifest(std::string_view text);

// Catalogue id -> image URLs. Base64 of JSON, or plain JSON; anything else gives nothing.
std::unordered_map<std::string, EpicImages> parse_catalog_cache(std::string_view bytes);

struct LegendaryParse {
  bool valid_json = false;
  std::string error;  // parser text when !valid_json
  // One per entry of the top-level object, in file order (key kept for warnings).
  std::vector<std::pair<std::string, EpicManifestParse>> entries;
};
// installed.json: app name -> {app_name, title, install_path, install_size, is_dlc, ...}.
LegendaryParse parse_legendary_installed(std::string_view text);

struct LegendaryMetadata {
  std::optional<std::string> catalog_item_id;
  EpicImages images;
};
// metadata/<app_name>.json: {"metadata": {"id": ..., "keyImages": [...]}}.
LegendaryMetadata parse_legendary_metadata(std::string_view text);
