#include "db/session_history.h"

#include <gtest/gtest.h>

#include "support/play_fixture.h"

namespace {

TEST(ClampSessionEnd, CutsAtTheLimitAndDropsWhatCountsNothing) {
  const int64_t limit = 10'000;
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
  for (const auto& c : cases) EXPECT_EQ(clamp_session_end(c.span, limit), c.end) << c.what;
}

class SessionHistoryTest : public ::testing::Test {
 protected:
  Database db = open_play_database();
};

TEST_F(SessionHistoryTest, RowsAreResolvedToTitlesAndCut) {
  int64_t title = add_title(db, "Hades", "hades");
  add_game(db, {.platform = "epic", .app_id = 5, .name = "Hades (Epic)", .title_id = title});
  add_game(db, {.platform = "steam", .app_id = 1145360, .name = "Hades", .title_id = title});
  int64_t epic = add_session(db, {.platform = "epic", .app_id = 5, .game_name = "h", .started_at = 300,
                                  .ended_at = 400, .source = "manual"});
  int64_t steam = add_session(db, {.platform = "steam", .app_id = 1145360, .game_name = "h", .started_at = 100,
                                   .ended_at = 200});
  int64_t running = add_session(db, {.platform = "steam", .app_id = 7, .game_name = "Loose", .started_at = 900,
                                     .last_seen_at = 905});
  add_session(db, {.app_id = 8, .game_name = "Future", .started_at = 1'000, .ended_at = 1'100});

  auto rows = load_session_history(db, 1'000);
  ASSERT_TRUE(rows) << rows.error().display();
  ASSERT_EQ(rows->size(), 3u);
  EXPECT_EQ((*rows)[0], (SessionHistoryRow{"Hades", "steam", "live", ArtRefValue{"steam", 1145360}, steam, title,
                                           1145360, 100, 200}));
  EXPECT_EQ((*rows)[1], (SessionHistoryRow{"Hades", "epic", "manual", ArtRefValue{"steam", 1145360}, epic, title, 5,
                                           300, 400}));
  EXPECT_EQ((*rows)[2], (SessionHistoryRow{"Loose", "steam", "live", std::nullopt, running, -running, 7, 900,
                                           1'000}));
}

TEST_F(SessionHistoryTest, SessionsWithoutTitleNeverShareAKey) {
  int64_t a = add_session(db, {.app_id = 1, .game_name = "A", .started_at = 10, .ended_at = 20});
  int64_t b = add_session(db, {.app_id = 1, .game_name = "A", .started_at = 30, .ended_at = 40});
  auto rows = load_session_history(db, 100);
  ASSERT_TRUE(rows);
  ASSERT_EQ(rows->size(), 2u);
  EXPECT_EQ((*rows)[0].title_key, -a);
  EXPECT_EQ((*rows)[1].title_key, -b);
}

TEST_F(SessionHistoryTest, EmptyDatabaseGivesNoRows) {
  auto rows = load_session_history(db, 100);
  ASSERT_TRUE(rows);
  EXPECT_TRUE(rows->empty());
}

}  // namespace
