/*
 * Tests the session edit commands against a fresh play database: validate_session_times with its
 * refusal rules, insert_manual_session, update_session_times and delete_session. Each test seeds
 * sessions through the play fixture and calls one command with the fixed kNow as the current time.
 * It then checks either the returned record, serialized through serialize_session_record, or the
 * exact German refusal text. Several tests install triggers or rename columns so that a step
 * fails, then read the table back to show that nothing stayed written. The Berlin time zone
 * matters because the overlap refusal prints the other session's start in local time.
 */
#include "commands/session_edit.h"

#include <gtest/gtest.h>

#include <limits>

#include "base/log.h"
#include "commands/session_json.h"
#include "support/play_fixture.h"
#include "support/temp_dir.h"

namespace {

constexpr int64_t kNow = 1'714'600'000;  // 2024-05-01 21:46:40 UTC, 23:46:40 in Berlin

// Collects the member names in stored order, so a test can pin the exact key order of a reply and
// not just its contents.
std::vector<std::string> keys_of(const nlohmann::ordered_json& o) {
  std::vector<std::string> keys;
  for (auto it = o.begin(); it != o.end(); ++it) keys.push_back(it.key());
  return keys;
}

// The fifteen members of a serialized session record, in the order the reply must carry them.
const std::vector<std::string> kRecordKeys = {
    "id",     "appId",   "gameName", "platform", "startedAt", "endedAt",  "lastSeenAt", "durationSeconds",
    "status", "titleId", "source",   "device",   "art",       "editedAt", "endReason"};

// Runs a query that yields one row and returns its first column as an integer, serving both
// COUNT(*) checks and reading back a single stored value; a failed prepare or an empty result is
// flagged as a test failure.
int64_t count_rows(Database& db, const std::string& sql) {
  auto stmt = db.prepare(sql);
  EXPECT_TRUE(stmt.has_value());
  EXPECT_TRUE(stmt->step().value_or(false));
  return stmt->int64(0);
}

class SessionEditTest : public ::testing::Test {
 protected:
  // One title with two platform entries, steam 620 and epic 99, so tests can show that sessions
  // conflict only within the same platform entry and that adding a session picks the entry by
  // platform.
  void SetUp() override {
    portal = add_title(db, "Portal 2", "portal 2");
    add_game(db, {.platform = "steam", .app_id = 620, .name = "Portal 2", .title_id = portal});
    add_game(db, {.platform = "epic", .app_id = 99, .name = "Portal 2 Epic", .title_id = portal});
  }
  ScopedTimeZone tz{"Europe/Berlin"};  // the overlap text shows local time
  Database db = open_play_database();
  int64_t portal = 0;
};

struct TimeCase {
  const char* label;
  int64_t start;
  int64_t end;
  const char* refusal;  // nullptr: accepted
};

// Each case checks one rule at its boundary. The second case breaks both the order and the length
// rule and only the order refusal comes back, so order is checked before length.
TEST_F(SessionEditTest, TimeRulesInOrder) {
  // Another Portal 2 session on Steam from now-10000 to now-9000.
  add_session(db, {.platform = "steam",
                   .app_id = 620,
                   .game_name = "Portal 2",
                   .started_at = kNow - 10'000,
                   .ended_at = kNow - 9'000});
  const char* order = "Das Ende muss nach dem Beginn liegen.";
  const char* future = "Eine Session kann nicht in der Zukunft enden.";
  const char* too_long = "Eine Session kann höchstens 48 Stunden dauern.";
  // The other session starts at kNow - 10000, which is 2:46:40 before 23:46:40 Berlin time, so the
  // text shows 21:00:00.
  const char* overlap = "Überschneidet sich mit einer anderen Session dieses Spiels (Beginn 2024-05-01 21:00:00).";
  // With this start, end minus start does not fit in 64 bits; the expected answer is still the
  // length refusal.
  const int64_t min = std::numeric_limits<int64_t>::min();
  // Worked bounds: 48 hours is 172800 s, so kNow - 182800 to kNow - 10000 is exactly allowed and
  // one second more is refused; the end may lie up to 60 s after now; a start of 0 is refused
  // while 1 is allowed; touching ends are not an overlap, only a shared second is.
  const TimeCase cases[] = {
      {"end equals start", kNow - 100, kNow - 100, order},
      {"reversed and too long reports only the order", kNow, kNow - 200'000, order},
      {"end now + 60", kNow - 100, kNow + 60, nullptr},
      {"end now + 61", kNow - 100, kNow + 61, future},
      {"48 hours exactly", kNow - 182'800, kNow - 10'000, nullptr},
      {"48 hours and a second", kNow - 182'801, kNow - 10'000, too_long},
      {"length beyond 64 bits", min, kNow, too_long},
      {"starts at the epoch", 0, 3'600, "Eine Session kann nicht vor 1970 beginnen."},
      {"starts a second after it", 1, 3'601, nullptr},
      {"ends where the other starts", kNow - 11'000, kNow - 10'000, nullptr},
      {"starts where the other ends", kNow - 9'000, kNow - 8'000, nullptr},
      {"overlaps the end", kNow - 9'500, kNow - 8'000, overlap},
      {"inside the other", kNow - 9'800, kNow - 9'200, overlap},
  };
  for (const TimeCase& c : cases) {
    SCOPED_TRACE(c.label);
    auto r = validate_session_times(db, "steam", 620, c.start, c.end, kNow, std::nullopt);
    if (c.refusal) {
      ASSERT_FALSE(r.has_value());
      EXPECT_EQ(r.error().display(), std::string(c.refusal));
    } else {
      EXPECT_TRUE(r.has_value()) << r.error().display();
    }
  }
}

// A session with no end still blocks the time after its start: both an interval reaching past now
// and one that covers just its first second are refused.
TEST_F(SessionEditTest, RunningSessionEndsNowForOverlap) {
  add_session(db, {.platform = "steam", .app_id = 620, .game_name = "Portal 2", .started_at = kNow - 3'600});
  // Ends after its start and starts before now: overlaps.
  EXPECT_FALSE(validate_session_times(db, "steam", 620, kNow - 60, kNow + 30, kNow, std::nullopt));
  EXPECT_FALSE(validate_session_times(db, "steam", 620, kNow - 7'200, kNow - 3'599, kNow, std::nullopt));
  // Ends exactly at its start: touching.
  EXPECT_TRUE(validate_session_times(db, "steam", 620, kNow - 7'200, kNow - 3'600, kNow, std::nullopt));
  // The same title on another platform never conflicts.
  EXPECT_TRUE(validate_session_times(db, "epic", 99, kNow - 60, kNow, kNow, std::nullopt));
}

// An interrupted session without an end counts as ending at its last_seen_at, kNow - 4000: a new
// start one second earlier overlaps, a start exactly then only touches.
TEST_F(SessionEditTest, SessionWithoutEndEndsAtItsLastSighting) {
  add_session(db, {.platform = "steam",
                   .app_id = 620,
                   .game_name = "Portal 2",
                   .started_at = kNow - 5'000,
                   .last_seen_at = kNow - 4'000,
                   .status = "interrupted"});
  EXPECT_FALSE(validate_session_times(db, "steam", 620, kNow - 4'001, kNow - 100, kNow, std::nullopt));
  EXPECT_TRUE(validate_session_times(db, "steam", 620, kNow - 4'000, kNow - 100, kNow, std::nullopt));
}

// Renaming last_seen_at makes the overlap query fail; the refusal then carries kind Database and
// the prefixed database message instead of a time rule.
TEST_F(SessionEditTest, FailedOverlapQueryRefusesWithTheDatabaseError) {
  exec_sql(db, "ALTER TABLE sessions RENAME COLUMN last_seen_at TO seen");
  auto r = validate_session_times(db, "steam", 620, kNow - 100, kNow, kNow, std::nullopt);
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().kind, AppError::Kind::Database);
  EXPECT_NE(r.error().display().find("Datenbankfehler: "), std::string::npos);
}

// Inserting from now - 3600 to now - 600 must answer the stored row: duration 3000, lastSeenAt
// equal to the end, status completed, source manual, no edit time, and art pointing at the steam
// entry 620.
TEST_F(SessionEditTest, AddManualSessionAnswersTheStoredRecord) {
  TempDir dir;
  log_install(dir / "orrelin.log");
  auto r = insert_manual_session(db, portal, "steam", kNow - 3'600, kNow - 600, kNow);
  // The log is removed right after the call, before any assertion can return early, so it does not
  // stay pointed into the temporary folder.
  log_uninstall();
  ASSERT_TRUE(r.has_value()) << r.error().display();
  const auto reply = serialize_session_record(*r);
  EXPECT_EQ(keys_of(reply), kRecordKeys);
  // The id is taken from the reply because the database assigns it; the expected text is parsed
  // and dumped again so both sides share one formatting.
  const int64_t id = reply["id"].get<int64_t>();
  EXPECT_EQ(reply.dump(),
            nlohmann::ordered_json::parse(
                R"({"id":)" + std::to_string(id) +
                R"(,"appId":620,"gameName":"Portal 2","platform":"steam","startedAt":1714596400,)"
                R"("endedAt":1714599400,"lastSeenAt":1714599400,"durationSeconds":3000,"status":"completed",)"
                R"("titleId":)" +
                std::to_string(portal) +
                R"(,"source":"manual","device":null,"art":{"platform":"steam","id":620},"editedAt":null,)"
                R"("endReason":null})")
                .dump());
  EXPECT_NE(read_file(dir / "orrelin.log").find("INFO  Manuelle Session " + std::to_string(id) + " hinzugefügt"),
            std::string::npos);
}

// For psn the session takes its device from the title's PSN entries; here the ps5_native_game
// entry, which is also the most recently played, gives PS5.
TEST_F(SessionEditTest, AddManualSessionPicksTheEntryOfThePlatform) {
  const int64_t gt = add_title(db, "Gran Turismo 7", "gran turismo 7");
  add_psn_title(
      db, {.np_title_id = "PPSA1", .title_id = gt, .name = "GT7 PS4", .category = "ps4_game", .last_played_at = 100});
  add_psn_title(
      db,
      {.np_title_id = "PPSA2", .title_id = gt, .name = "GT7", .category = "ps5_native_game", .last_played_at = 200});
  auto psn = insert_manual_session(db, gt, "psn", kNow - 100, kNow, kNow);
  ASSERT_TRUE(psn.has_value()) << psn.error().display();
  EXPECT_EQ(psn->device, "PS5");
  EXPECT_EQ(psn->platform, "psn");

  // An uninstalled second steam entry for the same title does not take over from the installed
  // one.
  add_game(db, {.platform = "steam", .app_id = 621, .name = "Portal 2 old", .title_id = portal, .installed = false});
  auto steam = insert_manual_session(db, portal, "steam", kNow - 100, kNow, kNow);
  ASSERT_TRUE(steam.has_value());
  EXPECT_EQ(steam->app_id, 620);  // the installed entry wins
  EXPECT_EQ(steam->device, std::nullopt);

  // Each is refused with the same text: platform names are case-sensitive, Portal 2 has no psn
  // entry, and title 4711 does not exist.
  for (auto [title, platform] : {std::pair<int64_t, const char*>{portal, "Steam"}, {portal, "psn"}, {4711, "steam"}}) {
    auto r = insert_manual_session(db, title, platform, kNow - 100, kNow, kNow);
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().display(), std::string("Dieses Spiel hat keinen Eintrag auf der gewählten Plattform."));
  }
}

// Sessions before 1970 would be stored but counted by no total (and some lie beyond any date the
// page can show): adding and editing refuse them and write nothing.
TEST_F(SessionEditTest, SessionsBefore1970AreRefused) {
  const int64_t id = add_session(db, {.platform = "steam",
                                      .app_id = 620,
                                      .game_name = "Portal 2",
                                      .started_at = kNow - 9'000,
                                      .ended_at = kNow - 8'000});
  // Three starts before 1970, the last close to the lowest int64, each with an end one hour later
  // that still fits; both adding and editing refuse every one.
  for (int64_t start : {int64_t{-172'800}, int64_t{-2'208'988'800}, int64_t{-8'000'000'000'000'000}}) {
    SCOPED_TRACE(start);
    auto added = insert_manual_session(db, portal, "steam", start, start + 3'600, kNow);
    ASSERT_FALSE(added.has_value());
    EXPECT_EQ(added.error().display(), std::string("Eine Session kann nicht vor 1970 beginnen."));
    auto edited = update_session_times(db, id, start, start + 3'600, kNow);
    ASSERT_FALSE(edited.has_value());
    EXPECT_EQ(edited.error().display(), std::string("Eine Session kann nicht vor 1970 beginnen."));
  }
  // Nothing was written: one row remains and its start is the one it was seeded with.
  EXPECT_EQ(count_rows(db, "SELECT COUNT(*) FROM sessions"), 1);
  EXPECT_EQ(count_rows(db, "SELECT started_at FROM sessions"), kNow - 9'000);
}

TEST_F(SessionEditTest, FailedReadBackUndoesTheInsert) {
  // The read-back sees a mistyped column and fails; the row must not stay behind.
  exec_sql(
      db,
      "CREATE TRIGGER bad AFTER INSERT ON sessions BEGIN UPDATE sessions SET source = x'41' WHERE id = NEW.id; END");
  auto r = insert_manual_session(db, portal, "steam", kNow - 100, kNow, kNow);
  ASSERT_FALSE(r.has_value());
  // The failed read-back surfaces as a database error, not as a partial record.
  EXPECT_EQ(r.error().kind, AppError::Kind::Database);
  EXPECT_EQ(count_rows(db, "SELECT COUNT(*) FROM sessions"), 0);
}

// A write that the database aborts answers only the RAISE text, without the database prefix that a
// failed overlap query gets.
TEST_F(SessionEditTest, FailedWriteAnswersTheDatabaseMessageAlone) {
  exec_sql(db, "CREATE TRIGGER bad BEFORE INSERT ON sessions BEGIN SELECT RAISE(ABORT, 'kaputt'); END");
  auto r = insert_manual_session(db, portal, "steam", kNow - 100, kNow, kNow);
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().display(), std::string("kaputt"));
}

// Editing the times rewrites start, end, lastSeenAt and duration, 2500 = (kNow - 7000) - (kNow -
// 9500), and stamps editedAt with now. Status, end reason and the row's live source stay
// untouched.
TEST_F(SessionEditTest, UpdateKeepsStatusSourceAndEndReason) {
  const int64_t id = add_session(db, {.platform = "steam",
                                      .app_id = 620,
                                      .game_name = "Portal 2",
                                      .started_at = kNow - 9'000,
                                      .ended_at = kNow - 8'000,
                                      .status = "interrupted",
                                      .end_reason = "idle"});
  auto r = update_session_times(db, id, kNow - 9'500, kNow - 7'000, kNow);
  ASSERT_TRUE(r.has_value()) << r.error().display();
  const auto reply = serialize_session_record(*r);
  EXPECT_EQ(keys_of(reply), kRecordKeys);
  EXPECT_EQ(reply["status"], "interrupted");
  EXPECT_EQ(reply["endReason"], "idle");
  EXPECT_EQ(reply["source"], "live");
  EXPECT_EQ(reply["editedAt"], kNow);
  EXPECT_EQ(reply["startedAt"], kNow - 9'500);
  EXPECT_EQ(reply["lastSeenAt"], kNow - 7'000);
  EXPECT_EQ(reply["durationSeconds"], 2'500);
  // Its own times again pass the overlap rule.
  EXPECT_TRUE(update_session_times(db, id, kNow - 9'500, kNow - 7'000, kNow).has_value());
}

// The first two cases are refused before any time rule: an unknown id and a session still running.
// The running session started at kNow - 100, 23:45:00 local, which is the start the overlap text
// names.
TEST_F(SessionEditTest, UpdateRefusals) {
  const int64_t running =
      add_session(db, {.platform = "steam", .app_id = 620, .game_name = "Portal 2", .started_at = kNow - 100});
  const int64_t done = add_session(db, {.platform = "steam",
                                        .app_id = 620,
                                        .game_name = "Portal 2",
                                        .started_at = kNow - 9'000,
                                        .ended_at = kNow - 8'000});
  struct Case {
    int64_t id, start, end;
    std::string text;
  } cases[] = {
      {4711, kNow - 10, kNow - 5, "Session nicht gefunden."},
      {running, kNow - 50, kNow - 20, "Eine laufende Session kann erst nach ihrem Ende bearbeitet werden."},
      {done, kNow - 8'000, kNow - 9'000, "Das Ende muss nach dem Beginn liegen."},
      {done, kNow - 9'000, kNow + 61, "Eine Session kann nicht in der Zukunft enden."},
      {done, kNow - 9'000, kNow - 50,
       "Überschneidet sich mit einer anderen Session dieses Spiels (Beginn 2024-05-01 23:45:00)."},
      // After now but within the allowed slack: the running session will still be going then.
      {done, kNow + 10, kNow + 50,
       "Überschneidet sich mit einer anderen Session dieses Spiels (Beginn 2024-05-01 23:45:00)."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    auto r = update_session_times(db, c.id, c.start, c.end, kNow);
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().display(), std::string(c.text));
  }
}

// The trigger fires only when started_at changes and corrupts source, so the update goes through
// but its read-back fails; the stored start must still be the seeded kNow - 9000.
TEST_F(SessionEditTest, FailedReadBackUndoesTheUpdate) {
  const int64_t id = add_session(db, {.platform = "steam",
                                      .app_id = 620,
                                      .game_name = "Portal 2",
                                      .started_at = kNow - 9'000,
                                      .ended_at = kNow - 8'000});
  exec_sql(db,
           "CREATE TRIGGER bad AFTER UPDATE OF started_at ON sessions BEGIN "
           "UPDATE sessions SET source = x'41' WHERE id = NEW.id; END");
  auto r = update_session_times(db, id, kNow - 8'500, kNow - 7'000, kNow);
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().kind, AppError::Kind::Database);
  EXPECT_EQ(count_rows(db, "SELECT started_at FROM sessions WHERE id = " + std::to_string(id)), kNow - 9'000);
}

// Deleting refuses a running session and an unknown id with their own texts; deleting the
// completed one leaves only the running row.
TEST_F(SessionEditTest, DeleteSession) {
  const int64_t running =
      add_session(db, {.platform = "steam", .app_id = 620, .game_name = "Portal 2", .started_at = kNow - 100});
  const int64_t done = add_session(db, {.platform = "steam",
                                        .app_id = 620,
                                        .game_name = "Portal 2",
                                        .started_at = kNow - 9'000,
                                        .ended_at = kNow - 8'000});
  auto r = delete_session(db, running);
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().display(), std::string("Eine laufende Session kann nicht gelöscht werden. Beende das Spiel oder "
                                             "pausiere das Tracking."));
  auto missing = delete_session(db, 4711);
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error().display(), std::string("Session nicht gefunden."));

  auto ok = delete_session(db, done);
  ASSERT_TRUE(ok.has_value());
  EXPECT_EQ(count_rows(db, "SELECT COUNT(*) FROM sessions"), 1);
}

}  // namespace
