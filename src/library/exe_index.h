#pragma once
// Executable names found in install folders, and the per-platform index the matcher uses.
//
// Names are lower-case file names in ".exe" form: Windows executables as found, native Linux
// executables (ELF files with an execute bit) as their lower-case name plus ".exe".
// Paths keep "/"; both the index prefixes and the matcher's image paths are real paths, so
// callers pass install paths through real_path_text before normalize_path_key.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "library/library_game.h"

inline constexpr int kWalkMaxDepth = 4;
inline constexpr size_t kWalkNameBound = 500;

using ExeNameSet = std::unordered_set<std::string>;
using ExeGameMap = std::unordered_map<std::string, std::vector<uint32_t>>;

// Hashes std::string keys so that a std::string_view can look them up without a copy.
struct TextHash {
  using is_transparent = void;
  size_t operator()(std::string_view text) const noexcept { return std::hash<std::string_view>{}(text); }
};

struct GameExecutableIndex {
  // normalize_path_key(real install path) + "/" -> the first game listed with that folder. A
  // path belongs to the game of its longest prefix found here.
  std::unordered_map<std::string, uint32_t, TextHash, std::equal_to<>> install_prefixes;
  ExeGameMap exe_games;
  std::unordered_map<uint32_t, std::string> names;
};

// Adds the executable names below `folder` (depth 0 = the install folder itself). Links are
// neither followed nor collected; never fails.
void walk_install_dir(const std::filesystem::path& folder, int depth, ExeNameSet& names);
// The walk from depth 0 minus the auxiliary executables (crash handlers, installers, ...).
ExeNameSet collect_game_executables(const std::filesystem::path& install_path);
// Comparison form of a path: lower case, no trailing "/" (a lone "/" becomes empty).
std::string normalize_path_key(std::string_view path);
// The path with links and "." / ".." resolved as far as it exists; the text unchanged on error.
std::string real_path_text(std::string_view path);
// Whether no game may own `folder` (a real path) because every process inside it would count
// as that game: "/", a folder directly under "/", and `home` (a real path; empty: not checked)
// or a folder above it. A relative path (a Windows path no drive maps) holds no process.
bool is_too_broad_install_folder(std::string_view folder, std::string_view home);
GameExecutableIndex index_game_executables(const std::vector<LibraryGame>& games, ExeGameMap exe_map);
// Adds `app_id` under every name of `names`.
void add_to_exe_map(ExeGameMap& map, const ExeNameSet& names, uint32_t app_id);
// A process's executable name in ".exe" form: lower case, ".exe" appended unless present.
std::string exe_name_key(std::string_view exe_name);
