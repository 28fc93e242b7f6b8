/*
 * Builds the Desktop Entry text that starts the installed binary with its own folder as working
 * directory. Also finds the folder where the desktop copy of that entry belongs, falling back to
 * Desktop under the home folder.
 */
#include "installer/desktop_entry.h"

#include <glib.h>

#include "platform/desktop_entry_file.h"

std::string program_desktop_entry(const std::filesystem::path& install_dir, const std::filesystem::path& icon) {
  return desktop_entry_text({
      {"Type", "Application"},
      {"Version", "1.4"},
      {"Name", "Quellarc"},
      {"GenericName", "Spielzeit-Tracker"},
      {"Comment", "Erfasst, wie lange du PC-Spiele spielst"},
      {"Exec", desktop_exec_argument((install_dir / "orrelin").string())},
      {"Path", install_dir.string()},
      {"Icon", icon.string()},
      {"Terminal", "false"},
      {"Categories", "Game;"},
      {"StartupNotify", "true"},
  });
}

std::filesystem::path user_desktop_dir() {
  // GLib falls back to ~/Desktop itself; "$HOME" alone (the desktop switched off) gives HOME.
  if (const char* dir = g_get_user_special_dir(G_USER_DIRECTORY_DESKTOP); dir && *dir) return dir;
  return std::filesystem::path(g_get_home_dir()) / "Desktop";
}
