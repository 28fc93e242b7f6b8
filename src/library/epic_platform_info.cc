/*
 * Builds PlatformInfo from the published Epic scan, read inside its read callback, together with
 * the state's atomic values. rescan_epic runs a scan first and then reads the fresh record.
 */
#include "library/epic_platform_info.h"

#include "library/epic_scan.h"
#include "base/text_util.h"

PlatformInfo epic_platform_info(const LibraryState& state) {
  return state.epic_scan.read([&state](const EpicScan& scan) {
    PlatformInfo info;
    int64_t last = state.epic_last_scan_at.load();
    // A stored value of 0 or less means no scan has finished yet, so last_scan_at stays empty.
    if (last > 0) info.last_scan_at = last;
    info.launcher_running = state.epic_launcher_running.load();
    // Also true when only a Legendary folder was found, since the scan stores that folder as
    // data_folder.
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

PlatformInfo rescan_epic(LibraryContext& ctx) {
  scan_epic_library(ctx);
  return epic_platform_info(ctx.state);
}

bool epic_launcher_running(const std::vector<ProcessInfo>& processes) {
  return names_contain_ignore_case(processes, "EpicGamesLauncher.exe");
}
