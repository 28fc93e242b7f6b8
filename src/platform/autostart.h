#pragma once
// Start with the desktop session: an XDG autostart entry whose Exec line holds the quoted
// program path and "--autostart".
#include <filesystem>
#include <optional>
#include <string>

#include "base/app_error.h"

struct AutostartState {
  bool enabled = false;           // the entry exists and is active, whatever program it names
  bool points_elsewhere = false;  // it names another program, or ours is unknown
  bool operator==(const AutostartState&) const = default;
};

// $XDG_CONFIG_HOME/autostart/orrelin.desktop (default ~/.config/...).
std::filesystem::path autostart_entry_path();
std::optional<std::filesystem::path> running_executable_path();

AutostartState read_autostart_entry();
AutostartState read_autostart_entry(const std::filesystem::path& entry,
                                    const std::optional<std::filesystem::path>& executable);

// Writes (enabled) or removes the entry; the error texts are the user's.
AppResult<void> write_autostart_entry(bool enabled);
AppResult<void> write_autostart_entry(bool enabled, const std::filesystem::path& entry,
                                      const std::optional<std::filesystem::path>& executable);
