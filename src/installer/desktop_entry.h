#pragma once
// Menu and desktop entries (Desktop Entry files) for the installed program, written by the one
// Desktop Entry writer (platform/desktop_entry_file.h). Control characters never reach an entry:
// the installer refuses folders holding them.
#include <filesystem>
#include <string>
#include <string_view>

inline constexpr std::string_view kDesktopEntryName = "app.orrelin.tracker.desktop";

// The entry that starts `install_dir`/orrelin in that folder with `icon` as its icon.
std::string program_desktop_entry(const std::filesystem::path& install_dir, const std::filesystem::path& icon);
// The user's desktop folder: XDG_DESKTOP_DIR of user-dirs.dirs as GLib reads it (once per
// process), else ~/Desktop.
std::filesystem::path user_desktop_dir();
