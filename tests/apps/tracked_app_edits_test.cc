/*
 * Tests the commands that add, change and delete tracked applications and that switch app tracking
 * on or off. The first group runs against FakeAppSessions, which records each finish, forget and
 * finish_all request and can be made to fail. The second group runs against TrackerAppSessions
 * over a real AppSessionState guarded by a Mutex. validate_tracked_app normalises and checks the
 * exe name, the display name and the mode. The tests fix which changes end an open session, that a
 * failed delete leaves the history in place, and that a failing tracker call keeps the stored
 * change while still returning its error.
 */
#include "apps/tracked_app_edits.h"

#include <gtest/gtest.h>

#include "db/meta.h"
#include "base/log.h"
#include "support/play_fixture.h"
#include "support/temp_dir.h"
#include "sessions/session.h"

namespace {

// These are the exact refusal texts the validator must return; the tests compare whole strings.
const char* kBadExe = "Bitte den Namen einer Programmdatei angeben, z. B. spotify.exe.";
const char* kBadName = "Der Name muss 1 bis 40 Zeichen lang sein.";
const char* kBadMode = "Unbekannte Art der Messung.";

// Records what the commands asked of the tracker.
class FakeAppSessions : public AppSessionControl {
 public:
  // Records the id before failing, so a test sees the request even when it is answered with an
  // error.
  AppResult<void> finish(Database&, int64_t app_id) override {
    finished.push_back(app_id);
    if (fail) return std::unexpected(AppError::database("disk I/O error"));
    return {};
  }
  void forget(int64_t app_id) override { forgotten.push_back(app_id); }
  AppResult<void> finish_all(Database&) override {
    ++finish_all_calls;
    if (fail) return std::unexpected(AppError::database("disk I/O error"));
    return {};
  }
  std::vector<int64_t> finished, forgotten;
  int finish_all_calls = 0;
  bool fail = false;
};

// Runs a query that should return one row and gives back its first column; the expectations flag a
// failed prepare or an empty result.
int64_t scalar(Database& db, const std::string& sql) {
  auto stmt = db.prepare(sql);
  EXPECT_TRUE(stmt.has_value());
  EXPECT_TRUE(stmt->step().value_or(false));
  return stmt->int64(0);
}

int64_t app_id(Database& db, const std::string& exe) {
  return scalar(db, "SELECT id FROM tracked_apps WHERE exe_name = '" + exe + "'");
}

class TrackedAppTest : public ::testing::Test {
 protected:
  Database db = open_play_database();
  FakeAppSessions sessions;
};

TEST(ValidateTrackedAppTest, Rules) {
  // Each of the first four letters takes two bytes in UTF-8, so the string is 4 * 2 + 36 = 44
  // bytes, which checks that the limit of 40 counts characters.
  const std::string umlauts40 = "Äöüß" + std::string(36, 'x');  // 40 characters, 44 bytes
  struct Case {
    std::string exe, name, mode;
    const char* refusal;
    // Compared only when set; an empty value means the case checks acceptance alone.
    std::string stored_exe = {};
  } cases[] = {
      {"  Spotify.EXE", " Spotify ", "media", nullptr, "spotify.exe"},
      {".exe", "A", "focus", kBadExe},
      {"a.exe", "A", "focus", nullptr, "a.exe"},
      {std::string(60, 'a') + ".exe", "A", "focus", nullptr},
      {std::string(61, 'a') + ".exe", "A", "focus", kBadExe},
      {"dir/a.exe", "A", "focus", kBadExe},
      {"what?.exe", "A", "focus", kBadExe},
      {"a.exe.txt", "A", "focus", kBadExe},
      {"ÄPP.EXE", "A", "focus", nullptr, "äpp.exe"},
      {"a.exe", umlauts40, "focus", nullptr},
      {"a.exe", umlauts40 + "y", "focus", kBadName},
      {"a.exe", "   ", "focus", kBadName},
      {"a.exe", "A", "Focus", kBadMode},
      {"a.exe", "A", " focus", kBadMode},
      {"/", "", "x", kBadExe},  // the file name is checked first
      {std::string("a\0b.exe", 7), "A", "focus", kBadExe},
      {"a\x01.exe", "A", "focus", kBadExe},
      {"a\tb.exe", "A", "focus", kBadExe},
      {"a\x7f.exe", "A", "focus", kBadExe},
      {"a\xc2\x85"
       "b.exe",
       "A", "focus", kBadExe},                        // U+0085, a C1 control
      {"\ta.exe\n", "A", "focus", nullptr, "a.exe"},  // blanks at the ends are trimmed
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.exe + "|" + c.name + "|" + c.mode);
    auto r = validate_tracked_app(c.exe, c.name, c.mode);
    if (c.refusal) {
      ASSERT_FALSE(r.has_value());
      EXPECT_EQ(r.error().display(), c.refusal);
    } else {
      ASSERT_TRUE(r.has_value()) << r.error().display();
      if (!c.stored_exe.empty()) {
        EXPECT_EQ(r->exe_name, c.stored_exe);
      }
    }
  }
  // Surrounding blanks are trimmed from the display name.
  EXPECT_EQ(validate_tracked_app("a.exe", " Spotify ", "media")->name, "Spotify");
}

// A new row gets the lower-cased, trimmed file name, is enabled, is not built-in and takes the
// passed time as created_at.
TEST_F(TrackedAppTest, AddStoresNormalisedRow) {
  auto r = insert_tracked_app(db, 777, "  Foo.EXE", " Foo Bar ", "running");
  ASSERT_TRUE(r.has_value()) << r.error().display();
  auto row = db.prepare("SELECT name, mode, enabled, builtin, created_at FROM tracked_apps WHERE exe_name = 'foo.exe'");
  ASSERT_TRUE(row->step().value_or(false));
  EXPECT_EQ(row->text(0), "Foo Bar");
  EXPECT_EQ(row->text(1), "running");
  EXPECT_EQ(row->int64(2), 1);
  EXPECT_EQ(row->int64(3), 0);
  EXPECT_EQ(row->int64(4), 777);
}

// The duplicate check compares the normalised name, so a built-in app written in different case is
// refused; no refusal changes the number of rows.
TEST_F(TrackedAppTest, AddRefusals) {
  struct Case {
    const char *exe, *name, *mode, *text;
  } cases[] = {
      {"SPOTIFY.exe", "Mein Spotify", "focus", "spotify.exe ist schon in der Liste."},
      {"spotify.exe", "Spotify", "loud", kBadMode},  // validation comes before the duplicate check
      {"x", "X", "focus", kBadExe},
  };
  const int64_t before = scalar(db, "SELECT COUNT(*) FROM tracked_apps");
  for (const Case& c : cases) {
    auto r = insert_tracked_app(db, 1, c.exe, c.name, c.mode);
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().display(), c.text);
  }
  EXPECT_EQ(scalar(db, "SELECT COUNT(*) FROM tracked_apps"), before);
}

// Changing only the name leaves the tracker alone, while changing the mode or switching the app
// off each ask it to finish the app's open session.
TEST_F(TrackedAppTest, UpdateEndsTheOpenSessionOnlyWhenMeasuringChanges) {
  const int64_t spotify = app_id(db, "spotify.exe");  // media, enabled
  ASSERT_TRUE(update_tracked_app_row(db, sessions, spotify, "Musik", "media", true).has_value());
  EXPECT_TRUE(sessions.finished.empty());  // a rename keeps it running
  EXPECT_EQ(scalar(db, "SELECT COUNT(*) FROM tracked_apps WHERE name = 'Musik'"), 1);

  ASSERT_TRUE(update_tracked_app_row(db, sessions, spotify, "Musik", "running", true).has_value());
  ASSERT_TRUE(update_tracked_app_row(db, sessions, spotify, "Musik", "running", false).has_value());
  EXPECT_EQ(sessions.finished, (std::vector<int64_t>{spotify, spotify}));
  // A built-in suggestion can be switched off.
  EXPECT_EQ(scalar(db, "SELECT enabled FROM tracked_apps WHERE id = " + std::to_string(spotify)), 0);
}

TEST_F(TrackedAppTest, UpdateRefusalsAndFailures) {
  // An unknown id is refused before validation: the empty name would otherwise produce the name
  // refusal.
  auto missing = update_tracked_app_row(db, sessions, 4711, "", "focus", true);
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error().display(), "App nicht gefunden.");

  const int64_t code = app_id(db, "code.exe");
  auto bad = update_tracked_app_row(db, sessions, code, "Code", "Focus", true);
  ASSERT_FALSE(bad.has_value());
  EXPECT_EQ(bad.error().display(), kBadMode);

  // Finishing fails: the update stays, the error is answered.
  sessions.fail = true;
  auto failed = update_tracked_app_row(db, sessions, code, "Code", "focus", false);
  ASSERT_FALSE(failed.has_value());
  EXPECT_EQ(failed.error().display(), "Datenbankfehler: disk I/O error");
  // enabled is already 0 although the call failed, so the row is written before the tracker is
  // asked.
  EXPECT_EQ(scalar(db, "SELECT enabled FROM tracked_apps WHERE id = " + std::to_string(code)), 0);
}

// Deleting removes the app's completed and active sessions along with its row, and tells the
// tracker to forget the app rather than finish it.
TEST_F(TrackedAppTest, DeleteRemovesTheHistory) {
  ASSERT_TRUE(insert_tracked_app(db, 1, "foo.exe", "Foo", "focus").has_value());
  const int64_t foo = app_id(db, "foo.exe");
  exec_sql(db,
           "INSERT INTO app_sessions (app_id, started_at, ended_at, last_seen_at, duration_seconds, status) VALUES "
           "(" +
               std::to_string(foo) + ", 1, 2, 2, 1, 'completed'), (" + std::to_string(foo) +
               ", 3, NULL, 4, 1, 'active')");
  auto r = delete_tracked_app(db, sessions, foo);
  ASSERT_TRUE(r.has_value()) << r.error().display();
  EXPECT_EQ(sessions.forgotten, std::vector<int64_t>{foo});
  EXPECT_EQ(scalar(db, "SELECT COUNT(*) FROM app_sessions"), 0);
  EXPECT_EQ(scalar(db, "SELECT COUNT(*) FROM tracked_apps WHERE id = " + std::to_string(foo)), 0);

  struct Case {
    int64_t id;
    const char* text;
  } cases[] = {{foo, "App nicht gefunden."},
               {app_id(db, "chrome.exe"), "Vorschläge lassen sich nur ausschalten, nicht entfernen."}};
  for (const Case& c : cases) {
    auto refused = delete_tracked_app(db, sessions, c.id);
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().display(), c.text);
  }
  // Neither refusal reached the tracker.
  EXPECT_EQ(sessions.forgotten.size(), 1u);
}

TEST_F(TrackedAppTest, FailedDeleteRollsBackAndKeepsTheTracker) {
  ASSERT_TRUE(insert_tracked_app(db, 1, "foo.exe", "Foo", "focus").has_value());
  const int64_t foo = app_id(db, "foo.exe");
  exec_sql(db, "INSERT INTO app_sessions (app_id, started_at, last_seen_at, status) VALUES (" + std::to_string(foo) +
                   ", 1, 2, 'completed')");
  // The trigger makes the delete of the app row fail. The session row still being there shows that
  // the session delete was rolled back with it, and forget is not called.
  exec_sql(db, "CREATE TRIGGER bad BEFORE DELETE ON tracked_apps BEGIN SELECT RAISE(ABORT, 'nein'); END");
  auto r = delete_tracked_app(db, sessions, foo);
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().display(), "Datenbankfehler: nein");
  EXPECT_EQ(scalar(db, "SELECT COUNT(*) FROM app_sessions"), 1);
  EXPECT_TRUE(sessions.forgotten.empty());
}

// Switching on stores 1 in meta and leaves the tracker alone. Switching off stores 0 and calls
// finish_all every time, even when tracking is already off, and each switch is logged.
TEST_F(TrackedAppTest, SetAppTracking) {
  TempDir dir;
  log_install(dir / "orrelin.log");
  std::atomic<bool> flag{false};
  auto on = set_app_tracking(db, flag, sessions, true);
  ASSERT_TRUE(on.has_value());
  EXPECT_TRUE(flag.load());
  EXPECT_EQ(meta_get(db, "app_tracking").value(), "1");
  EXPECT_EQ(sessions.finish_all_calls, 0);

  auto off = set_app_tracking(db, flag, sessions, false);
  ASSERT_TRUE(off.has_value());
  EXPECT_FALSE(flag.load());
  EXPECT_EQ(meta_get(db, "app_tracking").value(), "0");
  EXPECT_EQ(sessions.finish_all_calls, 1);
  // The same value again: written and logged again.
  ASSERT_TRUE(set_app_tracking(db, flag, sessions, false).has_value());
  EXPECT_EQ(sessions.finish_all_calls, 2);

  flag = true;
  sessions.fail = true;
  auto failed = set_app_tracking(db, flag, sessions, false);
  log_uninstall();
  ASSERT_FALSE(failed.has_value());
  EXPECT_EQ(failed.error().display(), "Datenbankfehler: disk I/O error");
  EXPECT_FALSE(flag.load());  // the switch keeps its new value
  EXPECT_EQ(meta_get(db, "app_tracking").value(), "0");

  const std::string log = read_file(dir / "orrelin.log");
  EXPECT_NE(log.find("INFO  App-Tracking eingeschaltet"), std::string::npos);
  // Each search restarts one position past the last match. The two successful switch-offs give two
  // matches, so the failing call adds none.
  size_t offs = 0, n = 0;
  while ((offs = log.find("App-Tracking ausgeschaltet", offs)) != std::string::npos) ++n, ++offs;
  EXPECT_EQ(n, 2u);
}

}  // namespace

namespace {

// The same commands against the tracker's real app-session state.
class TrackerAppSessionsTest : public ::testing::Test {
 protected:
  // Inserts an active row started at 1000 and registers it as open, with the given counted seconds
  // and last seen at 1000 + counted, so closing the session ends it there.
  int64_t open_session(int64_t app, int64_t counted) {
    exec_sql(db, "INSERT INTO app_sessions (app_id, started_at, last_seen_at, duration_seconds, status) VALUES (" +
                     std::to_string(app) + ", 1000, 1000, 0, 'active')");
    const int64_t row = db.last_insert_rowid();
    state.open[app] = OpenAppSession{row, 1000 + counted, counted};
    state.active_apps.insert(app);
    return row;
  }
  Database db = open_play_database();
  AppSessionState state;
  Mutex mutex;
  // The adapter works on the fixture's state and mutex, so each test can inspect state directly
  // after a command.
  TrackerAppSessions sessions{state, mutex};
};

// Switching off the app with 9 counted seconds deletes its row. The mode change on the app with 10
// completes its row at 1010 with a duration of 10, and both apps leave the open and active sets.
TEST_F(TrackerAppSessionsTest, SwitchingOffFinishesTheOpenSession) {
  const int64_t spotify = app_id(db, "spotify.exe");
  const int64_t code = app_id(db, "code.exe");
  const int64_t short_row = open_session(spotify, 9);
  const int64_t long_row = open_session(code, 10);

  // A rename alone keeps it running.
  ASSERT_TRUE(update_tracked_app_row(db, sessions, spotify, "Musik", "media", true).has_value());
  EXPECT_TRUE(state.open.contains(spotify));

  ASSERT_TRUE(update_tracked_app_row(db, sessions, spotify, "Musik", "media", false).has_value());
  ASSERT_TRUE(update_tracked_app_row(db, sessions, code, "Code", "running", true).has_value());
  EXPECT_TRUE(state.open.empty());
  EXPECT_TRUE(state.active_apps.empty());
  EXPECT_EQ(scalar(db, "SELECT COUNT(*) FROM app_sessions WHERE id = " + std::to_string(short_row)), 0);
  auto row = db.prepare("SELECT status, ended_at, last_seen_at, duration_seconds FROM app_sessions WHERE id = ?1");
  row->bind(1, long_row);
  ASSERT_TRUE(row->step().value_or(false));
  EXPECT_EQ(row->text(0), "completed");
  EXPECT_EQ(row->int64(1), 1010);
  EXPECT_EQ(row->int64(2), 1010);
  EXPECT_EQ(row->int64(3), 10);
}

// Deleting an app drops only that app from the open sessions, and switching tracking off then
// closes the rest, leaving no active row.
TEST_F(TrackerAppSessionsTest, DeleteForgetsAndTrackingOffClosesAll) {
  ASSERT_TRUE(insert_tracked_app(db, 1, "foo.exe", "Foo", "focus").has_value());
  const int64_t foo = app_id(db, "foo.exe");
  open_session(foo, 30);
  open_session(app_id(db, "code.exe"), 30);
  ASSERT_TRUE(delete_tracked_app(db, sessions, foo).has_value());
  EXPECT_FALSE(state.open.contains(foo));
  EXPECT_EQ(state.open.size(), 1u);

  std::atomic<bool> flag{true};
  ASSERT_TRUE(set_app_tracking(db, flag, sessions, false).has_value());
  EXPECT_TRUE(state.open.empty());
  EXPECT_EQ(scalar(db, "SELECT COUNT(*) FROM app_sessions WHERE status = 'active'"), 0);
}

}  // namespace
