#include "installer/running_program.h"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <string>
#include <thread>

namespace {

bool is_program_name(std::string name) {
  while (!name.empty() && (name.back() == '\n' || name.back() == ' ')) name.pop_back();
  std::transform(name.begin(), name.end(), name.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return name == "orrelin";
}

}  // namespace

std::vector<pid_t> running_programs(const std::filesystem::path& proc_root) {
  std::vector<pid_t> out;
  std::error_code ec;
  const pid_t self = ::getpid();
  for (const auto& entry : std::filesystem::directory_iterator(proc_root, ec)) {
    const std::string name = entry.path().filename().string();
    if (name.empty() || !std::all_of(name.begin(), name.end(), [](unsigned char c) { return std::isdigit(c); }))
      continue;
    const pid_t pid = static_cast<pid_t>(std::stol(name));
    if (pid == self) continue;
    struct stat st {};
    if (::stat(entry.path().c_str(), &st) != 0 || st.st_uid != ::getuid()) continue;
    std::ifstream comm(entry.path() / "comm");
    std::string text;
    std::getline(comm, text);
    // A zombie has already shut down; only its parent's wait is missing.
    std::ifstream stat_file(entry.path() / "stat");
    std::string stat_text;
    std::getline(stat_file, stat_text);
    const auto close = stat_text.rfind(')');
    if (close != std::string::npos && close + 2 < stat_text.size() && stat_text[close + 2] == 'Z') continue;
    if (is_program_name(text)) out.push_back(pid);
  }
  return out;
}

bool stop_running_programs(const std::filesystem::path& proc_root, std::chrono::milliseconds wait) {
  auto pids = running_programs(proc_root);
  if (pids.empty()) return true;
  for (pid_t pid : pids) ::kill(pid, SIGTERM);
  const auto end = std::chrono::steady_clock::now() + wait;
  while (std::chrono::steady_clock::now() < end) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    if (running_programs(proc_root).empty()) return true;
  }
  return running_programs(proc_root).empty();
}
