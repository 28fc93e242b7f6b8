// The commands through the real dispatcher: names, argument wiring, replies, events, log lines
// and error texts, on a fixture database behind a real AppState.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "app/app_links.h"
#include "app/app_state.h"
#include "commands/args.h"
#include "commands/dispatcher.h"
#include "commands/library_commands.h"
#include "commands/settings_commands.h"
#include "commands/settings_info.h"
#include "db/meta.h"
#include "platform/desktop.h"
#include "base/log.h"
#include "startup/status.h"
#include "support/fake_app.h"
#include "support/guarded_copies.h"
#include "support/play_fixture.h"
#include "support/session_rows.h"
#include "support/temp_dir.h"
#include "support/unusual_files.h"
#include "support/tracker_fakes.h"

namespace {

using nlohmann::json;
using nlohmann::ordered_json;

// Drives the commands through the real dispatcher against a fixture database and AppState,
// checking names, argument decoding, replies, emitted events, log lines and error texts. The
// fixture registers the AppState, a recording Desktop and the Steam and Epic locators on a
// FakeApp. call builds a CommandRequest whose CapturingReply fills a shared CapturedReply, then
// returns that reply with only the event names emitted during that one dispatch. FakeDesktop
// records each opener request as a prefixed string, or fails with the text in fail; both pickers
// answer with no path. Tests change AppState fields, environment variables and database tables
// directly between calls, so each expectation reflects the state at the moment of its call.
class FakeDesktop final : public Desktop {
 public:
  // Each successful opener call is appended in call order as its kind ("url", "path", "reveal",
  // "trash") plus its argument, so a test can compare the whole sequence at once.
  std::vector<std::string> opened;
  // When set, every opener fails with this text and records nothing; commands are expected to
  // answer with the text unchanged.
  std::optional<std::string> fail;
  AppResult<void> open_url(const std::string& url) override { return record("url " + url); }
  AppResult<void> open_path(const std::filesystem::path& path) override { return record("path " + path.string()); }
  AppResult<void> reveal_file(const std::filesystem::path& p) override { return record("reveal " + p.string()); }
  AppResult<void> trash_file(const std::filesystem::path& p) override { return record("trash " + p.string()); }
  AppResult<std::optional<std::filesystem::path>> pick_save_file(const std::string&, const std::string&,
                                                                 const std::vector<FileFilter>&) override {
    return std::nullopt;
  }
  AppResult<std::optional<std::filesystem::path>> pick_folder(const std::string&) override { return std::nullopt; }

 private:
  // Shared by the four openers; fail is checked before recording, so a failing call leaves opened
  // untouched.
  AppResult<void> record(std::string what) {
    if (fail) return io_error(*fail);
    opened.push_back(std::move(what));
    return {};
  }
};

// What one dispatch produced: answers counts how often the reply was sent, value or error holds
// the reply, and events lists event names in emission order.
struct Answer {
  int answers = 0;
  std::optional<ordered_json> value;
  std::optional<std::string> error;
  std::vector<std::string> events;
};

class CommandWiring : public ::testing::Test {
 protected:
  // Registers the state, the desktop under its base type, and both locators bundled as
  // LibrarySources, so commands looking these up on app_ find them. A FakeApp without these
  // registrations makes those lookups fail.
  CommandWiring() {
    app_.states().manage(fixture_.state);
    app_.states().manage<Desktop>(desktop_);
    app_.states().manage(std::make_shared<LibrarySources>(LibrarySources{steam_, epic_}));
  }

  AppState& state() { return *fixture_.state; }
  Database& db() { return fixture_.state->db; }

  // Dispatches and collects the answer and the events emitted during the call.
  Answer call(FakeApp& app, const std::string& name, const json& args = json::object()) {
    // The app's event list grows across calls, so its size before dispatch marks where this call's
    // events begin.
    const size_t before = app.events().size();
    auto out = std::make_shared<CapturedReply>();
    CommandRequest req;
    req.name = name;
    req.payload = args;
    req.app = &app;
    req.window = "main";
    // The reply writes into out, which outlives req, so the result can still be read after
    // dispatch returns.
    req.reply = std::make_unique<CapturingReply>(out);
    // dispatch_command returns false only for a name missing from the table; a known name must
    // answer through the reply.
    EXPECT_TRUE(dispatch_command(req)) << name;
    Answer a{out->answers, out->value, out->error, {}};
    const auto events = app.events();
    for (size_t i = before; i < events.size(); ++i) a.events.push_back(events[i].first);
    // Every command is expected to answer exactly once, whether with a value or an error.
    EXPECT_EQ(a.answers, 1) << name;
    return a;
  }
  Answer call(const std::string& name, const json& args = json::object()) { return call(app_, name, args); }

  // Reads keys in stored order; ordered_json keeps insertion order, so comparing this list pins
  // both the fields of a reply and their order.
  std::vector<std::string> keys(const ordered_json& object) {
    std::vector<std::string> out;
    for (const auto& [k, v] : object.items()) out.push_back(k);
    return out;
  }

  TrackerFixture fixture_;
  FakeApp app_;
  std::shared_ptr<FakeDesktop> desktop_ = std::make_shared<FakeDesktop>();
  std::shared_ptr<FakeSteamLocator> steam_ = std::make_shared<FakeSteamLocator>();
  std::shared_ptr<FakeEpicLocator> epic_ = std::make_shared<FakeEpicLocator>();
};

// For example, key "paused" and command "set_tracking_paused" give "invalid args `paused` for
// command `set_tracking_paused`: " followed by the reason.
std::string invalid(const std::string& key, const std::string& command, const std::string& reason) {
  return "invalid args `" + key + "` for command `" + command + "`: " + reason;
}
// The missing-key reason repeats command and key without backticks, so the full text names both
// twice.
std::string missing(const std::string& key, const std::string& command) {
  return invalid(key, command, "command " + command + " missing required key " + key);
}

// The 40 commands that need the managed AppState; each one is run against an app without it below.
const char* const kStateCommands[] = {
    "get_tracking_status",
    "set_tracking_paused",
    "set_afk_minutes",
    "get_settings_info",
    "set_close_to_tray",
    "set_online_metadata",
    "open_data_folder",
    "reset_tracking_data",
    "get_games",
    "get_title_detail",
    "get_title_sessions",
    "set_play_status",
    "set_game_ignored",
    "merge_titles",
    "split_title_entry",
    "get_timeline",
    "update_session",
    "delete_session",
    "add_manual_session",
    "rescan_games",
    "refresh_game_data",
    "epic_rescan",
    "get_platforms",
    "get_dashboard",
    "get_apps_overview",
    "get_app_candidates",
    "set_app_tracking",
    "add_tracked_app",
    "update_tracked_app",
    "delete_tracked_app",
    "get_activity_pattern",
    "get_day_sessions",
    "get_analytics",
    "get_discord_status",
    "set_discord_rpc",
    "get_discord_presence_config",
    "set_discord_presence_config",
    "open_community",
    "get_wrapped",
    "export_tracking_data",
};

TEST_F(CommandWiring, TableHoldsTheBuiltCommandsOnly) {
  std::set<std::string> names;
  // insert(...).second is false for a name already seen, so this catches duplicate table entries.
  for (const auto& e : command_table()) EXPECT_TRUE(names.insert(std::string(e.name)).second) << e.name;
  for (const char* n : kStateCommands) EXPECT_TRUE(names.count(n)) << n;
  for (const char* n : {"window_ready", "get_startup_status", "startup_begin", "startup_ui_ready", "startup_retry",
                        "get_autostart", "set_autostart", "log_frontend_error", "get_app_links", "open_website"})
    EXPECT_TRUE(names.count(n)) << n;
  for (const char* n : {"get_update_status", "set_update_auto_check", "check_for_update", "install_update"})
    EXPECT_TRUE(names.count(n)) << n;
  for (const char* n : {"psn_connect", "psn_disconnect", "psn_sync", "open_psn_page"}) EXPECT_TRUE(names.count(n)) << n;
  EXPECT_TRUE(names.count("export_images"));
  for (const char* n : {"get_crosshair_state", "set_crosshair_config", "set_crosshair_enabled", "set_crosshair_visible",
                        "set_crosshair_monitor", "crosshair_popup", "open_crosshair_studio", "set_crosshair_hotkey",
                        "crosshair_capture_hotkey"})
    EXPECT_TRUE(names.count(n)) << n;
  for (const char* n :
       {"get_clips_state", "set_clips_settings", "set_clips_hotkey", "clips_capture_hotkey", "choose_clips_folder",
        "open_clips_folder", "save_clip", "list_clips", "delete_clip", "reveal_clip", "get_clip_toast"})
    EXPECT_TRUE(names.count(n)) << n;
  // The 40 state commands plus the lists of 10, 4, 4, 1, 9 and 11 make 79, so this exact size
  // means the table holds these names and no others.
  EXPECT_EQ(names.size(), 79u);
  // Unknown names and near misses answer "Command {} not found" from the host.
  for (const char* n : {"get_crosshair", "set_crosshair", "Get_games", "get_games "}) {
    CommandRequest req;
    req.name = n;
    req.payload = json::object();
    req.app = &app_;
    // No reply is attached, since an unknown name is refused before any reply is made.
    EXPECT_FALSE(dispatch_command(req)) << n;
  }
}

TEST_F(CommandWiring, EveryStateCommandWaitsForTheState) {
  // A FakeApp with nothing registered.
  FakeApp bare;
  for (const char* n : kStateCommands) {
    // An empty payload would fail argument decoding for several of these commands. Getting the
    // state error instead shows that the state is looked up before arguments are read.
    Answer a = call(bare, n, json::object());
    ASSERT_TRUE(a.error) << n;
    EXPECT_EQ(*a.error, state_not_managed_text("state", n));
    EXPECT_TRUE(a.events.empty()) << n;
  }
  // Without AppState these still work.
  EXPECT_TRUE(call(bare, "get_app_links").value);
  EXPECT_TRUE(call(bare, "log_frontend_error", {{"message", "x"}}).value);
  ScopedEnv website(kWebsiteUrlVariable, "https://quellarc.example");
  // The bare app has no Desktop registered, and the expected answer is the opener's own error
  // text, not the state error.
  EXPECT_EQ(call(bare, "open_website").error, "Kein Programm zum Öffnen verfügbar.");
}

TEST_F(CommandWiring, ArgumentsAreReadByNameInOrder) {
  struct Case {
    const char* command;
    const char* args;
    std::string error;
  } cases[] = {
      {"set_tracking_paused", "{}", missing("paused", "set_tracking_paused")},
      {"set_afk_minutes", R"({"minutes": -1})",
       invalid("minutes", "set_afk_minutes", "invalid value: integer `-1`, expected u32")},
      {"set_close_to_tray", R"({"enabled": 1})",
       invalid("enabled", "set_close_to_tray", "invalid type: integer `1`, expected a boolean")},
      {"set_online_metadata", "{}", missing("enabled", "set_online_metadata")},
      {"set_autostart", R"({"enabled": null})",
       invalid("enabled", "set_autostart", "invalid type: null, expected a boolean")},
      {"log_frontend_error", "{}", missing("message", "log_frontend_error")},
      {"get_title_detail", R"({"titleId": "7"})",
       invalid("titleId", "get_title_detail", "invalid type: string \"7\", expected i64")},
      {"get_title_sessions", R"({"titleId": 7})", missing("offset", "get_title_sessions")},
      {"get_title_sessions", R"({"titleId": 7, "offset": 0, "limit": "50"})",
       invalid("limit", "get_title_sessions", "invalid type: string \"50\", expected i64")},
      {"set_play_status", R"({"status": "playing"})", missing("titleId", "set_play_status")},
      {"set_game_ignored", R"({"ignored": true})", missing("appId", "set_game_ignored")},
      {"set_game_ignored", R"({"appId": 4294967296, "ignored": true})",
       invalid("appId", "set_game_ignored", "invalid value: integer `4294967296`, expected u32")},
      {"set_game_ignored", R"({"appId": 1})", missing("ignored", "set_game_ignored")},
      {"merge_titles", R"({"target": 1})", missing("source", "merge_titles")},
      {"merge_titles", R"({"source": 1})", missing("target", "merge_titles")},
      {"split_title_entry", R"({"localId": 1})", missing("platform", "split_title_entry")},
      {"split_title_entry", R"({"platform": "steam"})", missing("localId", "split_title_entry")},
      {"update_session", "{}", missing("id", "update_session")},
      {"update_session", R"({"id": 1, "startedAt": 1})", missing("endedAt", "update_session")},
      {"delete_session", R"({"id": 1.5})",
       invalid("id", "delete_session", "invalid type: floating point `1.5`, expected i64")},
      {"add_manual_session", R"({"titleId": 1, "platform": "steam", "startedAt": 1})",
       missing("endedAt", "add_manual_session")},
      {"add_manual_session", R"({"titleId": 1, "startedAt": 1, "endedAt": 2})",
       missing("platform", "add_manual_session")},
      {"get_timeline", R"({"platform": 3})",
       invalid("platform", "get_timeline", "invalid type: integer `3`, expected a string")},
      {"get_timeline", R"({"before": "x"})",
       invalid("before", "get_timeline", "invalid type: string \"x\", expected struct Cursor")},
      {"get_timeline", R"({"before": [1]})",
       invalid("before", "get_timeline", "invalid length 1, expected struct Cursor with 2 elements")},
      {"get_timeline", R"({"before": {"startedAt": 1}})", invalid("before", "get_timeline", "missing field `id`")},
      {"get_timeline", R"({"limit": "5"})",
       invalid("limit", "get_timeline", "invalid type: string \"5\", expected i64")},
      {"set_app_tracking", "{}", missing("enabled", "set_app_tracking")},
      {"add_tracked_app", R"({"exeName": "a.exe", "name": "A"})", missing("mode", "add_tracked_app")},
      {"update_tracked_app", R"({"id": 1, "name": "A", "mode": "focus"})", missing("enabled", "update_tracked_app")},
      {"delete_tracked_app", "{}", missing("id", "delete_tracked_app")},
  };
  // Each case has one wrong or absent key. The reply names that key, and no events may be emitted
  // because nothing ran.
  for (const auto& c : cases) {
    Answer a = call(c.command, json::parse(c.args));
    ASSERT_TRUE(a.error) << c.command << " " << c.args;
    EXPECT_EQ(*a.error, c.error) << c.args;
    EXPECT_TRUE(a.events.empty()) << c.command;
  }
}

// Arguments of the right JSON kind that no command may take: refused before anything runs.
TEST_F(CommandWiring, ArgumentsThatCannotBeTakenAreRefused) {
  // A payload of another JSON kind is reported under the key "args"; an array is described as a
  // "sequence".
  const auto not_a_map = [](const std::string& command, const std::string& what) {
    return invalid("args", command, "invalid type: " + what + ", expected a map");
  };
  // Monitor ids are limited to 64 bytes and may not hold control characters, / or \.
  const std::string monitor_form = ", expected a monitor id (at most 64 bytes, no control characters, no / or \\)";
  // shown is the id as the error quotes it: control characters escaped, and a very long id cut to
  // 200 characters plus an ellipsis.
  const auto bad_monitor = [&](const std::string& shown) {
    return invalid("monitor", "set_crosshair_monitor", "invalid value: string " + shown + monitor_form);
  };
  struct Case {
    std::string command;
    json args;
    std::string error;
  } cases[] = {
      // only optional arguments (or none): a payload that is not an object is not "none"
      {"set_clips_settings", "s", not_a_map("set_clips_settings", "string \"s\"")},
      {"set_clips_settings", 42, not_a_map("set_clips_settings", "integer `42`")},
      {"get_timeline", "s", not_a_map("get_timeline", "string \"s\"")},
      {"get_timeline", 42, not_a_map("get_timeline", "integer `42`")},
      {"list_clips", "s", not_a_map("list_clips", "string \"s\"")},
      {"list_clips", json::array({1}), not_a_map("list_clips", "sequence")},
      {"window_ready", "s", not_a_map("window_ready", "string \"s\"")},
      {"window_ready", 42, not_a_map("window_ready", "integer `42`")},
      {"startup_begin", "s", not_a_map("startup_begin", "string \"s\"")},
      {"startup_begin", true, not_a_map("startup_begin", "boolean `true`")},
      {"get_games", 42, not_a_map("get_games", "integer `42`")},
      {"set_afk_minutes", json::array({5}), not_a_map("set_afk_minutes", "sequence")},
      // null is no arguments at all
      {"set_afk_minutes", nullptr, missing("minutes", "set_afk_minutes")},
      {"set_crosshair_config",
       {{"config", json::array({"t", "#000000", 1, 6, 2, 2, 2, 10, true, 1, "#000000", false, 0})}},
       invalid("config", "set_crosshair_config",
               "invalid length 13, expected struct CrosshairConfig with 12 elements")},
      {"set_crosshair_monitor",
       {{"monitor", std::string(2'000'000, 'x')}},
       bad_monitor("\"" + std::string(200, 'x') + "…\"")},
      {"set_crosshair_monitor", {{"monitor", "../../etc/passwd"}}, bad_monitor("\"../../etc/passwd\"")},
      {"set_crosshair_monitor", {{"monitor", std::string("steam\0x", 7)}}, bad_monitor("\"steam\\u0000x\"")},
      {"set_crosshair_monitor", {{"monitor", "DP-1\x1b[2J"}}, bad_monitor("\"DP-1\\u001b[2J\"")},
      {"set_crosshair_monitor", {{"monitor", std::string(65, 'm')}}, bad_monitor("\"" + std::string(65, 'm') + "\"")},
  };
  // Every case must be refused, with no events, before the command does anything.
  for (const auto& c : cases) {
    Answer a = call(c.command, c.args);
    ASSERT_TRUE(a.error) << c.command << " " << c.args.dump().substr(0, 80);
    EXPECT_EQ(*a.error, c.error) << c.command;
    EXPECT_TRUE(a.events.empty()) << c.command;
  }
  // No refused call stored a monitor.
  EXPECT_FALSE(*meta_get(db(), "crosshair_monitor"));

  // Null and absent arguments are the same for a command that reads none or only optional ones.
  EXPECT_TRUE(call("get_games", nullptr).value);
  EXPECT_TRUE(call("get_timeline", nullptr).value);
  // The longest monitor id and one of a monitor that is not connected are taken.
  EXPECT_TRUE(call("set_crosshair_monitor", {{"monitor", std::string(64, 'm')}}).value);
  EXPECT_TRUE(call("set_crosshair_monitor", {{"monitor", "HDMI-A-9"}}).value);
  // The later accepted id overwrites the earlier one in meta.
  EXPECT_EQ(*meta_get(db(), "crosshair_monitor"), "HDMI-A-9");
}

TEST_F(CommandWiring, SettingsInfoOfAFreshState) {
  // TempLog installs a log file, so logPath is a string ending in that file's name.
  TempLog log;
  Answer a = call("get_settings_info");
  ASSERT_TRUE(a.value);
  const ordered_json& v = *a.value;
  EXPECT_EQ(keys(v), (std::vector<std::string>{"steamPath",
                                               "libraries",
                                               "pollIntervalSeconds",
                                               "databasePath",
                                               "databaseOk",
                                               "databaseError",
                                               "databaseSizeBytes",
                                               "storedSessions",
                                               "scanWarnings",
                                               "lastScanAt",
                                               "closeToTray",
                                               "onlineMetadata",
                                               "metadataSyncRunning",
                                               "metadataCount",
                                               "coverCount",
                                               "libraryGameCount",
                                               "imageCacheBytes",
                                               "metadataSyncedAt",
                                               "appVersion",
                                               "imageDir",
                                               "trackingPaused",
                                               "afkMinutes",
                                               "inMemory",
                                               "logPath",
                                               "backupAt"}));
  EXPECT_EQ(v["steamPath"], nullptr);
  EXPECT_EQ(v["libraries"], ordered_json::array());
  EXPECT_EQ(v["pollIntervalSeconds"], 3);
  EXPECT_EQ(v["databaseOk"], true);
  EXPECT_EQ(v["databaseError"], nullptr);
  EXPECT_EQ(v["storedSessions"], 0);
  EXPECT_EQ(v["lastScanAt"], nullptr);
  EXPECT_EQ(v["closeToTray"], true);
  EXPECT_EQ(v["onlineMetadata"], true);
  EXPECT_EQ(v["appVersion"], "0.1.0");
  // 0 means AFK detection is off, as the log line of the AfkMinutes case for 0 shows.
  EXPECT_EQ(v["afkMinutes"], 0);
  EXPECT_EQ(v["inMemory"], false);
  ASSERT_TRUE(v["logPath"].is_string());
  EXPECT_TRUE(v["logPath"].get<std::string>().ends_with("orrelin.log"));
  EXPECT_EQ(v["backupAt"], nullptr);
  EXPECT_TRUE(a.events.empty());
}

TEST_F(CommandWiring, SettingsInfoOfARunWithoutStorage) {
  // The in-memory path plus the storage note make the reply report no storage: databaseOk false,
  // the note's text as databaseError, and a size of 0.
  state().database_path = ":memory:";
  state().storage_note = kStorageNoteInMemory;
  // With no log installed, logPath becomes null.
  log_uninstall();
  const ordered_json v = *call("get_settings_info").value;
  EXPECT_EQ(v["databasePath"], ":memory:");
  EXPECT_EQ(v["inMemory"], true);
  EXPECT_EQ(v["databaseOk"], false);
  EXPECT_EQ(v["databaseError"], "Start ohne Speicherung gewählt");
  EXPECT_EQ(v["databaseSizeBytes"], 0);
  EXPECT_EQ(v["logPath"], nullptr);
  EXPECT_EQ(v["backupAt"], nullptr);
}

TEST_F(CommandWiring, SettingsInfoReadsFilesScanAndStoredTimes) {
  TempDir dir;
  // 1234 bytes, read back as databaseSizeBytes.
  write_file(dir / "orrelin.db", std::string(1234, 'x'));
  write_file(dir / "orrelin.backup.db", "b");
  // The backup's modification time is set to now; backupAt is expected within five seconds of the
  // current time.
  std::filesystem::last_write_time(dir / "orrelin.backup.db", std::filesystem::file_time_type::clock::now());
  // The cover's 100 bytes show up as imageCacheBytes.
  write_file(dir / "images" / "steam" / "1" / "cover.jpg", std::string(100, 'c'));
  state().database_path = (dir / "orrelin.db").string();
  state().image_dir = dir / "images";
  std::filesystem::create_directories(dir / "lib1" / "steamapps");
  SteamScan scan;
  scan.steam_path = dir / "steam";
  // lib1 has a steamapps folder and reports exists true; lib2 has none and reports exists false.
  scan.libraries = {dir / "lib1", dir / "lib2"};  // lib2 has no steamapps (any more)
  // Both scanned games carry lib2 as their library path, so lib2 reports gameCount 2 and lib1
  // reports 0.
  for (uint32_t id : {1u, 2u}) {
    LibraryGame g;
    g.app_id = id;
    g.library_path = (dir / "lib2").string();
    scan.games.push_back(g);
  }
  scan.warnings = {"w1"};
  state().library.steam_scan.set(scan);
  add_title(db(), "A", "a");
  add_game(db(), GameRow{.app_id = 1, .name = "A", .title_id = 1});
  add_metadata(db(), MetadataRow{.app_id = 1, .store_name = "A"});

  // Each stored text goes into both time keys. Only a whole base-10 integer in int64 range, with
  // at most a leading sign, is read. For example "+1700000000" reads as 1700000000,
  // "9223372036854775808" is one past INT64_MAX and gives null, and "12 " with a trailing space
  // gives null.
  struct Case {
    const char* stored;
    ordered_json expected;
  } cases[] = {{"+1700000000", 1700000000},
               {"-5", -5},
               {"1e9", nullptr},
               {"", nullptr},
               {"9223372036854775808", nullptr},
               {"-9223372036854775808", INT64_MIN},
               {"12 ", nullptr}};
  for (const auto& c : cases) {
    ASSERT_TRUE(meta_set(db(), "last_scan_at", c.stored));
    ASSERT_TRUE(meta_set(db(), "metadata_synced_at", c.stored));
    const ordered_json v = *call("get_settings_info").value;
    EXPECT_EQ(v["lastScanAt"], c.expected) << c.stored;
    EXPECT_EQ(v["metadataSyncedAt"], c.expected) << c.stored;
  }
  const ordered_json v = *call("get_settings_info").value;
  EXPECT_EQ(v["steamPath"], (dir / "steam").string());
  EXPECT_EQ(v["libraries"][0], (ordered_json{{"path", (dir / "lib1").string()}, {"exists", true}, {"gameCount", 0}}));
  EXPECT_EQ(v["libraries"][1], (ordered_json{{"path", (dir / "lib2").string()}, {"exists", false}, {"gameCount", 2}}));
  EXPECT_EQ(v["scanWarnings"], ordered_json::array({"w1"}));
  EXPECT_EQ(v["databaseSizeBytes"], 1234);
  EXPECT_EQ(v["imageCacheBytes"], 100);
  // One metadata row and one games row were added, giving metadataCount and libraryGameCount of 1;
  // coverCount stays 0.
  EXPECT_EQ(v["metadataCount"], 1);
  EXPECT_EQ(v["coverCount"], 0);
  EXPECT_EQ(v["libraryGameCount"], 1);
  ASSERT_TRUE(v["backupAt"].is_number_integer());
  EXPECT_NEAR(v["backupAt"].get<int64_t>(), time(nullptr), 5);
}

TEST_F(CommandWiring, PauseEndsOpenSessionsAndResumeRunsATick) {
  // The fixture clock's time; sessions are placed relative to it.
  const int64_t now = fixture_.clock->now;
  add_title(db(), "Game", "game");
  add_game(db(), GameRow{.app_id = 10, .name = "Game", .title_id = 1});
  // An open session, last seen 3 seconds before now.
  const int64_t running = add_session(
      db(), SessionRow{.app_id = 10, .game_name = "Game", .started_at = now - 600, .last_seen_at = now - 3});
  // Loads the open database session into the in-memory tracker so that pausing has one to end.
  ASSERT_TRUE(restore_tracked_sessions(state()));
  ASSERT_EQ(steam_sessions_copy(state()).open_sessions.size(), 1u);

  Answer paused = call("set_tracking_paused", {{"paused", true}});
  ASSERT_TRUE(paused.value) << paused.error.value_or("");
  EXPECT_EQ((*paused.value)["state"], "paused");
  EXPECT_EQ((*paused.value)["activeGames"], ordered_json::array());
  // Pausing emits the status first and the session change last; other events may come between
  // them.
  ASSERT_GE(paused.events.size(), 2u);
  EXPECT_EQ(paused.events.front(), "tracking-status");
  EXPECT_EQ(paused.events.back(), "sessions-changed");
  EXPECT_TRUE(steam_sessions_copy(state()).open_sessions.empty());
  auto row = session_by_id(db(), running);
  ASSERT_TRUE(row);
  EXPECT_EQ(row->status, "completed");
  // The session is closed at its last-seen time, not at the moment of pausing.
  EXPECT_EQ(row->ended_at, now - 3);
  EXPECT_EQ(*meta_get(db(), "tracking_paused"), "1");
  EXPECT_TRUE(state().tracking_paused);

  // Twice: stores again, still one tick and the event.
  Answer again = call("set_tracking_paused", {{"paused", true}});
  EXPECT_EQ(again.events.back(), "sessions-changed");
  EXPECT_EQ((*again.value)["state"], "paused");

  Answer resumed = call("set_tracking_paused", {{"paused", false}});
  // After resuming, the state is whatever the new tick reports, other than paused.
  EXPECT_NE((*resumed.value)["state"], "paused");
  EXPECT_EQ(*meta_get(db(), "tracking_paused"), "0");
  EXPECT_FALSE(state().tracking_paused);
  EXPECT_EQ(resumed.events.front(), "tracking-status");
}

TEST_F(CommandWiring, PauseRefusedWhenTheSettingCannotBeStored) {
  // Without the meta table the setting cannot be written.
  exec_sql(db(), "DROP TABLE meta");
  Answer a = call("set_tracking_paused", {{"paused", true}});
  ASSERT_TRUE(a.error);
  EXPECT_TRUE(a.error->starts_with("Datenbankfehler: ")) << *a.error;
  // The flag stays off and no events are emitted, which shows the value is stored before the flag
  // is set.
  EXPECT_FALSE(state().tracking_paused);
  EXPECT_TRUE(a.events.empty());
}

TEST_F(CommandWiring, SwitchesAreStoredThenSet) {
  struct Case {
    const char* command;
    const char* key;
    // The atomic flag in AppState that the command sets.
    std::atomic<bool>* flag;
  } cases[] = {{"set_close_to_tray", "close_to_tray", &state().close_to_tray},
               {"set_online_metadata", "online_metadata", &state().online_metadata}};
  for (const auto& c : cases) {
    // Each switch is turned off and then on, checking the stored "0"/"1" and the flag after each
    // call.
    for (bool on : {false, true}) {
      Answer a = call(c.command, {{"enabled", on}});
      EXPECT_EQ(a.value, ordered_json(nullptr)) << c.command;
      EXPECT_TRUE(a.events.empty());
      EXPECT_EQ(*meta_get(db(), c.key), on ? "1" : "0");
      EXPECT_EQ(c.flag->load(), on);
    }
  }
  // The last loop left both flags on. After this drop each store fails, and the flags must stay
  // on.
  exec_sql(db(), "DROP TABLE meta");
  for (const auto& c : cases) {
    Answer a = call(c.command, {{"enabled", false}});
    ASSERT_TRUE(a.error);
    EXPECT_TRUE(a.error->starts_with("Datenbankfehler: "));
    EXPECT_TRUE(c.flag->load()) << "switch unchanged after a failed store";
  }
}

TEST_F(CommandWiring, AfkMinutes) {
  TempLog log;
  struct Case {
    uint32_t minutes;
    std::optional<std::string> error;
    // The log text expected once for an accepted value; refused values have none.
    const char* line;
  } cases[] = {
      {10, {}, "AFK-Erkennung: 10 Minuten"},
      {15, {}, "AFK-Erkennung: 15 Minuten"},
      {30, {}, "AFK-Erkennung: 30 Minuten"},
      {60, {}, "AFK-Erkennung: 60 Minuten"},
      {0, {}, "AFK-Erkennung ausgeschaltet"},
      {5, "Ungültige Zeit für AFK: 5 Minuten", nullptr},
      {61, "Ungültige Zeit für AFK: 61 Minuten", nullptr},
  };
  for (const auto& c : cases) {
    // Reset before each case, so a refused value can be seen to leave 15 in place. 0, 10, 15, 30
    // and 60 are accepted; 5 and 61 are refused with the value in the error.
    state().afk_minutes = 15;
    Answer a = call("set_afk_minutes", {{"minutes", c.minutes}});
    if (c.error) {
      EXPECT_EQ(a.error, c.error);
      EXPECT_EQ(state().afk_minutes.load(), 15u);
    } else {
      EXPECT_EQ(a.value, ordered_json(nullptr));
      EXPECT_EQ(state().afk_minutes.load(), c.minutes);
      EXPECT_EQ(*meta_get(db(), "afk_minutes"), std::to_string(c.minutes));
      EXPECT_EQ(log.count(c.line), 1) << c.line;
    }
  }
  exec_sql(db(), "DROP TABLE meta");
  state().afk_minutes = 15;
  EXPECT_TRUE(call("set_afk_minutes", {{"minutes", 30}}).error->starts_with("Datenbankfehler: "));
  EXPECT_EQ(state().afk_minutes.load(), 15u);
  // The one match is the line from the accepted 30 in the table above.
  EXPECT_EQ(log.count("AFK-Erkennung: 30"), 1) << "nothing logged for the failed store";
}

TEST_F(CommandWiring, PlayStatus) {
  const int64_t title = add_title(db(), "Game", "game");
  // Reads the title's stored play_status; NULL comes back as nullopt.
  auto stored = [&] {
    auto stmt = db().prepare("SELECT play_status FROM game_titles WHERE id = ?1");
    stmt->bind(1, title);
    (void)stmt->step();
    return stmt->opt_text(0);
  };
  struct Case {
    json args;
    std::optional<std::string> error;
    // The stored status once the call returns.
    std::optional<std::string> after;
  } cases[] = {
      {{{"titleId", title}, {"status", "playing"}}, {}, "playing"},
      {{{"titleId", title}, {"status", "Playing"}}, "Unbekannter Status: Playing", "playing"},
      {{{"titleId", title}, {"status", " dropped"}}, "Unbekannter Status:  dropped", "playing"},
      {{{"titleId", title}, {"status", "completed"}}, {}, "completed"},
      {{{"titleId", title}, {"status", nullptr}}, {}, std::nullopt},
      {{{"titleId", title}, {"status", "dropped"}}, {}, "dropped"},
      {{{"titleId", title}}, {}, std::nullopt},
      {{{"titleId", 4711}, {"status", "playing"}}, "Das Spiel (ID 4711) ist nicht bekannt.", std::nullopt},
  };
  // Status names must match exactly: "Playing" and " dropped" are refused and leave "playing" in
  // place. A null or absent status clears it. Only accepted calls emit library-changed.
  for (const auto& c : cases) {
    Answer a = call("set_play_status", c.args);
    EXPECT_EQ(a.error, c.error) << c.args.dump();
    EXPECT_EQ(a.events, c.error ? std::vector<std::string>{} : std::vector<std::string>{"library-changed"});
    EXPECT_EQ(stored(), c.after) << c.args.dump();
  }
}

// The flag of the row that platform and app id name; an id without a row (0 included) changes
// nothing and is answered and announced all the same.
TEST_F(CommandWiring, IgnoredFlagOfALibraryEntry) {
  // An Epic row with app id 0 and a Steam row; flags are read back ordered by name.
  add_game(db(), GameRow{.platform = "epic", .app_id = 0, .name = "Epic Zero"});
  add_game(db(), GameRow{.app_id = 730, .name = "Steam Game"});
  using Flags = std::vector<std::pair<std::string, int64_t>>;
  auto flags = [&] {
    Flags out;
    auto stmt = db().prepare("SELECT name, ignored FROM games ORDER BY name");
    while (*stmt->step()) out.emplace_back(stmt->text(0), stmt->int64(1));
    return out;
  };
  // Without platform, or with platform null, the id is taken as Steam. So id 0 alone leaves the
  // Epic row unset, and clearing it with platform null leaves it set. Setting an already set flag
  // changes nothing.
  struct Case {
    json args;
    Flags after;
  } cases[] = {
      {{{"appId", 0}, {"ignored", true}}, {{"Epic Zero", 0}, {"Steam Game", 0}}},
      {{{"appId", 731}, {"ignored", true}, {"platform", "steam"}}, {{"Epic Zero", 0}, {"Steam Game", 0}}},
      {{{"appId", 730}, {"ignored", true}}, {{"Epic Zero", 0}, {"Steam Game", 1}}},
      {{{"appId", 730}, {"ignored", true}}, {{"Epic Zero", 0}, {"Steam Game", 1}}},
      {{{"appId", 0}, {"ignored", true}, {"platform", "epic"}}, {{"Epic Zero", 1}, {"Steam Game", 1}}},
      {{{"appId", 0}, {"ignored", false}, {"platform", nullptr}}, {{"Epic Zero", 1}, {"Steam Game", 1}}},
  };
  for (const auto& c : cases) {
    Answer a = call("set_game_ignored", c.args);
    EXPECT_EQ(a.value, ordered_json(nullptr)) << c.args.dump() << " " << a.error.value_or("");
    EXPECT_EQ(a.events, std::vector<std::string>{"library-changed"}) << c.args.dump();
    EXPECT_EQ(flags(), c.after) << c.args.dump();
  }
}

TEST_F(CommandWiring, ResetKeepsRunningRows) {
  const int64_t now = fixture_.clock->now;
  // Running: no end time.
  add_session(db(), SessionRow{.app_id = 1, .game_name = "A", .started_at = now - 100});  // active
  add_session(db(), SessionRow{.app_id = 1, .game_name = "A", .started_at = now - 900, .ended_at = now - 800});
  add_session(
      db(),
      SessionRow{
          .app_id = 2, .game_name = "B", .started_at = now - 700, .ended_at = now - 600, .status = "interrupted"});
  // Adds one running and one finished app session for the first tracked app.
  exec_sql(db(),
           "INSERT INTO app_sessions (app_id, started_at, ended_at, last_seen_at, duration_seconds, status) "
           "SELECT id, 1, NULL, 5, 4, 'active' FROM tracked_apps LIMIT 1;"
           "INSERT INTO app_sessions (app_id, started_at, ended_at, last_seen_at, duration_seconds, status) "
           "SELECT id, 1, 20, 20, 19, 'completed' FROM tracked_apps LIMIT 1;");
  // The value is the number of deleted rows: two finished sessions and one finished app session
  // make 3, and both active rows remain.
  Answer a = call("reset_tracking_data");
  EXPECT_EQ(a.value, ordered_json(3));
  EXPECT_EQ(a.events, (std::vector<std::string>{"sessions-changed", "apps-changed"}));
  ASSERT_EQ(all_sessions(db()).size(), 1u);
  EXPECT_EQ(all_sessions(db())[0].status, "active");
  ASSERT_EQ(all_app_sessions(db()).size(), 1u);
  EXPECT_EQ(all_app_sessions(db())[0].status, "active");
  // Nothing finished is left, so 0.
  EXPECT_EQ(call("reset_tracking_data").value, ordered_json(0));

  exec_sql(db(), "DROP TABLE app_sessions");
  Answer failed = call("reset_tracking_data");
  ASSERT_TRUE(failed.error);
  // The database's own message follows the prefix.
  EXPECT_EQ(*failed.error, "Datenbankfehler: no such table: app_sessions");
  EXPECT_TRUE(failed.events.empty());
}

TEST_F(CommandWiring, Autostart) {
  TempDir home;
  // Points the autostart folder into a temporary home.
  ScopedEnv xdg("XDG_CONFIG_HOME", (home / "config").string());
  TempLog log;
  const auto entry = home / "config" / "autostart" / "orrelin.desktop";
  struct Case {
    bool enabled;
    const char* line;
  } cases[] = {{false, "Autostart ausgeschaltet"},
               {true, "Autostart eingeschaltet"},
               {true, "Autostart eingeschaltet"},
               {false, "Autostart ausgeschaltet"}};
  // Expected log line counts, raised after each call.
  int on = 0, off = 0;
  for (const auto& c : cases) {
    Answer a = call("set_autostart", {{"enabled", c.enabled}});
    ASSERT_TRUE(a.value) << a.error.value_or("");
    // pointsElsewhere is false while the entry is the one this command wrote.
    EXPECT_EQ(*a.value, (ordered_json{{"enabled", c.enabled}, {"pointsElsewhere", false}}));
    EXPECT_EQ(std::filesystem::exists(entry), c.enabled);
    EXPECT_EQ(*call("get_autostart").value, *a.value);
    (c.enabled ? on : off)++;
    EXPECT_EQ(log.count("Autostart eingeschaltet"), on);
    EXPECT_EQ(log.count("Autostart ausgeschaltet"), off);
  }
  // An entry naming another program.
  write_file(entry, "[Desktop Entry]\nType=Application\nExec=/elsewhere/orrelin --autostart\n");
  EXPECT_EQ(*call("get_autostart").value, (ordered_json{{"enabled", true}, {"pointsElsewhere", true}}));

  // The folder cannot be created: refused, nothing logged.
  write_file(home / "blocked", "");
  ScopedEnv blocked("XDG_CONFIG_HOME", (home / "blocked").string());
  Answer failed = call("set_autostart", {{"enabled", true}});
  ASSERT_TRUE(failed.error);
  EXPECT_TRUE(failed.error->starts_with("Einstellung für den Autostart nicht zugänglich: ")) << *failed.error;
  EXPECT_EQ(log.count("eingeschaltet"), on);
}

TEST_F(CommandWiring, FrontendErrorsStayOneLine) {
  TempLog log;
  // Carriage return and newlines come out as backslash escapes, so the forged "ERROR" stays inside
  // one log line.
  EXPECT_EQ(call("log_frontend_error", {{"message", "a\r\nFAKE ERROR x\nb"}}).value, ordered_json(nullptr));
  EXPECT_EQ(log.count("ERROR Oberfläche: a\\r\\nFAKE ERROR x\\nb\n"), 1) << log.text();
  // Exactly one newline, the line's own terminator.
  EXPECT_EQ(log.count("\n"), 1);

  // 5000 two-byte characters; the cut keeps 2000 characters, which is 4000 bytes, and adds an
  // ellipsis.
  std::string long_text;
  for (int i = 0; i < 5000; ++i) long_text += "ä";
  EXPECT_EQ(frontend_error_line(long_text), "Oberfläche: " + long_text.substr(0, 4000) + "…");
  // The limit counts characters, not bytes: 1999 ASCII characters plus a three-byte euro sign make
  // 2000 kept characters, and only the x is cut.
  EXPECT_EQ(frontend_error_line(std::string(1999, 'a') + "€x"), "Oberfläche: " + std::string(1999, 'a') + "€…");
  // 2000 newlines fit the limit and each escapes to two bytes, so 4000 bytes follow the prefix
  // with no ellipsis; the cut is made before escaping.
  EXPECT_EQ(frontend_error_line(std::string(2000, '\n')).size(), std::string("Oberfläche: ").size() + 4000);
  // Exactly 2000 characters are kept whole, without an ellipsis.
  EXPECT_EQ(frontend_error_line(std::string(2000, 'a')), "Oberfläche: " + std::string(2000, 'a'));

  // Every control character reaches the file escaped; a huge message is cut.
  EXPECT_EQ(call("log_frontend_error", {{"message", std::string("x\x1b[2Jy\0z\x7f\u009b\tw", 13)}}).value,
            ordered_json(nullptr));
  EXPECT_EQ(log.count("ERROR Oberfläche: x\\u001b[2Jy\\u0000z\\u007f\\u009b\\tw\n"), 1) << log.text();
  EXPECT_EQ(log.text().find('\x1b'), std::string::npos);
  EXPECT_EQ(log.text().find('\0'), std::string::npos);
  // 2,000,000 characters are logged as the first 2000 plus an ellipsis.
  call("log_frontend_error", {{"message", std::string(2'000'000, 'q')}});
  EXPECT_EQ(log.count("ERROR Oberfläche: " + std::string(2000, 'q') + "…\n"), 1);
  // Three logging calls, three lines.
  EXPECT_EQ(log.count("\n"), 3);
}

TEST_F(CommandWiring, OpenersGoThroughTheDesktop) {
  ScopedEnv website(kWebsiteUrlVariable, "https://quellarc.example");
  ScopedEnv community(kCommunityUrlVariable, "https://quellarc.example/discord");
  // A run without storage has no data folder.
  state().database_path = ":memory:";
  EXPECT_EQ(call("open_data_folder").error, "Kein Datenordner (Start ohne Speicherung).");
  EXPECT_TRUE(desktop_->opened.empty());

  TempDir dir;
  // The folder opened is the one holding the database file.
  state().database_path = (dir / "orrelin.db").string();
  EXPECT_EQ(call("open_data_folder").value, ordered_json(nullptr));
  EXPECT_EQ(call("open_website").value, ordered_json(nullptr));
  EXPECT_EQ(desktop_->opened,
            (std::vector<std::string>{"path " + dir.path().string(), "url https://quellarc.example"}));

  // From here every opener fails with this text, which the commands answer as their error.
  desktop_->fail = "Kein Programm für diesen Ordner";
  EXPECT_EQ(call("open_data_folder").error, "Kein Programm für diesen Ordner");
  EXPECT_EQ(call("open_website").error, "Kein Programm für diesen Ordner");

  // The label is the same with or without configured links, as the next test shows.
  EXPECT_EQ(*call("get_app_links").value, (ordered_json{{"websiteUrl", "https://quellarc.example"},
                                                        {"websiteLabel", "Quellarc"},
                                                        {"communityUrl", "https://quellarc.example/discord"}}));
}

TEST_F(CommandWiring, ABuildWithoutLinksNamesNone) {
  // Empty variables count as no link.
  ScopedEnv website(kWebsiteUrlVariable, "");
  ScopedEnv community(kCommunityUrlVariable, "");
  EXPECT_EQ(*call("get_app_links").value,
            (ordered_json{{"websiteUrl", nullptr}, {"websiteLabel", "Quellarc"}, {"communityUrl", nullptr}}));
  // Refused before the desktop is reached.
  EXPECT_EQ(call("open_website").error, "Es ist keine Website eingerichtet.");
  EXPECT_TRUE(desktop_->opened.empty());
}

TEST_F(CommandWiring, RescanWithoutSteam) {
  // The Steam locator registered here finds nothing, so the scan reports no path, zero counts and
  // one warning, and still announces a library change.
  Answer a = call("rescan_games");
  ASSERT_TRUE(a.value) << a.error.value_or("");
  EXPECT_EQ(*a.value, (ordered_json{{"steamPath", nullptr},
                                    {"libraryCount", 0},
                                    {"gameCount", 0},
                                    {"warnings", {"Steam wurde auf diesem PC nicht gefunden."}}}));
  EXPECT_EQ(a.events, (std::vector<std::string>{"library-changed"}));
}

TEST_F(CommandWiring, RefreshCopiesLibraryNamesIntoSessions) {
  // The library name that the sessions of app 5 take over.
  add_game(db(), GameRow{.app_id = 5, .name = "New Name", .installed = false});
  add_session(db(), SessionRow{.app_id = 5, .game_name = "Old Name", .started_at = 10, .ended_at = 20});
  add_session(db(), SessionRow{.app_id = 5, .game_name = "Old Name", .started_at = 30, .ended_at = 40});
  // App 6 has no library row, so its session keeps its name.
  add_session(db(), SessionRow{.app_id = 6, .game_name = "No Row", .started_at = 50, .ended_at = 60});
  // A psn session with the same app id is not renamed, so the match includes the platform.
  add_session(db(), SessionRow{.platform = "psn",
                               .app_id = 5,
                               .game_name = "PS Name",
                               .started_at = 70,
                               .ended_at = 80,
                               .source = "estimated"});
  Answer a = call("refresh_game_data");
  // Two Steam sessions renamed, so 2; a second run finds nothing to change and answers 0.
  EXPECT_EQ(a.value, ordered_json(2));
  EXPECT_EQ(a.events, (std::vector<std::string>{"library-changed", "sessions-changed"}));
  std::vector<std::string> names;
  for (const auto& s : all_sessions(db())) names.push_back(s.game_name);
  EXPECT_EQ(names, (std::vector<std::string>{"New Name", "New Name", "No Row", "PS Name"}));
  EXPECT_EQ(call("refresh_game_data").value, ordered_json(0));

  // A trigger that aborts every session update, then a new library name so the refresh has
  // something to write.
  exec_sql(db(),
           "CREATE TRIGGER no_rename BEFORE UPDATE ON sessions BEGIN SELECT RAISE(ABORT, 'kaputt'); END;"
           "UPDATE games SET name = 'Newer' WHERE app_id = 5");
  Answer failed = call("refresh_game_data");
  // The trigger's message follows the database error prefix, and a failed refresh emits no events.
  EXPECT_EQ(failed.error, "Datenbankfehler: kaputt");
  EXPECT_TRUE(failed.events.empty());
}

TEST_F(CommandWiring, EpicRescanWithoutLauncherData) {
  Answer a = call("epic_rescan");
  ASSERT_TRUE(a.value);
  // Without launcher data nothing is detected, yet lastScanAt is the fixture clock's now.
  EXPECT_EQ(*a.value, (ordered_json{{"detected", false},
                                    {"dataDir", nullptr},
                                    {"launcherRunning", false},
                                    {"gameCount", 0},
                                    {"installedCount", 0},
                                    {"games", ordered_json::array()},
                                    {"lastScanAt", fixture_.clock->now},
                                    {"scanWarnings", ordered_json::array()}}));
  EXPECT_EQ(a.events, (std::vector<std::string>{"library-changed"}));
}

TEST_F(CommandWiring, PlatformsOnAPcWithoutLaunchers) {
  Answer a = call("get_platforms");
  ASSERT_TRUE(a.value);
  // Fixed key order: steam, epic, psn.
  EXPECT_EQ(keys(*a.value), (std::vector<std::string>{"steam", "epic", "psn"}));
  EXPECT_EQ((*a.value)["steam"], (ordered_json{{"installed", false},
                                               {"path", nullptr},
                                               {"running", false},
                                               {"gameCount", 0},
                                               {"libraryCount", 0},
                                               {"userName", nullptr},
                                               {"steamId", nullptr},
                                               {"lastScanAt", nullptr},
                                               {"scanWarnings", ordered_json::array()}}));
  EXPECT_EQ((*a.value)["epic"]["lastScanAt"], nullptr);
  // Defaults of an account never connected, including a poll interval of 60.
  EXPECT_EQ((*a.value)["psn"], (ordered_json{{"connected", false},
                                             {"state", "disconnected"},
                                             {"onlineId", nullptr},
                                             {"consentAt", nullptr},
                                             {"connectedAt", nullptr},
                                             {"lastSyncAt", nullptr},
                                             {"lastSyncStatus", nullptr},
                                             {"message", nullptr},
                                             {"retryAt", nullptr},
                                             {"presence", nullptr},
                                             {"presenceCheckedAt", nullptr},
                                             {"pollIntervalSeconds", 60},
                                             {"titleCount", 0},
                                             {"importedSeconds", 0}}));
  EXPECT_TRUE(a.events.empty());
}

TEST_F(CommandWiring, PlatformsReadTheSteamAccount) {
  TempDir dir;
  SteamScan scan;
  scan.steam_path = dir / "steam";
  scan.libraries = {dir / "steam"};
  state().library.steam_scan.set(scan);
  // Two accounts: one with the higher Timestamp and one marked MostRecent; the marked one is
  // chosen.
  write_file(dir / "steam" / "config" / "loginusers.vdf", R"("users"
{
  "76561198000000001" { "PersonaName" "older" "MostRecent" "0" "Timestamp" "200" }
  "76561198000000002" { "PersonaName" "marked" "MostRecent" "1" "Timestamp" "100" }
})");
  // Stored with a leading plus and read back as 42.
  ASSERT_TRUE(meta_set(db(), "last_scan_at", "+42"));
  const ordered_json steam = (*call("get_platforms").value)["steam"];
  EXPECT_EQ(steam["installed"], true);
  EXPECT_EQ(steam["userName"], "marked");
  EXPECT_EQ(steam["steamId"], "76561198000000002");
  EXPECT_EQ(steam["libraryCount"], 1);
  EXPECT_EQ(steam["lastScanAt"], 42);

  // An account list that is no plain file is passed over without blocking the reply.
  for (const UnusualFileCase& c : kUnusualFiles) {
    std::filesystem::remove(dir / "steam" / "config" / "loginusers.vdf");
    make_unusual_file(dir / "steam" / "config" / "loginusers.vdf", c.kind);
    const ordered_json again = (*call("get_platforms").value)["steam"];
    EXPECT_EQ(again["installed"], true) << c.what;
    EXPECT_EQ(again["userName"], nullptr) << c.what;
  }
}

// An account marked MostRecent "1" wins; otherwise the highest Timestamp, with a leading plus
// accepted; on a tie, the first in the file. An id one digit short of the others, or with a
// letter, is passed over. An account without PersonaName gives a null name, and a users entry that
// is not an object, or no users key at all, gives no account.
TEST(SteamAccountChoice, MostRecentThenTimestampThenFileOrder) {
  struct Case {
    const char* users;
    std::optional<SteamAccount> expected;
  } cases[] = {
      {R"("users" { "76561198000000001" { "PersonaName" "a" "Timestamp" "300" }
                    "76561198000000002" { "PersonaName" "b" "MostRecent" "1" "Timestamp" "100" } })",
       SteamAccount{"76561198000000002", "b"}},
      {R"("users" { "76561198000000001" { "PersonaName" "a" "Timestamp" "100" }
                    "76561198000000002" { "PersonaName" "b" "Timestamp" "+300" } })",
       SteamAccount{"76561198000000002", "b"}},
      {R"("users" { "76561198000000001" { "PersonaName" "a" "Timestamp" "100" }
                    "76561198000000002" { "PersonaName" "b" "Timestamp" "100" } })",
       SteamAccount{"76561198000000001", "a"}},
      {R"("users" { "7656119800000000" { "PersonaName" "short" "MostRecent" "1" }
                    "7656119800000000x" { "PersonaName" "letter" "MostRecent" "1" }
                    "76561198000000003" { "Timestamp" "1e3" } })",
       SteamAccount{"76561198000000003", std::nullopt}},
      {R"("users" "text")", std::nullopt},
      {R"("other" { })", std::nullopt},
  };
  // parse_vdf reads the text and choose_steam_account picks from the parsed tree.
  for (const auto& c : cases) EXPECT_EQ(choose_steam_account(parse_vdf(c.users)), c.expected) << c.users;
}

TEST_F(CommandWiring, LibraryAndReportReads) {
  // Empty database: an empty game list, and an unknown title refused by id.
  EXPECT_EQ(call("get_games").value, ordered_json::array());
  EXPECT_EQ(call("get_title_detail", {{"titleId", 4711}}).error, "Das Spiel (ID 4711) ist nicht bekannt.");
  Answer dash = call("get_dashboard");
  ASSERT_TRUE(dash.value);
  EXPECT_EQ(keys(*dash.value), (std::vector<std::string>{"totalSeconds", "gamesPlayed", "sessionCount", "todaySeconds",
                                                         "recentSessions", "topGames", "importedSeconds"}));
  EXPECT_EQ((*dash.value)["totalSeconds"], 0);
  Answer status = call("get_tracking_status");
  EXPECT_EQ(keys(*status.value),
            (std::vector<std::string>{"state", "activeGames", "steamInstalled", "steamRunning", "installedGameCount",
                                      "lastPollAt", "pollIntervalSeconds", "warnings"}));

  const int64_t title = add_title(db(), "Game", "game");
  add_game(db(), GameRow{.app_id = 10, .name = "Game", .title_id = title});
  // One hour, 1000 to 4600 seconds, on the first day of the epoch.
  add_session(db(), SessionRow{.app_id = 10, .game_name = "Game", .started_at = 1000, .ended_at = 4600});
  Answer games = call("get_games");
  ASSERT_EQ(games.value->size(), 1u);
  EXPECT_EQ((*games.value)[0]["titleId"], title);
  EXPECT_EQ((*games.value)[0]["totalSeconds"], 3600);
  Answer detail = call("get_title_detail", {{"titleId", title}});
  EXPECT_EQ(keys(*detail.value), (std::vector<std::string>{"game", "sessions", "sessionTotal", "averageSeconds",
                                                           "longestSeconds", "firstPlayedAt"}));
  EXPECT_TRUE(games.events.empty() && detail.events.empty());
  // A request for 1 day is answered with days 7.
  Answer pattern = call("get_activity_pattern", {{"days", 1}});
  ASSERT_TRUE(pattern.value) << pattern.error.value_or("");
  EXPECT_EQ(keys(*pattern.value), (std::vector<std::string>{"days", "matrix", "totalSeconds", "maxSeconds"}));
  EXPECT_EQ((*pattern.value)["days"], 7);
  // days is required.
  EXPECT_EQ(call("get_activity_pattern").error, missing("days", "get_activity_pattern"));
  Answer day = call("get_day_sessions", {{"date", "1970-01-01"}});
  ASSERT_TRUE(day.value) << day.error.value_or("");
  EXPECT_EQ((*day.value)["seconds"], 3600);
  // Month 13 is refused, with the date in the text.
  EXPECT_EQ(call("get_day_sessions", {{"date", "1970-13-01"}}).error, "Ungültiges Datum: 1970-13-01");

  Answer analytics = call("get_analytics", {{"range", "all"}});
  ASSERT_TRUE(analytics.value) << analytics.error.value_or("");
  EXPECT_EQ(keys(*analytics.value),
            (std::vector<std::string>{"generatedAt", "hasData", "range", "overview", "summary", "daily", "weekly",
                                      "monthly", "topGames", "heatmap", "heatmapMaxSeconds", "records", "platforms",
                                      "mostPlayedPlatform", "pcSeconds", "consoleSeconds", "lifetime", "comparison",
                                      "hours"}));
  EXPECT_EQ((*analytics.value)["summary"]["playSeconds"], 3600);
  // With range all, the period starts at the first session's date.
  EXPECT_EQ((*analytics.value)["range"]["startDate"], "1970-01-01");
  EXPECT_TRUE(analytics.events.empty());
  // Absent and null dates are the same; a date of the wrong kind is an argument error.
  EXPECT_EQ(call("get_analytics", {{"range", "custom"}, {"start", nullptr}}).error, "Ungültiges Datum im Zeitraum.");
  EXPECT_EQ(call("get_analytics", {{"range", "custom"}, {"start", 20250101}}).error,
            invalid("start", "get_analytics", "invalid type: integer `20250101`, expected a string"));
  EXPECT_EQ(call("get_analytics").error, missing("range", "get_analytics"));
  // Range names are case-sensitive.
  EXPECT_EQ(call("get_analytics", {{"range", "Today"}}).error, "Unbekannter Zeitraum: Today");

  // Older sessions a page at a time: the limit held to 1 … 200, a negative offset read as 0, an
  // unknown title or a page past the end empty.
  add_session(db(), SessionRow{.app_id = 10, .game_name = "Game", .started_at = 5000, .ended_at = 5600});
  struct PageCase {
    json args;
    std::vector<int64_t> starts;
  };
  // With two sessions, limit 0 gives one row, offset -5 with limit 1 gives the newest as offset 0
  // would, and offset 2 is past both.
  const PageCase pages[] = {
      {{{"titleId", title}, {"offset", 0}}, {5000, 1000}},
      {{{"titleId", title}, {"offset", 1}, {"limit", 1}}, {1000}},
      {{{"titleId", title}, {"offset", 0}, {"limit", 0}}, {5000}},
      {{{"titleId", title}, {"offset", -5}, {"limit", 1}}, {5000}},
      {{{"titleId", title}, {"offset", 2}}, {}},
      {{{"titleId", 4711}, {"offset", 0}}, {}},
  };
  for (const auto& c : pages) {
    Answer page = call("get_title_sessions", c.args);
    ASSERT_TRUE(page.value) << c.args.dump() << page.error.value_or("");
    std::vector<int64_t> starts;
    for (const auto& r : *page.value) starts.push_back(r["startedAt"].get<int64_t>());
    EXPECT_EQ(starts, c.starts) << c.args.dump();
    EXPECT_TRUE(page.events.empty());
  }
}

TEST_F(CommandWiring, SessionCommandsPassThrough) {
  const int64_t now = fixture_.clock->now;
  const int64_t title = add_title(db(), "Game", "game");
  add_game(db(), GameRow{.app_id = 10, .name = "Game", .title_id = title});
  // A session from two hours to one hour before now; the reply carries its new id.
  Answer added = call("add_manual_session",
                      {{"titleId", title}, {"platform", "steam"}, {"startedAt", now - 7200}, {"endedAt", now - 3600}});
  ASSERT_TRUE(added.value) << added.error.value_or("");
  // Adding announces sessions first, then library.
  EXPECT_EQ(added.events, (std::vector<std::string>{"sessions-changed", "library-changed"}));
  const int64_t id = (*added.value)["id"];

  // The cursor may be an object or a two-element array of startedAt then id, and an unknown key
  // such as extra is ignored. The cursor (now, id + 1) lies after the new session, so that session
  // is the first row, even with limit 0.
  Answer object_form = call("get_timeline", {{"before", {{"startedAt", now}, {"id", id + 1}}}, {"limit", 0}});
  Answer array_form = call("get_timeline", {{"before", {now, id + 1}}, {"limit", 0}, {"extra", 1}});
  EXPECT_EQ(object_form.value, array_form.value);
  EXPECT_EQ((*array_form.value)["sessions"][0]["id"], id);
  EXPECT_EQ(call("get_timeline", {{"range", "gestern"}}).error, "Unbekannter Zeitraum: gestern");

  // An end 61 seconds past the clock is refused without events; 60 seconds past it is accepted
  // below.
  Answer edited = call("update_session", {{"id", id}, {"startedAt", now - 7000}, {"endedAt", now + 61}});
  EXPECT_TRUE(edited.error);
  EXPECT_TRUE(edited.events.empty());
  edited = call("update_session", {{"id", id}, {"startedAt", now - 7000}, {"endedAt", now + 60}});
  ASSERT_TRUE(edited.value) << edited.error.value_or("");
  EXPECT_EQ(edited.events, (std::vector<std::string>{"sessions-changed"}));

  Answer deleted = call("delete_session", {{"id", id}});
  EXPECT_EQ(deleted.value, ordered_json(nullptr));
  EXPECT_EQ(deleted.events, (std::vector<std::string>{"sessions-changed"}));
  // A second delete finds no row.
  EXPECT_EQ(call("delete_session", {{"id", id}}).error, "Session nicht gefunden.");
}

TEST_F(CommandWiring, ApplicationCommandsPassThrough) {
  Answer overview = call("get_apps_overview");
  ASSERT_TRUE(overview.value);
  EXPECT_EQ(keys(*overview.value),
            (std::vector<std::string>{"enabled", "paused", "apps", "days", "todaySeconds", "weekSeconds"}));
  EXPECT_EQ(call("set_app_tracking", {{"enabled", true}}).events, (std::vector<std::string>{"apps-changed"}));
  Answer added = call("add_tracked_app", {{"exeName", "Foo.exe"}, {"name", "Foo"}, {"mode", "focus"}});
  EXPECT_EQ(added.events, (std::vector<std::string>{"apps-changed"}));

  // One running process and a visible window with the same pid.
  ProcessInfo bar;
  bar.exe_name = "Bar.exe";
  bar.pid = 42;
  fixture_.processes->processes = {bar};
  fixture_.windows->windows = {WindowInfo{.title = "Bar window", .pid = 42, .visible = true}};
  Answer candidates = call("get_app_candidates");
  ASSERT_TRUE(candidates.value) << candidates.error.value_or("");
  // The exe name comes back lowercased, and the title comes from the window sharing its pid.
  EXPECT_EQ(*candidates.value, (ordered_json::array({{{"exeName", "bar.exe"}, {"title", "Bar window"}}})));
  // When the process list fails, the command answers with an error.
  fixture_.processes->fail = true;
  EXPECT_TRUE(call("get_app_candidates").error);
}

}  // namespace
