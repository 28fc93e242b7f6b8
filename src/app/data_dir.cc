/*
 * Picks the data folder from XDG_DATA_HOME when it is set, non-empty and absolute, else from HOME
 * plus .local/share, appending kAppIdentifier; a missing or relative HOME fails.
 */
#include "app/data_dir.h"

#include <cstdlib>

#include "app/app_info.h"

AppResult<std::filesystem::path> resolve_data_dir() {
  std::filesystem::path base;
  const char* xdg = std::getenv("XDG_DATA_HOME");
  if (xdg && *xdg && std::filesystem::path(xdg).is_absolute()) {
    base = xdg;
  } else {
    const char* home = std::getenv("HOME");
    if (!home || !*home || !std::filesystem::path(home).is_absolute())
      return message_error("Datenordner nicht ermittelbar: HOME ist nicht gesetzt");
    base = std::filesystem::path(home) / ".local" / "share";
  }
  return base / std::string(kAppIdentifier);
}
