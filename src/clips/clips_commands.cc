/*
 * Carries out the clip feature's commands against the shared Clips record. Each command reads or
 * changes settings under Clips.mutex, drops the lock, and only then persists through
 * save_clips_setting, calls the hotkey service and emits the status record. apply_clips_settings
 * and apply_clips_hotkey check their input before touching any state. restore_clips runs at
 * start-up: it installs the hotkey press handler, loads the settings, grants the pages access to
 * the folders, registers the hotkey when enabled and starts the recorder thread at most once.
 */
#include "clips/clips_commands.h"

#include <fmt/format.h>

#include "app/app_state.h"
#include "app/player_folders.h"
#include "base/asset_scope.h"
#include "base/log.h"
#include "base/os_error.h"
#include "base/named_thread.h"
#include "base/text_util.h"
#include "clips/clip_save.h"
#include "clips/clip_toast.h"
#include "clips/recorder.h"
#include "hotkey/hotkey_service.h"
#include "platform/desktop.h"

namespace {

// Booleans are stored as "1"/"0", the form the read_* helpers accept.
const char* flag(bool on) { return on ? "1" : "0"; }

void set_hotkey_error(Clips& c, std::optional<std::string> error) {
  MutexLock lock(c.mutex);
  c.hotkey_error = std::move(error);
}

}  // namespace

AppResult<ClipsState> apply_clips_settings(AppHandle& app, const ClipsSettingsChange& ch) {
  auto c = clips_of(app);
  // Every check precedes the lock, so a rejected change leaves all settings as they were; ffmpeg
  // is demanded whenever the change sets enabled to true, even if already on.
  if (ch.seconds && !is_clip_seconds_choice(*ch.seconds)) return message_error("Ungültiger Wert.");
  if (ch.fps && *ch.fps != 30 && *ch.fps != 60) return message_error("Ungültiger Wert.");
  if (ch.quality && *ch.quality != "high" && *ch.quality != "balanced") return message_error("Ungültige Qualität.");
  if (ch.enabled.value_or(false) && !clips_find_ffmpeg(*c))
    return message_error("FFmpeg fehlt in dieser Installation. Clips sind nicht verfügbar.");

  bool was_enabled = false;
  ClipsSettings now;
  {
    MutexLock lock(c->mutex);
    ClipsSettings& s = c->settings;
    was_enabled = s.enabled;
    bool changed = false;
    // counts marks the fields that affect the running recorder (seconds, fps, quality, audio):
    // seconds 30 to 60 sets changed, 30 to 30 does not; enabled, toasts and no_overlap never do.
    auto take = [&changed](auto& field, const auto& value, bool counts) {
      if (!value) return;
      if (counts && field != *value) changed = true;
      field = *value;
    };
    take(s.enabled, ch.enabled, false);
    take(s.seconds, ch.seconds, true);
    take(s.fps, ch.fps, true);
    take(s.quality, ch.quality, true);
    take(s.audio, ch.audio, true);
    take(s.toasts, ch.toasts, false);
    take(s.no_overlap, ch.no_overlap, false);
    if (changed || !s.enabled) {
      // Moving out leaves c->recorder empty; the restart time and failure count are cleared with
      // it so a later start begins afresh.
      if (auto rec = std::move(c->recorder)) stop_recorder(*rec);
      c->restart_at_ms.reset();
      c->failures = 0;
      if (!s.enabled) {
        c->status = "off";
        c->message.reset();
        c->game.reset();
      }
    } else if (s.enabled && !was_enabled) {
      c->status = "waiting";
    }
    now = s;
  }
  // All seven settings are written each time from the copy taken under the lock, so the database
  // is touched with Clips.mutex released.
  save_clips_setting(app, "clips_no_overlap", flag(now.no_overlap));
  save_clips_setting(app, "clips_toasts", flag(now.toasts));
  save_clips_setting(app, "clips_enabled", flag(now.enabled));
  save_clips_setting(app, "clips_seconds", std::to_string(now.seconds));
  save_clips_setting(app, "clips_fps", std::to_string(now.fps));
  save_clips_setting(app, "clips_quality", now.quality);
  save_clips_setting(app, "clips_audio", flag(now.audio));
  // Acts only on a transition: turning off releases the hotkey, clears its error and destroys the
  // notice window.
  if (now.enabled && !was_enabled) {
    register_clips_hotkey(app);
    log_info("Clips eingeschaltet");
  } else if (!now.enabled && was_enabled) {
    (void)request_clips_hotkey(std::nullopt);
    set_hotkey_error(*c, std::nullopt);
    destroy_clip_toast_window(app);
    log_info("Clips ausgeschaltet");
  }
  emit_clips_state(app);
  // The recorder tick runs only once AppState is registered.
  if (app.states().get<AppState>()) recorder_tick(app);
  return snapshot_clips_state(*c);
}

void register_clips_hotkey(AppHandle& app) {
  auto c = clips_of(app);
  ensure_hotkey_service();
  Hotkey key;
  {
    MutexLock lock(c->mutex);
    key = c->settings.hotkey;
  }
  auto reply = request_clips_hotkey(key);
  if (!reply) log_warn(fmt::format("Clip-Hotkey nicht aktiv: {}", reply.error().display()));
  set_hotkey_error(*c, reply ? std::nullopt : std::optional<std::string>(reply.error().display()));
}

void restore_clips(AppHandle& app) {
  auto c = clips_of(app);
  // Captures app by reference, so app must outlive the press handler and the recorder thread
  // started below.
  set_hotkey_press_handler(HotkeyAction::Clip, [&app] { on_clip_hotkey(app); });
  std::filesystem::path folder;
  bool enabled = false;
  {
    MutexLock lock(c->mutex);
    ClipsSettings& s = c->settings;
    // Each read_* falls back to its default on a missing or invalid value, e.g. a stored
    // clips_seconds of "45" reads as 30.
    s.enabled = read_clips_enabled(read_setting(app, "clips_enabled"));
    s.seconds = read_clips_seconds(read_setting(app, "clips_seconds"));
    s.fps = read_clips_fps(read_setting(app, "clips_fps"));
    s.quality = read_clips_quality(read_setting(app, "clips_quality"));
    s.audio = read_default_on(read_setting(app, "clips_audio"));
    s.hotkey = read_clips_hotkey(read_setting(app, "clips_hotkey"));
    s.clips_dir = read_clips_dir(read_setting(app, "clips_dir"));
    s.toasts = read_default_on(read_setting(app, "clips_toasts"));
    s.no_overlap = read_default_off(read_setting(app, "clips_no_overlap"));
    c->status = s.enabled ? "waiting" : "off";
    enabled = s.enabled;
    folder = resolve_clips_folder(c->platform, s);
  }
  allow_clip_paths(app, folder);
  if (enabled) {
    register_clips_hotkey(app);
    log_info("Clips: Replay-Puffer bereit (startet mit dem nächsten Spiel)");
  }
  {
    MutexLock lock(c->mutex);
    // The flag is tested and set under one lock, so a repeated restore starts no second recorder
    // thread.
    if (c->recorder_thread_started) return;
    c->recorder_thread_started = true;
  }
  (void)spawn_named_thread("orrelin-clips", [&app] { run_clips_thread(app); });
}

AppResult<void> apply_clips_hotkey(AppHandle& app, uint32_t mods, uint32_t vk) {
  if (auto valid = validate_hotkey(mods, vk); !valid) return valid;
  const Hotkey key{mods, vk};
  // A key equal to the crosshair's hotkey is refused before the service is touched.
  if (configured_hotkey(HotkeyAction::Crosshair) == key)
    return message_error(fmt::format("{} ist bereits der Hotkey für das Crosshair.", hotkey_label(key)));
  ensure_hotkey_service();
  auto c = clips_of(app);
  bool enabled = false;
  Hotkey stored;
  {
    MutexLock lock(c->mutex);
    enabled = c->settings.enabled;
    stored = c->settings.hotkey;
  }
  // While enabled the new key is registered at once; on refusal the stored key is requested again
  // so the old hotkey stays active, and the refusal is returned. While disabled a different key is
  // only probed, and the same key skips the probe.
  if (enabled) {
    if (auto reply = request_clips_hotkey(key); !reply) {
      (void)request_clips_hotkey(stored);
      return reply;
    }
  } else if (key != stored) {
    if (auto probe = probe_hotkey(key); !probe) return probe;
  }
  {
    MutexLock lock(c->mutex);
    c->settings.hotkey = key;
    // Success clears any earlier registration error.
    c->hotkey_error.reset();
  }
  save_clips_setting(app, "clips_hotkey", format_hotkey_setting(key));
  emit_clips_state(app);
  return {};
}

void apply_clips_capture(AppHandle& app, bool capturing) {
  auto c = clips_of(app);
  Hotkey stored;
  {
    MutexLock lock(c->mutex);
    // Nothing is held while disabled, so there is nothing to release or restore; capturing
    // releases the key, otherwise the stored key is requested again.
    if (!c->settings.enabled) return;
    stored = c->settings.hotkey;
  }
  (void)request_clips_hotkey(capturing ? std::nullopt : std::optional<Hotkey>(stored));
}

std::filesystem::path clips_folder(AppHandle& app) {
  auto c = clips_of(app);
  MutexLock lock(c->mutex);
  return resolve_clips_folder(c->platform, c->settings);
}

std::filesystem::path clips_dialog_folder(AppHandle& app) {
  std::filesystem::path folder = clips_folder(app);
  std::error_code ec;
  while (!std::filesystem::is_directory(folder, ec) && folder.has_relative_path()) folder = folder.parent_path();
  return folder;
}

void allow_clip_paths(AppHandle& app, const std::filesystem::path& folder) {
  if (auto scope = app.states().get<AssetScope>()) {
    scope->allow_directory_tree(folder);
    scope->allow_directory(clip_thumbs_dir(clips_of(app)->platform));
  }
  // The player reads videos by file URL, past the asset scope.
  if (auto player = app.states().get<PlayerFolders>()) player->open(folder);
}

void store_clips_folder(AppHandle& app, std::optional<std::filesystem::path> folder) {
  auto c = clips_of(app);
  std::filesystem::path resolved;
  {
    MutexLock lock(c->mutex);
    c->settings.clips_dir = folder;
    resolved = resolve_clips_folder(c->platform, c->settings);
  }
  // A reset stores an empty string, which read_clips_dir reads back as no folder, i.e. the
  // default; other paths are made valid UTF-8 first.
  save_clips_setting(app, "clips_dir", folder ? utf8_make_valid(folder->string()) : std::string());
  allow_clip_paths(app, resolved);
  emit_clips_state(app);
}

ClipsState pick_clips_folder(AppHandle& app, bool reset) {
  if (reset) {
    store_clips_folder(app, std::nullopt);
  } else if (auto desktop = app.states().get<Desktop>()) {
    auto picked = desktop->pick_folder_in(clips_dialog_folder(app), "Ordner für Clips wählen");
    // Only a result holding a path stores a folder; any other result leaves the folder unchanged.
    if (picked && *picked) store_clips_folder(app, **picked);
  }
  // The record is returned whether or not the folder changed.
  return snapshot_clips_state(*clips_of(app));
}

AppResult<void> open_clips_folder(AppHandle& app) {
  const auto folder = clips_folder(app);
  std::error_code ec;
  // Succeeds without error when the folder already exists, so only real failures end here.
  std::filesystem::create_directories(folder, ec);
  if (ec) return message_error(os_error_text(ec.value()));
  auto desktop = app.states().get<Desktop>();
  if (!desktop) return message_error("Kein Dateimanager verfügbar.");
  if (auto opened = desktop->open_path(folder); !opened) return std::unexpected(opened.error());
  return {};
}
