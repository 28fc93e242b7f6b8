// What a presence cycle gathers: cover candidates and their probes, the play-time figures and
// the application in use, on a fixture database behind a real AppState.
#include <gtest/gtest.h>

#include "discord/presence_inputs.h"
#include "support/fake_app.h"
#include "support/play_fixture.h"
#include "support/temp_dir.h"
#include "support/tracker_fakes.h"

namespace {

// Checks the inputs one presence cycle collects. lookup_cover_image walks each platform's cover
// candidates through an injected probe and keeps hits and misses in a PresenceImageCache.
// fill_play_figures sums today's and total play seconds through a PresenceStatsCache, and
// find_app_in_use picks one tracked application. Every fixture runs on a TrackerFixture database
// behind a real AppState in UTC. kBase is set as the Steam image base, so cdn() yields the exact
// URLs the lookup probes; a test fills statuses before a lookup and reads probed afterwards to see
// which candidates were tried and in what order.
const std::string kBase = "https://img.test";
std::string cdn(uint32_t id, const char* file) {
  return kBase + "/store_item_assets/steam/apps/" + std::to_string(id) + "/" + file;
}

class PresenceInputs : public ::testing::Test {
 protected:
  // Any URL missing from statuses answers 404, so a test lists only the candidates that should
  // succeed; every call is recorded in order, failed ones included.
  PresenceInputs() {
    sources.steam_image_base = kBase;
    sources.probe = [this](const std::string& url) -> long {
      probed.push_back(url);
      auto it = statuses.find(url);
      return it == statuses.end() ? 404 : it->second;
    };
  }
  Database& db() { return fixture.state->db; }
  void add_psn_image(int64_t id, const std::string& url) {
    const int64_t title = add_title(db(), "T" + std::to_string(id), "t" + std::to_string(id));
    exec_sql(db(), "INSERT INTO psn_titles (id, np_title_id, title_id, name, image_url, updated_at) VALUES (" +
                       std::to_string(id) + ", 'NP" + std::to_string(id) + "', " + std::to_string(title) + ", 'A', '" +
                       url + "', 1)");
  }
  // now_ms defaults to 0; cache tests pass later times to land inside or past an expiry window.
  std::optional<std::string> cover(const std::string& platform, uint64_t id, int64_t now_ms = 0) {
    return lookup_cover_image(*fixture.state, cache, {platform, id}, now_ms, sources);
  }

  // Declared first, so the zone is set before the fixture opens its database and stays set until
  // the fixture is destroyed; play figures split days in UTC.
  ScopedTimeZone tz{"UTC"};
  TrackerFixture fixture;
  CoverSources sources;
  PresenceImageCache cache;
  std::map<std::string, long> statuses;
  std::vector<std::string> probed;
};

TEST(CoverUrls, HttpsAndAtMost512Bytes) {
  EXPECT_TRUE(acceptable_cover_url("https://a"));
  EXPECT_TRUE(acceptable_cover_url("https://" + std::string(504, 'a')));
  EXPECT_FALSE(acceptable_cover_url("https://" + std::string(505, 'a')));
  EXPECT_FALSE(acceptable_cover_url("http://a.example/x.jpg"));
  EXPECT_FALSE(acceptable_cover_url("file:///etc/passwd"));
}

TEST_F(PresenceInputs, SteamTriesCoverThenStoredHeaderThenCdnHeader) {
  exec_sql(db(),
           "INSERT INTO game_metadata (platform, app_id, header_url, status, fetched_at) VALUES "
           "('steam', 400, 'https://store.test/h.jpg', 'ok', 1)");
  // Only the CDN header answers 200: the library cover and the stored header fall through on 404,
  // so all three are probed in order and the third wins.
  statuses[cdn(400, "header.jpg")] = 200;
  EXPECT_EQ(cover("steam", 400), cdn(400, "header.jpg"));
  EXPECT_EQ(probed, (std::vector<std::string>{cdn(400, "library_600x900.jpg"), "https://store.test/h.jpg",
                                              cdn(400, "header.jpg")}));
  // Found covers stay for the life of the thread.
  probed.clear();
  // 10'000'000 ms is far past the five-minute window that applies to misses, so a hit is not
  // subject to it.
  EXPECT_EQ(cover("steam", 400, 10'000'000), cdn(400, "header.jpg"));
  EXPECT_TRUE(probed.empty());
}

TEST_F(PresenceInputs, AStoredHttpHeaderIsNeverTried) {
  exec_sql(db(),
           "INSERT INTO game_metadata (platform, app_id, header_url, status, fetched_at) VALUES "
           "('steam', 400, 'http://store.test/h.jpg', 'ok', 1)");
  // The http header is dropped before any probe, so only the two CDN candidates are asked, and
  // both answer 404.
  EXPECT_FALSE(cover("steam", 400));
  EXPECT_EQ(probed, (std::vector<std::string>{cdn(400, "library_600x900.jpg"), cdn(400, "header.jpg")}));
}

TEST_F(PresenceInputs, AMissIsAskedAgainOnlyAfterFiveMinutes) {
  TempLog log;
  // With no metadata row the miss costs two probes: the library cover and the CDN header.
  EXPECT_FALSE(cover("steam", 400, 1000));
  EXPECT_EQ(probed.size(), 2u);
  // One millisecond short of 300000 ms after the miss, the cached miss answers without a probe.
  EXPECT_FALSE(cover("steam", 400, 1000 + 299'999));
  EXPECT_EQ(probed.size(), 2u);
  statuses[cdn(400, "library_600x900.jpg")] = 200;
  // Exactly 300000 ms later the miss has expired; the retry probes again, and the library cover
  // now answers 200.
  EXPECT_EQ(cover("steam", 400, 1000 + 300'000), cdn(400, "library_600x900.jpg"));
  // Each outcome logs once; the cached miss in between adds no second "none available" line.
  EXPECT_EQ(log.count("Discord Rich Presence: image for steam 400: none available"), 1);
  EXPECT_EQ(log.count("Discord Rich Presence: image for steam 400: cover found"), 1);
}

TEST_F(PresenceInputs, WithoutOnlineMetadataOnlyPlayStationHasACover) {
  // With online metadata off, Steam gets nothing even though its CDN cover would answer 200, and
  // no probe is made; the PlayStation image comes straight from psn_titles.
  fixture.state->online_metadata = false;
  statuses[cdn(400, "library_600x900.jpg")] = 200;
  EXPECT_FALSE(cover("steam", 400));
  add_psn_image(7, "https://psn.test/a.png");
  EXPECT_EQ(cover("psn", 7), "https://psn.test/a.png");
  EXPECT_TRUE(probed.empty());
}

TEST_F(PresenceInputs, PlayStationImageIsTakenUnprobedWhenItPassesTheRule) {
  // PlayStation images are checked only by acceptable_cover_url and never probed: the https one is
  // returned, the http one is rejected, and id 9 has no row.
  add_psn_image(7, "https://psn.test/a.png");
  add_psn_image(8, "http://psn.test/b.png");
  EXPECT_EQ(cover("psn", 7), "https://psn.test/a.png");
  EXPECT_FALSE(cover("psn", 8));
  EXPECT_FALSE(cover("psn", 9));
  EXPECT_TRUE(probed.empty());
}

TEST_F(PresenceInputs, EpicLauncherImagesPassTheSameRuleBeforeAProbe) {
  EpicScan scan;
  // Ids 12 and 13 fail the URL rule (not https, and over 512 bytes), so they never reach the
  // probe; only id 11 is probed.
  scan.images[11].tall = "https://epic.test/tall.jpg";
  scan.images[12].tall = "http://169.254.169.254/latest/meta-data";
  scan.images[13].tall = "https://" + std::string(600, 'x');
  fixture.state->library.epic_scan.set(scan);
  statuses["https://epic.test/tall.jpg"] = 200;
  EXPECT_EQ(cover("epic", 11), "https://epic.test/tall.jpg");
  EXPECT_FALSE(cover("epic", 12));
  EXPECT_FALSE(cover("epic", 13));
  // An id above 32 bits finds no image, even though the scan holds entries.
  EXPECT_FALSE(cover("epic", 1ull << 33));
  EXPECT_EQ(probed, (std::vector<std::string>{"https://epic.test/tall.jpg"}));
}

class PresenceFigures : public PresenceInputs {
 protected:
  // Portal (400) has two sessions. The first straddles the day start 1699920000, so 10000 of its
  // 20000 s fall today; the second adds 3900 s. Other (500) has a single 1000 s session today.
  PresenceFigures() {
    portal = add_title(db(), "Portal", "portal");
    add_game(db(), {.platform = "steam", .app_id = 400, .name = "Portal", .title_id = portal});
    add_game(db(),
             {.platform = "steam", .app_id = 500, .name = "Other", .title_id = add_title(db(), "Other", "other")});
    // 2023-11-14 (UTC): now is 22:13:20, the day began at 1699920000.
    add_session(db(), {.app_id = 400, .game_name = "Portal", .started_at = 1'699'910'000, .ended_at = 1'699'930'000});
    add_session(db(), {.app_id = 400, .game_name = "Portal", .started_at = 1'699'990'000, .ended_at = 1'699'993'900});
    add_session(db(), {.app_id = 500, .game_name = "Other", .started_at = 1'699'995'000, .ended_at = 1'699'996'000});
  }
  // Only platform, app_id and title_id are set; the figures follow title_id, which the no-title
  // test shows.
  ActiveGame running(int64_t app_id, std::optional<int64_t> title) {
    ActiveGame g;
    g.platform = "steam";
    g.app_id = app_id;
    g.title_id = title;
    return g;
  }
  int64_t portal = 0;
  PresenceStatsCache stats;
};

TEST_F(PresenceFigures, TodayAndTotalOfTheRunningTitle) {
  const ActiveGame game = running(400, portal);
  PresenceContext c;
  fill_play_figures(*fixture.state, stats, &game, 0, fixture.clock->now, c);
  // Today is 10000 (the part of the straddling session after the day start) + 3900; the total is
  // 20000 + 3900, both sessions in full; Other's 1000 s is left out.
  EXPECT_EQ(c.today_seconds, 10'000 + 3900);
  EXPECT_EQ(c.total_seconds, 20'000 + 3900);
}

TEST_F(PresenceFigures, WithoutAGameTodayCountsEverySession) {
  PresenceContext c;
  fill_play_figures(*fixture.state, stats, nullptr, 0, fixture.clock->now, c);
  // Without a game, today sums every title's sessions: 10000 + 3900 + 1000. No total is given.
  EXPECT_EQ(c.today_seconds, 10'000 + 3900 + 1000);
  EXPECT_FALSE(c.total_seconds);
}

TEST_F(PresenceFigures, AGameWithoutTitleHasNoFigures) {
  const ActiveGame game = running(999, std::nullopt);
  PresenceContext c;
  fill_play_figures(*fixture.state, stats, &game, 0, fixture.clock->now, c);
  // A null title yields neither figure, whatever sessions exist.
  EXPECT_FALSE(c.today_seconds || c.total_seconds);
}

TEST_F(PresenceFigures, FiguresAreReusedForAMinutePerGame) {
  const ActiveGame game = running(400, portal);
  PresenceContext c;
  fill_play_figures(*fixture.state, stats, &game, 0, fixture.clock->now, c);
  add_session(db(), {.app_id = 400, .game_name = "Portal", .started_at = 1'699'997'000, .ended_at = 1'699'998'000});
  // 59999 ms after the first fill, the cached 13900 is reused, so the new 1000 s session is not
  // seen.
  fill_play_figures(*fixture.state, stats, &game, 59'999, fixture.clock->now, c);
  EXPECT_EQ(c.today_seconds, 13'900);
  // The no-game key has no cached entry and is computed fresh: 14900 + the new 1000 = 15900.
  fill_play_figures(*fixture.state, stats, nullptr, 59'999, fixture.clock->now, c);  // another key
  EXPECT_EQ(c.today_seconds, 15'900);
  // At 60000 ms the game's entry counts as stale and is recomputed: 13900 + 1000 = 14900.
  fill_play_figures(*fixture.state, stats, &game, 60'000, fixture.clock->now, c);
  EXPECT_EQ(c.today_seconds, 14'900);
}

class PresenceApps : public PresenceInputs {
 protected:
  // Each call adds a tracked app and an active 900 s session from 1699999000, then registers the
  // id in active_apps under app_sessions_mutex. Ids grow with each insert, which the lowest-id
  // tie-break relies on.
  int64_t app(const std::string& exe, const std::string& mode, bool enabled = true) {
    exec_sql(db(), "INSERT INTO tracked_apps (exe_name, name, mode, enabled, builtin, created_at) VALUES ('" + exe +
                       "', '" + exe + " app', '" + mode + "', " + (enabled ? "1" : "0") + ", 0, 1)");
    const int64_t id = db().last_insert_rowid();
    exec_sql(db(), "INSERT INTO app_sessions (app_id, started_at, last_seen_at, duration_seconds, status) VALUES (" +
                       std::to_string(id) + ", 1699999000, 1699999900, 900, 'active')");
    MutexLock lock(fixture.state->app_sessions_mutex);
    fixture.state->app_sessions.active_apps.insert(id);
    return id;
  }
};

TEST_F(PresenceApps, FocusBeforeMediaBeforeTheRestThenTheLowestId) {
  // Nothing is active yet, so no app is found.
  EXPECT_FALSE(find_app_in_use(*fixture.state, fixture.clock->now));
  app("a.exe", "running");
  app("b.exe", "media");
  auto found = find_app_in_use(*fixture.state, fixture.clock->now);
  ASSERT_TRUE(found);
  // media outranks running; started_at and today_seconds come from the session row.
  EXPECT_EQ(found->exe_name, "b.exe");
  EXPECT_EQ(found->mode, "media");
  EXPECT_EQ(found->started_at, 1'699'999'000);
  EXPECT_EQ(found->today_seconds, 900);
  app("c.exe", "focus", false);  // disabled: ignored
  EXPECT_EQ(find_app_in_use(*fixture.state, fixture.clock->now)->exe_name, "b.exe");
  app("d.exe", "focus");
  app("e.exe", "focus");
  // Of the two enabled focus apps, d.exe was inserted first and has the lower id.
  EXPECT_EQ(find_app_in_use(*fixture.state, fixture.clock->now)->exe_name, "d.exe");
}

}  // namespace
