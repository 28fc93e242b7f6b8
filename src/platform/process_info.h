#pragma once
// What the tracker knows about running processes and top-level windows.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct ProcessInfo {
  // Basename of the image path (Game.exe, or a native name like "hl2_linux"), case as found.
  std::string exe_name;
  // Full real path of the executable; absent when it cannot be read or names another file (or
  // nothing) on this system, as a sandboxed process's own paths do.
  std::optional<std::string> image_path;
  uint32_t pid = 0;
  // Steam's per-game "reaper SteamLaunch AppId=<n>" process carries the app id it launched
  // (the Linux client never sets RunningAppID).
  std::optional<uint32_t> steam_launch_app_id;

  bool operator==(const ProcessInfo&) const = default;
};

struct WindowInfo {
  std::string title;
  uint32_t pid = 0;
  bool visible = false;

  bool operator==(const WindowInfo&) const = default;
};

inline constexpr const char* kProcessListError = "Prozessliste konnte nicht abgerufen werden";

// True when some exe_name equals `name` with only ASCII letters compared without case.
bool names_contain_ignore_case(const std::vector<ProcessInfo>& processes, std::string_view name);
