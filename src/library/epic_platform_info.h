#pragma once
// The Epic integration's state as the pages show it ("epic_rescan", "get_platforms").
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "library/library_state.h"
#include "platform/process_info.h"

struct PlatformInfoGame {
  std::string name;
  std::string app_name;
  bool installed = false;
};

struct PlatformInfo {
  bool detected = false;
  std::optional<std::string> data_dir;
  bool launcher_running = false;
  uint64_t game_count = 0;
  uint64_t installed_count = 0;
  std::vector<PlatformInfoGame> games;
  std::optional<int64_t> last_scan_at;
  std::vector<std::string> scan_warnings;
};

PlatformInfo epic_platform_info(const LibraryState& state);
// Runs the Epic scan alone and returns the fresh record (the body of "epic_rescan").
PlatformInfo rescan_epic(LibraryContext& ctx);
// The launcher runs under Wine as EpicGamesLauncher.exe.
bool epic_launcher_running(const std::vector<ProcessInfo>& processes);
