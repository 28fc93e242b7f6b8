/*
 * Tests query_timeline, which pages sessions newest first by start time and then by id, and
 * serialize_timeline_page. A page returns its rows plus a next cursor holding the start and id of
 * its last row, and that cursor passed back as before continues right after it. next is absent
 * once no row remains, so a walk never ends on an empty page. The limit is clamped to 1..200 with
 * 60 when absent, the platform is checked before the range, and ranges begin at local midnight.
 * parse_timeline_cursor reads a cursor from an object or a two-element array.
 */
#include "commands/timeline.h"

#include <gtest/gtest.h>

#include "commands/session_json.h"

#include "support/play_fixture.h"
#include "support/temp_dir.h"

namespace {

constexpr int64_t kNow = 1'714'600'000;  // 2024-05-01 23:46:40 in Berlin

std::vector<int64_t> ids_of(const TimelinePage& page) {
  std::vector<int64_t> ids;
  for (const auto& s : page.sessions) ids.push_back(s.id);
  return ids;
}

class TimelineTest : public ::testing::Test {
 protected:
  // Every session shares app 1 and game G; an absent end leaves it running.
  int64_t add(const std::string& platform, int64_t start, std::optional<int64_t> end) {
    return add_session(db, {.platform = platform, .app_id = 1, .game_name = "G", .started_at = start, .ended_at = end});
  }
  // A failed query fails the test and yields an empty page so the caller can go on.
  TimelinePage page(std::optional<TimelineCursor> before, std::optional<int64_t> limit,
                    std::optional<std::string> platform = std::nullopt,
                    std::optional<std::string> range = std::nullopt) {
    auto r = query_timeline(db, kNow, platform, range, before, limit);
    EXPECT_TRUE(r.has_value()) << r.error().display();
    return r.value_or(TimelinePage{});
  }
  Database db = open_play_database();
};

TEST_F(TimelineTest, WalksEveryRowOnceAndEndsWithoutAnEmptyPage) {
  std::vector<int64_t> expected;
  // Starts 1000, 1100, 1200, 1300; each id goes to the front, so expected is newest first.
  for (int i = 0; i < 4; ++i) expected.insert(expected.begin(), add("steam", 1000 + i * 100, 1050 + i * 100));
  TimelinePage first = page(std::nullopt, 2);
  ASSERT_TRUE(first.next.has_value());
  // The first page holds 1300 and 1200, so the cursor names 1200 and its id.
  EXPECT_EQ(*first.next, (TimelineCursor{1200, expected[1]}));
  TimelinePage second = page(first.next, 2);
  EXPECT_FALSE(second.next.has_value());  // exactly one page was left
  std::vector<int64_t> walked = ids_of(first);
  for (int64_t id : ids_of(second)) walked.push_back(id);
  EXPECT_EQ(walked, expected);
}

// Two rows start at 5000; the higher id comes first and the cursor's id lets the next page pick up
// the lower one without skipping or repeating it.
TEST_F(TimelineTest, EqualStartsGoByIdDescending) {
  const int64_t low = add("steam", 5000, 5100);
  const int64_t high = add("epic", 5000, 5200);
  const int64_t older = add("steam", 4000, 4100);
  TimelinePage first = page(std::nullopt, 1);
  EXPECT_EQ(ids_of(first), std::vector<int64_t>{high});
  TimelinePage second = page(first.next, 1);
  EXPECT_EQ(ids_of(second), std::vector<int64_t>{low});
  EXPECT_EQ(ids_of(page(second.next, 5)), std::vector<int64_t>{older});
}

TEST_F(TimelineTest, LimitIsClamped) {
  // 210 finished rows starting at 10, 20, ..., 2100, more than the largest limit, so every page
  // has a next cursor.
  exec_sql(db,
           "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 210) "
           "INSERT INTO sessions (platform, app_id, game_name, started_at, ended_at, last_seen_at, status) "
           "SELECT 'steam', 1, 'G', i * 10, i * 10 + 5, i * 10 + 5, 'completed' FROM n");
  // Absent gives 60, zero and negatives rise to 1, 500 falls to 200.
  const std::pair<std::optional<int64_t>, size_t> cases[] = {{std::nullopt, 60}, {0, 1},    {-5, 1}, {1, 1},
                                                             {200, 200},         {500, 200}};
  for (auto [limit, size] : cases) {
    SCOPED_TRACE(limit ? std::to_string(*limit) : "absent");
    TimelinePage p = page(std::nullopt, limit);
    EXPECT_EQ(p.sessions.size(), size);
    EXPECT_TRUE(p.next.has_value());
  }
}

TEST_F(TimelineTest, PlatformFilterAndRefusals) {
  const int64_t steam = add("steam", 100, 200);
  const int64_t psn = add("psn", 300, 400);
  EXPECT_EQ(ids_of(page(std::nullopt, std::nullopt, "psn")), std::vector<int64_t>{psn});
  // all and an absent platform both return every platform, newest first.
  EXPECT_EQ(ids_of(page(std::nullopt, std::nullopt, "all")), (std::vector<int64_t>{psn, steam}));
  EXPECT_EQ(ids_of(page(std::nullopt, std::nullopt)), (std::vector<int64_t>{psn, steam}));

  struct Case {
    std::optional<std::string> platform, range;
    std::string text;
  } cases[] = {
      {"Steam", std::nullopt, "Unbekannte Plattform: Steam"},
      {std::nullopt, "week", "Unbekannter Zeitraum: week"},
      {"xbox", "week", "Unbekannte Plattform: xbox"},  // the platform is examined first
  };
  for (const Case& c : cases) {
    auto r = query_timeline(db, kNow, c.platform, c.range, std::nullopt, std::nullopt);
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().display(), c.text);
  }
}

// Berlin midnight is 1714514400: today takes sessions that reach past it, last7 reaches back six
// more days, and last30 and all hold every row.
TEST_F(TimelineTest, RangesStartAtLocalMidnight) {
  ScopedTimeZone tz("Europe/Berlin");
  const int64_t midnight = 1'714'514'400;                                   // 2024-05-01 00:00 in Berlin
  const int64_t at_midnight = add("steam", midnight - 3'600, midnight);     // ended exactly at midnight: not today
  const int64_t across = add("steam", midnight - 1'800, midnight + 1'800);  // 23:30-00:30: in
  const int64_t running = add("epic", midnight - 7'200, std::nullopt);      // running: in
  const int64_t six_days = add("psn", midnight - 6 * 86'400 + 60, midnight - 6 * 86'400 + 120);
  // Ends 60 s before the last7 boundary, so it appears only in last30 and all.
  add("psn", midnight - 6 * 86'400 - 120, midnight - 6 * 86'400 - 60);
  // The running session's last sighting is moved before midnight, yet it stays in today, so a
  // running row is not cut off at last_seen_at.
  exec_sql(db, "UPDATE sessions SET last_seen_at = " + std::to_string(midnight - 7'000) +
                   " WHERE id = " + std::to_string(running));
  EXPECT_EQ(ids_of(page(std::nullopt, std::nullopt, std::nullopt, "today")), (std::vector<int64_t>{across, running}));
  EXPECT_EQ(ids_of(page(std::nullopt, std::nullopt, std::nullopt, "last7")),
            (std::vector<int64_t>{across, at_midnight, running, six_days}));
  EXPECT_EQ(page(std::nullopt, std::nullopt, std::nullopt, "last30").sessions.size(), 5u);
  EXPECT_EQ(page(std::nullopt, std::nullopt, std::nullopt, "all").sessions.size(), 5u);
}

// sessions comes first; next is an object with startedAt before id, and null on the last page and
// on an empty table.
TEST_F(TimelineTest, PageJson) {
  const int64_t a = add("steam", 100, 200);
  const int64_t b = add("steam", 300, 400);
  auto json = serialize_timeline_page(page(std::nullopt, 1));
  EXPECT_EQ(json.begin().key(), "sessions");
  EXPECT_EQ(json["sessions"].size(), 1u);
  EXPECT_EQ(json["sessions"][0]["id"], b);
  EXPECT_EQ(json["next"].dump(), R"({"startedAt":300,"id":)" + std::to_string(b) + "}");
  auto last = serialize_timeline_page(page(TimelineCursor{300, b}, 1));
  EXPECT_EQ(last["sessions"][0]["id"], a);
  EXPECT_TRUE(last["next"].is_null());
  db.exec("DELETE FROM sessions").value();
  EXPECT_EQ(serialize_timeline_page(page(std::nullopt, std::nullopt)).dump(), R"({"sessions":[],"next":null})");
}

TEST_F(TimelineTest, DatabaseFailureIsADatabaseError) {
  // Dropping psn_titles makes the timeline query fail; the message must begin with the database
  // prefix.
  exec_sql(db, "DROP TABLE psn_titles");
  auto r = query_timeline(db, kNow, std::nullopt, std::nullopt, std::nullopt, std::nullopt);
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().display().rfind("Datenbankfehler: ", 0), 0u);
}

// Extra object keys are ignored; missing fields, strings, floats, numbers beyond int64 and wrong
// array lengths each get their own message.
TEST(TimelineCursorTest, ReadsObjectAndPairForms) {
  using nlohmann::json;
  EXPECT_EQ(parse_timeline_cursor(json::parse(R"({"startedAt":5,"id":7,"x":1})")), (TimelineCursor{5, 7}));
  EXPECT_EQ(parse_timeline_cursor(json::parse("[5,7]")), (TimelineCursor{5, 7}));
  const std::pair<const char*, const char*> bad[] = {
      {R"({"id":7})", "missing field `startedAt`"},
      {R"({"startedAt":5})", "missing field `id`"},
      {R"({"startedAt":"5","id":7})", "invalid type: string \"5\", expected i64"},
      {"[5]", "invalid length 1, expected struct Cursor with 2 elements"},
      {"[5,7,9]", "invalid length 3, expected struct Cursor with 2 elements"},
      {"[5,1.5]", "invalid type: floating point `1.5`, expected i64"},
      {"[5,18446744073709551615]", "invalid type: integer `18446744073709551615`, expected i64"},
      {"true", "invalid type: boolean `true`, expected struct Cursor"},
  };
  for (auto [text, reason] : bad) {
    auto r = parse_timeline_cursor(json::parse(text));
    ASSERT_FALSE(r.has_value()) << text;
    EXPECT_EQ(r.error().display(), reason);
  }
}

}  // namespace
