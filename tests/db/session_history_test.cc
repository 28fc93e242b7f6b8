/*
 * Tests how session rows become history rows: clamp_session_end decides where a stored span stops
 * at a limit time or drops it, and load_session_history applies that rule to every session. The
 * loader also resolves each session to a title, a display name and art. Expected values are
 * rebuilt from SESSION_JOIN_SQL and title_summary_sql, so the in-memory loader is checked against
 * the same joins the queries use. Each test gets its own database from the fixture.
 */
#include "db/session_history.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

#include "db/session_records.h"
#include "support/play_fixture.h"

namespace {

// Traced against limit 10000: an active span always ends at the limit, whether it was last seen at
// 9905 or 9000. A completed span keeps its end (500), or its last sighting (400) when no end was
// stored. An end of 12000 is cut to 10000. A start at or below zero, a start at or past the limit,
// or an end not after the start gives nullopt.
TEST(ClampSessionEnd, CutsAtTheLimitAndDropsWhatCountsNothing) {
  const int64_t limit = 10'000;
  // The cases fill StoredSpan in member order, read here as start, recorded end, last sighting and
  // the active flag.
  struct Case {
    const char* what;
    StoredSpan span;
    std::optional<int64_t> end;
  } cases[] = {
      {"active counts up to the limit whatever it last saw", {9'900, std::nullopt, 9'905, true}, limit},
      {"active with a stale sighting", {9'900, std::nullopt, 9'000, true}, limit},
      {"completed before the limit keeps its end", {100, 500, 400, false}, 500},
      {"no end falls back to the last sighting", {100, std::nullopt, 400, false}, 400},
      {"end after the limit is cut", {9'000, 12'000, 12'000, false}, limit},
      {"end at the limit", {9'000, limit, limit, false}, limit},
      {"start at the limit is left out", {limit, limit + 5, limit + 5, false}, std::nullopt},
      {"start after the limit is left out", {limit + 1, limit + 5, limit + 5, true}, std::nullopt},
      {"start at zero is left out", {0, 50, 50, false}, std::nullopt},
      {"negative start is left out", {-5, 50, 50, false}, std::nullopt},
      {"zero length is left out", {300, 300, 300, false}, std::nullopt},
      {"inverted span is left out", {300, 200, 200, false}, std::nullopt},
  };
  // The case text is streamed into the failure message, so a failing case is named.
  for (const auto& c : cases) EXPECT_EQ(clamp_session_end(c.span, limit), c.end) << c.what;
}

// gtest builds a new fixture for every TEST_F, so each test starts on a fresh database and no rows
// leak from one test to another.
class SessionHistoryTest : public ::testing::Test {
 protected:
  Database db = open_play_database();
};

// Both copies belong to one title, so the Epic session is shown under the title's name with the
// Steam copy's art. Sessions without a given source come back as "live".
TEST_F(SessionHistoryTest, RowsAreResolvedToTitlesAndCut) {
  int64_t title = add_title(db, "Hades", "hades");
  add_game(db, {.platform = "epic", .app_id = 5, .name = "Hades (Epic)", .title_id = title});
  add_game(db, {.platform = "steam", .app_id = 1145360, .name = "Hades", .title_id = title});
  int64_t epic = add_session(
      db, {.platform = "epic", .app_id = 5, .game_name = "h", .started_at = 300, .ended_at = 400, .source = "manual"});
  int64_t steam =
      add_session(db, {.platform = "steam", .app_id = 1145360, .game_name = "h", .started_at = 100, .ended_at = 200});
  int64_t running =
      add_session(db, {.platform = "steam", .app_id = 7, .game_name = "Loose", .started_at = 900, .last_seen_at = 905});
  // This session starts exactly at the limit of 1000, so it is left out and only three rows
  // remain.
  add_session(db, {.app_id = 8, .game_name = "Future", .started_at = 1'000, .ended_at = 1'100});

  auto rows = load_session_history(db, 1'000);
  ASSERT_TRUE(rows) << rows.error().display();
  ASSERT_EQ(rows->size(), 3u);
  // The row shows the title's name "Hades" rather than the recorded "h", and the field order is
  // name, platform, source, art, session id, title key, app id, start, end.
  EXPECT_EQ((*rows)[0], (SessionHistoryRow{"Hades", "steam", "live", ArtRefValue{"steam", 1145360}, steam, title,
                                           1145360, 100, 200}));
  EXPECT_EQ((*rows)[1],
            (SessionHistoryRow{"Hades", "epic", "manual", ArtRefValue{"steam", 1145360}, epic, title, 5, 300, 400}));
  // The running session has no game row, so it keeps its own name, has no art and gets the key
  // -running. Its end is the limit 1000 rather than its last sighting at 905.
  EXPECT_EQ((*rows)[2], (SessionHistoryRow{"Loose", "steam", "live", std::nullopt, running, -running, 7, 900, 1'000}));
}

// Identical app and name would collide if untitled sessions were keyed by game; negating the
// session id keeps every untitled session in its own group.
TEST_F(SessionHistoryTest, SessionsWithoutTitleNeverShareAKey) {
  int64_t a = add_session(db, {.app_id = 1, .game_name = "A", .started_at = 10, .ended_at = 20});
  int64_t b = add_session(db, {.app_id = 1, .game_name = "A", .started_at = 30, .ended_at = 40});
  auto rows = load_session_history(db, 100);
  ASSERT_TRUE(rows);
  ASSERT_EQ(rows->size(), 2u);
  EXPECT_EQ((*rows)[0].title_key, -a);
  EXPECT_EQ((*rows)[1].title_key, -b);
}

// Without a title, the name is the store name, then the library name, then the recorded name. Epic
// 2 has metadata but no store name, so it shows "Library Two". Steam 3 has no game row and shows
// "rec 3".
TEST_F(SessionHistoryTest, RowsWithoutTitleFallBackThroughTheirOwnNames) {
  add_game(db, {.platform = "steam", .app_id = 1, .name = "Library One"});
  add_metadata(db, {.platform = "steam", .app_id = 1, .store_name = "Store One"});
  add_game(db, {.platform = "epic", .app_id = 2, .name = "Library Two"});
  add_metadata(db, {.platform = "epic", .app_id = 2});
  int64_t console = add_title(db, "Console Title", "console title");
  int64_t psn = add_psn_title(db, {.np_title_id = "CUSA1", .title_id = console, .name = "Console Copy"});
  add_session(db, {.platform = "steam", .app_id = 1, .game_name = "rec 1", .started_at = 10, .ended_at = 20});
  add_session(db, {.platform = "epic", .app_id = 2, .game_name = "rec 2", .started_at = 30, .ended_at = 40});
  add_session(db, {.platform = "steam", .app_id = 3, .game_name = "rec 3", .started_at = 50, .ended_at = 60});
  add_session(db, {.platform = "psn",
                   .app_id = psn,
                   .game_name = "rec 4",
                   .started_at = 70,
                   .ended_at = 80,
                   .source = "estimated"});
  // Only a "psn" session resolves through a PlayStation row with its id.
  add_session(db, {.platform = "epic", .app_id = psn, .game_name = "rec 5", .started_at = 90, .ended_at = 95});
  // All five sessions start before 100, so none is cut or dropped.
  auto rows = load_session_history(db, 100);
  ASSERT_TRUE(rows);
  std::vector<std::string> names;
  for (const auto& r : *rows) names.push_back(r.display_name);
  // Names come out in start order, 10 through 90, which is also the insertion order.
  EXPECT_EQ(names, (std::vector<std::string>{"Store One", "Library Two", "rec 3", "Console Copy", "rec 5"}));
  // The PlayStation session resolves through its PlayStation row to the console title. It takes
  // that title's key, the name "Console Copy" and psn art.
  EXPECT_EQ((*rows)[3].title_key, console);
  EXPECT_EQ((*rows)[3].art, (ArtRefValue{"psn", psn}));
}

TEST_F(SessionHistoryTest, RowsComeOldestFirstWhateverTheTableOrder) {
  std::vector<int64_t> starts;
  // 37 and 60 share no factor, so (i*37)%60 visits 0..59 once each. That gives 60 distinct starts
  // from 1000 to 1590 in scrambled order: i=1 gives 1370 and i=2 gives 1140. Ids rise with
  // insertion, so id order differs from start order.
  for (int i = 0; i < 60; ++i) starts.push_back(1'000 + (i * 37) % 60 * 10);
  // Keyed by session id, so each row can be checked to carry its own session's start and not just
  // some start.
  std::map<int64_t, int64_t> start_of;
  for (int64_t s : starts)
    start_of[add_session(db, {.app_id = 1, .game_name = "g", .started_at = s, .ended_at = s + 5})] = s;
  auto rows = load_session_history(db, 100'000);
  ASSERT_TRUE(rows);
  ASSERT_EQ(rows->size(), starts.size());
  for (size_t i = 0; i < rows->size(); ++i) {
    EXPECT_EQ((*rows)[i].start, start_of[(*rows)[i].session_id]);
    // Every end lies below the limit 100000, so none is cut and each end stays start+5.
    EXPECT_EQ((*rows)[i].end, (*rows)[i].start + 5);
    if (i > 0) {
      EXPECT_LE((*rows)[i - 1].start, (*rows)[i].start);
    }
  }
}

// The loader resolves the joins in memory; it must agree with the joined query row for row.
TEST_F(SessionHistoryTest, MatchesTheJoinedQuery) {
  // Six titles and four PlayStation entries on titles 0 to 3 give the joins several resolution
  // paths.
  std::vector<int64_t> titles;
  for (int i = 0; i < 6; ++i) titles.push_back(add_title(db, "T" + std::to_string(i), "t" + std::to_string(i)));
  std::vector<int64_t> psn_ids;
  for (int i = 0; i < 4; ++i)
    psn_ids.push_back(add_psn_title(
        db, {.np_title_id = "N" + std::to_string(i), .title_id = titles[i % 6], .name = "Psn " + std::to_string(i)}));
  for (int i = 0; i < 12; ++i) {
    std::optional<int64_t> title;
    // Every i with i%4 == 3 (3, 7 and 11) gets a library row without a title, which exercises the
    // untitled fallback.
    if (i % 4 != 3) title = titles[i % 6];
    add_game(db, {.platform = i % 3 == 0 ? "epic" : "steam",
                  .app_id = i,
                  .name = "Game " + std::to_string(i),
                  .title_id = title});
    // Even apps get metadata. Those with i%4 == 0 get a null store name, so, for example, app 4
    // falls back to "Game 4" while app 2 shows "Store 2".
    if (i % 2 == 0)
      add_metadata(db, {.platform = i % 3 == 0 ? "epic" : "steam",
                        .app_id = i,
                        .store_name = i % 4 == 0 ? std::optional<std::string>() : "Store " + std::to_string(i)});
  }
  // A Steam copy names the title before a lower-numbered Epic one; a title with PlayStation
  // entries only takes the lowest one's name.
  const int64_t both = add_title(db, "Both", "both");
  // Epic app 2 is a new row, since game 2 above was created as Steam (2%3 != 0).
  add_game(db, {.platform = "epic", .app_id = 2, .name = "Both Epic", .title_id = both});
  add_game(db, {.platform = "steam", .app_id = 40, .name = "Both Steam", .title_id = both});
  add_game(db, {.platform = "steam", .app_id = 41, .name = "Both Steam 2", .title_id = both});
  add_metadata(db, {.platform = "steam", .app_id = 40, .store_name = "Both Store"});
  const int64_t console = add_title(db, "Console", "console");
  // psn_b is inserted before psn_a and so has the lower id. The title's art must point at psn_b
  // even though only psn_a has a session.
  const int64_t psn_b = add_psn_title(db, {.np_title_id = "C2", .title_id = console, .name = "Console B"});
  const int64_t psn_a = add_psn_title(db, {.np_title_id = "C1", .title_id = console, .name = "Console A"});
  for (int64_t app : {int64_t{2}, int64_t{41}}) {
    add_session(
        db,
        {.platform = app == 2 ? "epic" : "steam", .app_id = app, .game_name = "b", .started_at = 500, .ended_at = 600});
  }
  add_session(db, {.platform = "psn", .app_id = psn_a, .game_name = "c", .started_at = 500, .ended_at = 600});
  (void)psn_b;
  const char* platforms[] = {"steam", "epic", "psn"};
  // Over 90 sessions the platform cycles steam, epic, psn. PlayStation ids cycle through the four
  // entries and are offset by 100 when i%7 == 0. Steam and Epic use apps 0, 5 and 10, so some land
  // on a copy of the other platform: i=0 is Steam app 0, whose game row is Epic. Since (i*53)%40
  // repeats after 40, starts tie often.
  for (int i = 0; i < 90; ++i) {
    std::string platform = platforms[i % 3];
    int64_t app = platform == "psn" ? psn_ids[i % 5 % 4] + (i % 7 == 0 ? 100 : 0) : (i * 5) % 15;
    add_session(db, {.platform = platform,
                     .app_id = app,
                     .game_name = "rec " + std::to_string(i),
                     .started_at = 1'000 + (i * 53) % 40 * 10,
                     .ended_at = 1'000 + (i * 53) % 40 * 10 + 30});
  }

  auto rows = load_session_history(db, 100'000);
  ASSERT_TRUE(rows);
  // The reference name uses the same fallback order as the loader: store name, library name,
  // PlayStation name, then the recorded name.
  std::string sql = "SELECT s.id, t.id, COALESCE(m.store_name, g.name, p.name, s.game_name) FROM ";
  sql += SESSION_JOIN_SQL;
  auto stmt = db.prepare(sql);
  ASSERT_TRUE(stmt);
  std::map<int64_t, std::pair<int64_t, std::string>> expected;  // session -> title key, own name
  while (*stmt->step()) {
    int64_t id = stmt->int64(0);
    // A null title id means an untitled session, which is expected under its negated session id.
    expected[id] = {stmt->is_null(1) ? -id : stmt->int64(1), stmt->text(2)};
  }
  // Titled rows carry the title's name and art as title_summary_sql gives them.
  std::map<int64_t, TitleSummary> summaries;
  auto titles_stmt = db.prepare(title_summary_sql());
  ASSERT_TRUE(titles_stmt);
  while (*titles_stmt->step()) {
    auto t = read_title_summary(*titles_stmt);
    ASSERT_TRUE(t);
    summaries[t->id] = *t;
  }
  // The Steam copy with a store name wins over the lower-numbered Epic copy, for both the name and
  // the art.
  EXPECT_EQ(summaries.at(both).name, "Both Store");
  EXPECT_EQ(summaries.at(both).art, (ArtRefValue{"steam", 40}));
  EXPECT_EQ(summaries.at(console).art, (ArtRefValue{"psn", psn_b}));

  // Equal counts with every id found below mean no session was dropped or repeated, since all
  // starts lie below the limit.
  ASSERT_EQ(rows->size(), expected.size());
  std::set<int64_t> titled;
  for (const auto& r : *rows) {
    const auto& [key, own_name] = expected.at(r.session_id);
    EXPECT_EQ(r.title_key, key) << r.session_id;
    if (key < 0) {
      EXPECT_EQ(r.display_name, own_name) << r.session_id;
    } else {
      EXPECT_EQ(r.display_name, summaries.at(key).name) << r.session_id;
      EXPECT_EQ(r.art, summaries.at(key).art) << r.session_id;
      titled.insert(key);
    }
  }
  // At least six distinct titles had to appear, so the titled branch was really compared and not
  // only the fallback.
  EXPECT_GE(titled.size(), 6u);
}

// An empty table yields an empty vector, not an error.
TEST_F(SessionHistoryTest, EmptyDatabaseGivesNoRows) {
  auto rows = load_session_history(db, 100);
  ASSERT_TRUE(rows);
  EXPECT_TRUE(rows->empty());
}

}  // namespace
