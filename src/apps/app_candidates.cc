#include "apps/app_candidates.h"

#include <algorithm>
#include <array>
#include <string_view>
#include <unordered_map>

#include "apps/tracked_apps.h"
#include "library/exe_index.h"
#include "base/text_util.h"

namespace {

// Shell and background programs, and this program under both of its names.
constexpr std::array<std::string_view, 11> kExcluded = {
    "nvidia overlay.exe",
    "explorer.exe",
    "applicationframehost.exe",
    "textinputhost.exe",
    "shellexperiencehost.exe",
    "startmenuexperiencehost.exe",
    "searchhost.exe",
    "systemsettings.exe",
    "lockapp.exe",
    "orrelin.exe",
    "quellarc.exe",
};

}  // namespace

AppResult<std::vector<AppCandidate>> collect_app_candidates(
    const ProcessLister& processes, WindowLister& windows,
    const std::function<AppResult<std::set<std::string>>()>& tracked_exe_names, uint32_t own_pid) {
  auto snapshot = processes.list_processes();
  if (!snapshot) return std::unexpected(snapshot.error());
  auto tracked = tracked_exe_names();
  if (!tracked) return std::unexpected(tracked.error());
  const std::vector<WindowInfo> window_list = windows.list_windows();

  std::unordered_map<uint32_t, std::string> exe_by_pid;
  for (const ProcessInfo& p : *snapshot) exe_by_pid.emplace(p.pid, exe_name_key(p.exe_name));

  std::vector<AppCandidate> out;
  for (const WindowInfo& w : window_list) {
    if (!w.visible || w.pid == own_pid || trim_unicode_space(w.title).empty()) continue;
    auto it = exe_by_pid.find(w.pid);
    if (it == exe_by_pid.end()) continue;
    const std::string& exe = it->second;
    if (tracked->contains(exe)) continue;
    if (std::find(kExcluded.begin(), kExcluded.end(), exe) != kExcluded.end()) continue;
    if (exe.size() < 4 || !exe.ends_with(".exe")) continue;
    if (std::any_of(out.begin(), out.end(), [&](const AppCandidate& c) { return c.exe_name == exe; })) continue;
    out.push_back(AppCandidate{exe, std::string(utf8_prefix(utf8_make_valid(w.title), 80))});
  }
  std::sort(out.begin(), out.end(),
            [](const AppCandidate& a, const AppCandidate& b) { return a.exe_name < b.exe_name; });
  return out;
}
