/*
 * Supplies where library scans look and wraps the state's library, writing connection, db_mutex
 * and clock into a LibraryContext for them.
 */
#include "app/library_sources.h"

#include "app/app_handle.h"
#include "library/steam_scan.h"

LibrarySources LibrarySources::from_environment() {
  const UserDirs dirs = UserDirs::from_environment();
  return {std::make_shared<LinuxSteamLocator>(dirs), std::make_shared<LinuxEpicLocator>(dirs)};
}

std::shared_ptr<const LibrarySources> library_sources(AppHandle& app) {
  // Until managed sources are registered, each call builds fresh ones from the environment without
  // registering them, so two callers may get different objects.
  if (auto managed = app.states().get<LibrarySources>()) return managed;
  return std::make_shared<const LibrarySources>(LibrarySources::from_environment());
}

LibraryContext library_context(AppState& state, const LibrarySources& sources) {
  return LibraryContext{state.library, state.db_mutex, state.db, *state.platform.clock, *sources.steam, *sources.epic};
}

RescanReport scan_libraries(AppState& state, const LibrarySources& sources) {
  LibraryContext ctx = library_context(state, sources);
  return scan_steam_library(ctx);
}
