/*
 * Tests the application shell against a FakeApp. resolve_data_dir picks the data folder from the
 * environment, and launched_by_autostart reads the start switch. setup_app opens the log,
 * registers the Startup state, runs setup_features and builds the tray. The tray, second-instance
 * and window handlers drive the main window and the exit code. TempHome redirects HOME for tests
 * that write files and restores the environment afterwards, so no variable leaks into later tests.
 */
#include "startup/app_shell.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/data_dir.h"
#include "base/log.h"
#include "crosshair/crosshair_state.h"
#include "support/fake_app.h"

namespace {

namespace fs = std::filesystem;

// Points HOME and XDG_DATA_HOME at a temporary folder for one test.
class TempHome {
 public:
  TempHome() {
    char tmpl[] = "/tmp/orrelin-home-XXXXXX";
    // mkdtemp fills in the XXXXXX of the buffer itself; dir_ copies the result before tmpl goes
    // out of scope.
    dir_ = ::mkdtemp(tmpl);
    // The previous values are saved before being overwritten so the destructor can put them back.
    save("HOME");
    save("XDG_DATA_HOME");
    ::setenv("HOME", dir_.c_str(), 1);
    ::unsetenv("XDG_DATA_HOME");
  }
  ~TempHome() {
    // The log is uninstalled before the folder it writes into is removed.
    log_uninstall();
    // Variables that were unset before are unset again rather than set to an empty string, since
    // save stored them as nullopt.
    for (auto& [k, v] : saved_) v ? ::setenv(k.c_str(), v->c_str(), 1) : ::unsetenv(k.c_str());
    std::error_code ec;
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    fs::remove_all(dir_, ec);
  }
  fs::path path() const { return dir_; }
  std::string log_text() const {
    // With XDG_DATA_HOME unset, the log sits under the data folder that resolve_data_dir derives
    // from HOME.
    std::ifstream in(dir_ / ".local/share/app.orrelin.tracker/logs/orrelin.log");
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }

 private:
  void save(const char* key) {
    const char* v = ::getenv(key);
    saved_.emplace_back(key, v ? std::optional<std::string>(v) : std::nullopt);
  }
  fs::path dir_;
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

TEST(DataDir, FollowsXdgDataHomeThenHome) {
  TempHome home;
  EXPECT_EQ(*resolve_data_dir(), home.path() / ".local/share/app.orrelin.tracker");
  ::setenv("XDG_DATA_HOME", "/srv/data", 1);
  EXPECT_EQ(*resolve_data_dir(), fs::path("/srv/data/app.orrelin.tracker"));
  ::setenv("XDG_DATA_HOME", "relative/path", 1);  // not absolute: ignored, as XDG says
  EXPECT_EQ(*resolve_data_dir(), home.path() / ".local/share/app.orrelin.tracker");
  ::unsetenv("XDG_DATA_HOME");
  ::unsetenv("HOME");
  // Without HOME, and with XDG_DATA_HOME unset, resolve_data_dir returns an error instead of a
  // path.
  EXPECT_EQ(resolve_data_dir().error().display(), "Datenordner nicht ermittelbar: HOME ist nicht gesetzt");
}

TEST(Autostart, OnlyTheExactSwitchCounts) {
  struct Case {
    std::vector<std::string> args;
    bool expected;
  } cases[] = {
      {{"--autostart"}, true},    {{"--x", "--autostart"}, true}, {{"--Autostart"}, false},
      {{"--autostart=1"}, false}, {{"--autostart "}, false},      {{}, false},
  };
  // Only an argument exactly equal to "--autostart", at any position, counts; other letter case, a
  // value or a trailing space each fail.
  for (const auto& c : cases) EXPECT_EQ(launched_by_autostart(c.args), c.expected);
}

SetupOptions options(std::vector<std::string> args) {
  SetupOptions o;
  o.args = std::move(args);
  // The watchdog is switched off so no background timer acts during these tests.
  o.start_watchdog = false;
  return o;
}

TEST(SetupHook, StartsLogRegistersStartupAndBuildsTray) {
  TempHome home;
  FakeApp app;
  bool features = false;
  auto o = options({});
  // features records whether Startup is already registered when setup_features runs, which shows
  // that registration comes first.
  o.setup_features = [&](AppHandle& a) { features = a.states().get<Startup>() != nullptr; };
  setup_app(app, o);
  EXPECT_NE(home.log_text().find("INFO  Quellarc 0.1.0 startet\n"), std::string::npos);
  auto startup = app.states().get<Startup>();
  ASSERT_NE(startup, nullptr);
  EXPECT_EQ(current_startup_status(*startup).state, StartupState::Idle);
  // Without --autostart the window is allowed to show.
  EXPECT_TRUE(startup->show_window.load());
  EXPECT_TRUE(features);
  auto tray = app.tray();
  ASSERT_TRUE(tray);
  EXPECT_EQ(tray->id, "orrelin-tray");
  EXPECT_EQ(tray->tooltip, "Quellarc · Startet …");
  ASSERT_EQ(tray->menu.size(), 3u);
  EXPECT_EQ(tray->menu[0].id, "open");
  EXPECT_EQ(tray->menu[0].text, "Quellarc öffnen");
  EXPECT_EQ(tray->menu[1].id, "");  // separator
  EXPECT_EQ(tray->menu[2].id, "quit");
  EXPECT_EQ(tray->menu[2].text, "Beenden");
  EXPECT_NE(app.find_tray_icon("orrelin-tray"), nullptr);
}

TEST(SetupHook, AutostartWithTrayKeepsTheWindowHidden) {
  TempHome home;
  FakeApp app;
  setup_app(app, options({"--autostart"}));
  // An autostart with a working tray leaves the window hidden and logs why.
  EXPECT_FALSE(app.states().get<Startup>()->show_window.load());
  EXPECT_NE(home.log_text().find("Per Autostart gestartet – Fenster bleibt im Infobereich"), std::string::npos);
}

TEST(SetupHook, AutostartWithoutTrayShowsTheWindow) {
  TempHome home;
  FakeApp app;
  // With tray creation failing, the window is shown even under autostart, the failure is logged as
  // a warning, and no tray icon is registered.
  app.tray_error = "kein StatusNotifier-Host";
  setup_app(app, options({"--autostart"}));
  EXPECT_TRUE(app.states().get<Startup>()->show_window.load());
  EXPECT_NE(home.log_text().find("WARN  Tray-Symbol nicht verfügbar: kein StatusNotifier-Host"), std::string::npos);
  EXPECT_EQ(app.find_tray_icon("orrelin-tray"), nullptr);
}

TEST(SetupHook, RunsWithoutLogWhenNoDataFolder) {
  TempHome home;
  ::unsetenv("HOME");
  FakeApp app;
  setup_app(app, options({}));
  EXPECT_NE(app.states().get<Startup>(), nullptr);
}

TEST(ShellHandlers, TrayAndSecondInstance) {
  FakeApp app;
  // An unknown menu id neither touches the window nor exits.
  on_tray_menu_event(app, "something");
  EXPECT_TRUE(app.main_window->calls().empty());
  EXPECT_EQ(app.exit_code(), std::nullopt);
  on_tray_menu_event(app, "open");
  on_tray_icon_click(app);
  on_second_instance(app, {"--autostart"}, "/");
  // Nine calls: "open", the icon click and the second instance (even one passing --autostart) each
  // add show, unminimize and set_focus, so 3 × 3.
  EXPECT_EQ(app.main_window->calls().size(), 9u);
  EXPECT_EQ(app.main_window->calls()[0], "show");
  EXPECT_EQ(app.main_window->calls()[1], "unminimize");
  EXPECT_EQ(app.main_window->calls()[2], "set_focus");
  on_tray_menu_event(app, "quit");
  EXPECT_EQ(app.exit_code(), 0);
}

TEST(WindowRules, CloseAndDestroy) {
  FakeApp app;
  // Before the application state exists the main window closes.
  EXPECT_EQ(on_window_close_requested(app, "main"), CloseDecision::Close);
  auto rule = std::make_shared<CloseToTrayRule>();
  bool hide = false;
  rule->hide_on_close = [&] { return hide; };
  app.states().manage(rule);
  EXPECT_EQ(on_window_close_requested(app, "main"), CloseDecision::Close);
  hide = true;
  app.main_window->visible = true;
  // Once hide_on_close says yes, the main window is hidden instead of closed and turns invisible.
  EXPECT_EQ(on_window_close_requested(app, "main"), CloseDecision::Hide);
  EXPECT_FALSE(app.main_window->visible);

  // Overlays are hidden whatever the setting; the popup tells its feature.
  hide = false;
  int popup_closed = 0;
  auto popup = std::make_shared<CrosshairPopupClosed>();
  popup->notify = [&] { ++popup_closed; };
  app.states().manage(popup);
  for (const char* label : {"crosshair", "clip-toast", "crosshair-popup"})
    EXPECT_EQ(on_window_close_requested(app, label), CloseDecision::Hide) << label;
  // Only the crosshair-popup label calls the popup's notify, so the count is 1 after the three
  // overlays.
  EXPECT_EQ(popup_closed, 1);

  // Destroying an overlay leaves the app running; only destroying "main" exits with code 0.
  on_window_destroyed(app, "crosshair");
  EXPECT_EQ(app.exit_code(), std::nullopt);
  on_window_destroyed(app, "main");
  EXPECT_EQ(app.exit_code(), 0);
}

}  // namespace
