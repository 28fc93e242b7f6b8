/*
 * Fills the image cache for one app, kind by kind: first from the Steam client's own library
 * cache, then, when online and a retry is due, from the CDN and the store's addresses in order.
 * The helpers here list the client's candidate file names per kind and read a file capped at
 * kMaxImageBytes. find_steam_client_image walks those candidates, and fill_steam_images combines
 * that search with the image status rows. Database reads and writes happen under state.db_mutex,
 * while file searches and downloads run outside it, and each outcome becomes a row stamped with
 * the clock's current time.
 */
#include "metadata/steam_images.h"

#include <fmt/format.h>

#include <mutex>
#include <vector>

#include "base/text_file.h"
#include "metadata/image_cache.h"

namespace fs = std::filesystem;

namespace {

// Candidates are listed best first; an unknown kind yields none, so the client cache search finds
// nothing for it.
std::vector<std::string_view> client_cache_names(std::string_view kind) {
  if (kind == "cover") return {"library_600x900_2x.jpg", "library_600x900.jpg", "library_capsule.jpg"};
  if (kind == "header") return {"header.jpg", "library_header.jpg"};
  if (kind == "hero") return {"library_hero.jpg"};
  if (kind == "logo") return {"logo.png"};
  return {};
}

// The error_code overload does not throw, so a path whose existence cannot be checked, for example
// for lack of permission, counts as absent.
bool is_file(const fs::path& p) {
  std::error_code ec;
  return fs::exists(p, ec);
}

// Reads at most kMaxImageBytes; whatever read_binary_file refuses becomes nullopt, and the caller
// then moves on as if the file were not there.
std::optional<std::string> read_bytes(const fs::path& p) {
  auto bytes = read_binary_file(p, kMaxImageBytes);
  if (!bytes) return std::nullopt;
  return std::move(*bytes);
}

}  // namespace

bool image_retry_due(const std::optional<ImageStatusRow>& row, int64_t now, bool forced) {
  // For example, a "missing" row checked at 1000 is not due at now 260200 (difference 259200, not
  // over the limit), but it is due one second later.
  return !row || forced || row->status != "missing" || now - row->checked_at > kMissingImageRetrySeconds;
}

std::optional<fs::path> find_steam_client_image(const fs::path& steam_folder, uint32_t app_id, std::string_view kind) {
  const fs::path base = steam_folder / "appcache" / "librarycache";
  const fs::path app_dir = base / std::to_string(app_id);
  for (std::string_view name : client_cache_names(kind)) {
    if (fs::path p = app_dir / name; is_file(p)) return p;
    std::error_code ec;
    // Each direct entry of the app folder is tried as a subfolder; a folder that cannot be listed
    // sets ec, which skips this step without throwing.
    for (fs::directory_iterator it(app_dir, ec), end; !ec && it != end; it.increment(ec)) {
      if (fs::path p = it->path() / name; is_file(p)) return p;
    }
    // The flat layout: app 440 with header.jpg gives <base>/440_header.jpg.
    if (fs::path p = base / fmt::format("{}_{}", app_id, name); is_file(p)) return p;
  }
  return std::nullopt;
}

bool fill_steam_images(ImageFill& fill, uint32_t app_id, const std::optional<fs::path>& steam_folder,
                       const std::optional<MetadataStatusRow>& metadata, bool forced, bool online) {
  AppState& state = fill.state;
  const fs::path& images = state.image_dir;
  // The clock is read at each use, so each row carries the time of its own write rather than the
  // pass's start.
  auto now = [&] { return state.platform.clock->now_unix(); };
  auto record = [&](std::string_view kind, const std::optional<std::string>& file,
                    const std::optional<std::string>& source) {
    // The lock covers only the write, so downloads never block other database users; the write's
    // result is ignored.
    MutexLock lock(state.db_mutex);
    (void)record_image_status(state.db, app_id, kind, file, source, now());
  };

  bool stored_any = false;
  for (std::string_view kind : kImageKinds) {
    if (state.closing) break;
    const bool existed = find_cached_image(images, app_id, kind).has_value();
    std::optional<ImageStatusRow> row;
    {
      MutexLock lock(state.db_mutex);
      row = load_image_status(state.db, app_id, kind);
    }
    // A cached file that already has a row is kept unless forced; a file without a row is looked
    // up again so that a row gets written for it.
    if (existed && !forced && row) continue;

    bool stored = false;
    // The local client cache is tried even offline, since it needs no network.
    if (steam_folder) {
      if (auto local = find_steam_client_image(*steam_folder, app_id, kind)) {
        if (auto bytes = read_bytes(*local)) {
          if (auto name = save_cached_image(images, app_id, kind, *bytes)) {
            record(kind, *name, "steam_cache");
            stored = true;
          }
        }
      }
    }

    if (!stored && online && image_retry_due(row, now(), forced)) {
      std::vector<std::pair<std::string, const char*>> candidates;
      // Candidates are tried in order: the CDN first, then the store's background for "hero" or
      // the store's header for "header".
      if (auto cdn = steam_cdn_image_url(fill.cdn_base, app_id, kind)) candidates.emplace_back(*cdn, "cdn");
      if (metadata && kind == "hero" && metadata->background_url)
        candidates.emplace_back(*metadata->background_url, "store");
      if (metadata && kind == "header" && metadata->header_url) candidates.emplace_back(*metadata->header_url, "store");
      for (const auto& [url, source] : candidates) {
        auto bytes = download_image(fill.agent, url);
        // A failed download, or a failed save below, falls through to the next candidate.
        if (!bytes) continue;
        if (auto name = save_cached_image(images, app_id, kind, *bytes)) {
          record(kind, *name, source);
          stored = true;
          break;
        }
      }
    }

    if (stored) {
      stored_any = true;
      continue;
    }
    // A download cut short by closing found nothing out: the kind is not "missing".
    if (state.closing) break;
    // The old file stays. Its row is rewritten with the file's current name, or none if it
    // vanished meanwhile, and keeps the old source.
    if (existed) {
      auto again = find_cached_image(images, app_id, kind);
      std::optional<std::string> file;
      if (again) file = again->filename().string();
      record(kind, file, row ? row->source : std::nullopt);
    } else if (online ? image_retry_due(row, now(), forced) : !row) {
      record(kind, std::nullopt, std::nullopt);
    }
  }
  return stored_any;
}
