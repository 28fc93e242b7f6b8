#include <gtest/gtest.h>

#include <thread>

#include <fmt/format.h>

#include "psn/psn_account.h"
#include "psn/psn_fixture.h"
#include "psn/psn_import.h"
#include "psn/psn_readers.h"
#include "psn/psn_sync_control.h"
#include "psn/psn_thread.h"

namespace {

TEST(PsnImportParsing, IsoDurations) {
  const struct {
    const char* text;
    std::optional<int64_t> seconds;
  } cases[] = {{"P1DT1H", 90'000},   {"P2W", 1'209'600},     {"PT12H3M4S", 43'384},    {"PT1.5S", 2},
               {"PT0S", 0},          {"P1Y", std::nullopt},  {"P1M", std::nullopt},    {"PT5", std::nullopt},
               {"1H", std::nullopt}, {"PT.S", std::nullopt}, {"PT1H2D", std::nullopt}, {"P", 0}};
  for (const auto& c : cases) EXPECT_EQ(parse_iso_duration(c.text), c.seconds) << c.text;
}

TEST(PsnImportParsing, Rfc3339) {
  const struct {
    nlohmann::json value;
    std::optional<int64_t> seconds;
  } cases[] = {{"1970-01-01T00:00:00Z", 0},
               {"2024-02-03T04:05:06.789Z", 1'706'933'106},
               {"2024-02-03t04:05:06+01:00", 1'706'929'506},
               {"2024-02-03 04:05:06-00:30", 1'706'934'906},
               {"2016-12-31T23:59:60Z", 1'483'228'799},
               {"2024-02-30T00:00:00Z", std::nullopt},
               {"2024-02-03T04:05:06", std::nullopt},
               {"2024-2-03T04:05:06Z", std::nullopt},
               {5, std::nullopt}};
  for (const auto& c : cases) EXPECT_EQ(parse_rfc3339_seconds(c.value), c.seconds) << c.value.dump();
}

constexpr int64_t kNow = 1'700'000'000;

TEST(PsnImportParsing, GameAndTrophyEntries) {
  auto g = read_psn_game_title({{"titleId", " X1 "},
                                {"localizedName", ""},
                                {"name", "Name"},
                                {"playCount", 2.5},
                                {"playDuration", "PT0S"},
                                {"imageUrl", "https://u.example/c.png"}},
                               kNow);
  ASSERT_TRUE(g);
  EXPECT_EQ(g->np_title_id, "X1");
  EXPECT_EQ(g->name, "Name");
  EXPECT_EQ(g->play_count, std::nullopt);
  EXPECT_EQ(g->play_duration_seconds, std::nullopt);
  EXPECT_EQ(g->image_url, "https://u.example/c.png");
  EXPECT_FALSE(read_psn_game_title({{"name", "no id"}}, kNow));
  EXPECT_FALSE(read_psn_game_title(5, kNow));
  auto t = read_psn_trophy_title({{"npCommunicationId", "N"},
                                  {"trophyTitleName", "T"},
                                  {"earnedTrophies", {{"gold", 2}}},
                                  {"definedTrophies", nlohmann::json::object()}});
  ASSERT_TRUE(t);
  EXPECT_EQ(t->platform, "");
  EXPECT_EQ(t->earned, 2);
  EXPECT_EQ(t->defined, std::nullopt);
}

// What a game entry gives for the fields a case touches; null when the entry is skipped.
nlohmann::json game_fields(const nlohmann::json& patch) {
  nlohmann::json element = fake_game("CUSA01", "Game", "ps4_game", "PT1H", "https://img.example/c.png");
  element.update(patch);
  const auto g = read_psn_game_title(element, kNow);
  if (!g) return nullptr;
  const auto opt = [](const auto& v) { return v ? nlohmann::json(*v) : nlohmann::json(nullptr); };
  return {{"id", g->np_title_id},
          {"count", opt(g->play_count)},
          {"seconds", opt(g->play_duration_seconds)},
          {"first", opt(g->first_played_at)},
          {"last", opt(g->last_played_at)},
          {"image", opt(g->image_url)}};
}

TEST(PsnImportParsing, ValuesOutsideTheirRangeCountAsMissing) {
  const std::string huge_number = "PT" + std::string(400, '9') + "S";
  const struct {
    nlohmann::json patch;
    const char* field;
    nlohmann::json expected;  // the field's value; null for none
  } games[] = {
      {{{"playDuration", "PT99999999999999H"}}, "seconds", nullptr},
      {{{"playDuration", huge_number}}, "seconds", nullptr},
      {{{"playDuration", "P36525D"}}, "seconds", 3'155'760'000},  // 100 years of 365.25 days
      {{{"playDuration", "P36525DT1S"}}, "seconds", nullptr},
      {{{"playCount", -4}}, "count", nullptr},
      {{{"playCount", 1'000'000}}, "count", 1'000'000},
      {{{"playCount", 1'000'001}}, "count", nullptr},
      {{{"lastPlayedDateTime", "9999-12-31T00:00:00Z"}}, "last", nullptr},
      {{{"lastPlayedDateTime", "1995-01-01T00:00:00Z"}}, "last", 788'918'400},
      {{{"firstPlayedDateTime", "1994-12-31T23:59:59Z"}}, "first", nullptr},
      {{{"lastPlayedDateTime", "2023-11-15T22:13:20Z"}}, "last", kNow + 86'400},  // a day ahead: a clock's skew
      {{{"lastPlayedDateTime", "2023-11-15T22:13:21Z"}}, "last", nullptr},
      {{{"imageUrl", "file:///etc/passwd"}}, "image", nullptr},
      {{{"imageUrl", "http://img.example/c.png"}}, "image", nullptr},
      {{{"imageUrl", "https://img.example/a b.png"}}, "image", nullptr},
      {{{"imageUrl", "ftp://img.example/c.png"}}, "image", nullptr},
      {{{"localizedImageUrl", "file:///etc/passwd"}}, "image", "https://img.example/c.png"},
  };
  for (const auto& c : games) {
    const nlohmann::json got = game_fields(c.patch);
    ASSERT_TRUE(got.is_object()) << c.patch.dump();
    EXPECT_EQ(got[c.field], c.expected) << c.patch.dump();
    EXPECT_EQ(got["id"], "CUSA01") << c.patch.dump();  // the entry itself is still read
  }
  // Ids with a control character (NUL, ESC, DEL, the C1 NEL) are refused, and the entry with them.
  for (const std::string& id :
       {std::string("CU\0SA", 5), std::string("CU\x1bSA"), std::string("CU\x7fSA"), std::string("CU\xC2\x85SA")}) {
    EXPECT_EQ(game_fields({{"titleId", id}}), nullptr) << nlohmann::json(id).dump();
    EXPECT_FALSE(read_psn_trophy_title(fake_trophy(id, "T", "PS4", 1))) << nlohmann::json(id).dump();
  }
  EXPECT_EQ(game_fields({{"titleId", "CUSA-Ü"}})["id"], "CUSA-Ü");

  const struct {
    nlohmann::json patch;
    std::optional<int64_t> progress, earned;
  } trophies[] = {
      {{{"progress", 100}}, 100, 2},
      {{{"progress", 101}}, std::nullopt, 2},
      {{{"progress", -1}}, std::nullopt, 2},
      {{{"earnedTrophies", {{"bronze", -3}, {"gold", 1}}}}, 50, std::nullopt},
      {{{"earnedTrophies", {{"bronze", 1'000'001}}}}, 50, std::nullopt},
      {{{"earnedTrophies", {{"bronze", 1'000'000}, {"gold", "x"}}}}, 50, 1'000'000},  // a text counts as missing
  };
  for (const auto& c : trophies) {
    nlohmann::json element = fake_trophy("NPWR1", "T", "PS4", 1);
    element.update(c.patch);
    const auto t = read_psn_trophy_title(element);
    ASSERT_TRUE(t) << c.patch.dump();
    EXPECT_EQ(t->progress, c.progress) << c.patch.dump();
    EXPECT_EQ(t->earned, c.earned) << c.patch.dump();
  }
}

class PsnSync : public PsnFixture {
 protected:
  void SetUp() override { connect(); }
  PsnSchedule schedule() {
    MutexLock lock(client->schedule_mutex);
    return client->schedule;
  }
};

TEST_F(PsnSync, BackOffSeriesAndRetryAfterClamping) {
  clock.now = 10'000;
  const struct {
    PsnError error;
    std::string word;
    int64_t wait;
    int64_t backoff;
  } cases[] = {
      {PsnError::rate_limited(std::nullopt), "rate_limited", 120, 120},
      {PsnError::rate_limited(std::nullopt), "rate_limited", 240, 240},
      {PsnError::rate_limited(std::nullopt), "rate_limited", 480, 480},
      {PsnError::rate_limited(5), "rate_limited", 30, 960},
      {PsnError::rate_limited(7200), "rate_limited", 3600, 1920},
      {PsnError::rate_limited(std::nullopt), "rate_limited", 3600, 3600},
      {PsnError::rate_limited(std::nullopt), "rate_limited", 3600, 3600},
      {PsnError::network("x"), "offline", 60, 3600},
      {PsnError::not_available(), "error", 300, 3600},
      {PsnError::unexpected("x"), "error", 300, 3600},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(handle_psn_sync_error(state, *client, c.error), c.word);
    EXPECT_EQ(schedule().retry_at, 10'000 + c.wait) << describe_psn_error(c.error);
    EXPECT_EQ(schedule().backoff_seconds, c.backoff);
  }
  EXPECT_TRUE(client->connected);
  EXPECT_EQ(handle_psn_sync_error(state, *client, PsnError::auth_expired()), "auth_expired");
  EXPECT_FALSE(client->connected);
  EXPECT_EQ(query("SELECT last_sync_status, last_error FROM platform_accounts"),
            "auth_expired|Die Anmeldung bei PlayStation ist abgelaufen. Bitte verbinde dein Konto erneut.");
}

TEST_F(PsnSync, AccessTokenIsRenewedWithin60SecondsOfItsExpiry) {
  const int64_t expiry = [&] {
    MutexLock lock(client->token_mutex);
    return client->token_cache->access_expires_at;
  }();
  server.set_path("/account/api/authz/v3/oauth/token",
                  json_reply({{"access_token", "access-2"}, {"refresh_token", "refresh-2"}}));
  clock.now = expiry - 61;
  EXPECT_EQ(ensure_psn_access_token(*client, false).value(), "access-1");
  clock.now = expiry - 60;
  EXPECT_EQ(ensure_psn_access_token(*client, false).value(), "access-2");
  const auto token = server.requests_to("/account/api/authz/v3/oauth/token");
  EXPECT_EQ(
      token.back().body,
      "refresh_token=refresh-1&grant_type=refresh_token&token_format=jwt&scope=psn%3Amobile.v2.core+psn%3Aclientapp");
  EXPECT_TRUE(entries->entries().at("Orrelin/psn-refresh-token-0").starts_with("{\"refresh_token\":\"refresh-2\""));
  // An expired or missing stored sign-in is an expired authorisation.
  clock.now += 10'000'000;
  EXPECT_EQ(ensure_psn_access_token(*client, true).error(), PsnError::auth_expired());
  ASSERT_TRUE(client->secret_store->remove());
  EXPECT_EQ(ensure_psn_access_token(*client, true).error(), PsnError::auth_expired());
}

TEST_F(PsnSync, FullSyncImportsTitlesTrophiesAndCovers) {
  clock.now = 1'700'000'100;
  psn_tick(state, *client, app);
  EXPECT_EQ(query("SELECT np_title_id, name, category, play_duration_seconds, play_count, first_played_at, "
                  "last_played_at, imported_at, in_game_list, np_communication_id, trophies_earned, trophies_defined "
                  "FROM psn_titles ORDER BY np_title_id"),
            "CUSA02|Astro Trip|ps4_game|3600|3|1672628645|1675397106|1700000100|1|-|-|-\n"
            "CUSA03|Kart Racer|ps4_game|90000|3|1672628645|1675397106|1700000100|1|NPWR2|3|54\n"
            "PPSA01|Astro Trip|ps5_native_game|43384|3|1672628645|1675397106|1700000100|1|NPWR1|8|54");
  // Both Astro Trip copies share one catalogue title.
  EXPECT_EQ(query("SELECT COUNT(DISTINCT title_id) FROM psn_titles WHERE name = 'Astro Trip'"), "1");
  EXPECT_EQ(query("SELECT last_sync_at, last_sync_status, last_error FROM platform_accounts"), "1700000100|ok|-");
  const PsnStatus status = client->status_copy();
  EXPECT_EQ(status.state, "connected");
  EXPECT_EQ(status.message, "3 Spiele synchronisiert, Trophäen für 2 zugeordnet.");
  EXPECT_EQ(status.title_count, 3);
  EXPECT_EQ(status.imported_seconds, 3600 + 90'000 + 43'384);
  const std::string ps5_id = query("SELECT id FROM psn_titles WHERE np_title_id = 'PPSA01'");
  const std::string ps4_id = query("SELECT id FROM psn_titles WHERE np_title_id = 'CUSA02'");
  EXPECT_TRUE(std::filesystem::exists(state.image_dir / "psn" / ps5_id / "cover.png"));
  EXPECT_TRUE(std::filesystem::exists(state.image_dir / "psn" / ps4_id / "cover.jpg"));
  // The covers go out without the PlayStation token.
  for (const auto& r : server.requests_to("/covers/")) EXPECT_FALSE(r.headers.contains("Authorization"));
  EXPECT_EQ(event_names(),
            (std::vector<std::string>{"psn-status", "psn-status", "library-changed", "sessions-changed"}));

  // A second import keeps a missing image address, clears a zero duration, and fetches no cached cover again.
  const auto covers_before = server.requests_to("/covers/").size();
  server.set_path("/api/gamelist/v2/users/me/titles",
                  json_reply({{"titles", {fake_game("PPSA01", "Astro Trip", "ps5_native_game", "PT0S")}}}));
  client->sync_requested = true;
  clock.now += 10;
  psn_tick(state, *client, app);
  EXPECT_EQ(query("SELECT image_url IS NOT NULL, play_duration_seconds FROM psn_titles WHERE np_title_id = 'PPSA01'"),
            "1|-");
  EXPECT_EQ(server.requests_to("/covers/").size(), covers_before);
}

TEST_F(PsnSync, TrophiesGoToTheCopyOfTheirConsole) {
  // A PS4 list for a game held as PS4 and PS5 title goes to the PS4 copy; the later of two lists
  // for the same copy wins; a list whose name matches nothing is not counted.
  server.set_path(
      "/api/trophy/v1/users/me/trophyTitles",
      json_reply({{"trophyTitles",
                   {fake_trophy("NPWR4", "Astro Trip", "PS4", 1), fake_trophy("NPWR5", "Kart Racer", "PS4", 4),
                    fake_trophy("NPWR6", "Kart Racer", "PS5", 9), fake_trophy("NPWR7", "Nothing", "PS5", 1)}},
                  {"totalItemCount", 4}}));
  psn_tick(state, *client, app);
  EXPECT_EQ(query("SELECT np_title_id, np_communication_id FROM psn_titles ORDER BY np_title_id"),
            "CUSA02|NPWR4\nCUSA03|NPWR6\nPPSA01|-");
  EXPECT_EQ(client->status_copy().message, "3 Spiele synchronisiert, Trophäen für 3 zugeordnet.");
}

TEST_F(PsnSync, PagingStopsAtItsLimits) {
  nlohmann::json page = {{"titles", {fake_game("P1", "One", "ps4_game", "PT1H")}}, {"nextOffset", 200}};
  server.set_path("/api/gamelist/v2/users/me/titles", json_reply(page));
  for (int i = 0; i < 30; ++i) {
    page["nextOffset"] = 200 * (i + 1);
    server.set("/api/gamelist/v2/users/me/titles?categories=ps4_game%2Cps5_native_game&limit=200&offset=" +
                   std::to_string(200 * i),
               json_reply(page));
  }
  ASSERT_TRUE(fetch_psn_game_list(*client));
  EXPECT_EQ(server.requests_to("/api/gamelist/").size(), 25u);

  nlohmann::json first = {{"trophyTitles", nlohmann::json::array()}, {"totalItemCount", 1000}};
  for (int i = 0; i < 800; ++i) first["trophyTitles"].push_back(fake_trophy("N", "T", "PS4", 1));
  nlohmann::json second = {{"trophyTitles", nlohmann::json::array()}, {"totalItemCount", 1000}};
  for (int i = 0; i < 200; ++i) second["trophyTitles"].push_back(fake_trophy("N", "T", "PS4", 1));
  server.set("/api/trophy/v1/users/me/trophyTitles?limit=800&offset=0", json_reply(first));
  server.set("/api/trophy/v1/users/me/trophyTitles?limit=800&offset=800", json_reply(second));
  auto trophies = fetch_psn_trophy_titles(*client);
  ASSERT_TRUE(trophies);
  EXPECT_EQ(trophies->size(), 1000u);
  EXPECT_EQ(server.requests_to("/api/trophy/").size(), 2u);
}

TEST_F(PsnSync, AnExpiredTokenIsRenewedOnceThenTheAccountIsSignedOut) {
  server.queue_path("/api/gamelist/v2/users/me/titles", FakeReply{401, "", "text/plain", {}, {}});
  psn_tick(state, *client, app);
  EXPECT_EQ(client->status_copy().state, "connected");
  EXPECT_EQ(query("SELECT COUNT(*) FROM psn_titles"), "3");

  server.queue_path("/api/gamelist/v2/users/me/titles", FakeReply{401, "", "text/plain", {}, {}});
  server.queue_path("/api/gamelist/v2/users/me/titles", FakeReply{401, "", "text/plain", {}, {}});
  client->sync_requested = true;
  psn_tick(state, *client, app);
  EXPECT_FALSE(client->connected);
  const PsnStatus status = client->status_copy();
  EXPECT_EQ(status.state, "auth_expired");
  EXPECT_EQ(status.message, "Die Anmeldung bei PlayStation ist abgelaufen. Bitte verbinde dein Konto erneut.");
  EXPECT_EQ(query("SELECT last_sync_status FROM platform_accounts"), "auth_expired");
  // Idle from now on.
  const auto before = server.requests().size();
  client->sync_requested = true;
  psn_tick(state, *client, app);
  EXPECT_EQ(server.requests().size(), before);
}

TEST_F(PsnSync, HiddenTrophiesStillGiveASuccessfulSync) {
  server.set_path("/api/trophy/v1/users/me/trophyTitles", FakeReply{404, "", "text/plain", {}, {}});
  psn_tick(state, *client, app);
  EXPECT_EQ(client->status_copy().message,
            "3 Spiele synchronisiert. Trophäen sind nicht abrufbar (Einstellungen zur Privatsphäre?).");
  server.set_path("/api/trophy/v1/users/me/trophyTitles", FakeReply{503, "", "text/plain", {}, {}});
  client->sync_requested = true;
  clock.now += 1;
  psn_tick(state, *client, app);
  EXPECT_EQ(client->status_copy().state, "offline");
  EXPECT_EQ(query("SELECT last_sync_status, last_error FROM platform_accounts"),
            "error|PlayStation Network ist nicht erreichbar (HTTP 503).");
}

TEST_F(PsnSync, ValuesOutsideTheirRangeAreNotStored) {
  nlohmann::json wild = fake_game("CUSA07", "Wild", "ps4_game", "PT99999999999999H", "file:///etc/passwd");
  wild["playCount"] = -4;
  wild["lastPlayedDateTime"] = "9999-12-31T00:00:00Z";
  server.set_path("/api/gamelist/v2/users/me/titles",
                  json_reply({{"titles", {wild, fake_game(std::string("CUSA\0X", 6), "Hidden", "ps4_game", "PT1H")}}}));
  server.set_path("/api/userProfile/v1/internal/users/me/profiles",
                  json_reply({{"onlineId", std::string("Fake\0Online", 11)}}));
  psn_tick(state, *client, app);
  EXPECT_EQ(query("SELECT np_title_id, play_count, play_duration_seconds, first_played_at, last_played_at, image_url "
                  "FROM psn_titles"),
            "CUSA07|-|-|1672628645|-|-");
  EXPECT_EQ(query("SELECT online_id, last_sync_status FROM platform_accounts"), "FakeOnline|ok");
  const PsnStatus status = client->status_copy();
  EXPECT_EQ(status.message, "1 Spiele synchronisiert, Trophäen für 0 zugeordnet.");
  EXPECT_EQ(status.imported_seconds, 0);
}

TEST_F(PsnSync, AReplyThatCannotBeReadFailsTheSync) {
  const std::string games = "/api/gamelist/v2/users/me/titles";
  const std::string trophies = "/api/trophy/v1/users/me/trophyTitles";
  const struct {
    std::string path;
    FakeReply reply;
  } cases[] = {
      {trophies, FakeReply{200, R"({"trophyTitles":[{"npCommunicationId":"NPWR1",)", "application/json", {}, {}}},
      {trophies, json_reply({{"titles", nlohmann::json::array()}})},
      {trophies, json_reply(nlohmann::json::array())},
      {games, FakeReply{200, R"({"titles":[)", "application/json", {}, {}}},
      {games, json_reply({{"trophyTitles", nlohmann::json::array()}})},
      {games, json_reply({{"titles", "none"}})},
  };
  clock.now = 1'700'000'000;
  for (const auto& c : cases) {
    serve_psn_account(server);
    server.set_path(c.path, c.reply);
    client->sync_requested = true;
    clock.now += 600;  // past the back-off of the case before
    psn_tick(state, *client, app);
    const PsnStatus status = client->status_copy();
    EXPECT_EQ(status.state, "error") << c.reply.body;
    EXPECT_EQ(status.last_sync_status, "error") << c.reply.body;
    EXPECT_TRUE(status.message && status.message->starts_with("Unerwartete Antwort von PlayStation Network: "))
        << c.reply.body;
    EXPECT_EQ(query("SELECT COUNT(*) FROM psn_titles"), "0") << c.reply.body;
  }
  // An answer of the service that refuses the trophies is no unreadable reply: the titles come in.
  serve_psn_account(server);
  server.set_path(trophies, json_reply({{"error", {{"message", "Access denied"}}}}));
  client->sync_requested = true;
  clock.now += 600;
  psn_tick(state, *client, app);
  EXPECT_EQ(client->status_copy().last_sync_status, "ok");
  EXPECT_EQ(client->status_copy().message,
            "3 Spiele synchronisiert. Trophäen sind nicht abrufbar (Einstellungen zur Privatsphäre?).");
}

TEST_F(PsnSync, TheRetryTextAndTheRetryTimeAgree) {
  const struct {
    const char* retry_after;
    const char* minutes;
    int64_t wait;
  } cases[] = {{"999999999", "60", 3600}, {"90", "2", 90}, {"0", "1", 30}};
  clock.now = 1'700'000'000;
  for (const auto& c : cases) {
    server.queue_path("/api/gamelist/v2/users/me/titles",
                      FakeReply{429, "", "text/plain", {{"Retry-After", c.retry_after}}, {}});
    client->sync_requested = true;
    clock.now += 4000;
    psn_tick(state, *client, app);
    const PsnStatus status = client->status_copy();
    EXPECT_EQ(status.state, "rate_limited");
    EXPECT_EQ(status.message,
              fmt::format("PlayStation Network begrenzt gerade die Anfragen. Neuer Versuch in {} Min.", c.minutes));
    EXPECT_EQ(status.retry_at, clock.now + c.wait) << c.retry_after;
  }
}

TEST_F(PsnSync, ADisconnectWithDeleteDataDuringASyncWins) {
  server.set_path("/api/trophy/v1/users/me/trophyTitles",
                  FakeReply{200, "{\"trophyTitles\":[]}", "application/json", {}, std::chrono::milliseconds(800)});
  std::thread sync([&] { psn_tick(state, *client, app); });
  while (server.requests_to("/api/trophy/").empty()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  auto status = disconnect_psn_account(state, *client, true);
  sync.join();
  ASSERT_TRUE(status);
  EXPECT_EQ(query("SELECT COUNT(*) FROM psn_titles"), "0");
  EXPECT_EQ(query("SELECT COUNT(*) FROM platform_accounts"), "0");
  EXPECT_FALSE(std::filesystem::exists(state.image_dir / "psn"));
  EXPECT_EQ(client->status_copy().state, "disconnected");
}

TEST_F(PsnSync, ScheduleOfTheLoop) {
  clock.now = 1'700'000'000;
  psn_tick(state, *client, app);  // the sync the sign-in asked for
  const auto syncs = [&] { return server.requests_to("/api/gamelist/").size(); };
  const auto polls = [&] { return server.requests_to("/api/userProfile/v1/internal/users/me/basicPresences").size(); };
  ASSERT_EQ(syncs(), 1u);
  EXPECT_EQ(polls(), 0u);
  const struct {
    int64_t at;
    std::size_t syncs, polls;
  } steps[] = {
      {1'700'000'000, 1, 1},                         // presence right after
      {1'700'000'030, 1, 1},                         // not yet 60 s
      {1'700'000'060, 1, 2}, {1'700'021'600, 1, 3},  // 21,600 s: no sync yet
      {1'700'021'601, 2, 3},                         // 21,601 s: sync
  };
  for (const auto& s : steps) {
    clock.now = s.at;
    psn_tick(state, *client, app);
    EXPECT_EQ(syncs(), s.syncs) << s.at;
    EXPECT_EQ(polls(), s.polls) << s.at;
  }
  // Paused: no poll, but syncs still run.
  state.tracking_paused = true;
  clock.now += 120;
  psn_tick(state, *client, app);
  EXPECT_EQ(polls(), 3u);
  client->sync_requested = true;
  psn_tick(state, *client, app);
  EXPECT_EQ(syncs(), 3u);
  state.tracking_paused = false;
  // A request waits out the back-off.
  {
    MutexLock lock(client->schedule_mutex);
    client->schedule.retry_at = clock.now + 100;
  }
  client->sync_requested = true;
  psn_tick(state, *client, app);
  EXPECT_EQ(syncs(), 3u);
  clock.now += 100;
  psn_tick(state, *client, app);
  EXPECT_EQ(syncs(), 4u);
}

}  // namespace
