/*
 * Tests reading PSN presence replies and the poll that turns them into estimated play sessions.
 * The reading test feeds reply shapes directly to read_psn_presence. The poll tests, on a
 * connected fixture, swap the fake presence reply and call poll_psn_presence at chosen clock
 * times. They then read the sessions table and the client status.
 */
#include <gtest/gtest.h>

#include "psn/psn_fixture.h"
#include "psn/psn_presence.h"

namespace {

TEST(PsnPresenceReading, ReadsStatusPlatformAndGame) {
  const struct {
    nlohmann::json reply;
    bool online;
    std::optional<std::string> console, game, device, icon;
  } cases[] = {
      {fake_presence("PPSA01", "Astro", "PS5"), true, "PS5", "Astro", "PS5", std::nullopt},
      {{{"basicPresence",
         {{"primaryPlatformInfo", {{"onlineStatus", "Online "}, {"platform", "ps4"}}},
          {"gameTitleInfoList",
           {{{"npTitleId", "C"},
             {"titleName", "G"},
             {"format", "PS5"},
             {"npTitleIconUrl", "https://i.example/i.png"}}}}}}},
       true,
       "PS4",
       "G",
       "PS5",
       "https://i.example/i.png"},
      {{{"basicPresence",
         {{"onlineStatus", "online"},
          {"platform", "PS4"},
          {"gameTitleInfoList",
           {{{"npTitleId", "C"},
             {"titleName", "G"},
             {"launchPlatform", "ps4"},
             {"conceptIconUrl", "https://c.example/c.png"},
             {"npTitleIconUrl", "https://i.example/i.png"}}}}}}},
       true,
       "PS4",
       "G",
       "PS4",
       "https://c.example/c.png"},
      {{{"primaryPlatformInfo", {{"onlineStatus", "online"}, {"platform", "PS5"}}},
        {"gameTitleInfoList", {{{"npTitleId", "C"}, {"titleName", "G"}, {"format", "PSVR"}}}}},
       true,
       "PS5",
       "G",
       "PS5",
       std::nullopt},
      {{{"basicPresence",
         {{"primaryPlatformInfo", {{"onlineStatus", "away"}, {"platform", "PS5"}}},
          {"gameTitleInfoList", {{{"npTitleId", "C"}, {"titleName", "G"}}}}}}},
       false,
       "PS5",
       std::nullopt,
       std::nullopt,
       std::nullopt},
      {{{"basicPresence",
         {{"primaryPlatformInfo", {{"onlineStatus", "online"}}}, {"gameTitleInfoList", {{{"npTitleId", "C"}}}}}}},
       true,
       std::nullopt,
       std::nullopt,
       std::nullopt,
       std::nullopt},
      // Only https icons are kept; a title id with a control character is no game.
      {{{"basicPresence",
         {{"onlineStatus", "online"},
          {"platform", "PS5"},
          {"gameTitleInfoList",
           {{{"npTitleId", "C"},
             {"titleName", "G"},
             {"conceptIconUrl", "file:///etc/passwd"},
             {"npTitleIconUrl", "http://i.example/i.png"}}}}}}},
       true,
       "PS5",
       "G",
       "PS5",
       std::nullopt},
      {{{"basicPresence",
         {{"onlineStatus", "online"},
          {"platform", "PS5"},
          {"gameTitleInfoList", {{{"npTitleId", std::string("C\0X", 3)}, {"titleName", "G"}}}}}}},
       true,
       "PS5",
       std::nullopt,
       std::nullopt,
       std::nullopt},
  };
  // Status and platform are read inside basicPresence, either from its primaryPlatformInfo or
  // directly, or else from top-level fields. Status is trimmed and matched without regard to case,
  // and platform is upper-cased. The game's device comes from format or launchPlatform, falling
  // back to the console for PSVR, and conceptIconUrl wins over npTitleIconUrl. An away status or a
  // missing title name gives no game, and without a platform there is no console.
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const auto& c = cases[i];
    const PsnPresenceReading r = read_psn_presence(c.reply);
    EXPECT_EQ(r.online, c.online) << i;
    EXPECT_EQ(r.console_device, c.console) << i;
    EXPECT_EQ(r.game ? std::optional(r.game->title_name) : std::nullopt, c.game) << i;
    EXPECT_EQ(r.game ? r.game->device : std::nullopt, c.device) << i;
    EXPECT_EQ(r.game ? r.game->icon_url : std::nullopt, c.icon) << i;
  }
}

class PsnPresencePoll : public PsnFixture {
 protected:
  // Every poll test starts with a connected account.
  void SetUp() override { connect(); }
  void playing(std::optional<std::string> game) {
    server.set_path("/api/userProfile/v1/internal/users/me/basicPresences",
                    json_reply(game ? fake_presence(*game, "Astro Trip", "PS5") : fake_presence(std::nullopt)));
  }
  void poll(int64_t at) {
    // The clock and the poll time are set together, so stored times match the poll.
    clock.now = at;
    poll_psn_presence(state, *client, app, at);
  }
  std::string sessions() {
    return query(
        "SELECT platform, game_name, started_at, last_seen_at, status, source, device FROM sessions ORDER BY id");
  }
};

TEST_F(PsnPresencePoll, OpensKeepsAndEndsEstimatedSessions) {
  playing("PPSA09");
  poll(1000);
  // Seeing a game adds its title to psn_titles, outside the game list and not imported.
  EXPECT_EQ(query("SELECT name, category, in_game_list, imported_at FROM psn_titles"),
            "Astro Trip|ps5_native_game|0|-");
  EXPECT_EQ(sessions(), "psn|Astro Trip|1000|1000|active|estimated|PS5");
  PsnStatus status = client->status_copy();
  ASSERT_TRUE(status.presence);
  EXPECT_EQ(status.presence->game_name, "Astro Trip");
  EXPECT_EQ(status.presence->since, 1000);
  EXPECT_EQ(status.presence_checked_at, 1000);
  poll(1060);
  EXPECT_EQ(sessions(), "psn|Astro Trip|1000|1060|active|estimated|PS5");
  playing(std::nullopt);
  // One poll without the game is tolerated; the session stays active.
  poll(1120);
  EXPECT_EQ(sessions(), "psn|Astro Trip|1000|1060|active|estimated|PS5");
  poll(1180);
  // The second miss completes the session and ends it at the last sighting, 1060, not at the poll
  // time.
  EXPECT_EQ(query("SELECT started_at, ended_at, status FROM sessions"), "1000|1060|completed");
  EXPECT_FALSE(client->status_copy().presence->game_name);
  int changed = 0;
  for (const auto& name : event_names()) changed += name == "sessions-changed";
  // Of the four polls, only two report a change to sessions.
  EXPECT_EQ(changed, 2);
}

TEST_F(PsnPresencePoll, ShortSessionsAreDeletedAndAGapEndsTheSession) {
  playing("PPSA09");
  poll(1000);
  playing(std::nullopt);
  poll(1030);
  poll(1090);
  // Seen only once, the session has no length when it ends and is deleted.
  EXPECT_EQ(query("SELECT COUNT(*) FROM sessions"), "0");

  playing("PPSA09");
  poll(5000);
  poll(5100);
  poll(5100 + 1801);  // the computer slept: the old session ends at its last sighting, a new one starts
  EXPECT_EQ(query("SELECT started_at, ended_at, status FROM sessions ORDER BY id"),
            "5000|5100|interrupted\n6901|-|active");
}

TEST_F(PsnPresencePoll, AFailedPollKeepsPresenceAndBacksOff) {
  playing("PPSA09");
  poll(1000);
  server.set_path("/api/userProfile/v1/internal/users/me/basicPresences", FakeReply{503, "", "text/plain", {}, {}});
  poll(1060);
  const PsnStatus status = client->status_copy();
  EXPECT_EQ(status.state, "offline");
  EXPECT_EQ(status.message, "PlayStation Network ist nicht erreichbar (HTTP 503).");
  ASSERT_TRUE(status.presence);
  EXPECT_EQ(status.presence->game_name, "Astro Trip");
  // The failure at 1060 sets the next try 60 seconds later.
  EXPECT_EQ(status.retry_at, 1120);
  // A failed poll is not a miss: the session stays open.
  EXPECT_EQ(query("SELECT status FROM sessions"), "active");
}

}  // namespace
