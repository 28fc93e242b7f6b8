#pragma once
// The update manifest the update server publishes: one JSON object with "version" (a semantic
// version), optional "notes" and "pub_date" (an RFC 3339 date-time), and the downloads: per
// target key under "platforms" an object {"url", "signature"}, or one "url"/"signature" pair at
// the top level. Every download entry needs both texts. The manifest is not signed; the
// installer it points to is.
#include <expected>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/app_error.h"
#include "update/semver.h"

struct ManifestDownload {
  std::string url;
  std::string signature;  // Base64 of a minisign signature file
};

struct UpdateManifest {
  std::string version_text;
  SemVer version;
  std::optional<std::string> notes;     // null counts as absent
  std::optional<std::string> pub_date;  // null counts as absent
  std::map<std::string, ManifestDownload> platforms;
  std::optional<ManifestDownload> top_level;
};

// The manifest, or why it is invalid. A download entry without "signature" is reported as
// "missing field `signature` …" so that it reads as a signature problem.
AppResult<UpdateManifest> parse_update_manifest(std::string_view json_text);

// The download of the first target key the manifest lists under "platforms", else its top-level
// pair; the error names the first key.
AppResult<ManifestDownload> select_download(const UpdateManifest& manifest,
                                            const std::vector<std::string>& target_keys);

// "YYYY-MM-DDTHH:MM:SS[.frac](Z|±HH:MM)" with valid ranges (day within its month, second up to
// 60); "t" and "z" are accepted in place of "T" and "Z".
bool is_rfc3339_date_time(std::string_view text);
