// The Discord commands through the real dispatcher: replies, what they store, what they hand to
// the presence state, their texts and failures.
#include <gtest/gtest.h>

#include "app/app_links.h"
#include "commands/dispatcher.h"
#include "db/meta.h"
#include "discord/discord_commands.h"
#include "support/fake_app.h"
#include "support/play_fixture.h"
#include "support/temp_dir.h"
#include "support/tracker_fakes.h"

namespace {

using nlohmann::json;
using nlohmann::ordered_json;
// Nineteen digits, the form an application id must have to count as valid.
constexpr const char* kId = "1234567890123456789";

// A Desktop that only records opened URLs; while fail is set, open_url returns that text as an I/O
// error and records nothing. Every other call succeeds without doing anything, and both pickers
// answer as if the user cancelled.
class OpenerOnly final : public Desktop {
 public:
  std::vector<std::string> opened;
  std::optional<std::string> fail;
  AppResult<void> open_url(const std::string& url) override {
    if (fail) return io_error(*fail);
    opened.push_back(url);
    return {};
  }
  AppResult<void> open_path(const std::filesystem::path&) override { return {}; }
  AppResult<void> reveal_file(const std::filesystem::path&) override { return {}; }
  AppResult<void> trash_file(const std::filesystem::path&) override { return {}; }
  AppResult<std::optional<std::filesystem::path>> pick_save_file(const std::string&, const std::string&,
                                                                 const std::vector<FileFilter>&) override {
    return std::nullopt;
  }
  AppResult<std::optional<std::filesystem::path>> pick_folder(const std::string&) override { return std::nullopt; }
};

// Holds what the single reply carried: a value on success, an error text on failure.
struct Answer {
  std::optional<ordered_json> value;
  std::optional<std::string> error;
};

class DiscordCommands : public ::testing::Test {
 protected:
  // Registers the tracker state and the fake desktop with the app, and makes Portal (Steam app
  // 400) the running game, so the status preview has an activity to show.
  DiscordCommands() {
    app.states().manage(fixture.state);
    app.states().manage<Desktop>(desktop);
    ActiveGame portal;
    portal.name = "Portal";
    portal.platform = "steam";
    portal.app_id = 400;
    portal.started_at = 1'699'999'000;
    fixture.state->tracking_status.active_games = {portal};
  }

  // Sends the command through the real dispatcher as if from the main window; it must be known by
  // name and answer exactly once.
  Answer call(const std::string& name, const json& args = json::object()) {
    auto out = std::make_shared<CapturedReply>();
    CommandRequest req;
    req.name = name;
    req.payload = args;
    req.app = &app;
    req.window = "main";
    req.reply = std::make_unique<CapturingReply>(out);
    EXPECT_TRUE(dispatch_command(req)) << name;
    EXPECT_EQ(out->answers, 1) << name;
    return {out->value, out->error};
  }
  // Reads one meta key under the database mutex; an empty result means the key was never written.
  std::optional<std::string> stored(const char* key) {
    MutexLock lock(fixture.state->db_mutex);
    return meta_get(fixture.state->db, key).value();
  }
  // Builds a presence with kId from the stored options, sets its first status and registers it
  // with the app. Until a test calls this, no presence exists, which is the state before the
  // start-up task ran.
  std::shared_ptr<DiscordPresence> add_presence(bool enabled = true) {
    DiscordPresenceConfig config = read_discord_presence_config(*fixture.state);
    auto p = std::make_shared<DiscordPresence>(kId, enabled, config);
    p->reset_status(initial_discord_status(true, enabled, config));
    app.states().manage(p);
    return p;
  }

  // Unsets the id variable, so each test starts without an id unless it sets one itself. The two
  // link variables give every test known website and invite URLs, used by the buttons and by
  // open_community.
  ScopedEnv no_id{"ORRELIN_DISCORD_APP_ID", std::nullopt};
  ScopedEnv website{kWebsiteUrlVariable, "https://quellarc.example"};
  ScopedEnv community{kCommunityUrlVariable, "https://quellarc.example/discord"};
  TrackerFixture fixture;
  FakeApp app;
  std::shared_ptr<OpenerOnly> desktop = std::make_shared<OpenerOnly>();
};

// With no presence the status is "not_configured" with no message, and the preview is built from
// the running game: its name, its platform's label and its start.
TEST_F(DiscordCommands, StatusBeforeTheStartUpTaskRan) {
  Answer a = call("get_discord_status");
  ASSERT_TRUE(a.value);
  EXPECT_EQ(a.value->dump(),
            R"({"configured":false,"enabled":false,"state":"not_configured","message":null,"preview":{)"
            R"("details":"Portal","state":"Steam","startedAt":1699999000,"largeImage":null,"largeText":null,)"
            R"("smallImage":null,"smallText":null,"buttons":[{"label":"Quellarc","url":"https://quellarc.example"},)"
            R"({"label":"Discord","url":"https://quellarc.example/discord"}]},"communityConfigured":true})");
  // An id makes the status "configured", but the state stays "not_configured" because there is
  // still no presence.
  ScopedEnv id("ORRELIN_DISCORD_APP_ID", kId);
  a = call("get_discord_status");
  EXPECT_EQ((*a.value)["configured"], true);
  EXPECT_EQ((*a.value)["state"], "not_configured");
}

// A new presence reports "connecting"; while it has no activity of its own, the preview falls back
// to the running game, and once it has one, the preview shows that.
TEST_F(DiscordCommands, StatusOfThePresenceWithAPreviewWhenItHasNone) {
  auto presence = add_presence();
  Answer a = call("get_discord_status");
  EXPECT_EQ((*a.value)["state"], "connecting");
  EXPECT_EQ((*a.value)["preview"]["details"], "Portal");
  DiscordActivity shown;
  shown.details = "Shown";
  shown.state = "Now";
  set_discord_status(*presence, app, "connected", std::nullopt, shown);
  a = call("get_discord_status");
  EXPECT_EQ((*a.value)["state"], "connected");
  EXPECT_EQ((*a.value)["preview"]["details"], "Shown");
}

// Switching on without an id is refused with this text, and nothing is written.
TEST_F(DiscordCommands, SwitchingOnNeedsAnApplicationId) {
  Answer a = call("set_discord_rpc", {{"enabled", true}});
  EXPECT_EQ(a.error, "Für Rich Presence fehlt noch die Discord Application ID (siehe README → Discord).");
  EXPECT_EQ(stored("discord_rpc"), std::nullopt);
  // Off is always allowed.
  TempLog log;
  a = call("set_discord_rpc", {{"enabled", false}});
  ASSERT_TRUE(a.value);
  EXPECT_EQ((*a.value)["state"], "not_configured");
  EXPECT_EQ(stored("discord_rpc"), "0");
  EXPECT_EQ(log.count("INFO  Discord Rich Presence ausgeschaltet"), 1);
  // The environment's id counts as built in.
  ScopedEnv id("ORRELIN_DISCORD_APP_ID", kId);
  a = call("set_discord_rpc", {{"enabled", true}});
  EXPECT_TRUE(a.value);
  EXPECT_EQ(stored("discord_rpc"), "1");
}

// The presence starts switched off; the command sets both its flag and its status and wakes its
// thread, which a zero wait already sees.
TEST_F(DiscordCommands, TheSwitchReachesThePresenceAndWakesIt) {
  TempLog log;
  auto presence = add_presence(false);
  Answer a = call("set_discord_rpc", {{"enabled", true}});
  ASSERT_TRUE(a.value) << a.error.value_or("");
  EXPECT_TRUE(presence->enabled);
  EXPECT_EQ((*a.value)["enabled"], true);
  EXPECT_TRUE(presence->status_copy().enabled);
  EXPECT_TRUE(wait_for_discord_wakeup(*presence, 0));
  EXPECT_EQ(log.count("INFO  Discord Rich Presence eingeschaltet"), 1);
  EXPECT_TRUE(app.events().empty());  // the thread reports the new state itself
}

// Only the options sent are written: "apps" is left out, so its stored "1" stays and the reply
// shows it as true.
TEST_F(DiscordCommands, OptionsAreStoredTogetherAndHandedOn) {
  TempLog log;
  auto presence = add_presence();
  {
    MutexLock lock(fixture.state->db_mutex);
    ASSERT_TRUE(meta_set(fixture.state->db, "discord_apps", "1"));
  }
  Answer a = call("set_discord_presence_config", {{"buttons", false}, {"stats", false}});
  ASSERT_TRUE(a.value);
  EXPECT_EQ(a.value->dump(), R"({"buttons":true,"stats":false,"apps":true,"websiteUrl":"https://quellarc.example",)"
                             R"("inviteUrl":"https://quellarc.example/discord"})");
  EXPECT_EQ(stored("discord_stats"), "0");
  EXPECT_EQ(stored("discord_apps"), "1");  // not sent: unchanged
  EXPECT_FALSE(presence->config_copy().stats);
  EXPECT_TRUE(wait_for_discord_wakeup(*presence, 0));
  EXPECT_EQ(log.count("INFO  Discord Rich Presence: Optionen gespeichert"), 1);

  a = call("set_discord_presence_config", {{"buttons", true}, {"stats", true}, {"apps", false}});
  EXPECT_EQ(stored("discord_stats"), "1");
  EXPECT_EQ(stored("discord_apps"), "0");
  EXPECT_EQ((*call("get_discord_presence_config").value)["apps"], false);
}

// The trigger makes the write of discord_apps fail with "disk full", which reaches the caller
// behind the prefix "Datenbankfehler: ".
TEST_F(DiscordCommands, AFailedSaveStoresNothingAndWakesNothing) {
  auto presence = add_presence();
  {
    MutexLock lock(fixture.state->db_mutex);
    exec_sql(fixture.state->db,
             "CREATE TRIGGER no_apps BEFORE INSERT ON meta WHEN NEW.key = 'discord_apps' "
             "BEGIN SELECT RAISE(ABORT, 'disk full'); END");
  }
  TempLog log;
  Answer a = call("set_discord_presence_config", {{"buttons", true}, {"stats", false}, {"apps", true}});
  EXPECT_EQ(a.error, "Datenbankfehler: disk full");
  EXPECT_EQ(stored("discord_stats"), std::nullopt);  // the first write went back too
  // After the failure the presence keeps its old options, is not woken and nothing is logged.
  EXPECT_TRUE(presence->config_copy().stats);
  EXPECT_FALSE(wait_for_discord_wakeup(*presence, 0));
  EXPECT_EQ(log.text(), "");
}

// A missing key and a wrong type are each reported with the key's name in the dispatcher's own
// wording, and nothing is written.
TEST_F(DiscordCommands, ArgumentsAreChecked) {
  const std::pair<json, std::string> cases[] = {
      {{{"stats", true}},
       "invalid args `buttons` for command `set_discord_presence_config`: command set_discord_presence_config missing "
       "required key buttons"},
      {{{"buttons", true}, {"stats", true}, {"apps", "yes"}},
       "invalid args `apps` for command `set_discord_presence_config`: invalid type: string \"yes\", expected a "
       "boolean"},
  };
  for (const auto& [args, text] : cases) EXPECT_EQ(call("set_discord_presence_config", args).error, text);
  EXPECT_EQ(
      call("set_discord_rpc").error,
      "invalid args `enabled` for command `set_discord_rpc`: command set_discord_rpc missing required key enabled");
  EXPECT_EQ(stored("discord_stats"), std::nullopt);
}

// Without stored options, buttons and stats are on and apps are off.
TEST_F(DiscordCommands, FreshOptions) {
  EXPECT_EQ(call("get_discord_presence_config").value->dump(),
            R"({"buttons":true,"stats":true,"apps":false,"websiteUrl":"https://quellarc.example",)"
            R"("inviteUrl":"https://quellarc.example/discord"})");
}

// The invite link is opened in the browser and the reply is null; an error from the desktop is
// passed on as the reply's text.
TEST_F(DiscordCommands, CommunityLinkOpensInTheBrowser) {
  Answer a = call("open_community");
  EXPECT_TRUE(a.value && a.value->is_null());
  EXPECT_EQ(desktop->opened, (std::vector<std::string>{"https://quellarc.example/discord"}));
  desktop->fail = "kein Browser";
  EXPECT_EQ(call("open_community").error, "kein Browser");
}

// Empty link variables count as no links: both URLs are null, the preview has no buttons, and
// open_community refuses without calling the desktop.
TEST_F(DiscordCommands, ABuildWithoutLinksOpensNoneAndShowsNoButtons) {
  ScopedEnv no_website(kWebsiteUrlVariable, "");
  ScopedEnv no_community(kCommunityUrlVariable, "");
  EXPECT_EQ(call("get_discord_presence_config").value->dump(),
            R"({"buttons":true,"stats":true,"apps":false,"websiteUrl":null,"inviteUrl":null})");
  Answer a = call("get_discord_status");
  EXPECT_EQ((*a.value)["preview"]["buttons"], json::array());
  EXPECT_EQ((*a.value)["communityConfigured"], false);
  EXPECT_EQ(call("open_community").error, "Es ist noch kein Einladungslink für Discord eingerichtet.");
  EXPECT_TRUE(desktop->opened.empty());
}

}  // namespace
