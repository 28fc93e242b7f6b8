#pragma once
// Results of the Steam and Epic library scans as the rest of the program reads them.
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "library/library_game.h"

struct SteamScan {
  std::vector<std::filesystem::path> libraries;  // scan order, no duplicates
  std::vector<LibraryGame> games;                // sorted by lower-case name
  std::vector<std::string> warnings;             // without the store error
  // The first Steam folder scanned (several installs are all scanned); absent when none.
  std::optional<std::filesystem::path> steam_path;
  // Real path of the Linux client binary (<steam_path>/ubuntu12_32/steam), resolved by the scan
  // so that the poll, which looks for it among the processes, does not resolve it every time.
  std::optional<std::string> client_path;
};

struct RescanReport {
  std::optional<std::string> steam_path;
  uint64_t library_count = 0;
  uint64_t game_count = 0;
  std::vector<std::string> warnings;  // the scan's, then the store error if any
};

struct EpicManifestGame {
  std::string app_name;
  std::string name;
  std::string install_location;
  std::optional<std::string> catalog_item_id;
  uint64_t install_size = 0;
  uint32_t app_id = 0;
  bool installed = true;

  bool operator==(const EpicManifestGame&) const = default;
};

struct EpicImages {
  std::optional<std::string> tall;
  std::optional<std::string> wide;
  bool operator==(const EpicImages&) const = default;
};

struct EpicScan {
  std::vector<EpicManifestGame> games{};
  std::vector<std::string> warnings{};
  std::optional<std::filesystem::path> data_folder{};
  std::map<uint32_t, EpicImages> images{};  // only games with at least one URL
};
