#pragma once
// Where Epic games are recorded on Linux: the official launcher's data folder inside Wine
// prefixes, and Legendary's configuration folders (on their own and inside Heroic).
#include <filesystem>
#include <optional>
#include <vector>

#include "platform/user_dirs.h"

struct EpicDataCandidate {
  std::filesystem::path folder;
  // The prefix the folder lives in; Windows paths in its manifests map through it.
  std::optional<std::filesystem::path> wine_prefix;
  bool operator==(const EpicDataCandidate&) const = default;
};

class EpicLocator {
 public:
  virtual ~EpicLocator() = default;
  // Launcher data folder candidates, in order (duplicates allowed; the scan removes them).
  virtual std::vector<EpicDataCandidate> data_folder_candidates() const = 0;
  // Legendary configuration folders (each may hold installed.json and metadata/), in order.
  virtual std::vector<std::filesystem::path> legendary_dirs() const = 0;
  // The user's home: no game is installed in it or in a folder above it.
  virtual std::filesystem::path home() const = 0;
};

// Prefixes: $WINEPREFIX, then ~/.wine. Per prefix: "AppDataPath" of the launcher's key in
// system.reg mapped through the prefix, then drive_c/ProgramData/Epic/EpicGamesLauncher/Data.
// Legendary: $XDG_CONFIG_HOME/legendary, Heroic's legendaryConfig/legendary (native, Flatpak).
class LinuxEpicLocator final : public EpicLocator {
 public:
  explicit LinuxEpicLocator(UserDirs dirs) : dirs_(std::move(dirs)) {}
  std::vector<EpicDataCandidate> data_folder_candidates() const override;
  std::vector<std::filesystem::path> legendary_dirs() const override;
  std::filesystem::path home() const override { return dirs_.home; }

 private:
  UserDirs dirs_;
};
