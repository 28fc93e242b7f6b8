#pragma once
// The Epic library scan: manifests of the official launcher (inside Wine prefixes) and
// Legendary's records (also Heroic's copy) become games of platform "epic" with the launcher app
// name as external id. Stores them, publishes the scan and its executable index. Never fails.
#include "library/library_state.h"

void scan_epic_library(LibraryContext& ctx) EXCLUDES(ctx.state.scan_mutex);
// The same for a caller that already holds `scan_mutex` (the Steam scan ends with it).
void scan_epic_library_holding_scan_lock(LibraryContext& ctx) REQUIRES(ctx.state.scan_mutex);
// Steps 1-7 without store or publishing.
EpicScan read_epic_library(const EpicLocator& epic);
// The row written for one Epic game.
LibraryGame epic_library_game(const EpicManifestGame& g);
