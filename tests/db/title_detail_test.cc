/*
 * Checks load_title_detail, which gathers one title's sessions across all of its copies into
 * figures (average, longest, first play), a first page of sessions and a total count, plus
 * load_title_sessions for later pages and serialize_title_detail for the JSON. The outer result
 * carries a database error, while an empty inner optional means the title is not listed or does
 * not exist. The tests seed a play database through the fixture helpers and compare the figures
 * with worked numbers, and the paging test compares the pages with a direct query over the same
 * join.
 */
#include "db/title_detail.h"

#include <gtest/gtest.h>

#include "commands/library_json.h"

#include "support/play_fixture.h"

namespace {

class TitleDetailTest : public ::testing::Test {
 protected:
  Database db = open_play_database();
};

// The title's three sessions last 600, 1'200 and 1'801 seconds over two copies; the expected
// average of 1'200 is 3'601 / 3 with the fraction dropped.
TEST_F(TitleDetailTest, FiguresComeFromTheCutHistory) {
  int64_t t = add_title(db, "Celeste", "celeste");
  add_game(db, {.platform = "steam", .app_id = 504230, .name = "Celeste", .title_id = t});
  add_game(db, {.platform = "epic", .app_id = 8, .name = "Celeste", .title_id = t, .installed = false});
  add_session(db, {.platform = "steam", .app_id = 504230, .game_name = "c", .started_at = 1'000, .ended_at = 1'600});
  add_session(db, {.platform = "epic", .app_id = 8, .game_name = "c", .started_at = 5'000, .ended_at = 6'200});
  int64_t last = add_session(
      db, {.platform = "steam", .app_id = 504230, .game_name = "c", .started_at = 9'000, .ended_at = 10'801});
  // Another title's session stays out of the figures.
  add_session(db, {.platform = "steam", .app_id = 1, .game_name = "other", .started_at = 500, .ended_at = 99'000});

  // The detail is read at 20'000, after every session has ended.
  auto detail = load_title_detail(db, t, 20'000);
  ASSERT_TRUE(detail) << detail.error().display();
  ASSERT_TRUE(detail->has_value());
  const TitleDetail& d = **detail;
  EXPECT_EQ(d.average_seconds, 1'200);
  EXPECT_EQ(d.longest_seconds, 1'801);
  EXPECT_EQ(d.first_played_at, 1'000);
  ASSERT_EQ(d.sessions.size(), 3u);
  // Sessions are listed newest first, so the last one added (started at 9'000) comes first.
  EXPECT_EQ(d.sessions[0].id, last);
  EXPECT_EQ(d.game.session_count, 3);

  auto json = serialize_title_detail(d);
  std::vector<std::string> keys;
  for (auto it = json.begin(); it != json.end(); ++it) keys.push_back(it.key());
  EXPECT_EQ(d.session_total, 3);
  EXPECT_EQ(keys, (std::vector<std::string>{"game", "sessions", "sessionTotal", "averageSeconds", "longestSeconds",
                                            "firstPlayedAt"}));
}

// An open session started at 9'700 and last seen at 9'710 counts as 300 seconds, up to "now" at
// 10'000, not as the 10 seconds up to last_seen_at.
TEST_F(TitleDetailTest, RunningSessionCountsUpToTheLimit) {
  int64_t t = add_title(db, "Live", "live");
  add_game(db, {.app_id = 1, .name = "Live", .title_id = t});
  add_session(db, {.app_id = 1, .game_name = "Live", .started_at = 9'700, .last_seen_at = 9'710});
  auto detail = load_title_detail(db, t, 10'000);
  ASSERT_TRUE(detail && detail->has_value());
  EXPECT_EQ((*detail)->average_seconds, 300);
  EXPECT_EQ((*detail)->longest_seconds, 300);
  // The list shows the stored row unchanged.
  EXPECT_EQ((*detail)->sessions[0].ended_at, std::nullopt);
  EXPECT_EQ((*detail)->sessions[0].last_seen_at, 9'710);
}

// A title with only PlayStation copies has no sessions, so its average and longest are 0; its
// first play is the earliest first_played_at of its copies, here 6'000 rather than 7'000.
TEST_F(TitleDetailTest, ConsoleTitleTakesFirstPlayFromItsCopies) {
  int64_t t = add_title(db, "Astro", "astro");
  add_psn_title(db, {.np_title_id = "A", .title_id = t, .name = "Astro", .first_played_at = 7'000});
  add_psn_title(db, {.np_title_id = "B", .title_id = t, .name = "Astro", .first_played_at = 6'000});
  auto detail = load_title_detail(db, t, 10'000);
  ASSERT_TRUE(detail && detail->has_value());
  EXPECT_EQ((*detail)->average_seconds, 0);
  EXPECT_EQ((*detail)->longest_seconds, 0);
  EXPECT_EQ((*detail)->first_played_at, 6'000);

  // With no first play on any copy the value stays empty and is written as null in the JSON.
  int64_t u = add_title(db, "Never", "never");
  add_psn_title(db, {.np_title_id = "C", .title_id = u, .name = "Never"});
  auto none = load_title_detail(db, u, 10'000);
  ASSERT_TRUE(none && none->has_value());
  EXPECT_EQ((*none)->first_played_at, std::nullopt);
  EXPECT_TRUE(serialize_title_detail(**none)["firstPlayedAt"].is_null());
}

// Sets up a tricky join: a games row with platform psn and app id pb maps that PlayStation title
// to A, although its own title is B, while the untitled games row for pc leaves it with B.
TEST_F(TitleDetailTest, SessionPagesTogetherEqualEveryJoinedSessionOfTheTitle) {
  int64_t a = add_title(db, "A", "a");
  int64_t b = add_title(db, "B", "b");
  add_game(db, {.platform = "steam", .app_id = 1, .name = "A", .title_id = a});
  add_game(db, {.platform = "epic", .app_id = 1, .name = "B", .title_id = b});
  int64_t pa = add_psn_title(db, {.np_title_id = "PA", .title_id = a, .name = "A"});
  int64_t pb = add_psn_title(db, {.np_title_id = "PB", .title_id = b, .name = "B"});
  add_game(db, {.platform = "psn", .app_id = pb, .name = "odd row", .title_id = a});  // wins over psn_titles
  // A games row without a title leaves the PlayStation title's own in force.
  int64_t pc = add_psn_title(db, {.np_title_id = "PC", .title_id = b, .name = "B too"});
  add_game(db, {.platform = "psn", .app_id = pc, .name = "untitled row"});
  // 130 sessions spread over Steam and Epic app 1 and the three PlayStation ids; with start times
  // 100 to 103 many share a start, so the id is needed as a second sort key to fix the order.
  for (int i = 0; i < 130; ++i) {
    const char* platform = i % 3 == 0 ? "steam" : i % 3 == 1 ? "epic" : "psn";
    // For the PlayStation sessions (i % 3 == 2): an odd i picks pa, an i with i % 4 == 2 picks pb,
    // and one with i % 4 == 0 picks pc; so i = 5 gives pa, i = 2 gives pb and i = 8 gives pc.
    int64_t app = i % 3 == 2 ? (i % 2 ? pa : i % 4 ? pb : pc) : 1;
    add_session(db,
                {.platform = platform, .app_id = app, .game_name = "s", .started_at = 100 + i % 4, .ended_at = 200});
  }
  for (int64_t title : {a, b}) {
    SCOPED_TRACE(title);
    // The expected list is built from the same column list and join, with the order the detail
    // uses, so any row the join adds or drops shows up as a difference.
    std::string sql = "SELECT " + session_columns_sql() + " FROM " + std::string(SESSION_JOIN_SQL) +
                      " WHERE t.id = ?1 ORDER BY s.started_at DESC, s.id DESC";
    auto stmt = db.prepare(sql);
    ASSERT_TRUE(stmt);
    stmt->bind(1, title);
    auto expected = collect_session_records(*stmt);
    auto detail = load_title_detail(db, title, 10'000);
    ASSERT_TRUE(expected && detail && detail->has_value());
    // The title must have more sessions than one page, so the first page is truly cut.
    ASSERT_GT(expected->size(), static_cast<size_t>(kTitleSessionPage));
    EXPECT_EQ((*detail)->session_total, static_cast<int64_t>(expected->size()));
    EXPECT_EQ((*detail)->sessions,
              std::vector<SessionRecord>(expected->begin(), expected->begin() + kTitleSessionPage));
    // Pages of 7 from the start, and a read past the end.
    std::vector<SessionRecord> paged;
    // Reads pages of 7 until the first empty one; their concatenation must equal the full list, so
    // pages neither overlap nor skip rows.
    for (int64_t offset = 0;; offset += 7) {
      auto page = load_title_sessions(db, title, offset, 7);
      ASSERT_TRUE(page);
      if (page->empty()) break;
      paged.insert(paged.end(), page->begin(), page->end());
    }
    EXPECT_EQ(paged, *expected);
  }
  // An unknown title gives an empty page, not an error.
  auto unknown = load_title_sessions(db, 4711, 0, 50);
  ASSERT_TRUE(unknown);
  EXPECT_TRUE(unknown->empty());
}

// An uninstalled Epic copy without sessions is not listed, so its detail comes back as no value,
// the same as an unknown id.
TEST_F(TitleDetailTest, UnlistedOrUnknownTitleGivesNone) {
  int64_t t = add_title(db, "Shelf", "shelf");
  add_game(db, {.platform = "epic", .app_id = 1, .name = "Shelf", .title_id = t, .installed = false});
  auto detail = load_title_detail(db, t, 10'000);
  ASSERT_TRUE(detail);
  EXPECT_FALSE(detail->has_value());

  // The unknown id: none as well ("get_title_detail" words it).
  auto unknown = load_title_detail(db, 4711, 10'000);
  ASSERT_TRUE(unknown);
  EXPECT_FALSE(unknown->has_value());
}

}  // namespace
