#pragma once
// The clip feature's one record, `Clips`, behind one mutex: its settings (stored in the meta
// table under the clips_* keys), the recorder's run-time state, the status record `ClipsState`
// the pages read ("get_clips_state", event "clips-state") and what the feature reports
// (`ClipsEvents`; the JSON is written in commands/clips_json).
//
// Lock order: Clips.mutex before the database lock (the restore reads settings under it); never
// held while waiting for the hotkey service or a clip save.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/app_handle.h"
#include "base/clock.h"
#include "base/mutex.h"
#include "clips/capture_sources.h"
#include "db/sqlite.h"
#include "hotkey/hotkey_rules.h"

struct ReplayRecorder;  // clips/recorder.h
class AudioSource;      // clips/audio_feed.h

inline constexpr Hotkey kDefaultClipHotkey{kModAlt, 119};  // Alt + F8
inline constexpr uint32_t kClipSecondsChoices[] = {15, 30, 60, 90, 120};

enum class ClipEncoder : uint8_t { Nvenc = 0, Vaapi = 1, Qsv = 2, X264 = 3, Unprobed = 255 };
// "NVIDIA NVENC", "VA-API", "Intel Quick Sync", "x264 (Prozessor)"; nothing while not probed.
std::optional<std::string> encoder_display_name(ClipEncoder encoder);

struct ClipGame {
  std::optional<int64_t> title_id;
  std::string name;
  std::string platform;
  int64_t app_id = 0;
  int64_t session_id = 0;
  bool operator==(const ClipGame&) const = default;
};

struct ClipsSettings {
  bool enabled = false;
  uint32_t seconds = 30;
  uint32_t fps = 60;
  std::string quality = "high";
  bool audio = true;
  bool toasts = true;
  bool no_overlap = false;
  Hotkey hotkey = kDefaultClipHotkey;
  std::optional<std::filesystem::path> clips_dir;
};

// What the feature needs of the machine; the host fills it, tests replace parts.
struct ClipsPlatform {
  std::function<std::vector<CaptureOutput>()> list_outputs = [] { return std::vector<CaptureOutput>{}; };
  // The window in front unless it is one of ours.
  std::function<std::optional<CaptureRect>()> foreground_window_rect = [] { return std::optional<CaptureRect>(); };
  std::string display_name;                                           // x11grab's display, e.g. ":0"
  std::function<std::optional<std::filesystem::path>()> find_ffmpeg;  // unset: find_ffmpeg()
  std::function<std::unique_ptr<AudioSource>()> open_audio;           // unset: the default monitor
  std::optional<std::filesystem::path> local_data_dir;                // replay and thumbnail folders live here
  std::optional<std::filesystem::path> videos_dir;  // the user's Videos folder; unset: user_videos_folder()
  const Clock* clock = &SystemClock::instance();
  std::chrono::milliseconds tick_interval{1500};
  std::chrono::milliseconds encoder_probe_limit{5000};
  // The error sound (the hotkey service's bell by default).
  std::function<void()> beep;
};

struct Clips {
  Mutex mutex;
  ClipsSettings settings GUARDED_BY(mutex);
  std::string status GUARDED_BY(mutex) = "off";
  std::optional<std::string> message GUARDED_BY(mutex);
  std::optional<std::string> hotkey_error GUARDED_BY(mutex);
  ClipEncoder encoder GUARDED_BY(mutex) = ClipEncoder::Unprobed;
  std::optional<ClipGame> game GUARDED_BY(mutex);
  std::unique_ptr<ReplayRecorder> recorder GUARDED_BY(mutex);
  std::optional<int64_t> restart_at_ms GUARDED_BY(mutex);  // platform clock, monotonic
  uint32_t failures GUARDED_BY(mutex) = 0;
  std::optional<int64_t> last_monitor_check_ms GUARDED_BY(mutex);
  std::optional<CaptureRect> capture_rect GUARDED_BY(mutex);
  uint32_t pending_saves GUARDED_BY(mutex) = 0;
  std::optional<std::chrono::system_clock::time_point> last_clip_end GUARDED_BY(mutex);
  std::optional<int64_t> notice_session GUARDED_BY(mutex);
  bool recorder_thread_started GUARDED_BY(mutex) = false;

  ClipsPlatform platform;  // set before the feature runs, read-only afterwards

  Clips();
  ~Clips();
};

// The managed `Clips` of the application, created on first use.
std::shared_ptr<Clips> clips_of(AppHandle& app);

// Read rules of the stored settings (a missing key is nothing).
bool read_clips_enabled(const std::optional<std::string>& v);
uint32_t read_clips_seconds(const std::optional<std::string>& v);
uint32_t read_clips_fps(const std::optional<std::string>& v);
std::string read_clips_quality(const std::optional<std::string>& v);
bool read_default_on(const std::optional<std::string>& v);   // clips_audio, clips_toasts
bool read_default_off(const std::optional<std::string>& v);  // clips_no_overlap
Hotkey read_clips_hotkey(const std::optional<std::string>& v);
std::optional<std::filesystem::path> read_clips_dir(const std::optional<std::string>& v);
bool is_clip_seconds_choice(uint32_t seconds);

// "ffmpeg" beside the running program, else on PATH.
std::optional<std::filesystem::path> find_ffmpeg();
std::optional<std::filesystem::path> clips_find_ffmpeg(const Clips& clips);
// The chosen folder, or "Quellarc Clips" in the Videos folder (~/Videos when the desktop names
// none). Never created here; saving a clip creates it.
std::filesystem::path resolve_clips_folder(const ClipsPlatform& platform, const ClipsSettings& settings);
// "replay" and "clip-thumbs" in the local data folder ("Quellarc" in the temporary folder
// without one).
std::filesystem::path replay_dir(const ClipsPlatform& platform);
std::filesystem::path clip_thumbs_dir(const ClipsPlatform& platform);

struct ClipsState {
  bool enabled = false;
  std::string status;
  std::optional<std::string> message;
  uint32_t seconds = 30, fps = 60;
  std::string quality;
  bool audio = true;
  Hotkey hotkey;
  std::optional<std::string> hotkey_error;
  std::string folder;
  std::optional<std::string> encoder;
  std::optional<std::string> game;  // only while a recorder runs
  bool ffmpeg = false;
  bool toasts = true, no_overlap = false;
};

ClipsState snapshot_clips_state(Clips& clips);

// Where the clip feature reports: its status record, a change of the saved clips and a failed
// save (the pages' "clips-state", "clips-changed" and "clips-error"). Registered as managed
// state by the host; none: nowhere.
class ClipsEvents {
 public:
  virtual ~ClipsEvents() = default;
  virtual void state_changed(const ClipsState& state) = 0;
  virtual void clips_changed() = 0;
  virtual void error(const std::string& text) = 0;
};

// To the registered ClipsEvents: a fresh status record; the saved clips changed.
void emit_clips_state(AppHandle& app);
void emit_clips_changed(AppHandle& app);
// Stores one setting; nothing (and no log) before the shared state exists; a failed write is
// logged as WARN.
void save_clips_setting(AppHandle& app, std::string_view key, std::string_view value);
// A setting as stored; nothing when missing, unreadable or before the shared state exists.
std::optional<std::string> read_setting(AppHandle& app, std::string_view key);
