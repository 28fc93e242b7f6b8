#include "installer/running_program.h"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <charconv>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kDeleted = " (deleted)";

fs::path real_path(const fs::path& p) {
  std::error_code ec;
  fs::path real = fs::weakly_canonical(p, ec);
  return ec ? p.lexically_normal() : real;
}

// The executable a process runs, as its exe link names it (a replaced file without its mark).
std::optional<fs::path> executable_of(const fs::path& process) {
  std::error_code ec;
  std::string link = fs::read_symlink(process / "exe", ec).string();
  if (ec || link.empty()) return std::nullopt;
  if (link.ends_with(kDeleted)) link.resize(link.size() - kDeleted.size());
  return fs::path(link);
}

bool is_zombie(const fs::path& process) {
  std::ifstream stat_file(process / "stat");
  std::string stat_text;
  std::getline(stat_file, stat_text);
  const auto close = stat_text.rfind(')');
  return close != std::string::npos && close + 2 < stat_text.size() && stat_text[close + 2] == 'Z';
}

}  // namespace

std::vector<pid_t> running_programs(const fs::path& proc_root, const fs::path& program) {
  std::vector<pid_t> out;
  const fs::path wanted = real_path(program);
  std::error_code ec;
  const pid_t self = ::getpid();
  // Stepped with an error code: a process that ends meanwhile must not throw.
  for (fs::directory_iterator it(proc_root, ec), end; !ec && it != end; it.increment(ec)) {
    const fs::directory_entry& entry = *it;
    const std::string name = entry.path().filename().string();
    pid_t pid = 0;
    const auto [rest, parsed] = std::from_chars(name.data(), name.data() + name.size(), pid);
    if (parsed != std::errc() || rest != name.data() + name.size() || pid <= 0) continue;
    if (pid == self) continue;
    struct stat st {};
    if (::stat(entry.path().c_str(), &st) != 0 || st.st_uid != ::getuid()) continue;
    const auto exe = executable_of(entry.path());
    // The name first: resolving every process's path would be wasted work.
    if (!exe || exe->filename() != wanted.filename() || real_path(*exe) != wanted) continue;
    // A zombie has already shut down; only its parent's wait is missing.
    if (is_zombie(entry.path())) continue;
    out.push_back(pid);
  }
  return out;
}

bool stop_running_programs(const fs::path& proc_root, const fs::path& program, std::chrono::milliseconds wait) {
  auto pids = running_programs(proc_root, program);
  if (pids.empty()) return true;
  for (pid_t pid : pids) ::kill(pid, SIGTERM);
  const auto end = std::chrono::steady_clock::now() + wait;
  while (std::chrono::steady_clock::now() < end) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    if (running_programs(proc_root, program).empty()) return true;
  }
  return running_programs(proc_root, program).empty();
}
