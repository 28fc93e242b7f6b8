#include "platform/proc_process_lister.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string_view>
#include <unordered_map>

#include "base/text_file.h"
#include "base/text_util.h"
#include "platform/mount_table.h"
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

struct ExeLink {
  std::string path;
  bool deleted = false;
};

std::optional<ExeLink> read_exe_link(const std::string& link) {
  char buf[4096];
  ssize_t n = readlink(link.c_str(), buf, sizeof buf);
  if (n <= 0 || static_cast<size_t>(n) >= sizeof buf) return std::nullopt;
  ExeLink out{std::string(buf, static_cast<size_t>(n))};
  constexpr std::string_view kDeleted = " (deleted)";
  if (out.path.ends_with(kDeleted)) {
    out.path.resize(out.path.size() - kDeleted.size());
    out.deleted = true;
  }
  return out;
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

std::optional<std::string> real_path(const std::string& path) {
  char* real = realpath(path.c_str(), nullptr);
  if (!real) return std::nullopt;
  std::string out(real);
  free(real);
  return out;
}

// The mount tables of the processes in other mount namespaces (Flatpak's bubblewrap, containers),
// read once per namespace and listing: their paths name other files here, or nothing.
class MountViews {
 public:
  explicit MountViews(std::string proc_root) : root_(std::move(proc_root)) {}

  // Where `seen` of the process at `base` may lie here, best first; empty when the process
  // shares our namespace or its table cannot be read.
  std::vector<std::string> candidates(const std::string& base, const std::string& seen) {
    if (!ours_read_) {
      ours_read_ = true;
      our_ns_ = read_link_text(root_ + "self/ns/mnt");
      ours_ = read_table(root_ + "self/mountinfo");
    }
    const std::string ns = read_link_text(base + "/ns/mnt");
    if (ns.empty() || ns == our_ns_) return {};
    auto [it, added] = theirs_.try_emplace(ns);
    if (added) it->second = read_table(base + "/mountinfo");
    return paths_in_our_view(it->second, ours_, seen);
  }

 private:
  // Whole: a read of a /proc table may end short of the buffer before the end of the file.
  static std::vector<MountEntry> read_table(const std::string& file) {
    auto text = read_binary_file(file);
    return text ? parse_mountinfo(*text) : std::vector<MountEntry>{};
  }
  static std::string read_link_text(const std::string& link) {
    char buf[256];
    ssize_t n = readlink(link.c_str(), buf, sizeof buf);
    return n > 0 ? std::string(buf, static_cast<size_t>(n)) : std::string();
  }

  std::string root_;
  bool ours_read_ = false;
  std::string our_ns_;
  std::vector<MountEntry> ours_;
  std::unordered_map<std::string, std::vector<MountEntry>> theirs_;
};

// `seen` as a path that names, here, the file the process means by it: `target` reaches that
// file through /proc (its "exe" link, or `seen` below its root). The path itself when it names
// that file here, else its place in our view of the process's mounts; nullopt when neither
// does. When `target` cannot be read, a path that exists here is taken at its word.
std::optional<std::string> path_here(const std::string& seen, const std::string& target, const std::string& base,
                                     MountViews& views) {
  struct stat want;
  const bool known = stat(target.c_str(), &want) == 0;
  auto names_it = [&](const std::string& path) {
    struct stat st;
    if (stat(path.c_str(), &st) != 0) return false;
    return !known || (st.st_dev == want.st_dev && st.st_ino == want.st_ino);
  };
  if (names_it(seen)) return seen;
  if (!known) return std::nullopt;
  for (const std::string& candidate : views.candidates(base, seen))
    if (names_it(candidate)) return candidate;
  return std::nullopt;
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
  MountViews views(root);
  while (dirent* e = readdir(proc)) {
    auto pid = parse_decimal_u32(e->d_name);
    if (!pid || e->d_name[0] == '+') continue;
    // Whole paths rather than a folder handle: one system call fewer per process, which is
    // most of the cost of a poll.
    std::string base = root + e->d_name;
    // argv0 can be a long Windows path; 64 KiB covers any real command line's first part.
    std::string cmdline = read_small(base + "/cmdline", 65536);
    std::string argv0 = cmdline.substr(0, cmdline.find('\0'));
    std::optional<ExeLink> exe_link = read_exe_link(base + "/exe");

    // The executable's path as the process sees it, and the same file's path here.
    std::optional<std::string> seen;
    std::optional<std::string> here;
    const bool windows_path = is_windows_drive_path(argv0);
    const bool wine_argv0 = !windows_path && exe_link && is_wine_loader(exe_link->path) && argv0.starts_with('/');
    if (windows_path) {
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
      if (auto mapped = map_windows_path(prefix, argv0)) seen = mapped->string();
    } else if (wine_argv0) {
      seen = argv0;
    } else if (exe_link) {
      seen = exe_link->path;
    }
    if (seen && (windows_path || wine_argv0)) {
      // Wine's loader is the exe link; the game's file is its path below the process's root.
      if (auto found = path_here(*seen, base + "/root" + *seen, base, views)) here = real_path(*found);
    } else if (seen) {
      // A deleted file cannot be compared; where it was is still where the game is.
      here = exe_link->deleted ? seen : path_here(*seen, base + "/exe", base, views);
    }

    ProcessInfo info;
    info.pid = *pid;
    if (seen) {
      info.exe_name = std::string(basename_of(*seen));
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
    // Without a path that holds here, the matcher goes by the executable's name.
    if (here) info.image_path = utf8_make_valid(*here);
    info.steam_launch_app_id = steam_launch_app_id(cmdline);
    out.push_back(std::move(info));
  }
  closedir(proc);
  return out;
}
