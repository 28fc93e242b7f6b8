#pragma once
// The Steam library scan: finds every Steam folder, their libraries and the app manifests, stores
// the games (platform "steam"), writes "last_scan_at", publishes the scan and its executable
// index, then runs the Epic scan. Never fails: every problem becomes a German warning.
#include "library/library_state.h"

// Apps that are never listed as games (runtimes and redistributables).
inline constexpr uint32_t kSteamNonGameApps[] = {228980, 1070560, 1391110, 1628350, 1493710};

RescanReport scan_steam_library(LibraryContext& ctx) EXCLUDES(ctx.state.scan_mutex);
// Steps 1-7 without store or publishing, for the scan and for tests.
SteamScan read_steam_library(const SteamLocator& steam, ExeGameMap* exe_map);
