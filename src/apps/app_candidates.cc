#include "apps/app_candidates.h"

#include <algorithm>
#include <iterator>
#include <string_view>
#include <unordered_map>

#include "apps/tracked_apps.h"
#include "library/exe_index.h"
#include "base/text_util.h"

namespace {

// Names are in the ".exe" form of the process name (exe_name_key), so Linux programs appear as
// "plasmashell.exe" and so on. None of these is an application a user plays or works in: the
// desktop's own windows (desktop, panels, docks, window manager, notifications, launchers, lock
// and logout screens, system dialogs, the file managers that stand where Explorer does on Windows)
// and this program's.
constexpr std::string_view kExcluded[] = {
    // Windows shell and overlay hosts (games run under Wine, which has an explorer.exe of its own)
    "nvidia overlay.exe",
    "explorer.exe",
    "applicationframehost.exe",
    "textinputhost.exe",
    "shellexperiencehost.exe",
    "startmenuexperiencehost.exe",
    "searchhost.exe",
    "systemsettings.exe",
    "lockapp.exe",
    // This program, its setup and the web view's helper processes
    "orrelin.exe",
    "quellarc.exe",
    "quellarc_setup.exe",
    "webkitwebprocess.exe",
    "webkitnetworkprocess.exe",
    "webkitgpuprocess.exe",
    // GNOME
    "gnome-shell.exe",
    "mutter.exe",
    "gnome-flashback.exe",
    "gnome-panel.exe",
    "metacity.exe",
    "nautilus-desktop.exe",
    "gnome-control-center.exe",
    "gnome-screensaver.exe",
    "xdg-desktop-portal-gnome.exe",
    "xdg-desktop-portal-gtk.exe",
    "polkit-gnome-authentication-agent-1.exe",
    // KDE Plasma
    "plasmashell.exe",
    "kwin.exe",
    "kwin_x11.exe",
    "kwin_wayland.exe",
    "krunner.exe",
    "ksplashqml.exe",
    "ksmserver.exe",
    "ksmserver-logout-greeter.exe",
    "kscreenlocker_greet.exe",
    "xembedsniproxy.exe",
    "xdg-desktop-portal-kde.exe",
    "polkit-kde-authentication-agent-1.exe",
    // Xfce
    "xfce4-panel.exe",
    "xfdesktop.exe",
    "xfwm4.exe",
    "xfce4-notifyd.exe",
    "xfce4-session.exe",
    "xfce4-session-logout.exe",
    "xfce4-appfinder.exe",
    "xfce4-screensaver.exe",
    "xfce4-screensaver-dialog.exe",
    "xfce4-settings-manager.exe",
    "xfsettingsd.exe",
    "xfce-polkit.exe",
    "light-locker.exe",
    // Other desktops' shells, panels and window managers
    "cinnamon.exe",
    "nemo-desktop.exe",
    "cinnamon-screensaver.exe",
    "mate-panel.exe",
    "marco.exe",
    "mate-screensaver.exe",
    "budgie-panel.exe",
    "budgie-wm.exe",
    "lxqt-panel.exe",
    "lxqt-runner.exe",
    "lxpanel.exe",
    "openbox.exe",
    "compiz.exe",
    "lxpolkit.exe",
    // Docks, desktop widgets and notification daemons
    "plank.exe",
    "cairo-dock.exe",
    "latte-dock.exe",
    "tint2.exe",
    "conky.exe",
    "dunst.exe",
    "notify-osd.exe",
    "notification-daemon.exe",
    "mate-notification-daemon.exe",
    "lxqt-notificationd.exe",
    // File managers
    "nautilus.exe",
    "dolphin.exe",
    "thunar.exe",
    "nemo.exe",
    "caja.exe",
    "pcmanfm.exe",
    "pcmanfm-qt.exe",
    "krusader.exe",
    "spacefm.exe",
    "io.elementary.files.exe",
    "org.gnome.nautilus.exe",
    "peony.exe",
    "deepin-file-manager.exe",
    "dde-file-manager.exe",
    // Input methods (candidate and emoji windows)
    "ibus-ui-gtk3.exe",
    "ibus-extension-gtk3.exe",
    "fcitx.exe",
    "fcitx5.exe",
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
    if (std::ranges::find(kExcluded, exe) != std::end(kExcluded)) continue;
    if (exe.size() < 4 || !exe.ends_with(".exe")) continue;
    if (std::any_of(out.begin(), out.end(), [&](const AppCandidate& c) { return c.exe_name == exe; })) continue;
    out.push_back(AppCandidate{exe, std::string(utf8_prefix(utf8_make_valid(w.title), 80))});
  }
  std::sort(out.begin(), out.end(),
            [](const AppCandidate& a, const AppCandidate& b) { return a.exe_name < b.exe_name; });
  return out;
}
