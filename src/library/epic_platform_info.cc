#include "library/epic_platform_info.h"

#include "commands/command_reply.h"
#include "library/epic_scan.h"
#include "base/text_util.h"

PlatformInfo epic_platform_info(const LibraryState& state) {
  return state.epic_scan.read([&state](const EpicScan& scan) {
    PlatformInfo info;
    int64_t last = state.epic_last_scan_at.load();
    if (last > 0) info.last_scan_at = last;
    info.launcher_running = state.epic_launcher_running.load();
    info.detected = scan.data_folder.has_value();
    if (scan.data_folder) info.data_dir = utf8_make_valid(scan.data_folder->string());
    info.game_count = scan.games.size();
    for (const EpicManifestGame& g : scan.games) {
      if (g.installed) ++info.installed_count;
      info.games.push_back({g.name, g.app_name, g.installed});
    }
    info.scan_warnings = scan.warnings;
    return info;
  });
}

nlohmann::ordered_json serialize_platform_info(const PlatformInfo& info) {
  nlohmann::ordered_json j;
  j["detected"] = info.detected;
  j["dataDir"] = opt_json(info.data_dir);
  j["launcherRunning"] = info.launcher_running;
  j["gameCount"] = info.game_count;
  j["installedCount"] = info.installed_count;
  auto games = nlohmann::ordered_json::array();
  for (const PlatformInfoGame& g : info.games) {
    nlohmann::ordered_json e;
    e["name"] = g.name;
    e["appName"] = g.app_name;
    e["installed"] = g.installed;
    games.push_back(std::move(e));
  }
  j["games"] = std::move(games);
  j["lastScanAt"] = opt_json(info.last_scan_at);
  j["scanWarnings"] = info.scan_warnings;
  return j;
}

PlatformInfo rescan_epic(LibraryContext& ctx) {
  scan_epic_library(ctx);
  return epic_platform_info(ctx.state);
}

bool epic_launcher_running(const std::vector<ProcessInfo>& processes) {
  return names_contain_ignore_case(processes, "EpicGamesLauncher.exe");
}
