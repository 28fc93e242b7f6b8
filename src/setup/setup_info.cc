/*
 * Reads the user's folders from the environment into SetupEnv and answers the setup page's
 * questions about them: free space, default folder, the recorded installation, the folder-naming
 * rule and starting the installed program. setup_info merges the install record with the folder
 * the page shows, and takes the running check and free space from whichever folder it ends up
 * showing.
 */
#include "setup/setup_info.h"

#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <cstring>

#include "installer/install_record.h"
#include "installer/install_run.h"
#include "installer/running_program.h"
#include "platform/user_dirs.h"

namespace fs = std::filesystem;

namespace {

// A text of only blanks gives an empty string; "  /opt/x \n" gives "/opt/x".
std::string trimmed(std::string_view text) {
  const auto* ws = " \t\n\r\f\v";
  const auto start = text.find_first_not_of(ws);
  if (start == std::string_view::npos) return {};
  return std::string(text.substr(start, text.find_last_not_of(ws) - start + 1));
}

}  // namespace

SetupEnv SetupEnv::from_environment() {
  const UserDirs dirs = UserDirs::from_environment();
  SetupEnv env;
  env.data_home = dirs.data_home;
  env.config_home = dirs.config_home;
  const char* tmp = std::getenv("TMPDIR");
  // Only an absolute TMPDIR or XDG_CACHE_HOME is taken; an unset, empty or relative one falls back
  // to /tmp or home/.cache.
  env.temp_dir = tmp && tmp[0] == '/' ? fs::path(tmp) : fs::path("/tmp");
  const char* cache = std::getenv("XDG_CACHE_HOME");
  env.cache_home = cache && cache[0] == '/' ? fs::path(cache) : dirs.home / ".cache";
  return env;
}

std::optional<std::uint64_t> free_disk_space(std::string_view path) {
  fs::path p = trimmed(path);
  if (p.empty()) return std::nullopt;
  // Climbs to the nearest existing ancestor: for "/home/u/new/Quellarc" where only /home/u exists,
  // two stats fail and /home/u is measured.
  while (true) {
    struct stat st {};
    if (::stat(p.c_str(), &st) == 0) {
      struct statvfs vfs {};
      if (::statvfs(p.c_str(), &vfs) != 0) return std::nullopt;
      // f_bavail counts the blocks free to unprivileged users, so the figure is what this user may
      // write.
      return static_cast<std::uint64_t>(vfs.f_bavail) * vfs.f_frsize;
    }
    // A missing "/" has nothing above it, and a missing one-part relative path has an empty
    // parent; both give nothing.
    if (!p.has_relative_path()) return std::nullopt;
    fs::path parent = p.parent_path();
    if (parent == p || parent.empty()) return std::nullopt;
    p = parent;
  }
}

fs::path default_install_dir(const SetupEnv& env) { return env.data_home / "Quellarc"; }

nlohmann::ordered_json setup_info(const SetupEnv& env, const std::optional<std::string>& folder) {
  std::optional<std::string> dir, version;
  // An unreadable record counts as none.
  if (auto record = read_install_record(install_record_path(env.config_home)); record && *record) {
    struct stat st {};
    // The record counts only while its folder still holds the program "orrelin"; otherwise the
    // default folder is shown with no installed version.
    if ((*record)->install_dir && ::stat((fs::path(*(*record)->install_dir) / "orrelin").c_str(), &st) == 0) {
      dir = (*record)->install_dir;
      version = (*record)->display_version;
    }
  }
  if (folder) {
    const auto normal = [](const std::string& text) {
      const fs::path p = fs::path(text).lexically_normal();
      // "/a/b/" normalizes to "/a/b/" with an empty filename and is cut to "/a/b", so it matches
      // "/a/b"; "/" stays as it is.
      return p.has_filename() || !p.has_relative_path() ? p : p.parent_path();  // no trailing "/"
    };
    const bool recorded = dir && normal(*dir) == normal(*folder);
    // A folder other than the recorded one shows no installed version, even when a record exists.
    if (!recorded) version.reset();
    dir = folder;
  }
  const std::string shown = dir ? *dir : default_install_dir(env).string();
  nlohmann::ordered_json out;
  out["version"] = kSetupVersion;
  out["dir"] = shown;
  out["installedVersion"] = version ? nlohmann::ordered_json(*version) : nlohmann::ordered_json(nullptr);
  // Only the program of the folder shown: the installer ends no other copy.
  out["appRunning"] = !running_programs(env.proc_root, fs::path(shown) / "orrelin").empty();
  out["installedBytes"] = kInstalledBytes;
  const auto free = free_disk_space(shown);
  out["freeBytes"] = free ? nlohmann::ordered_json(*free) : nlohmann::ordered_json(nullptr);
  return out;
}

fs::path pick_start_folder(std::string_view current, const SetupEnv& env) {
  const fs::path p(current);
  // A root-only or one-part relative path such as "Quellarc" has no parent to open in, so the
  // default folder is used.
  if (!p.has_relative_path() || p.parent_path().empty()) return default_install_dir(env);
  return p.parent_path();
}

std::string install_folder_for_choice(const fs::path& chosen) {
  fs::path folder = chosen;
  // "/home/u/quellarc/" stays "/home/u/quellarc"; "/home/u/Apps" becomes "/home/u/Apps/Quellarc";
  // "/" has no last part and becomes "/Quellarc".
  if (!folder.empty() && folder.filename().empty()) folder = folder.parent_path();  // trailing '/'
  const std::string last = folder.has_relative_path() ? folder.filename().string() : std::string();
  const std::string_view name = "Quellarc";
  bool same = last.size() == name.size();
  for (std::size_t i = 0; same && i < last.size(); ++i)
    same = std::tolower(static_cast<unsigned char>(last[i])) == std::tolower(static_cast<unsigned char>(name[i]));
  return same ? folder.string() : (folder / name).string();
}

AppResult<void> launch_program(const std::string& dir) {
  // An empty or relative folder is refused with the system text for ENOENT before anything is
  // started.
  if (dir.empty() || dir.front() != '/') return io_error(os_error_text(ENOENT));
  auto started = start_installed_program(dir, {});
  if (!started) return std::unexpected(started.error());
  return {};
}
