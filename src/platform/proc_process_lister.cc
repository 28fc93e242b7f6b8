#include "platform/proc_process_lister.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <unordered_map>

#include "base/mutex.h"
#include "base/text_file.h"
#include "base/text_util.h"
#include "platform/mount_table.h"
#include "platform/wine_paths.h"

namespace {

// The process flag of kernel threads (PF_KTHREAD): no exe, no cmdline, never an exec.
constexpr uint64_t kKernelThreadFlag = 0x00200000;
// A mount table: some hundred bytes per mount, so even thousands of container mounts fit.
constexpr size_t kMountTableMaxBytes = 16 * kMiB;

// "<pid>/<file>", for the *at() calls relative to the /proc folder. A folder handle instead of
// whole paths: the root's own path is not walked again for every file.
class ProcPath {
 public:
  ProcPath(std::string_view pid, const char* file) {
    std::snprintf(text_, sizeof text_, "%.*s/%s", static_cast<int>(pid.size()), pid.data(), file);
  }
  const char* c_str() const { return text_; }

 private:
  char text_[64];
};

// Reads at most `limit` bytes of a small /proc file. One read is enough for almost every file;
// a full buffer means there may be more.
std::string read_small(int dir, const ProcPath& path, size_t limit) {
  int fd = openat(dir, path.c_str(), O_RDONLY | O_CLOEXEC);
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

// `refused` tells a link the system will not show (another user's process) from one that is
// missing or cannot be read at the moment.
struct ExeLink {
  std::string path;
  bool deleted = false;
};

std::optional<ExeLink> read_exe_link(int dir, const ProcPath& path, bool* refused) {
  char buf[4096];
  ssize_t n = readlinkat(dir, path.c_str(), buf, sizeof buf);
  *refused = n < 0 && (errno == EACCES || errno == EPERM);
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
    auto text = read_binary_file(file, kMountTableMaxBytes);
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

struct StatFields {
  uint64_t start_ticks = 0;  // 0: unknown
  bool kernel_thread = false;
};

// Fields 9 (flags) and 22 (start time, clock ticks since boot) of /proc/PID/stat. The name in
// field 2 may hold blanks and parentheses, so counting starts after its last ")".
StatFields read_stat(int dir, std::string_view pid) {
  StatFields out;
  const std::string text = read_small(dir, ProcPath(pid, "stat"), 4096);
  const size_t name_end = text.rfind(')');
  if (name_end == std::string::npos) return out;
  size_t pos = name_end + 2;
  for (int field = 3; field <= 22 && pos < text.size(); ++field) {
    size_t end = text.find(' ', pos);
    if (end == std::string::npos) end = text.size();
    const std::string_view value = std::string_view(text).substr(pos, end - pos);
    if (field == 9) out.kernel_thread = (parse_decimal_u64(value).value_or(0) & kKernelThreadFlag) != 0;
    if (field == 22) out.start_ticks = parse_decimal_u64(value).value_or(0);
    pos = end + 1;
  }
  return out;
}

uint64_t clock_ticks_per_second() {
  static const uint64_t hz = [] {
    long v = sysconf(_SC_CLK_TCK);
    return v > 0 ? static_cast<uint64_t>(v) : uint64_t{100};
  }();
  return hz;
}

// The clock of field 22: ticks since boot.
uint64_t boot_ticks_now() {
  timespec ts{};
  clock_gettime(CLOCK_BOOTTIME, &ts);
  const uint64_t hz = clock_ticks_per_second();
  return static_cast<uint64_t>(ts.tv_sec) * hz + static_cast<uint64_t>(ts.tv_nsec) / (1'000'000'000 / hz);
}

struct ProcessRead {
  ProcessInfo info;
  // The exe link could not be read though it may be readable soon. A refused one is not: it
  // waits for the round like any other process.
  bool exe_unreadable = false;
};

// Everything the list says about one process; nullopt when it ended in between.
std::optional<ProcessRead> read_process(int dir, std::string_view pid_name, uint32_t pid,
                                        const std::filesystem::path& home, const std::string& root, MountViews& views) {
  // argv0 can be a long Windows path; 64 KiB covers any real command line's first part.
  std::string cmdline = read_small(dir, ProcPath(pid_name, "cmdline"), 65536);
  std::string argv0 = cmdline.substr(0, cmdline.find('\0'));
  bool exe_refused = false;
  std::optional<ExeLink> exe_link = read_exe_link(dir, ProcPath(pid_name, "exe"), &exe_refused);
  const std::string base = root + std::string(pid_name);

  // The executable's path as the process sees it, and the same file's path here.
  std::optional<std::string> seen;
  std::optional<std::string> here;
  const bool windows_path = is_windows_drive_path(argv0);
  const bool wine_argv0 = !windows_path && exe_link && is_wine_loader(exe_link->path) && argv0.starts_with('/');
  if (windows_path) {
    std::optional<std::filesystem::path> prefix;
    if (std::tolower(static_cast<unsigned char>(argv0[0])) != 'z') {
      std::string environ = read_small(dir, ProcPath(pid_name, "environ"), 1 << 20);
      if (auto p = env_value(environ, "WINEPREFIX"); p && !p->empty()) {
        prefix = *p;
      } else if (auto c = env_value(environ, "STEAM_COMPAT_DATA_PATH"); c && !c->empty()) {
        prefix = std::filesystem::path(*c) / "pfx";
      } else {
        prefix = home / ".wine";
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

  ProcessRead out;
  out.exe_unreadable = !exe_link && !exe_refused;
  ProcessInfo& info = out.info;
  info.pid = pid;
  if (seen) {
    info.exe_name = std::string(basename_of(*seen));
  } else if (!argv0.empty()) {
    info.exe_name = std::string(basename_of(argv0));
  } else {
    std::string comm = read_small(dir, ProcPath(pid_name, "comm"), 64);
    if (comm.empty()) return std::nullopt;
    while (!comm.empty() && comm.back() == '\n') comm.pop_back();
    info.exe_name = std::move(comm);
  }
  // Paths are shown and stored as UTF-8; a name that is not becomes readable text.
  info.exe_name = utf8_make_valid(info.exe_name);
  // Without a path that holds here, the matcher goes by the executable's name.
  if (here) info.image_path = utf8_make_valid(*here);
  info.steam_launch_app_id = steam_launch_app_id(cmdline);
  return out;
}

struct Remembered {
  ProcessInfo info;
  uint64_t dir_ino = 0;
  uint64_t start_ticks = 0;
  uint64_t seen_in = 0;  // number of the last call that listed it
  bool kernel_thread = false;
  bool exe_unreadable = false;
};

}  // namespace

struct ProcProcessLister::Memory {
  Mutex mutex;
  std::unordered_map<uint32_t, Remembered> processes GUARDED_BY(mutex);
  uint64_t calls GUARDED_BY(mutex) = 0;
};

ProcProcessLister::ProcProcessLister(std::filesystem::path proc_root, std::filesystem::path home)
    : proc_root_(std::move(proc_root)), home_(std::move(home)), memory_(std::make_unique<Memory>()) {}

ProcProcessLister::~ProcProcessLister() = default;

AppResult<std::vector<ProcessInfo>> ProcProcessLister::list_processes() const {
  MutexLock lock(memory_->mutex);
  DIR* proc = opendir(proc_root_.c_str());
  if (!proc) return message_error(kProcessListError);
  const int dir = dirfd(proc);
  auto& known = memory_->processes;
  const uint64_t call = ++memory_->calls;
  const uint64_t now = boot_ticks_now();
  const uint64_t settle_ticks = static_cast<uint64_t>(kProcessSettleSeconds) * clock_ticks_per_second();
  const std::string root = proc_root_.string() + "/";
  MountViews views(root);
  std::vector<ProcessInfo> out;
  out.reserve(known.size() + 16);
  while (dirent* e = readdir(proc)) {
    auto pid = parse_decimal_u32(e->d_name);
    if (!pid || e->d_name[0] == '+') continue;
    const std::string_view name = e->d_name;
    auto [it, is_new] = known.try_emplace(*pid);
    Remembered& r = it->second;
    // procfs makes a new inode for each process's folder, so the same inode number is the same
    // process and its stat need not be read; reading every stat would cost more than cmdline and
    // exe together. A new inode number for a live process (its entry was evicted) is settled by
    // the start time.
    bool read = is_new;
    if (is_new || e->d_ino == 0 || e->d_ino != r.dir_ino) {
      const StatFields stat = read_stat(dir, name);
      read = read || stat.start_ticks != r.start_ticks;
      r.dir_ino = e->d_ino;
      r.start_ticks = stat.start_ticks;
      r.kernel_thread = stat.kernel_thread;
    }
    if (!read && !r.kernel_thread) {
      const bool young = r.start_ticks != 0 && now < r.start_ticks + settle_ticks;
      read = young || r.exe_unreadable || (call + *pid) % kProcessRecheckCalls == 0;
    }
    if (read) {
      std::optional<ProcessRead> got = read_process(dir, name, *pid, home_, root, views);
      if (!got) {  // ended in between
        known.erase(it);
        continue;
      }
      r.info = std::move(got->info);
      r.exe_unreadable = got->exe_unreadable;
    }
    r.seen_in = call;
    out.push_back(r.info);
  }
  closedir(proc);
  std::erase_if(known, [call](const auto& entry) { return entry.second.seen_in != call; });
  return out;
}
