#pragma once
// The `qlimg` scheme: "qlimg://localhost/{platform}/{appId}/{kind}" answers the cached image of
// that title and kind. Platform "steam", "epic" or "psn" (left out: Steam), an unsigned 32-bit
// app id, a kind of kImageKinds; the query and anything after the kind are ignored. Nothing is
// downloaded here and no lock is taken.
//   200: the file, its type by extension, "Cache-Control: max-age=600", "Access-Control-Allow-Origin: *"
//   404: bad address or no cached file, "Cache-Control: no-store"
//   500: the file cannot be read
//   503: the shared state does not exist yet (`images_dir` is none)
#include <filesystem>
#include <optional>

#include "host/url_scheme.h"

SchemeResponse serve_cached_image(const SchemeRequest& request, const std::optional<std::filesystem::path>& images_dir);
