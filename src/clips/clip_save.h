#pragma once
// Turning the last seconds of the replay buffer into a clip: the finished segments are copied
// aside, joined by ffmpeg's concat demuxer without re-encoding into "<game> YYYY-MM-DD HH-MM-SS.mp4"
// in the clips folder, probed for length and size, given a JPEG thumbnail, and recorded as a row.
// One clip is written at a time in the whole program; at most three saves wait.
#include <chrono>
#include <ctime>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/app_handle.h"
#include "base/app_error.h"
#include "clips/capture_sources.h"
#include "clips/clip_library.h"
#include "clips/clips_state.h"

using WallTime = std::chrono::system_clock::time_point;

struct ClipSaveJob {
  std::optional<ClipGame> game;
  std::filesystem::path replay_dir;
  std::filesystem::path output_dir;
  std::optional<std::filesystem::path> newest_segment;
  WallTime requested_at;
  WallTime recording_since;
  std::optional<CaptureRect> capture_rect;
  uint32_t seconds = 30;
  uint32_t sequence = 1;
  bool toasts = true;
};

struct ClipProbe {
  double duration = 0;
  std::optional<std::pair<int64_t, int64_t>> size;
};

// The file name of a clip: the name cleaned of characters files cannot hold, blanks collapsed,
// at most 60 characters ("Clip" when nothing is left), then the local time. A number n ≥ 2 adds
// " (n)" to the name, shortening the name so the number always survives.
std::string clip_file_name(std::string_view name, const std::tm& local, uint32_t n = 1);
// Length and picture size from `ffmpeg -i` 's error output.
ClipProbe parse_clip_probe(std::string_view ffmpeg_stderr);
// A line of ffmpeg's concat list for a path: file '<path>' with ' quoted as '\''.
std::string concat_list_line(const std::filesystem::path& path);

std::optional<WallTime> segment_mtime(const std::filesystem::path& path);
std::optional<std::filesystem::path> scan_replay_segments(const std::filesystem::path& dir);
std::vector<std::pair<WallTime, std::filesystem::path>> collect_ts_segments(const std::filesystem::path& dir,
                                                                            WallTime lower_bound);

AppResult<ClipSaveJob> request_clip_save(AppHandle& app);
AppResult<ClipRecord> write_clip(AppHandle& app, const ClipSaveJob& job);
// The hotkey's save: notices, the sound, a log line and "clips-error" on failure.
void save_clip_job(AppHandle& app, const ClipSaveJob& job);
// "save_clip": request and write, nothing else.
AppResult<ClipRecord> save_clip_now(AppHandle& app);
// The clip hotkey was pressed: a save thread, or the refusal made audible and visible.
void on_clip_hotkey(AppHandle& app);
void emit_clips_error(AppHandle& app, const std::string& text);
