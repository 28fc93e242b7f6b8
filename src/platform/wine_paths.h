#pragma once
// Windows paths seen through a Wine prefix: "Z:\games\x.exe" is "/games/x.exe", other drive
// letters go through the prefix's "dosdevices/<letter>:" link.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

// "X:\" or "X:/" (or just "X:") at the start.
bool is_windows_drive_path(std::string_view text);
// The Linux path of a Windows drive path; nullopt when it is none or its drive is not mapped.
// Z: is always "/" (Wine's and Proton's default).
std::optional<std::filesystem::path> map_windows_path(const std::optional<std::filesystem::path>& prefix,
                                                      std::string_view text);

// A string value of a Wine registry file (system.reg, user.reg): key path like
// "Software\\Epic Games\\EpicGamesLauncher" (single backslashes), names compared without case.
std::optional<std::string> read_wine_reg_string(std::string_view reg_text, std::string_view key,
                                                std::string_view value_name);
