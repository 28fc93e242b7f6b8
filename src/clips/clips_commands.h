#pragma once
// The clip feature's settings, hotkey and folder commands, and its start-up restore.
#include <filesystem>
#include <optional>
#include <string>

#include "app/app_handle.h"
#include "base/app_error.h"
#include "clips/clips_state.h"

struct ClipsSettingsChange {
  std::optional<bool> enabled{};
  std::optional<uint32_t> seconds{};
  std::optional<uint32_t> fps{};
  std::optional<std::string> quality{};
  std::optional<bool> audio{};
  std::optional<bool> toasts{};
  std::optional<bool> no_overlap{};
};

// "set_clips_settings": validates first, changes nothing on an error.
AppResult<ClipsState> apply_clips_settings(AppHandle& app, const ClipsSettingsChange& change);
// Registers the stored clip hotkey; the refusal goes to `hotkey_error`.
void register_clips_hotkey(AppHandle& app);
// The start-up load: the nine settings, the folders for the pages, the hotkey, the recorder
// thread (once per run).
void restore_clips(AppHandle& app);
// "set_clips_hotkey".
AppResult<void> apply_clips_hotkey(AppHandle& app, uint32_t mods, uint32_t vk);
// "clips_capture_hotkey": releases the clip hotkey while the page listens for a new one.
void apply_clips_capture(AppHandle& app, bool capturing);
// "choose_clips_folder": the folder dialog, opening in the current folder (or back to the default
// folder with `reset`).
ClipsState pick_clips_folder(AppHandle& app, bool reset);
void store_clips_folder(AppHandle& app, std::optional<std::filesystem::path> folder);
// "open_clips_folder": creates it when missing and opens it in the file manager.
AppResult<void> open_clips_folder(AppHandle& app);
std::filesystem::path clips_folder(AppHandle& app);
// Where the folder dialog opens: the clips folder, or its nearest existing parent while it does
// not exist yet (the default folder before the first clip).
std::filesystem::path clips_dialog_folder(AppHandle& app);
// Lets the pages load the files below the clips folder, at any depth, and the thumbnails directly
// in the thumbnail folder.
void allow_clip_paths(AppHandle& app, const std::filesystem::path& folder);
