/*
 * Builds the per-user folder set. for_home derives the home, data and config folders from a given
 * home path. from_environment takes the home from HOME or from the password database, then lets
 * absolute XDG_DATA_HOME, XDG_CONFIG_HOME and WINEPREFIX values override it.
 */
#include "platform/user_dirs.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>

namespace {
std::optional<std::filesystem::path> absolute_env(const char* name) {
  const char* v = std::getenv(name);
  // An unset, empty or relative value counts as absent, so the caller keeps its default.
  if (!v || !*v || v[0] != '/') return std::nullopt;
  return std::filesystem::path(v);
}
}  // namespace

UserDirs UserDirs::for_home(const std::filesystem::path& home) {
  UserDirs d;
  d.home = home;
  d.data_home = home / ".local/share";
  d.config_home = home / ".config";
  return d;
}

UserDirs UserDirs::from_environment() {
  std::filesystem::path home;
  if (auto h = absolute_env("HOME")) {
    home = *h;
  } else if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir) {
    home = pw->pw_dir;
  }
  // If neither source yields a home, it stays empty and the defaults become relative paths such as
  // ".local/share".
  UserDirs d = for_home(home);
  if (auto v = absolute_env("XDG_DATA_HOME")) d.data_home = *v;
  if (auto v = absolute_env("XDG_CONFIG_HOME")) d.config_home = *v;
  d.wine_prefix = absolute_env("WINEPREFIX");
  return d;
}
