/*
 * Provides the helpers of the shared Clips record: its creation on first use, parsing of the
 * stored settings with fallbacks, locating ffmpeg, resolving the clip, replay and thumbnail
 * folders, and building the status record the pages receive. Settings are strings in the meta
 * table read and written through with_db; a read gives nothing while AppState is missing or the
 * read fails. snapshot_clips_state searches for ffmpeg before taking Clips.mutex and copies
 * everything else under it.
 */
#include "clips/clips_state.h"

#include <fmt/format.h>
#include <glib.h>
#include <unistd.h>

#include "app/app_state.h"
#include "base/log.h"
#include "base/text_util.h"
#include "clips/audio_feed.h"
#include "clips/recorder.h"
#include "db/meta.h"
#include "platform/videos_folder.h"

Clips::Clips() = default;
Clips::~Clips() = default;

std::optional<std::string> encoder_display_name(ClipEncoder encoder) {
  switch (encoder) {
    case ClipEncoder::Nvenc:
      return "NVIDIA NVENC";
    case ClipEncoder::Vaapi:
      return "VA-API";
    case ClipEncoder::Qsv:
      return "Intel Quick Sync";
    case ClipEncoder::X264:
      return "x264 (Prozessor)";
    case ClipEncoder::Unprobed:
      break;
  }
  return std::nullopt;
}

std::shared_ptr<Clips> clips_of(AppHandle& app) {
  if (auto c = app.states().get<Clips>()) return c;
  // Reads back after manage, so the caller gets the instance the state store actually holds.
  app.states().manage(std::make_shared<Clips>());
  return app.states().get<Clips>();
}

bool is_clip_seconds_choice(uint32_t seconds) {
  for (uint32_t s : kClipSecondsChoices)
    if (s == seconds) return true;
  return false;
}

bool read_clips_enabled(const std::optional<std::string>& v) { return v && *v == "1"; }

// Only values listed in kClipSecondsChoices pass; "45", "abc" or a missing key give 30.
uint32_t read_clips_seconds(const std::optional<std::string>& v) {
  if (!v) return 30;
  auto n = parse_decimal_u32(*v);
  return n && is_clip_seconds_choice(*n) ? *n : 30;
}

uint32_t read_clips_fps(const std::optional<std::string>& v) {
  if (!v) return 60;
  auto n = parse_decimal_u32(*v);
  // Any rate other than 30 or 60, e.g. "24", reads as 60.
  return n && (*n == 30 || *n == 60) ? *n : 60;
}

std::string read_clips_quality(const std::optional<std::string>& v) {
  return v && (*v == "high" || *v == "balanced") ? *v : "high";
}

// read_default_on is off only for exactly "0" ("", "yes" are on); read_default_off is on only for
// exactly "1".
bool read_default_on(const std::optional<std::string>& v) { return !(v && *v == "0"); }
bool read_default_off(const std::optional<std::string>& v) { return v && *v == "1"; }

Hotkey read_clips_hotkey(const std::optional<std::string>& v) {
  if (!v) return kDefaultClipHotkey;
  return parse_hotkey_setting(*v).value_or(kDefaultClipHotkey);
}

std::optional<std::filesystem::path> read_clips_dir(const std::optional<std::string>& v) {
  // An empty string means no folder; store_clips_folder writes that on reset.
  if (!v || v->empty()) return std::nullopt;
  return std::filesystem::path(*v);
}

std::optional<std::filesystem::path> find_ffmpeg() {
  std::error_code ec;
  // Reads the running executable's path from /proc; an ffmpeg beside it wins only if it is a
  // regular file this process may execute.
  auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (!ec) {
    auto beside = exe.parent_path() / "ffmpeg";
    if (std::filesystem::is_regular_file(beside, ec) && ::access(beside.c_str(), X_OK) == 0) return beside;
  }
  // g_find_program_in_path returns a new string that must be released with g_free, done after
  // copying it.
  if (gchar* found = g_find_program_in_path("ffmpeg")) {
    std::filesystem::path p(found);
    g_free(found);
    return p;
  }
  return std::nullopt;
}

std::optional<std::filesystem::path> clips_find_ffmpeg(const Clips& clips) {
  // A set platform hook replaces both searches entirely.
  return clips.platform.find_ffmpeg ? clips.platform.find_ffmpeg() : find_ffmpeg();
}

namespace {

std::filesystem::path fallback_base() { return std::filesystem::path(g_get_tmp_dir()) / "Quellarc"; }

}  // namespace

std::filesystem::path resolve_clips_folder(const ClipsPlatform& platform, const ClipsSettings& settings) {
  if (settings.clips_dir) return *settings.clips_dir;
  // "Quellarc Clips" is appended to videos_dir as well as to the desktop's folder; a chosen folder
  // is used as it is.
  return (platform.videos_dir ? *platform.videos_dir : user_videos_folder()) / "Quellarc Clips";
}

std::filesystem::path replay_dir(const ClipsPlatform& platform) {
  return (platform.local_data_dir ? *platform.local_data_dir : fallback_base()) / "replay";
}

std::filesystem::path clip_thumbs_dir(const ClipsPlatform& platform) {
  return (platform.local_data_dir ? *platform.local_data_dir : fallback_base()) / "clip-thumbs";
}

ClipsState snapshot_clips_state(Clips& clips) {
  // The search touches the file system or a hook, so it runs before the lock to keep Clips.mutex
  // free meanwhile.
  const bool ffmpeg = clips_find_ffmpeg(clips).has_value();
  MutexLock lock(clips.mutex);
  const ClipsSettings s = clips.settings;
  ClipsState st;
  st.enabled = s.enabled;
  st.status = clips.status;
  st.message = clips.message;
  st.seconds = s.seconds;
  st.fps = s.fps;
  st.quality = s.quality;
  st.audio = s.audio;
  st.hotkey = s.hotkey;
  st.hotkey_error = clips.hotkey_error;
  st.folder = resolve_clips_folder(clips.platform, s).string();
  st.encoder = encoder_display_name(clips.encoder);
  // The game is reported only while both a recorder and a game are set.
  if (clips.recorder && clips.game) st.game = clips.game->name;
  st.ffmpeg = ffmpeg;
  st.toasts = s.toasts;
  st.no_overlap = s.no_overlap;
  return st;
}

void emit_clips_state(AppHandle& app) {
  auto events = app.states().get<ClipsEvents>();
  if (!events) return;
  events->state_changed(snapshot_clips_state(*clips_of(app)));
}

void emit_clips_changed(AppHandle& app) {
  if (auto events = app.states().get<ClipsEvents>()) events->clips_changed();
}

void save_clips_setting(AppHandle& app, std::string_view key, std::string_view value) {
  auto state = app.states().get<AppState>();
  if (!state) return;
  auto saved = with_db(*state, [&](Database& db) { return meta_set(db, key, value); });
  if (!saved) log_warn(fmt::format("Clips: Einstellung nicht gespeichert: {}", saved.error().display()));
}

std::optional<std::string> read_setting(AppHandle& app, std::string_view key) {
  auto state = app.states().get<AppState>();
  if (!state) return std::nullopt;
  auto read = with_db(*state, [&](Database& db) { return meta_get(db, key); });
  // A failed read and a missing key both give nothing, so callers fall back to their defaults.
  return read ? *read : std::nullopt;
}
