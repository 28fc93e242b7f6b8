#include "platform/proc_process_lister.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <string_view>

#include "base/text_util.h"
#include "platform/wine_paths.h"

namespace {

// Reads at most `limit` bytes of a small /proc file. One read is enough for almost every file;
// a full buffer means there may be more.
std::string read_small(const std::string& path, size_t limit) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return {};
  std::string out;
  char buf[4096];
  while (out.size() < limit) {
    ssize_t n = read(fd, buf, std::min(sizeof buf, limit - out.size()));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    out.append(buf, static_cast<size_t>(n));
    if (static_cast<size_t>(n) < sizeof buf) break;
  }
  close(fd);
  return out;
}

std::optional<std::string> read_link(const std::string& path) {
  char buf[4096];
  ssize_t n = readlink(path.c_str(), buf, sizeof buf);
  if (n <= 0 || static_cast<size_t>(n) >= sizeof buf) return std::nullopt;
  std::string target(buf, static_cast<size_t>(n));
  constexpr std::string_view kDeleted = " (deleted)";
  if (target.ends_with(kDeleted)) target.resize(target.size() - kDeleted.size());
  return target;
}

std::string_view basename_of(std::string_view path) {
  size_t slash = path.find_last_of("/\\");
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

bool is_wine_loader(std::string_view exe_path) {
  std::string_view b = basename_of(exe_path);
  return b == "wine" || b == "wine64" || b == "wine-preloader" || b == "wine64-preloader";
}

std::optional<std::string> env_value(std::string_view environ, std::string_view name) {
  size_t pos = 0;
  while (pos < environ.size()) {
    size_t end = environ.find('\0', pos);
    if (end == std::string_view::npos) end = environ.size();
    std::string_view entry = environ.substr(pos, end - pos);
    if (entry.size() > name.size() && entry.starts_with(name) && entry[name.size()] == '=')
      return std::string(entry.substr(name.size() + 1));
    pos = end + 1;
  }
  return std::nullopt;
}

std::string real_or_same(const std::string& path) {
  char* real = realpath(path.c_str(), nullptr);
  if (!real) return path;
  std::string out(real);
  free(real);
  return out;
}

// Steam's reaper: argv "reaper SteamLaunch AppId=<n> -- ...".
std::optional<uint32_t> steam_launch_app_id(std::string_view cmdline) {
  std::vector<std::string_view> args;
  size_t pos = 0;
  while (pos < cmdline.size() && args.size() < 16) {
    size_t end = cmdline.find('\0', pos);
    if (end == std::string_view::npos) end = cmdline.size();
    args.push_back(cmdline.substr(pos, end - pos));
    pos = end + 1;
  }
  if (args.size() < 3 || basename_of(args[0]) != "reaper" || args[1] != "SteamLaunch") return std::nullopt;
  for (size_t i = 2; i < args.size() && args[i] != "--"; ++i)
    if (args[i].starts_with("AppId=")) return parse_decimal_u32(args[i].substr(6));
  return std::nullopt;
}

}  // namespace

AppResult<std::vector<ProcessInfo>> ProcProcessLister::list_processes() const {
  DIR* proc = opendir(proc_root_.c_str());
  if (!proc) return message_error(kProcessListError);
  std::vector<ProcessInfo> out;
  const std::string root = proc_root_.string() + "/";
  while (dirent* e = readdir(proc)) {
    auto pid = parse_decimal_u32(e->d_name);
    if (!pid || e->d_name[0] == '+') continue;
    // Whole paths rather than a folder handle: one system call fewer per process, which is
    // most of the cost of a poll.
    std::string base = root + e->d_name;
    // argv0 can be a long Windows path; 64 KiB covers any real command line's first part.
    std::string cmdline = read_small(base + "/cmdline", 65536);
    std::string argv0 = cmdline.substr(0, cmdline.find('\0'));
    std::optional<std::string> exe_link = read_link(base + "/exe");

    std::optional<std::string> image;
    if (is_windows_drive_path(argv0)) {
      std::optional<std::filesystem::path> prefix;
      if (std::tolower(static_cast<unsigned char>(argv0[0])) != 'z') {
        std::string environ = read_small(base + "/environ", 1 << 20);
        if (auto p = env_value(environ, "WINEPREFIX"); p && !p->empty()) {
          prefix = *p;
        } else if (auto c = env_value(environ, "STEAM_COMPAT_DATA_PATH"); c && !c->empty()) {
          prefix = std::filesystem::path(*c) / "pfx";
        } else {
          prefix = home_ / ".wine";
        }
      }
      if (auto mapped = map_windows_path(prefix, argv0)) image = real_or_same(mapped->string());
    } else if (exe_link && is_wine_loader(*exe_link) && argv0.starts_with('/')) {
      image = real_or_same(argv0);
    } else if (exe_link) {
      image = *exe_link;
    }

    ProcessInfo info;
    info.pid = *pid;
    if (image) {
      info.exe_name = std::string(basename_of(*image));
    } else if (!argv0.empty()) {
      info.exe_name = std::string(basename_of(argv0));
    } else {
      std::string comm = read_small(base + "/comm", 64);
      if (comm.empty()) continue;  // ended in between
      while (!comm.empty() && comm.back() == '\n') comm.pop_back();
      info.exe_name = std::move(comm);
    }
    // Paths are shown and stored as UTF-8; a name that is not becomes readable text.
    info.exe_name = utf8_make_valid(info.exe_name);
    if (image) info.image_path = utf8_make_valid(*image);
    info.steam_launch_app_id = steam_launch_app_id(cmdline);
    out.push_back(std::move(info));
  }
  closedir(proc);
  return out;
}
