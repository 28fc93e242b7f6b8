/*
 * Tests load_apps_overview, which builds per-application and per-day usage from tracked_apps and
 * app_sessions, and serialize_apps_overview, which renders the result as ordered JSON. The days
 * come from apps_overview_days with a day-start function pinned to kToday, so the seven-day window
 * does not depend on the clock. The fixture inserts apps and sessions with raw SQL and loads them
 * with the tracking and paused flags it owns. The tests pin the JSON key order, which sessions
 * count toward today, the week and the total, the order of the rows, and that an overflow or a
 * wrongly typed column becomes a database error.
 */
#include "apps/apps_overview.h"

#include <gtest/gtest.h>

#include "commands/apps_json.h"

#include "support/play_fixture.h"

namespace {

constexpr int64_t kToday = 1'714'514'400;  // any local midnight
constexpr int64_t kDay = 86'400;

AppsOverviewDays fixed_days() {
  // The callback maps n days back to kToday - n * 86400; for n = 6 that is kToday - 518400, which
  // the tests expect as days[0].
  return apps_overview_days([](int n) { return kToday - n * kDay; });
}

// Collects the keys in stored order; ordered_json keeps insertion order, so the result shows the
// order in which the serialiser wrote them.
std::vector<std::string> keys_of(const nlohmann::ordered_json& o) {
  std::vector<std::string> keys;
  for (auto it = o.begin(); it != o.end(); ++it) keys.push_back(it.key());
  return keys;
}

class AppsOverviewTest : public ::testing::Test {
 protected:
  int64_t add_app(const std::string& exe, const std::string& name, bool enabled) {
    exec_sql(db, "INSERT INTO tracked_apps (exe_name, name, mode, enabled, builtin, created_at) VALUES ('" + exe +
                     "', '" + name + "', 'focus', " + (enabled ? "1" : "0") + ", 0, 1)");
    return db.last_insert_rowid();
  }
  // Sessions are inserted without an end time, and last_seen_at is the start plus the duration;
  // the load reports this value as the last-used time.
  void add_use(int64_t app, int64_t started, int64_t seconds, const char* status = "completed") {
    // A duration near the type's limit (the overflow case) has its last sighting at the limit.
    const int64_t last_seen = seconds > std::numeric_limits<int64_t>::max() - started
                                  ? std::numeric_limits<int64_t>::max()
                                  : started + seconds;
    exec_sql(db,
             "INSERT INTO app_sessions (app_id, started_at, ended_at, last_seen_at, duration_seconds, status) "
             "VALUES (" +
                 std::to_string(app) + ", " + std::to_string(started) + ", NULL, " + std::to_string(last_seen) + ", " +
                 std::to_string(seconds) + ", '" + status + "')");
  }
  // A failed load is reported as a test failure, and an empty overview is returned so the test can
  // go on.
  AppsOverview load() {
    auto r = load_apps_overview(db, fixed_days(), tracking, paused);
    EXPECT_TRUE(r.has_value()) << r.error().display();
    return r.value_or(AppsOverview{});
  }
  const AppUsage* find(const AppsOverview& o, int64_t id) {
    for (const AppUsage& u : o.apps)
      if (u.id == id) return &u;
    return nullptr;
  }
  Database db = open_play_database();
  // Read by the load; a test flips them to check that the enabled and paused fields follow.
  std::atomic<bool> tracking{true}, paused{false};
};

TEST_F(AppsOverviewTest, FreshDatabase) {
  nlohmann::ordered_json json = serialize_apps_overview(load());
  EXPECT_EQ(keys_of(json),
            (std::vector<std::string>{"enabled", "paused", "apps", "days", "todaySeconds", "weekSeconds"}));
  std::vector<std::string> names;
  for (const auto& a : json["apps"]) names.push_back(a["name"]);
  // The built-in entries, in the order a fresh database yields them.
  EXPECT_EQ(names, (std::vector<std::string>{"Discord", "Spotify", "Visual Studio Code", "Firefox", "Google Chrome",
                                             "Microsoft Edge", "OBS Studio", "Visual Studio"}));
  EXPECT_EQ(json["apps"][0].dump().substr(0, 6), R"({"id":)");
  EXPECT_EQ(keys_of(json["apps"][0]),
            (std::vector<std::string>{"id", "name", "exeName", "mode", "enabled", "builtin", "todaySeconds",
                                      "weekSeconds", "totalSeconds", "lastUsedAt", "active"}));
  EXPECT_EQ(json["apps"][1]["exeName"], "spotify.exe");
  EXPECT_EQ(json["apps"][1]["mode"], "media");
  EXPECT_EQ(json["apps"][1]["builtin"], true);
  EXPECT_EQ(json["apps"][1]["totalSeconds"], 0);
  EXPECT_TRUE(json["apps"][1]["lastUsedAt"].is_null());
  EXPECT_EQ(json["apps"][1]["active"], false);
  ASSERT_EQ(json["days"].size(), 7u);
  for (size_t i = 0; i < 7; ++i) {
    EXPECT_EQ(keys_of(json["days"][i]), (std::vector<std::string>{"dayStart", "seconds"}));
    // days[0] lies six days before today and days[6] is today, so entry i starts at kToday - (6 -
    // i) * 86400.
    EXPECT_EQ(json["days"][i]["dayStart"], kToday - static_cast<int64_t>(6 - i) * kDay);
    EXPECT_EQ(json["days"][i]["seconds"], 0);
  }
  EXPECT_EQ(json["todaySeconds"], 0);
  EXPECT_EQ(json["weekSeconds"], 0);
  EXPECT_EQ(json["enabled"], true);
  EXPECT_EQ(json["paused"], false);

  exec_sql(db, "DELETE FROM tracked_apps");
  tracking = false;
  paused = true;
  AppsOverview empty = load();
  EXPECT_TRUE(empty.apps.empty());
  EXPECT_EQ(empty.days.size(), 7u);
  EXPECT_FALSE(empty.enabled);
  EXPECT_TRUE(empty.paused);
}

// Each session counts entirely toward the day it started: the 1800 s that began yesterday go to
// days[5], and today holds only the running 5 s. The week sums to 100 + 1800 + 5 = 1905, and the
// total adds the 1000 s from before the window, giving 2905.
TEST_F(AppsOverviewTest, PeriodsGoByStartTime) {
  const int64_t app = add_app("foo.exe", "Foo", true);
  const int64_t d0 = kToday - 6 * kDay;
  add_use(app, kToday - 600, 1'800);       // 23:50 yesterday, ran into today
  add_use(app, d0, 100);                   // exactly at D0
  add_use(app, d0 - 1, 1'000);             // a second earlier: total only
  add_use(app, kToday + 10, 5, "active");  // running now
  AppsOverview o = load();
  const AppUsage* foo = find(o, app);
  ASSERT_NE(foo, nullptr);
  EXPECT_EQ(foo->today_seconds, 5);
  EXPECT_EQ(foo->week_seconds, 1'905);
  EXPECT_EQ(foo->total_seconds, 2'905);
  // kToday - 600 + 1800 = kToday + 1200 is later than the running session's kToday + 15.
  EXPECT_EQ(foo->last_used_at, kToday + 1'200);  // the latest sighting, not the latest start
  EXPECT_TRUE(foo->active);
  EXPECT_EQ(o.days[0].seconds, 100);
  EXPECT_EQ(o.days[5].seconds, 1'800);
  EXPECT_EQ(o.days[6].seconds, 5);
  EXPECT_EQ(o.today_seconds, 5);
  EXPECT_EQ(o.week_seconds, 1'905);
}

// Enabled apps come before the switched-off one, even though it has the most use. Week use ranks
// first, and older use still puts an app ahead of apps with none. Apps with no use are ordered by
// name, and "Zed" comes before "dev" because upper-case letters sort before lower-case ones.
TEST_F(AppsOverviewTest, OrderAndSwitchedOffUse) {
  exec_sql(db, "DELETE FROM tracked_apps");
  const int64_t off = add_app("off.exe", "Aus", false);
  const int64_t small_d = add_app("d.exe", "dev", true);
  const int64_t capital_z = add_app("z.exe", "Zed", true);
  const int64_t busy = add_app("busy.exe", "busy", true);
  const int64_t old = add_app("old.exe", "old", true);
  add_use(off, kToday, 10'000);  // most use this week, still last
  add_use(busy, kToday, 50);
  add_use(old, kToday - 30 * kDay, 50);  // no week use, more total use
  AppsOverview o = load();
  std::vector<int64_t> order;
  for (const AppUsage& u : o.apps) order.push_back(u.id);
  EXPECT_EQ(order, (std::vector<int64_t>{busy, old, capital_z, small_d, off}));
  // The day series and the totals include the switched-off application.
  EXPECT_EQ(o.today_seconds, 10'050);
  EXPECT_EQ(o.week_seconds, 10'050);
}

// Equal rows compare false in both directions, so neither is ordered before the other and they
// keep the query order.
TEST_F(AppsOverviewTest, EqualRowsKeepQueryOrder) {
  auto usage = [](int64_t id, const char* name) {
    AppUsage u;
    u.id = id;
    u.name = name;
    u.enabled = true;
    return u;
  };
  AppUsage a = usage(1, "Same");
  AppUsage b = usage(2, "Same");
  EXPECT_FALSE(compare_app_usage_rows(a, b));
  EXPECT_FALSE(compare_app_usage_rows(b, a));
  AppUsage umlaut = usage(3, "Ärger");
  AppUsage z = usage(4, "zebra");
  EXPECT_TRUE(compare_app_usage_rows(z, umlaut));  // umlauts after all ASCII letters
}

TEST_F(AppsOverviewTest, FailuresAreDatabaseErrors) {
  const int64_t app = add_app("foo.exe", "Foo", true);
  // A duration at the int64 maximum plus one more second overflows when the app's use is summed,
  // and the load must report this as a database error.
  add_use(app, kToday, std::numeric_limits<int64_t>::max());
  add_use(app, kToday + 1, 1);
  auto overflow = load_apps_overview(db, fixed_days(), tracking, paused);
  ASSERT_FALSE(overflow.has_value());
  EXPECT_EQ(overflow.error().kind, AppError::Kind::Database);

  exec_sql(db, "DELETE FROM app_sessions");
  // A blob where text is expected makes reading the name fail, which is also reported as a
  // database error.
  exec_sql(db, "UPDATE tracked_apps SET name = x'41' WHERE id = " + std::to_string(app));
  auto mistyped = load_apps_overview(db, fixed_days(), tracking, paused);
  ASSERT_FALSE(mistyped.has_value());
  EXPECT_EQ(mistyped.error().kind, AppError::Kind::Database);
}

}  // namespace
