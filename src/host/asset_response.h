#pragma once
// The answer of the `asset` scheme to one request. The file must lie inside the asset scope
// (403 otherwise, 404 when it cannot be read). One "Range: bytes=" range is answered 206 with
// Content-Range, a range past the end 416; no answer carries more than `chunk` bytes, so a large
// file, asked for whole or by an open range, comes back as 206 of its first bytes and the player
// asks for the rest.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "base/asset_scope.h"
#include "host/url_scheme.h"

inline constexpr std::size_t kAssetChunk = 8 * 1024 * 1024;

// `url_path` as in the request URL ("/" + the percent-encoded absolute path).
SchemeResponse asset_response(const AssetScope& scope, std::string_view url_path,
                              const std::optional<std::string>& range_header, std::size_t chunk = kAssetChunk);
