#pragma once
// Where the Steam client keeps its data, and its own settings file (the registry stand-in).
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/user_dirs.h"

class SteamLocator {
 public:
  virtual ~SteamLocator() = default;
  // Candidate Steam folders in order of preference, each existing one once (by real path).
  virtual std::vector<std::filesystem::path> candidate_roots() const = 0;
  // A value of the client's per-user settings (HKCU Software\Valve\Steam\<name>), names compared
  // without ASCII case; nullopt when absent or not a text.
  virtual std::optional<std::string> registry_value(std::string_view name) const = 0;
};

// ~/.steam/root, ~/.steam/steam, $XDG_DATA_HOME/Steam, ~/.steam/debian-installation and the
// Flatpak folder; values from ~/.steam/registry.vdf.
class LinuxSteamLocator final : public SteamLocator {
 public:
  explicit LinuxSteamLocator(UserDirs dirs) : dirs_(std::move(dirs)) {}
  std::vector<std::filesystem::path> candidate_roots() const override;
  std::optional<std::string> registry_value(std::string_view name) const override;

 private:
  UserDirs dirs_;
};
