#include "app/app_state.h"

#include <gtest/gtest.h>

#include "db/meta.h"
#include "support/guarded_copies.h"
#include "support/session_rows.h"
#include "support/test_db.h"
#include "support/tracker_fakes.h"

namespace {

TEST(AppState, SettingsAndInitialValues) {
  Database db = open_test_database();
  ASSERT_TRUE(meta_set(db, "close_to_tray", "false"));
  ASSERT_TRUE(meta_set(db, "tracking_paused", "true"));
  ASSERT_TRUE(meta_set(db, "afk_minutes", "+30"));
  ASSERT_TRUE(meta_set(db, "app_tracking", "1"));
  ASSERT_TRUE(meta_set(db, "online_metadata", "0"));
  ASSERT_TRUE(db.exec(
      "INSERT INTO game_titles (id, name, name_key, created_at) VALUES (1, 'Astro', 'astro', 0);"
      "INSERT INTO psn_titles (id, np_title_id, title_id, name, updated_at) VALUES (4, 'X', 1, 'Astro', 0);"
      "INSERT INTO sessions (platform, app_id, game_name, started_at, last_seen_at, status, source, device) "
      "VALUES ('psn', 4, 'Astro', 100, 700, 'active', 'estimated', 'PS5')"));
  AppStateOptions options;
  options.data_dir = "/data";
  options.in_memory = true;
  auto st = build_app_state(std::move(db), std::move(options));
  EXPECT_EQ(st->database_path, ":memory:");
  EXPECT_EQ(st->storage_note, "Start ohne Speicherung gewählt");
  EXPECT_EQ(st->image_dir, std::filesystem::path("/data/images"));
  EXPECT_TRUE(st->close_to_tray);
  EXPECT_FALSE(st->tracking_paused);
  EXPECT_EQ(st->afk_minutes, 30u);
  EXPECT_TRUE(st->app_tracking);
  EXPECT_FALSE(st->online_metadata);
  EXPECT_FALSE(st->tray_available);
  EXPECT_EQ(st->current_tracking_status(), TrackingStatus{});
  EXPECT_EQ(steam_sessions_copy(*st).config.platform, "steam");
  EXPECT_EQ(epic_sessions_copy(*st).config.poll_gap_limit, 90);
  const PlatformSessions psn = psn_sessions_copy(*st);
  ASSERT_EQ(psn.open_sessions.size(), 1u);
  EXPECT_EQ(psn.open_sessions.at(4).device, "PS5");
  EXPECT_EQ(psn.last_poll_at, 700);
}

TEST(AppState, ExitSaveWritesCleanExitOnlyWhenSessionsWereSaved) {
  TrackerFixture f;
  AppState& st = *f.state;
  f.clock->now = 5000;
  EXPECT_EQ(save_sessions_at_exit(st).saved, 0u);
  EXPECT_TRUE(st.closing);
  {
    MutexLock lock(st.db_mutex);
    EXPECT_EQ(*meta_get(st.db, "clean_exit_at"), std::nullopt);
    MutexLock epic_lock(st.epic_sessions_mutex);
    MutexLock apps_lock(st.app_sessions_mutex);
    ASSERT_FALSE(reconcile_sessions(st.epic_sessions, st.db, 4000,
                                    {{9, MatchedGame{"Epic Game", std::nullopt, 1}}})
                     .write_error);
    ASSERT_TRUE(st.db.exec(
        "INSERT INTO app_sessions (id, app_id, started_at, last_seen_at, duration_seconds, status) "
        "VALUES (1, 3, 4000, 4020, 20, 'active')"));
    st.app_sessions.open[3] = OpenAppSession{1, 4020, 20};
  }
  auto saved = save_sessions_at_exit(st);
  EXPECT_EQ(saved.saved, 1u);
  EXPECT_TRUE(saved.errors.empty());
  MutexLock lock(st.db_mutex);
  EXPECT_EQ(*meta_get(st.db, "clean_exit_at"), "5000");
  EXPECT_EQ(all_sessions(st.db).at(0).last_seen_at, 5000);
  EXPECT_EQ(all_app_sessions(st.db).at(0).status, "completed");
}

}  // namespace
