/*
 * Reads and writes the desktop session's autostart entry for this program. The entry sits under
 * XDG_CONFIG_HOME when that is an absolute path, and under HOME/.config otherwise; the running
 * program's path comes from /proc/self/exe. Reading parses the entry's keys and compares the
 * program in its Exec line with the running executable. Writing creates the folder, then either
 * removes the entry or writes it whole. The overloads without paths feed those two values to the
 * versions that take them.
 */
#include "platform/autostart.h"

#include <fmt/format.h>
#include <unistd.h>

#include <cstdlib>

#include "base/atomic_file.h"
#include "platform/desktop_entry_file.h"

namespace fs = std::filesystem;

namespace {

struct EntryValues {
  std::optional<std::string> exec;
  bool hidden = false;
  bool disabled = false;
};

std::optional<EntryValues> read_entry(const fs::path& entry) {
  auto keys = read_desktop_entry(entry);
  if (!keys) return std::nullopt;
  EntryValues values;
  if (auto it = keys->find("Exec"); it != keys->end()) values.exec = it->second;
  // Only the exact text "true" hides the entry, and only "false" in X-GNOME-Autostart-enabled
  // disables it.
  if (auto it = keys->find("Hidden"); it != keys->end()) values.hidden = it->second == "true";
  if (auto it = keys->find("X-GNOME-Autostart-enabled"); it != keys->end()) values.disabled = it->second == "false";
  return values;
}

}  // namespace

fs::path autostart_entry_path() {
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  fs::path config;
  // A relative or empty XDG_CONFIG_HOME is ignored, as the XDG base directory rules require.
  if (xdg && *xdg && fs::path(xdg).is_absolute()) {
    config = xdg;
  } else {
    const char* home = std::getenv("HOME");
    // If HOME is unset as well, the result is the relative path .config/autostart/orrelin.desktop.
    config = fs::path(home ? home : "") / ".config";
  }
  return config / "autostart" / "orrelin.desktop";
}

std::optional<fs::path> running_executable_path() {
  std::error_code ec;
  // When the link cannot be read, for example without /proc, the executable counts as unknown.
  fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  if (ec) return std::nullopt;
  return exe;
}

AutostartState read_autostart_entry(const fs::path& entry, const std::optional<fs::path>& executable) {
  auto values = read_entry(entry);
  // An unreadable entry, one without Exec, or one that is hidden or disabled gives {false, false}.
  if (!values || !values->exec || values->hidden || values->disabled) return {};
  const std::string program = program_of_exec(*values->exec);
  // Linux paths are case-sensitive, so the comparison is exact.
  const bool same = executable && program == executable->string();
  // An entry naming /opt/a while /usr/bin/b runs, or any entry while the executable is unknown,
  // gives {true, true}.
  return {true, !same};
}

AutostartState read_autostart_entry() {
  return read_autostart_entry(autostart_entry_path(), running_executable_path());
}

AppResult<void> write_autostart_entry(bool enabled, const fs::path& entry, const std::optional<fs::path>& executable) {
  std::error_code ec;
  fs::create_directories(entry.parent_path(), ec);
  if (ec) return message_error(fmt::format("Einstellung für den Autostart nicht zugänglich: {}", ec.message()));

  if (!enabled) {
    // remove returns false without an error when the entry is absent, so disabling an absent entry
    // succeeds.
    if (!fs::remove(entry, ec) && ec)
      return message_error(fmt::format("Autostart konnte nicht entfernt werden: {}", ec.message()));
    return {};
  }

  // The executable path is needed only for enabling; disabling works without it.
  if (!executable) return message_error("Programmpfad nicht ermittelbar: /proc/self/exe nicht lesbar");
  const std::string content = desktop_entry_text({
      {"Type", "Application"},
      {"Name", "Quellarc"},
      {"Exec", desktop_exec_argument(executable->string(), true) + " --autostart"},
      {"Icon", "app.orrelin.tracker"},
      {"Terminal", "false"},
      {"NoDisplay", "true"},
      {"X-GNOME-Autostart-enabled", "true"},
  });
  // Written whole, so a session starting meanwhile never reads half an entry.
  if (auto w = write_file_atomically(entry, content); !w)
    return message_error(fmt::format("Autostart konnte nicht eingerichtet werden: {}", w.error().text));
  return {};
}

AppResult<void> write_autostart_entry(bool enabled) {
  return write_autostart_entry(enabled, autostart_entry_path(), running_executable_path());
}
