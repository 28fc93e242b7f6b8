/*
 * Checks list_games, which folds every platform copy of a title (Steam, Epic and PlayStation rows)
 * into one GameEntry, and the JSON writers serialize_game_entry and serialize_game_list. Each test
 * starts from a fresh play database, seeds it with the fixture helpers add_title, add_game,
 * add_psn_title, add_session and add_metadata, then lists the games at a chosen "now" and inspects
 * the merged entries. Together the tests pin down when a title is listed at all, how play time is
 * split by its source, the order of copies inside an entry and of entries in the list, which
 * copy's store data wins, and the exact key order of the JSON.
 */
#include "db/title_catalogue.h"

#include <gtest/gtest.h>

#include "commands/library_json.h"

#include "support/play_fixture.h"

namespace {

// Walks the object in its own iteration order; since ordered_json keeps insertion order, the
// result is the order in which the serializer wrote the keys.
std::vector<std::string> keys_of(const nlohmann::ordered_json& o) {
  std::vector<std::string> keys;
  for (auto it = o.begin(); it != o.end(); ++it) keys.push_back(it.key());
  return keys;
}

// Each test gets its own database, so rows added by one test never show up in another.
class TitleCatalogueTest : public ::testing::Test {
 protected:
  // On a failed listing the error is reported and an empty list is returned, so the caller's later
  // ASSERT on the size fails instead of reading a missing value. The default "now" of 1'000'000
  // lies after every timestamp the tests use.
  std::vector<GameEntry> games(int64_t now = 1'000'000) {
    auto list = list_games(db, now);
    EXPECT_TRUE(list) << list.error().display();
    return list ? *list : std::vector<GameEntry>{};
  }
  // Linear search by title id; returns nullptr when the title is not listed. The pointer points
  // into the given vector and is only valid while that vector lives.
  const GameEntry* find(const std::vector<GameEntry>& list, int64_t title) {
    for (const auto& g : list)
      if (g.title_id == title) return &g;
    return nullptr;
  }
  Database db = open_play_database();
};

// The Steam copy is added second yet comes first in platforms, and its negative size_on_disk of -5
// is expected back as 0.
TEST_F(TitleCatalogueTest, SteamAndEpicCopiesFormOneEntry) {
  int64_t t = add_title(db, "Control", "control");
  add_game(db, {.platform = "epic",
                .app_id = 4,
                .name = "Control Epic",
                .title_id = t,
                .installed = false,
                .external_id = "calluna"});
  add_game(db, {.platform = "steam", .app_id = 870780, .name = "Control", .title_id = t, .size_on_disk = -5});
  auto list = games();
  ASSERT_EQ(list.size(), 1u);
  const GameEntry& g = list[0];
  // One installed copy is enough for the whole entry to count as installed, even though the Epic
  // copy is not.
  EXPECT_EQ(g.install_status, "installed");
  ASSERT_EQ(g.platforms.size(), 2u);
  EXPECT_EQ(g.platforms[0].platform, "steam");
  EXPECT_EQ(g.platforms[0].external_id, "870780");
  EXPECT_EQ(g.platforms[0].device, "PC");
  EXPECT_EQ(g.platforms[0].size_on_disk, 0u);
  EXPECT_EQ(g.platforms[1].platform, "epic");
  EXPECT_EQ(g.platforms[1].external_id, "calluna");
  EXPECT_EQ(g.platforms[1].install_status, "uninstalled");
  // The cover art is taken from the Steam copy and names its app id.
  EXPECT_EQ(g.art, (ArtRefValue{"steam", 870780}));
}

// Three titles probe the listing rule: an uninstalled Epic copy with no sessions, a Steam copy
// with state_flags 2, and a PlayStation-only copy.
TEST_F(TitleCatalogueTest, ListingRuleNeedsAnInstallASessionOrAConsoleCopy) {
  int64_t epic_only = add_title(db, "Old", "old");
  add_game(db, {.platform = "epic", .app_id = 9, .name = "Old", .title_id = epic_only, .installed = false});
  int64_t partial = add_title(db, "Partial", "partial");
  add_game(db, {.platform = "steam", .app_id = 3, .name = "Partial", .title_id = partial, .state_flags = 2});
  int64_t console = add_title(db, "Console", "console");
  add_psn_title(db, {.np_title_id = "CUSA00001_00", .title_id = console, .name = "Console"});

  auto list = games();
  // The uninstalled Epic copy with no play is left out of the list entirely.
  EXPECT_EQ(find(list, epic_only), nullptr);
  ASSERT_NE(find(list, partial), nullptr);
  // state_flags 2 on the Steam copy yields "incomplete" rather than "installed", yet the title is
  // listed.
  EXPECT_EQ(find(list, partial)->install_status, "incomplete");
  ASSERT_NE(find(list, console), nullptr);
  EXPECT_EQ(find(list, console)->install_status, "console");
  EXPECT_FALSE(find(list, console)->ignored);

  // The session is matched to the copy by platform and app id; after it the hidden title is
  // listed, still with its copy's "uninstalled" status.
  add_session(db, {.platform = "epic", .app_id = 9, .game_name = "Old", .started_at = 100, .ended_at = 200});
  list = games();
  ASSERT_NE(find(list, epic_only), nullptr);
  EXPECT_EQ(find(list, epic_only)->install_status, "uninstalled");
  EXPECT_EQ(find(list, epic_only)->session_count, 1);
}

// Worked totals: the Steam session from 1'000 to 1'500 has the default source and gives 500 live
// seconds, the manual one from 2'000 to 5'600 gives 3'600, and the account import gives 36'000.
// The estimated PlayStation session runs 1'800 seconds from T - 600 to T + 1'200, but only the
// 1'200 seconds after imported_at T are expected in estimated_seconds; its copy's session_seconds
// still holds the full 1'800.
TEST_F(TitleCatalogueTest, TotalsSplitLiveEstimatedManualAndImported) {
  const int64_t T = 500'000;
  int64_t t = add_title(db, "Returnal", "returnal");
  add_game(db, {.platform = "steam", .app_id = 1649240, .name = "Returnal", .title_id = t});
  int64_t psn = add_psn_title(db, {.np_title_id = "PPSA01284_00",
                                   .title_id = t,
                                   .name = "Returnal",
                                   .category = "ps5_native_game",
                                   .play_count = 12,
                                   .play_duration_seconds = 36'000,
                                   .last_played_at = T - 50,
                                   .imported_at = T});
  add_session(db, {.platform = "psn",
                   .app_id = psn,
                   .game_name = "Returnal",
                   .started_at = T - 600,
                   .ended_at = T + 1'200,
                   .source = "estimated",
                   .device = "PS5"});
  add_session(
      db, {.platform = "steam", .app_id = 1649240, .game_name = "Returnal", .started_at = 1'000, .ended_at = 1'500});
  add_session(db, {.platform = "steam",
                   .app_id = 1649240,
                   .game_name = "Returnal",
                   .started_at = 2'000,
                   .ended_at = 5'600,
                   .source = "manual"});

  // Listing at T + 10'000 puts "now" after every session end, so nothing is counted as still
  // running.
  auto list = games(T + 10'000);
  ASSERT_EQ(list.size(), 1u);
  const GameEntry& g = list[0];
  EXPECT_EQ(g.imported_seconds, 36'000);
  EXPECT_EQ(g.estimated_seconds, 1'200);
  EXPECT_EQ(g.manual_seconds, 3'600);
  EXPECT_EQ(g.live_seconds, 500);
  EXPECT_EQ(g.total_seconds, 36'000 + 1'200 + 3'600 + 500);
  EXPECT_EQ(g.session_count, 3);
  EXPECT_EQ(g.last_played_at, T - 50);  // the account's last play beats the session start
  ASSERT_EQ(g.platforms.size(), 2u);
  // The Steam copy sums its live and manual sessions: 500 + 3'600 = 4'100 over two sessions.
  EXPECT_EQ(g.platforms[0].session_seconds, 500 + 3'600);
  EXPECT_EQ(g.platforms[0].session_count, 2);
  EXPECT_EQ(g.platforms[1].platform, "psn");
  EXPECT_EQ(g.platforms[1].device, "PS5");
  EXPECT_EQ(g.platforms[1].session_seconds, 1'800);
  EXPECT_EQ(g.platforms[1].imported_seconds, 36'000);
  // A PlayStation copy has no install status at all, which stays distinct from "uninstalled".
  EXPECT_EQ(g.platforms[1].install_status, std::nullopt);
}

// The expected order puts the PC copy first, then the PlayStation copies by device: the "unknown"
// category gives no device (shown as "-") and sorts before "PC" (pspc_game), "PS4" and "PS5".
TEST_F(TitleCatalogueTest, ConsoleCopiesSortByDeviceAfterPcCopies) {
  int64_t t = add_title(db, "Multi", "multi");
  add_psn_title(db, {.np_title_id = "A", .title_id = t, .name = "Multi", .category = "ps5_native_game"});
  add_psn_title(db, {.np_title_id = "B", .title_id = t, .name = "Multi", .category = "pspc_game"});
  add_psn_title(db, {.np_title_id = "C", .title_id = t, .name = "Multi", .category = "unknown"});
  add_psn_title(db, {.np_title_id = "D", .title_id = t, .name = "Multi", .category = "ps4_game"});
  add_game(db, {.platform = "epic", .app_id = 1, .name = "Multi", .title_id = t});
  auto list = games();
  ASSERT_EQ(list.size(), 1u);
  std::vector<std::string> order;
  for (const auto& p : list[0].platforms) order.push_back(p.platform + ":" + p.device.value_or("-"));
  EXPECT_EQ(order, (std::vector<std::string>{"epic:PC", "psn:-", "psn:PC", "psn:PS4", "psn:PS5"}));
}

// Yoshi (last played at 300) comes before Zelda (100); the three titles without any session follow
// in order of their name keys.
TEST_F(TitleCatalogueTest, TitlesSortByLastPlayThenByFoldedName) {
  int64_t beta = add_title(db, "Beta", "beta");
  add_game(db, {.app_id = 1, .name = "Beta", .title_id = beta});
  int64_t alpha = add_title(db, "alpha", "alpha");
  add_game(db, {.app_id = 2, .name = "alpha", .title_id = alpha});
  int64_t umlaut = add_title(db, "Ärger", "ärger");
  add_game(db, {.app_id = 3, .name = "Ärger", .title_id = umlaut});
  int64_t old_play = add_title(db, "Zelda", "zelda");
  add_game(db, {.app_id = 4, .name = "Zelda", .title_id = old_play});
  int64_t recent = add_title(db, "Yoshi", "yoshi");
  add_game(db, {.app_id = 5, .name = "Yoshi", .title_id = recent});
  add_session(db, {.app_id = 4, .game_name = "Zelda", .started_at = 100, .ended_at = 200});
  add_session(db, {.app_id = 5, .game_name = "Yoshi", .started_at = 300, .ended_at = 400});

  std::vector<int64_t> order;
  for (const auto& g : games()) order.push_back(g.title_id);
  // "ärger" folds to a two-byte first letter and therefore sorts after the ASCII names.
  EXPECT_EQ(order, (std::vector<int64_t>{recent, old_play, alpha, beta, umlaut}));
}

// A Steam copy without metadata still hides the Epic copy's developers and publishers, so both
// come back empty.
TEST_F(TitleCatalogueTest, SteamStoreDataWinsEvenWhenEmpty) {
  int64_t t = add_title(db, "Store", "store");
  add_game(db, {.platform = "epic", .app_id = 1, .name = "Store", .title_id = t});
  add_game(db, {.platform = "steam", .app_id = 2, .name = "Store", .title_id = t});
  add_metadata(db, {.platform = "epic", .app_id = 1, .developers = "Epic Dev", .publishers = "Epic Pub"});
  auto list = games();
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].developers, std::nullopt);
  EXPECT_EQ(list[0].publishers, std::nullopt);

  // With no Steam copy, the Epic copy's store data is used.
  int64_t u = add_title(db, "Epic Only", "epic only");
  add_game(db, {.platform = "epic", .app_id = 3, .name = "Epic Only", .title_id = u});
  add_metadata(db, {.platform = "epic",
                    .app_id = 3,
                    .developers = "Dev",
                    .release_date = "1. Jan. 2020",
                    .short_description = "Text"});
  list = games();
  const GameEntry* e = find(list, u);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->developers, "Dev");
  EXPECT_EQ(e->release_date, "1. Jan. 2020");
  EXPECT_EQ(e->short_description, "Text");
}

TEST_F(TitleCatalogueTest, IgnoredComesFromPcCopiesOnly) {
  // The fourth argument of add_title is the title's play status, which the entry reports as it
  // stands.
  int64_t t = add_title(db, "Ignored", "ignored", "dropped");
  add_game(db, {.platform = "steam", .app_id = 1, .name = "Ignored", .title_id = t, .ignored = true});
  auto list = games();
  ASSERT_EQ(list.size(), 1u);
  EXPECT_TRUE(list[0].ignored);
  EXPECT_EQ(list[0].play_status, "dropped");
}

// The entry's name is taken from the copy's manifest name "Json Manifest", not from the title
// row's "Json". Fields without a value are written as null rather than left out, and an empty list
// serializes as an empty array.
TEST_F(TitleCatalogueTest, JsonKeepsKeyOrderAndWritesNulls) {
  int64_t t = add_title(db, "Json", "json");
  add_game(db, {.platform = "steam",
                .app_id = 1,
                .name = "Json Manifest",
                .title_id = t,
                .install_path = "/g/json",
                .library_path = "/g"});
  auto list = games();
  ASSERT_EQ(list.size(), 1u);
  auto json = serialize_game_entry(list[0]);
  EXPECT_EQ(keys_of(json),
            (std::vector<std::string>{"titleId", "name", "art", "platforms", "totalSeconds", "liveSeconds",
                                      "estimatedSeconds", "manualSeconds", "importedSeconds", "sessionCount",
                                      "lastPlayedAt", "installStatus", "playStatus", "ignored", "developers",
                                      "publishers", "releaseDate", "shortDescription"}));
  // externalId is the Steam app id written as a string, while localId keeps it as a number.
  EXPECT_EQ(json["platforms"][0].dump(),
            R"({"platform":"steam","externalId":"1","localId":1,"device":"PC","installStatus":"installed",)"
            R"("ignored":false,"installPath":"/g/json","libraryPath":"/g","sizeOnDisk":0,)"
            R"("manifestName":"Json Manifest","playCount":null,"importedSeconds":null,"importedAt":null,)"
            R"("firstPlayedAt":null,"lastPlayedAt":null,"trophyProgress":null,"trophiesEarned":null,)"
            R"("trophiesDefined":null,"sessionSeconds":0,"sessionCount":0})");
  EXPECT_EQ(json["name"], "Json Manifest");
  EXPECT_EQ(serialize_game_list({}).dump(), "[]");
}

}  // namespace
