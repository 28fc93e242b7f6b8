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
  // Where a path written in the files of the Steam folder `root` (one of candidate_roots) lies
  // on this system. A sandboxed client writes paths as it sees them from inside its sandbox;
  // others write them as they are.
  virtual std::filesystem::path host_path(const std::filesystem::path& /*root*/, const std::string& written) const {
    return written;
  }
  // A value of the client's per-user settings (HKCU Software\Valve\Steam\<name>), names compared
  // without ASCII case; nullopt when absent or not a text.
  virtual std::optional<std::string> registry_value(std::string_view name) const = 0;
};

// Native installs (~/.steam/root, ~/.steam/steam, $XDG_DATA_HOME/Steam,
// ~/.steam/debian-installation), then Flatpak (its private home ~/.var/app/com.valvesoftware.Steam,
// Steam in .local/share/Steam or, from older packages, data/Steam) and Snap
// (~/snap/steam/common/.local/share/Steam). Each client keeps registry.vdf in the .steam folder
// of the home it runs in.
class LinuxSteamLocator final : public SteamLocator {
 public:
  explicit LinuxSteamLocator(UserDirs dirs) : dirs_(std::move(dirs)) {}
  std::vector<std::filesystem::path> candidate_roots() const override;
  std::filesystem::path host_path(const std::filesystem::path& root, const std::string& written) const override;
  std::optional<std::string> registry_value(std::string_view name) const override;

 private:
  struct Place {
    std::filesystem::path folder;
    std::filesystem::path client_home;  // the home the client runs in, as this system sees it
    bool sandboxed = false;             // the client sees client_home at the user's home path
  };
  std::vector<Place> places() const;

  UserDirs dirs_;
};
