#pragma once
// The per-user folders the launcher locators look in. Built from HOME, XDG_DATA_HOME,
// XDG_CONFIG_HOME and WINEPREFIX; tests build one pointing into a temporary folder.
#include <filesystem>
#include <optional>

struct UserDirs {
  std::filesystem::path home;
  std::filesystem::path data_home;                   // $XDG_DATA_HOME or ~/.local/share
  std::filesystem::path config_home;                 // $XDG_CONFIG_HOME or ~/.config
  std::optional<std::filesystem::path> wine_prefix;  // $WINEPREFIX

  // Relative XDG values are ignored, as the XDG rules require.
  static UserDirs from_environment();
  static UserDirs for_home(const std::filesystem::path& home);
};
