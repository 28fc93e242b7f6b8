#pragma once
// The saved clips: rows of table `clips`, the record the pages get for each ("list_clips",
// "save_clip"; its JSON in commands/clips_json), and deleting one (video to the trash, thumbnail deleted, row removed).
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "app/app_handle.h"
#include "base/app_error.h"
#include "db/sqlite.h"

struct ClipRecord {
  int64_t id = 0;
  std::string file_path;
  std::optional<std::string> thumb_path;
  std::optional<std::string> game_name;
  std::optional<int64_t> title_id;
  std::optional<std::string> platform;
  std::optional<int64_t> session_id;
  int64_t created_at = 0;
  double duration_seconds = 0;
  int64_t size_bytes = 0;
  std::optional<int64_t> width;
  std::optional<int64_t> height;
  bool operator==(const ClipRecord&) const = default;
};

struct NewClipRow {
  std::string file_path;
  std::optional<std::string> thumb_path;
  std::optional<std::string> game_name;
  std::optional<int64_t> title_id;
  std::optional<std::string> platform;
  std::optional<int64_t> app_id;
  std::optional<int64_t> session_id;
  int64_t created_at = 0;
  double duration_seconds = 0;
  int64_t size_bytes = 0;
  std::optional<int64_t> width;
  std::optional<int64_t> height;
};

AppResult<std::optional<ClipRecord>> get_clip_by_id(Database& db, int64_t id);
AppResult<int64_t> insert_clip_row(Database& db, const NewClipRow& row);
AppResult<void> delete_clip_row(Database& db, int64_t id);
// Removes the rows naming this video file (a stale one before a new clip takes its name).
AppResult<void> delete_clip_rows_at(Database& db, const std::string& file_path);
// All clips (or one title's), newest first, then higher id first.
AppResult<std::vector<ClipRecord>> list_clip_rows(Database& db, std::optional<int64_t> title_id);

// "list_clips": drops rows whose video is gone (thumbnails stay) and lets the pages load the
// files directly in the folders of the listed videos (not their sub-folders).
AppResult<std::vector<ClipRecord>> load_clips(AppHandle& app, std::optional<int64_t> title_id);
// "delete_clip": the row removed and the video to the trash (a missing one is fine) together:
// when either fails, both stay. Then the thumbnail deleted and "clips-changed".
AppResult<void> delete_clip_files(AppHandle& app, int64_t id);
// "reveal_clip": the file manager with the clip selected.
AppResult<void> reveal_clip(AppHandle& app, int64_t id);
