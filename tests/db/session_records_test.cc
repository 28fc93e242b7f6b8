/*
 * Tests the listing and lookup of stored sessions and their JSON form. The fixture links a Steam
 * copy with a store name and an uninstalled Epic copy to one title. Sessions on either copy, or on
 * a PlayStation entry of the title, are shown under that title's store name and Steam art.
 * list_sessions_page returns the newest sessions first up to a limit, load_session_by_id returns
 * an optional record, and serialize_session_record writes a fixed key order.
 */
#include "db/session_records.h"

#include <gtest/gtest.h>

#include "commands/session_json.h"
#include "support/play_fixture.h"

namespace {

// ordered_json keeps insertion order, so this list shows the order the serializer wrote the keys
// in.
std::vector<std::string> keys_of(const nlohmann::ordered_json& o) {
  std::vector<std::string> keys;
  for (auto it = o.begin(); it != o.end(); ++it) keys.push_back(it.key());
  return keys;
}

const std::vector<std::string> kRecordKeys = {
    "id",     "appId",   "gameName", "platform", "startedAt", "endedAt",  "lastSeenAt", "durationSeconds",
    "status", "titleId", "source",   "device",   "art",       "editedAt", "endReason"};

class SessionRecordsTest : public ::testing::Test {
 protected:
  // SetUp runs after the members are built, so the database is already open when the title is
  // added.
  void SetUp() override {
    witcher = add_title(db, "The Witcher 3: Wild Hunt", "the witcher 3 wild hunt");
    add_game(db, {.platform = "steam", .app_id = 292030, .name = "The Witcher 3", .title_id = witcher});
    add_game(db, {.platform = "epic",
                  .app_id = 77,
                  .name = "Witcher 3 (Epic)",
                  .title_id = witcher,
                  .installed = false,
                  .external_id = "witcher-epic"});
    add_metadata(db, {.platform = "steam", .app_id = 292030, .store_name = "The Witcher 3: Wild Hunt"});
  }
  Database db = open_play_database();
  int64_t witcher = 0;
};

TEST_F(SessionRecordsTest, RecordWritesFifteenKeysInOrderWithNulls) {
  // With no end and a last sighting at 1600, the session is active and its duration is 1600 - 1000
  // = 600. App 999 has no game row, so title and art are null.
  int64_t id = add_session(
      db, {.platform = "steam", .app_id = 999, .game_name = "Unknown Game", .started_at = 1000, .last_seen_at = 1600});
  auto page = list_sessions_page(db, 24);
  ASSERT_TRUE(page) << page.error().display();
  ASSERT_EQ(page->size(), 1u);
  auto json = serialize_session_record(page->front());
  EXPECT_EQ(keys_of(json), kRecordKeys);
  EXPECT_EQ(json.dump(),
            "{\"id\":" + std::to_string(id) +
                ",\"appId\":999,\"gameName\":\"Unknown Game\",\"platform\":\"steam\",\"startedAt\":1000,"
                "\"endedAt\":null,\"lastSeenAt\":1600,\"durationSeconds\":600,\"status\":\"active\",\"titleId\":null,"
                "\"source\":\"live\",\"device\":null,\"art\":null,\"editedAt\":null,\"endReason\":null}");
}

TEST_F(SessionRecordsTest, RecordCarriesEveryOptionalValue) {
  // A PlayStation entry on the Witcher title makes its session resolve through the title.
  int64_t psn = add_psn_title(db, {.np_title_id = "PPSA01234_00", .title_id = witcher, .name = "Witcher PS5"});
  add_session(db, {.platform = "psn",
                   .app_id = psn,
                   .game_name = "x",
                   .started_at = 10,
                   .ended_at = 70,
                   .source = "manual",
                   .device = "PS5",
                   .edited_at = 99,
                   .end_reason = "idle"});
  auto page = list_sessions_page(db, 1);
  ASSERT_TRUE(page);
  auto json = serialize_session_record(page->front());
  EXPECT_EQ(json["endedAt"], 70);
  EXPECT_EQ(json["titleId"], witcher);
  EXPECT_EQ(json["device"], "PS5");
  EXPECT_EQ(json["editedAt"], 99);
  EXPECT_EQ(json["endReason"], "idle");
  // The PlayStation session shows the title under the Steam copy's name and images.
  EXPECT_EQ(json["gameName"], "The Witcher 3: Wild Hunt");
  EXPECT_EQ(json["art"].dump(), R"({"platform":"steam","id":292030})");
}

TEST_F(SessionRecordsTest, EpicSessionOfMergedTitleUsesSteamNameAndArt) {
  add_session(db, {.platform = "epic", .app_id = 77, .game_name = "recorded", .started_at = 5, .ended_at = 50});
  auto page = list_sessions_page(db, 24);
  ASSERT_TRUE(page);
  const SessionRecord& r = page->front();
  EXPECT_EQ(r.game_name, "The Witcher 3: Wild Hunt");
  EXPECT_EQ(r.title_id, witcher);
  EXPECT_EQ(r.art, (ArtRefValue{"steam", 292030}));
}

TEST_F(SessionRecordsTest, SessionOfRemovedGameKeepsItsOwnName) {
  add_game(db, {.platform = "steam", .app_id = 10, .name = "Gone", .title_id = add_title(db, "Gone", "gone")});
  int64_t id = add_session(
      db, {.platform = "steam", .app_id = 10, .game_name = "Gone (recorded)", .started_at = 5, .ended_at = 50});
  // Only the game row is removed. The session no longer resolves to a title, so it falls back to
  // its recorded name, with null title and art.
  exec_sql(db, "DELETE FROM games WHERE app_id = 10");
  // The outer result reports query success; the inner optional says whether the id exists.
  auto r = load_session_by_id(db, id);
  ASSERT_TRUE(r);
  ASSERT_TRUE(r->has_value());
  EXPECT_EQ((*r)->game_name, "Gone (recorded)");
  EXPECT_EQ((*r)->title_id, std::nullopt);
  EXPECT_EQ((*r)->art, std::nullopt);
  auto json = serialize_session_record(**r);
  EXPECT_TRUE(json["titleId"].is_null());
  EXPECT_TRUE(json["art"].is_null());
}

TEST_F(SessionRecordsTest, NameFallsBackThroughStoreAndLibraryNames) {
  // A library row without title: store name first, then the launcher's name.
  add_game(db, {.platform = "steam", .app_id = 20, .name = "Launcher Name"});
  add_session(db, {.platform = "steam", .app_id = 20, .game_name = "recorded", .started_at = 1, .ended_at = 2});
  auto page = list_sessions_page(db, 24);
  ASSERT_TRUE(page);
  EXPECT_EQ(page->front().game_name, "Launcher Name");
  // Once metadata exists, its store name replaces the launcher's name for a copy without a title.
  add_metadata(db, {.platform = "steam", .app_id = 20, .store_name = "Store Name"});
  page = list_sessions_page(db, 24);
  EXPECT_EQ(page->front().game_name, "Store Name");
  EXPECT_EQ(page->front().title_id, std::nullopt);
}

TEST_F(SessionRecordsTest, ListingIsNewestFirstWithIdsBreakingTies) {
  // Starts go 100, 100, 101, 101, ..., so each pair ties. The listing must order ties by
  // descending id.
  for (int i = 0; i < 10; ++i)
    add_session(db, {.app_id = 1000 + i, .game_name = "g", .started_at = 100 + (i / 2), .ended_at = 200});
  auto page = list_sessions_page(db, 24);
  ASSERT_TRUE(page);
  ASSERT_EQ(page->size(), 10u);
  for (size_t i = 1; i < page->size(); ++i) {
    const auto& a = (*page)[i - 1];
    const auto& b = (*page)[i];
    EXPECT_TRUE(a.started_at > b.started_at || (a.started_at == b.started_at && a.id > b.id));
  }
  EXPECT_EQ(list_sessions_page(db, 3)->size(), 3u);
  // The count covers all ten sessions, regardless of any page limit.
  EXPECT_EQ(*count_sessions(db), 10);
}

TEST_F(SessionRecordsTest, LookupOfMissingIdIsNotAnError) {
  // An unknown id succeeds with an empty optional, not an error.
  auto r = load_session_by_id(db, 12345);
  ASSERT_TRUE(r);
  EXPECT_FALSE(r->has_value());
}

TEST_F(SessionRecordsTest, MistypedColumnFailsTheWholeQuery) {
  add_session(db, {.app_id = 1, .game_name = "ok", .started_at = 1, .ended_at = 2});
  // SQLite's column affinity lets text into app_id. One such row makes the whole page fail with a
  // database error whose display text starts with the given prefix.
  exec_sql(db,
           "INSERT INTO sessions (platform, app_id, game_name, started_at, last_seen_at, status)"
           " VALUES ('steam', 'not a number', 'bad', 3, 3, 'completed')");
  auto page = list_sessions_page(db, 24);
  ASSERT_FALSE(page);
  EXPECT_EQ(page.error().kind, AppError::Kind::Database);
  EXPECT_NE(page.error().display().find("Datenbankfehler: "), std::string::npos);
}

}  // namespace
