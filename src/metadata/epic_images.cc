/*
 * Downloads the Epic cover and hero images named by the last Epic scan into the image cache. Jobs
 * are copied out of the scan first, so the scan is not held during downloads. Each job then checks
 * the cache, records a per-run attempt under its own lock, downloads, validates and saves.
 */
#include "metadata/epic_images.h"

#include <fmt/format.h>

#include <mutex>
#include <vector>

#include "base/log.h"
#include "metadata/image_cache.h"

namespace {

struct EpicImageJob {
  const char* kind;
  uint32_t app_id;
  std::string url;
};

}  // namespace

bool fill_epic_images(ImageFill& fill, bool forced) {
  AppState& state = fill.state;
  std::vector<EpicImageJob> jobs;
  state.library.epic_scan.read([&](const EpicScan& scan) {
    for (const auto& [app_id, images] : scan.images) {
      if (images.tall) jobs.push_back({"cover", app_id, *images.tall});
      if (images.wide) jobs.push_back({"hero", app_id, *images.wide});
    }
  });
  const auto folder = state.image_dir / "epic";
  bool stored_any = false;
  for (const EpicImageJob& job : jobs) {
    if (state.closing) break;
    if (!forced && find_cached_image(folder, job.app_id, job.kind)) continue;
    {
      MutexLock lock(state.epic_image_attempts_mutex);
      // Emplace reports false for a (game, kind) already tried this run, so only a forced pass
      // tries it again; the attempt is recorded before the download, so a failure also counts.
      const bool first = state.epic_image_attempts.emplace(job.app_id, job.kind).second;
      if (!first && !forced) continue;
    }
    auto bytes = download_image(fill.agent, job.url);
    auto saved = bytes ? save_cached_image(folder, job.app_id, job.kind, *bytes)
                       : AppResult<std::string>(std::unexpected(bytes.error()));
    if (saved) {
      stored_any = true;
    } else if (!state.closing) {
      log_warn(fmt::format("Epic-Bild {} für {} nicht geladen: {}", job.kind, job.app_id, saved.error().text));
    }
  }
  return stored_any;
}
