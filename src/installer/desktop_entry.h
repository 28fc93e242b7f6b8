#pragma once
// Menu and desktop entries (Desktop Entry files) for the installed program. Values are written
// with the format's escapes: an Exec argument holding a reserved character is quoted (with `"`,
// `` ` ``, `$` and `\` escaped inside), `%` is doubled, and every string value has its
// backslashes doubled. Control characters never reach an entry: the installer refuses folders
// holding them.
#include <filesystem>
#include <string>
#include <string_view>

inline constexpr std::string_view kDesktopEntryName = "app.orrelin.tracker.desktop";

std::string desktop_string_value(std::string_view value);
std::string desktop_exec_argument(std::string_view argument);
// The entry that starts `install_dir`/orrelin in that folder with `icon` as its icon.
std::string program_desktop_entry(const std::filesystem::path& install_dir,
                                  const std::filesystem::path& icon);
// The user's desktop folder: XDG_DESKTOP_DIR of user-dirs.dirs, else ~/Desktop.
std::filesystem::path user_desktop_dir(const std::filesystem::path& home,
                                       const std::filesystem::path& config_home);
