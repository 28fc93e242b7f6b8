// The shared presence state: settings, status, one event per change, the wake signal, and
// the website rule the presence buttons depend on.
#include <gtest/gtest.h>

#include <thread>

#include "app/app_links.h"
#include "db/meta.h"
#include "discord/presence_state.h"
#include "support/fake_app.h"
#include "support/temp_dir.h"
#include "support/test_db.h"

namespace {

// Verifies the shared presence state. The meta keys discord_rpc, discord_stats and discord_apps
// switch only on exact values, and read failures fall back to the defaults. initial_discord_status
// derives the first state from the id and the switch, set_discord_status emits one discord-status
// event per visible change and logs only new states, and the wake and ended signals end waits
// across threads. Website and community links come from environment variables, are checked by
// is_well_formed_url, and feed both the config and the activity's buttons; loaded_options reads
// from a fresh test database, so only the environment decides the links.
DiscordPresenceConfig loaded_options() {
  Database db = open_test_database();
  return load_presence_config(db);
}

TEST(PresenceSettings, OnlyExactValuesSwitch) {
  ScopedEnv website(kWebsiteUrlVariable, "https://quellarc.example");
  ScopedEnv community(kCommunityUrlVariable, "https://quellarc.example/discord");
  // Each optional is a meta value to store, with nullopt meaning the key is absent; the bools are
  // the expected switches.
  struct Case {
    std::optional<const char*> rpc, stats, apps;
    bool rpc_on, stats_on, apps_on;
  };
  // The defaults are rpc on, stats on and apps off. Only exactly "0" turns rpc or stats off, and
  // only exactly "1" turns apps on, so "false", "00", " 0", "off", "true", "01" and "yes" all keep
  // the defaults.
  const Case cases[] = {
      {std::nullopt, std::nullopt, std::nullopt, true, true, false},
      {"0", "0", "1", false, false, true},
      {"1", "false", "true", true, true, false},
      {"00", "", "01", true, true, false},
      {" 0", "off", "yes", true, true, false},
  };
  for (const Case& c : cases) {
    // A fresh database per case, so no value carries over from the previous one.
    Database db = open_test_database();
    if (c.rpc) {
      ASSERT_TRUE(meta_set(db, "discord_rpc", *c.rpc));
    }
    if (c.stats) {
      ASSERT_TRUE(meta_set(db, "discord_stats", *c.stats));
    }
    if (c.apps) {
      ASSERT_TRUE(meta_set(db, "discord_apps", *c.apps));
    }
    EXPECT_EQ(discord_rpc_enabled(db), c.rpc_on);
    const DiscordPresenceConfig config = load_presence_config(db);
    EXPECT_EQ(config.stats, c.stats_on);
    EXPECT_EQ(config.apps, c.apps_on);
    // Buttons are on in every case; none of the three keys affects them.
    EXPECT_TRUE(config.buttons);
    EXPECT_EQ(config.website_url, "https://quellarc.example");
    EXPECT_EQ(config.invite_url, "https://quellarc.example/discord");
  }
}

TEST(PresenceSettings, ReadFailuresCountAsMissing) {
  Database db = open_test_database();
  // With the meta table gone every read fails, and the switches take their defaults exactly as if
  // the keys were missing.
  ASSERT_TRUE(db.exec("DROP TABLE meta"));
  EXPECT_TRUE(discord_rpc_enabled(db));
  const DiscordPresenceConfig config = load_presence_config(db);
  EXPECT_TRUE(config.stats);
  EXPECT_FALSE(config.apps);
}

TEST(PresenceStatus, InitialStateFollowsIdAndSwitch) {
  ScopedEnv community(kCommunityUrlVariable, "https://quellarc.example/discord");
  const DiscordPresenceConfig config = loaded_options();
  // The first argument is whether an id exists, the second is the switch. An id with the switch on
  // starts at connecting, with it off at disabled, and no id gives not_configured whatever the
  // switch.
  EXPECT_EQ(initial_discord_status(true, true, config).state, "connecting");
  EXPECT_EQ(initial_discord_status(true, false, config).state, "disabled");
  EXPECT_EQ(initial_discord_status(false, true, config).state, "not_configured");
  EXPECT_FALSE(initial_discord_status(false, true, config).configured);
  // community_configured follows only the invite URL in the config, even without an id.
  EXPECT_TRUE(initial_discord_status(false, true, config).community_configured);
}

TEST(PresenceStatus, OneEventPerChangeAndALogLineOnlyForANewState) {
  TempLog log;
  FakeApp app;
  DiscordPresence presence("1234567890123456789", true, loaded_options());
  presence.reset_status(initial_discord_status(true, true, presence.config_copy()));
  DiscordActivity a;
  a.details = "Portal";
  a.state = "Steam";

  // First call: the state is new, so it produces both an event and a log line.
  set_discord_status(presence, app, "connected", std::nullopt, a);
  set_discord_status(presence, app, "connected", std::nullopt, a);  // repetition: nothing
  DiscordActivity b = a;
  b.state = "Steam · heute 5 Min.";
  set_discord_status(presence, app, "connected", std::nullopt, b);  // preview only: event, no log
  set_discord_status(presence, app, "error", "Verbindung zu Discord unterbrochen: x", b);
  set_discord_status(presence, app, "error", "Verbindung zu Discord fehlgeschlagen: y", b);  // message only

  const auto events = app.events();
  // Four events: connected, the changed preview, error, and the changed error message; the repeat
  // adds none.
  ASSERT_EQ(events.size(), 4u);
  for (const auto& e : events) EXPECT_EQ(e.first, "discord-status");
  EXPECT_EQ(events[0].second["preview"]["state"], "Steam");
  EXPECT_EQ(events[1].second["preview"]["state"], "Steam · heute 5 Min.");
  EXPECT_EQ(events[2].second["message"], "Verbindung zu Discord unterbrochen: x");
  EXPECT_EQ(log.count("Discord Rich Presence: connected"), 1);
  // The error log line joins state and message; the later message change emits an event but no log
  // line, so the second message's wording never reaches the log.
  EXPECT_EQ(log.count("INFO  Discord Rich Presence: error – Verbindung zu Discord unterbrochen: x"), 1);
  EXPECT_EQ(log.count("fehlgeschlagen"), 0);
}

TEST(PresenceStatus, EnabledIsCopiedFromTheSwitch) {
  FakeApp app;
  DiscordPresence presence("1234567890123456789", true, loaded_options());
  presence.reset_status(initial_discord_status(true, true, presence.config_copy()));
  // The flag is set directly on the presence; set_discord_status copies it into both the status
  // and the event.
  presence.enabled = false;
  set_discord_status(presence, app, "disabled", std::nullopt, DiscordActivity{});
  EXPECT_FALSE(presence.status_copy().enabled);
  EXPECT_EQ(app.events().back().second["enabled"], false);
}

TEST(PresenceWake, AWakeDuringWorkEndsTheNextWaitAtOnce) {
  DiscordPresence presence("", true, {});
  wake_discord_presence(presence);
  wake_discord_presence(presence);  // collapses into one
  const auto start = std::chrono::steady_clock::now();
  // The pending wake makes this wait return true at once instead of after 5000 ms.
  EXPECT_TRUE(wait_for_discord_wakeup(presence, 5000));
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
  EXPECT_FALSE(wait_for_discord_wakeup(presence, 10));  // consumed

  // A wake from another thread 50 ms later also ends a wait already in progress.
  std::thread waker([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    wake_discord_presence(presence);
  });
  EXPECT_TRUE(wait_for_discord_wakeup(presence, 5000));
  waker.join();
}

TEST(PresenceWake, TheShutdownWaitEndsWithTheThread) {
  DiscordPresence presence("", true, {});
  // Until the thread is marked as ended, the wait times out and returns false.
  EXPECT_FALSE(wait_presence_ended(presence, 20));
  std::thread thread([&] { mark_presence_ended(presence); });
  EXPECT_TRUE(wait_presence_ended(presence, 5000));
  thread.join();
}

TEST(ProductLinks, WithoutTheBuildOptionsThereAreNoLinksAndNoButtons) {
  struct Case {
    std::optional<std::string> website, community;
    std::optional<std::string> want_website, want_community;
  };
  // In the last case the host has no dot, which fails the website rule, and the community link is
  // http, so both are dropped.
  const Case cases[] = {
      // Set but empty: what a build without the options has.
      {"", "", std::nullopt, std::nullopt},
      {"https://quellarc.example", "", "https://quellarc.example", std::nullopt},
      {"", "https://quellarc.example/discord", std::nullopt, "https://quellarc.example/discord"},
      {"https://localhost", "http://quellarc.example/discord", std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    // Both the loaded config and configured_*_url() read these variables, so each iteration sees
    // only its own values.
    ScopedEnv website(kWebsiteUrlVariable, c.website);
    ScopedEnv community(kCommunityUrlVariable, c.community);
    const DiscordPresenceConfig config = loaded_options();
    EXPECT_EQ(config.website_url, c.want_website) << *c.website;
    EXPECT_EQ(config.invite_url, c.want_community) << *c.community;
    EXPECT_EQ(configured_website_url(), c.want_website);
    EXPECT_EQ(configured_community_url(), c.want_community);
    EXPECT_EQ(initial_discord_status(true, true, config).community_configured, c.want_community.has_value());
    std::vector<std::string> urls;
    // Buttons are built from the config alone, website first and then community, each only when
    // its URL survived.
    for (const auto& b : build_presence_activity({}, {}, config).buttons) urls.push_back(b.url);
    std::vector<std::string> want;
    for (const auto& u : {c.want_website, c.want_community})
      if (u) want.push_back(*u);
    EXPECT_EQ(urls, want) << *c.website << " " << *c.community;
  }
}

TEST(WebsiteUrl, HostRules) {
  const std::pair<const char*, bool> cases[] = {
      {"https://quellarc.example", true},
      {"https://quellarc.example/path?q=1#x", true},
      {"https://quellarc.example:8443/", true},
      {"https://sub.quellarc-app.example?x", true},
      {"https://localhost", false},          // no dot
      {"https://quellarc.example.", false},  // ends with a dot
      {"https://quell_arc.example", false},  // "_" in the host
      {"https://quellarc.example/a b", false},
      {"https://quellarc.example/\x85", false},
      {"https://quellarc.example/\x7f", false},
      {"http://quellarc.example", false},
      {"https://", false},
      {"https://.x/", true},  // a dot followed by more: allowed by both rules
  };
  // As the cases show, a URL must be https, with a host of letters, digits, hyphens and dots, at
  // least one dot, no trailing dot and an optional port, and it may contain no spaces, control
  // bytes or bytes above 0x7f anywhere.
  for (const auto& [url, ok] : cases) EXPECT_EQ(is_well_formed_url(url), ok) << url;
}

}  // namespace
