#pragma once
// Where the library scans look for the launchers' games. Registered as managed state by the
// start-up step "restore", so the tracker's periodic rescan and the library commands scan the
// same places as the start-up.
#include <memory>

#include "app/app_state.h"
#include "library/library_state.h"
#include "library/scan_types.h"

class AppHandle;

struct LibrarySources {
  std::shared_ptr<const SteamLocator> steam;
  std::shared_ptr<const EpicLocator> epic;

  // The user's real folders (HOME, XDG_*, WINEPREFIX).
  static LibrarySources from_environment();
};

// The managed sources; before start-up registers them, the user's real folders.
std::shared_ptr<const LibrarySources> library_sources(AppHandle& app);

// What a scan of the state's library, database and clock needs, looking where `sources` say.
LibraryContext library_context(AppState& state, const LibrarySources& sources);
// Steam scan (which runs the Epic scan) over the state's library, database and clock.
RescanReport scan_libraries(AppState& state, const LibrarySources& sources);
