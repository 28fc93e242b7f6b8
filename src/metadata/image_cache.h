#pragma once
// Game images on disk below the data folder's "images": one title folder per app id inside a
// platform folder (Steam: "images" itself, Epic: "images/epic", PlayStation: "images/psn"),
// holding at most one <kind>.<ext> per kind. The extension comes from the bytes (JPEG, PNG or
// WEBP), never from an address; a file is written as <kind>.<ext>.tmp and renamed, so readers
// see the old or the complete new file.
#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/app_error.h"
#include "metadata/http_agent.h"

// "cover", "header", "hero", "logo": also the order in which a Steam game's kinds are filled.
inline constexpr std::array<std::string_view, 4> kImageKinds = {"cover", "header", "hero", "logo"};
bool is_image_kind(std::string_view kind);

// Bodies above this are refused ("Bild ist zu groß").
inline constexpr std::size_t kMaxImageBytes = 15'728'640;
inline constexpr std::size_t kMinImageBytes = 64;

// "jpg", "png" or "webp" by the leading bytes; none below 64 bytes or for anything else.
std::optional<std::string_view> sniff_image_type(std::string_view bytes);

std::filesystem::path image_folder_for(const std::filesystem::path& folder, uint32_t app_id);
// The first of <kind>.jpg, <kind>.png, <kind>.webp that exists in the title folder.
std::optional<std::filesystem::path> find_cached_image(const std::filesystem::path& folder, uint32_t app_id,
                                                       std::string_view kind);
// Stores the bytes as <kind>.<ext> and deletes the kind's files of the other extensions; gives
// the stored file name. "Kein gültiges Bild" when the bytes are no image.
AppResult<std::string> save_cached_image(const std::filesystem::path& folder, uint32_t app_id, std::string_view kind,
                                         std::string_view bytes);
// The image bytes at `url`; "Netzwerkfehler: {}", "HTTP {}", "Bild ist zu groß" or "Antwort ist
// kein gültiges Bild" when there is none. A cancelled transfer fails with "abgebrochen".
AppResult<std::string> download_image(HttpAgent& agent, const std::string& url);

// The Steam CDN address of a kind's image below `cdn_base` ("https://host"); none for another kind.
std::optional<std::string> steam_cdn_image_url(std::string_view cdn_base, uint32_t app_id, std::string_view kind);
