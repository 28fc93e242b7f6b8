/*
 * Stores and finds game images in per-app folders, naming each file by kind and by the format
 * sniffed from its bytes. download_image fetches and validates bytes through an HttpAgent.
 * save_cached_image writes them atomically and removes the kind's files in other formats, so
 * find_cached_image sees a single file per kind.
 */
#include "metadata/image_cache.h"

#include <fmt/format.h>

#include "base/atomic_file.h"

namespace fs = std::filesystem;

namespace {

// Order matters: find_cached_image checks jpg first, then png, then webp.
constexpr std::array<std::string_view, 3> kExtensions = {"jpg", "png", "webp"};

}  // namespace

bool is_image_kind(std::string_view kind) {
  for (auto k : kImageKinds)
    if (k == kind) return true;
  return false;
}

std::optional<std::string_view> sniff_image_type(std::string_view b) {
  // Checking the size first keeps every substr below within bounds, since 64 exceeds the 12 bytes
  // the WEBP test reads.
  if (b.size() < kMinImageBytes) return std::nullopt;
  if (b.substr(0, 3) == std::string_view("\xFF\xD8\xFF", 3)) return "jpg";
  if (b.substr(0, 8) == std::string_view("\x89PNG\r\n\x1A\n", 8)) return "png";
  if (b.substr(0, 4) == "RIFF" && b.substr(8, 4) == "WEBP") return "webp";
  return std::nullopt;
}

fs::path image_folder_for(const fs::path& folder, uint32_t app_id) { return folder / std::to_string(app_id); }

std::optional<fs::path> find_cached_image(const fs::path& folder, uint32_t app_id, std::string_view kind) {
  const fs::path dir = image_folder_for(folder, app_id);
  for (auto ext : kExtensions) {
    fs::path candidate = dir / fmt::format("{}.{}", kind, ext);
    std::error_code ec;
    // An error from exists counts as absent, so an unreadable path moves on to the next extension.
    if (fs::exists(candidate, ec)) return candidate;
  }
  return std::nullopt;
}

AppResult<std::string> save_cached_image(const fs::path& folder, uint32_t app_id, std::string_view kind,
                                         std::string_view bytes) {
  const auto ext = sniff_image_type(bytes);
  if (!ext) return message_error("Kein gültiges Bild");
  const fs::path dir = image_folder_for(folder, app_id);
  std::error_code ec;
  fs::create_directories(dir, ec);
  if (ec) return message_error(ec.message());
  const std::string name = fmt::format("{}.{}", kind, *ext);
  if (auto w = write_file_atomically(dir / name, bytes); !w) return std::unexpected(w.error());
  // Other formats are removed only after the new file is written. For example, hero.png replacing
  // hero.jpg leaves no stale hero.jpg for find_cached_image to pick first; removal errors are
  // ignored.
  for (auto other : kExtensions) {
    if (other == *ext) continue;
    fs::remove(dir / fmt::format("{}.{}", kind, other), ec);
  }
  return name;
}

AppResult<std::string> download_image(HttpAgent& agent, const std::string& url) {
  auto reply = agent.get(url, kMaxImageBytes);
  if (!reply) {
    const HttpFailure& f = reply.error();
    switch (f.kind) {
      case HttpFailure::Kind::Status:
        return message_error(fmt::format("HTTP {}", f.status));
      case HttpFailure::Kind::Read:
      case HttpFailure::Kind::Cancelled:
        return message_error(f.text);
      case HttpFailure::Kind::Transport:
        return message_error(fmt::format("Netzwerkfehler: {}", f.text));
    }
  }
  // A body cut at kMaxImageBytes is refused rather than stored as a truncated image.
  if (reply->body_cut) return message_error("Bild ist zu groß");
  if (!sniff_image_type(reply->body)) return message_error("Antwort ist kein gültiges Bild");
  return std::move(reply->body);
}

std::optional<std::string> steam_cdn_image_url(std::string_view cdn_base, uint32_t app_id, std::string_view kind) {
  std::string_view file;
  if (kind == "cover")
    file = "library_600x900.jpg";
  else if (kind == "header")
    file = "header.jpg";
  else if (kind == "hero")
    file = "library_hero.jpg";
  else if (kind == "logo")
    file = "logo.png";
  else
    return std::nullopt;
  return fmt::format("{}/store_item_assets/steam/apps/{}/{}", cdn_base, app_id, file);
}
