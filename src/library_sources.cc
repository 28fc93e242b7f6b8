/*
 * Wires the environment's user directories into Steam and Epic locators, then hands both to the
 * Steam library scan along with the state's library, database, lock and clock.
 */
#include "library_sources.h"

#include "library/steam_scan.h"

LibrarySources LibrarySources::from_environment() {
  const UserDirs dirs = UserDirs::from_environment();
  return {std::make_shared<LinuxSteamLocator>(dirs), std::make_shared<LinuxEpicLocator>(dirs)};
}

RescanReport scan_libraries(AppState& state, const LibrarySources& sources) {
  LibraryContext ctx{state.library, state.db_mutex, state.db, *state.platform.clock, *sources.steam,
                     *sources.epic};
  return scan_steam_library(ctx);
}
