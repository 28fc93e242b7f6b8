/*
 * Checks collect_app_candidates, which joins a process list and a window list by pid to propose
 * programs the user could start tracking, and serialize_app_candidates, which turns the result
 * into JSON. Fake listers supply the processes and windows, and a callback reads the tracked names
 * from a play database, so each test only pushes entries and calls collect. The tests fix which
 * entries are dropped: tracked programs, the own pid, invisible or blank windows, windows without
 * a process and the desktop's own parts. They also fix how names and titles are normalised, and
 * that a failure in either source comes back as an error.
 */
#include "apps/app_candidates.h"

#include <gtest/gtest.h>

#include "apps/tracked_apps.h"
#include "commands/apps_json.h"

#include "support/play_fixture.h"

namespace {

// Returns the configured list, or an error carrying kProcessListError while fail is set, so a test
// can switch the failure on and off between calls.
class FakeProcesses : public ProcessLister {
 public:
  AppResult<std::vector<ProcessInfo>> list_processes() const override {
    if (fail) return std::unexpected(AppError::message(kProcessListError));
    return processes;
  }
  std::vector<ProcessInfo> processes;
  bool fail = false;
};

// Returns the configured windows and never reports a foreground process.
class FakeWindows : public WindowLister {
 public:
  std::vector<WindowInfo> list_windows() override { return windows; }
  std::optional<uint32_t> foreground_pid() override { return std::nullopt; }
  std::vector<WindowInfo> windows;
};

// Passed to the collector as its own pid; a process and window with this pid must never be
// proposed.
constexpr uint32_t kOwnPid = 99;

class AppCandidatesTest : public ::testing::Test {
 protected:
  void process(uint32_t pid, const std::string& exe) {
    ProcessInfo p;
    p.exe_name = exe;
    p.pid = pid;
    processes.processes.push_back(p);
  }
  // Windows are visible by default; only an explicit false hides one.
  void window(uint32_t pid, const std::string& title, bool visible = true) {
    windows.windows.push_back({.title = title, .pid = pid, .visible = visible});
  }
  // The tracked-name callback reads the database each time it is called, so changes a test makes
  // to db later are picked up.
  AppResult<std::vector<AppCandidate>> collect() {
    return collect_app_candidates(
        processes, windows, [this] { return tracked_exe_names(db); }, kOwnPid);
  }
  // The play database already contains the built-in tracked applications, and the expectations
  // rely on them.
  Database db = open_play_database();
  FakeProcesses processes;
  FakeWindows windows;
};

TEST_F(AppCandidatesTest, ProposesEachUntrackedProgramOnce) {
  auto repeat = [](const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
  };
  // The expected title is the blank plus 79 letters of two bytes each, so the cut counts
  // characters rather than bytes.
  const std::string long_title = " " + repeat("ä", 99);  // blank kept, cut to 80 characters
  // This name appears lower-cased in the result, so names are folded to lower case before they are
  // compared and sorted.
  process(1, "Notepad++.exe");
  process(2, "gimp-2.10");    // a native program is known in ".exe" form
  process(3, "Spotify.exe");  // tracked (built-in)
  process(4, "chrome.exe");   // tracked although switched off
  process(5, "explorer.exe");
  process(6, "orrelin");
  process(kOwnPid, "something.exe");
  process(7, "blank.exe");
  process(8, "hidden.exe");
  window(2, "GNU Image Manipulation Program");
  // Pid 1 has two windows; the program is proposed once, with the title of the window added first.
  window(1, long_title);
  window(1, "second window of notepad");
  window(3, "Spotify Premium");
  window(4, "Chrome");
  window(5, "Datei-Explorer");
  window(6, "Quellarc");
  window(kOwnPid, "Own window");
  // A title made only of blanks keeps this process out of the result.
  window(7, "   ");
  window(8, "Hidden", false);
  // A window whose pid belongs to no process is ignored.
  window(42, "no such process");
  process(9, "bytes.exe");
  // The expected list shows the invalid byte replaced by U+FFFD.
  window(9, "caf\xe9");  // not UTF-8: made valid so the reply can be written

  auto r = collect();
  ASSERT_TRUE(r.has_value()) << r.error().display();
  // Sorted by exe name, not by window order.
  const std::vector<AppCandidate> expected = {
      {"bytes.exe", "caf\uFFFD"},
      {"gimp-2.10.exe", "GNU Image Manipulation Program"},
      {"notepad++.exe", " " + repeat("ä", 79)},
  };
  EXPECT_EQ(*r, expected);
  // Pins the JSON key names and their order for one candidate: exeName, then title.
  EXPECT_EQ(serialize_app_candidates(*r)[0].dump(), "{\"exeName\":\"bytes.exe\",\"title\":\"caf\uFFFD\"}");
}

// A desktop session shows windows of its own parts (desktop, panels, docks, window manager,
// notifications, launchers, system dialogs) and of this program; only the applications are offered.
TEST_F(AppCandidatesTest, DesktopSessionsOfferOnlyTheirApplications) {
  struct Window {
    const char* exe;  // as the process list names it
    const char* title;
  };
  // Every session also runs this program: its window, a second instance and its web processes.
  const std::vector<Window> own = {
      {"orrelin", "Quellarc"},
      {"WebKitWebProcess", "WebKitWebProcess"},
      {"WebKitNetworkProcess", "WebKitNetworkProcess"},
      {"quellarc_setup", "Quellarc installieren"},
  };
  struct Case {
    const char* desktop;
    std::vector<Window> windows;
    std::vector<AppCandidate> offered;
  } cases[] = {
      {"GNOME on X11",
       {{"gnome-shell", "gnome-shell"},
        {"nautilus-desktop", "Desktop"},
        {"plank", "plank"},
        {"notify-osd", "notify-osd"},
        {"ibus-extension-gtk3", "Emoji Choice"},
        {"xdg-desktop-portal-gnome", "Open File"},
        {"polkit-gnome-authentication-agent-1", "Authenticate"},
        {"gnome-terminal-server", "user@host: ~"},
        {"nautilus", "Home"},
        {"firefox", "Mozilla Firefox"},
        {"Celeste", "Celeste"}},
       {{"celeste.exe", "Celeste"}, {"firefox.exe", "Mozilla Firefox"}, {"gnome-terminal-server.exe", "user@host: ~"}}},
      {"KDE Plasma on X11",
       {{"plasmashell", "Desktop — Plasma"},
        {"plasmashell", "Plasma"},
        {"kwin_x11", "KWin"},
        {"krunner", "KRunner"},
        {"ksplashqml", "ksplashqml"},
        {"latte-dock", "Latte Dock"},
        {"xembedsniproxy", "xembedsniproxy"},
        {"ksmserver-logout-greeter", "Abmelden"},
        {"polkit-kde-authentication-agent-1", "Authentication Required — PolicyKit1 KDE Agent"},
        {"konsole", "~ : bash — Konsole"},
        {"dolphin", "Home — Dolphin"},
        {"firefox", "Mozilla Firefox"},
        {"eldenring.exe", "ELDEN RING™"}},
       {{"eldenring.exe", "ELDEN RING™"}, {"firefox.exe", "Mozilla Firefox"}, {"konsole.exe", "~ : bash — Konsole"}}},
      {"KDE Plasma on Wayland",
       {{"kwin_wayland", "KWin"},
        {"plasmashell", "Plasma"},
        {"dunst", "Dunst"},
        {"firefox", "Mozilla Firefox"},
        {"StardewValley", "Stardew Valley"}},
       {{"firefox.exe", "Mozilla Firefox"}, {"stardewvalley.exe", "Stardew Valley"}}},
      {"Cinnamon, MATE and LXDE / LXQt",
       {{"nemo", "Home"},
        {"caja", "user"},
        {"pcmanfm", "user"},
        {"pcmanfm-qt", "user"},
        {"io.elementary.files", "Home"},
        {"krusader", "Krusader"},
        {"hl2_linux", "Half-Life 2"}},
       {{"hl2_linux.exe", "Half-Life 2"}}},
      {"Xfce",
       {{"xfce4-panel", "xfce4-panel"},
        {"xfce4-panel", "xfce4-panel"},
        {"xfdesktop", "Desktop"},
        {"xfwm4", "xfwm4"},
        {"xfce4-notifyd", "xfce4-notifyd"},
        {"xfce4-appfinder", "Application Finder"},
        {"xfce4-session-logout", "Log out user"},
        {"conky", "conky (host)"},
        {"xfce4-terminal", "Terminal - user@host:~"},
        {"Thunar", "user - Thunar"},
        {"firefox", "Mozilla Firefox"},
        {"StardewValley", "Stardew Valley"}},
       {{"firefox.exe", "Mozilla Firefox"},
        {"stardewvalley.exe", "Stardew Valley"},
        {"xfce4-terminal.exe", "Terminal - user@host:~"}}},
  };
  // Firefox is a built-in tracked application; here the user has removed it, so it is offered.
  exec_sql(db, "DELETE FROM tracked_apps WHERE exe_name = 'firefox.exe'");
  // Each desktop case starts from empty lists and gives every entry its own pid, counting up from
  // 1001, with one process and one window per entry. The program's own processes come first in
  // every case.
  for (const Case& c : cases) {
    processes.processes.clear();
    windows.windows.clear();
    uint32_t pid = 1000;
    std::vector<Window> all = own;
    all.insert(all.end(), c.windows.begin(), c.windows.end());
    for (const Window& w : all) {
      process(++pid, w.exe);
      window(pid, w.title);
    }
    auto r = collect();
    ASSERT_TRUE(r.has_value()) << c.desktop;
    // In every expected list the exe names are lower-cased, get .exe appended where it was
    // missing, and are sorted. Panels, window managers and file managers are absent, while
    // terminals and applications are offered.
    EXPECT_EQ(*r, c.offered) << c.desktop;
  }
}

// An empty snapshot gives an empty list that serialises as []. A failing process list passes its
// error through unchanged. Dropping the tables makes the tracked-name callback fail, and the
// resulting error text starts with the database prefix.
TEST_F(AppCandidatesTest, EmptyAndFailures) {
  auto none = collect();
  ASSERT_TRUE(none.has_value());
  EXPECT_TRUE(none->empty());
  EXPECT_EQ(serialize_app_candidates(*none).dump(), "[]");

  processes.fail = true;
  auto no_snapshot = collect();
  ASSERT_FALSE(no_snapshot.has_value());
  EXPECT_EQ(no_snapshot.error().display(), kProcessListError);

  processes.fail = false;
  exec_sql(db, "DROP TABLE app_sessions");
  exec_sql(db, "DROP TABLE tracked_apps");
  auto no_db = collect();
  ASSERT_FALSE(no_db.has_value());
  EXPECT_EQ(no_db.error().display().rfind("Datenbankfehler: ", 0), 0u);
}

}  // namespace
