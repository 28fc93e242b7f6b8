#pragma once
// Brings the crosshair back as the user left it, once AppState exists: reads the five crosshair
// settings (anything unreadable falls back to its default, without a log line), starts the
// hotkey service, and with the overlay on registers its hotkey and re-creates the windows; the
// state is announced in every case.
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "app/app_handle.h"
#include "base/app_error.h"
#include "crosshair/crosshair_state.h"

struct StoredCrosshair {
  bool enabled = false;
  bool visible = true;
  CrosshairConfig config;
  HotkeyPair hotkey = kDefaultCrosshairHotkey;
  std::optional<std::string> monitor;
};

// How the stored texts read (each absent when the key is missing or unreadable).
StoredCrosshair decode_crosshair_settings(const std::optional<std::string>& enabled,
                                          const std::optional<std::string>& visible,
                                          const std::optional<std::string>& config,
                                          const std::optional<std::string>& hotkey,
                                          const std::optional<std::string>& monitor);

void restore_crosshair(AppHandle& app);
// Starts the detached thread `name` running restore_crosshair, then `then` (the clips' restore).
AppResult<void> start_crosshair_restore_thread(std::string name, AppHandle& app,
                                               std::function<void(AppHandle&)> then = nullptr);
