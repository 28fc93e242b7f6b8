#include "clips/clip_read_folders.h"

#include <system_error>

#include "clips/clip_library.h"
#include "db/database.h"
#include "db/meta.h"
#include "db/meta_keys.h"

namespace fs = std::filesystem;

std::vector<fs::path> clip_read_folders(const ClipsPlatform& platform, const fs::path& db_file) {
  ClipsSettings settings;
  std::vector<fs::path> stored;
  std::error_code ec;
  if (fs::is_regular_file(db_file, ec)) {
    if (auto db = open_read_connection(db_file.string())) {
      if (auto on = meta_get(*db, meta_key::kClipsEnabled)) settings.enabled = read_clips_enabled(*on);
      if (auto dir = meta_get(*db, meta_key::kClipsDir)) settings.clips_dir = read_clips_dir(*dir);
      if (auto rows = list_clip_rows(*db, std::nullopt)) {
        for (const auto& row : *rows) {
          stored.push_back(fs::path(row.file_path).parent_path());
          if (row.thumb_path) stored.push_back(fs::path(*row.thumb_path).parent_path());
        }
      }
    }
  }
  std::vector<fs::path> folders = {clip_thumbs_dir(platform), resolve_clips_folder(platform, settings)};
  fs::create_directories(folders[0], ec);
  // The sandbox shows no folder made after its start, so the folders a clip of this run may go to
  // exist beforehand: the default one always (clips may be switched on, or the choice reset, in this
  // run), a chosen one while clips are on (else the user's folders stay as they are).
  const fs::path default_folder = resolve_clips_folder(platform, ClipsSettings{});
  fs::create_directories(default_folder, ec);
  if (folders[1] != default_folder) {
    if (settings.enabled) fs::create_directories(folders[1], ec);
    folders.push_back(default_folder);
  }
  folders.insert(folders.end(), stored.begin(), stored.end());
  return folders;
}
