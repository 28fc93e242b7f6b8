/*
 * Tests that build_app_state takes its settings and open sessions from the database, that the exit
 * save writes a clean-exit mark only after something was saved, and how reads borrow connections.
 * HeldReads keeps reads parked inside with_read_db behind a mutex and condition variable, so a
 * test can occupy connections, start further reads and release the parked ones one by one.
 * ReadConnectionsTest gives every read a migrated file database holding one completed session, so
 * each read answers 1.
 */
#include "app/app_state.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <thread>

#include "db/database.h"
#include "db/meta.h"
#include "db/migrations.h"
#include "support/guarded_copies.h"
#include "support/session_rows.h"
#include "support/temp_dir.h"
#include "support/test_db.h"
#include "support/tracker_fakes.h"

namespace {

// "+30" is read as 30 minutes, and the active PlayStation row becomes the open session keyed by
// its app_id 4, with its last_seen_at of 700 as the last poll.
TEST(AppState, SettingsAndInitialValues) {
  Database db = open_test_database();
  ASSERT_TRUE(meta_set(db, "close_to_tray", "false"));
  ASSERT_TRUE(meta_set(db, "tracking_paused", "true"));
  ASSERT_TRUE(meta_set(db, "afk_minutes", "+30"));
  ASSERT_TRUE(meta_set(db, "app_tracking", "1"));
  ASSERT_TRUE(meta_set(db, "online_metadata", "0"));
  ASSERT_TRUE(
      db.exec("INSERT INTO game_titles (id, name, name_key, created_at) VALUES (1, 'Astro', 'astro', 0);"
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

// With nothing open, the first save stores 0 sessions and leaves clean_exit_at unset, yet still
// marks the state as closing.
TEST(AppState, ExitSaveWritesCleanExitOnlyWhenSessionsWereSaved) {
  TrackerFixture f;
  AppState& st = *f.state;
  f.clock->now = 5000;
  EXPECT_EQ(save_sessions_at_exit(st).saved, 0u);
  EXPECT_TRUE(st.closing);
  {
    // The block ends before the second save, so that save does not run while the test holds these
    // locks.
    MutexLock lock(st.db_mutex);
    EXPECT_EQ(*meta_get(st.db, "clean_exit_at"), std::nullopt);
    MutexLock epic_lock(st.epic_sessions_mutex);
    MutexLock apps_lock(st.app_sessions_mutex);
    ASSERT_FALSE(reconcile_sessions(st.epic_sessions, st.db, 4000, {{9, MatchedGame{"Epic Game", std::nullopt, 1}}})
                     .write_error);
    ASSERT_TRUE(
        st.db.exec("INSERT INTO app_sessions (id, app_id, started_at, last_seen_at, duration_seconds, status) "
                   "VALUES (1, 3, 4000, 4020, 20, 'active')"));
    // The in-memory entry mirrors the inserted row (id 1, last seen 4020, 20 seconds), so the exit
    // save finds state and table in agreement.
    st.app_sessions.open[3] = OpenAppSession{1, 4020, 20};
  }
  auto saved = save_sessions_at_exit(st);
  EXPECT_EQ(saved.saved, 1u);
  EXPECT_FALSE(saved.sessions_error);
  EXPECT_FALSE(saved.apps_error);
  MutexLock lock(st.db_mutex);
  EXPECT_EQ(*meta_get(st.db, "clean_exit_at"), "5000");
  // The clock reads 5000 at the save, so the session's last sign of life moves from 4000 up to it.
  EXPECT_EQ(all_sessions(st.db).at(0).last_seen_at, 5000);
  EXPECT_EQ(all_app_sessions(st.db).at(0).status, "completed");
}

// Readers held inside with_read_db until the test lets them go.
class HeldReads {
 public:
  // Starts a read that counts the sessions, reports that it holds its connection and stays inside
  // until released.
  std::future<int64_t> hold(AppState& state) {
    // Launched asynchronously so each held read runs on its own thread and keeps its own
    // connection while parked.
    return std::async(std::launch::async, [this, &state] {
      return with_read_db(state, [this](Database& db) -> int64_t {
        auto stmt = db.prepare("SELECT COUNT(*) FROM sessions");
        // -1 marks a failed prepare or step, so a broken read cannot pass for the expected count
        // of 1.
        const int64_t n = stmt && stmt->step().value_or(false) ? stmt->int64(0) : -1;
        std::unique_lock lock(mutex_);
        ++holding_;
        changed_.notify_all();
        // The 10-second limit lets a failing test move on instead of hanging while it waits for a
        // release.
        changed_.wait_for(lock, std::chrono::seconds(10), [this] { return released_ > 0; });
        // Each parked reader uses up one release, so release(n) lets exactly n of them go.
        --released_;
        return n;
      });
    });
  }
  // Returns false if fewer than n readers are holding within 10 seconds.
  bool wait_holding(int n) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(10), [&] { return holding_ >= n; });
  }
  void release(int n) {
    std::lock_guard lock(mutex_);
    released_ += n;
    changed_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  int holding_ = 0;
  int released_ = 0;
};

int64_t count_sessions_read(AppState& state) {
  return with_read_db(state, [](Database& db) -> int64_t {
    auto stmt = db.prepare("SELECT COUNT(*) FROM sessions");
    return stmt && stmt->step().value_or(false) ? stmt->int64(0) : -1;
  });
}

class ReadConnectionsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto opened = open_database(DatabaseLocation{dir_ / "orrelin.db"});
    ASSERT_TRUE(opened);
    ASSERT_TRUE(run_migrations(opened->db));
    ASSERT_TRUE(opened->db.exec(
        "INSERT INTO sessions (platform, app_id, game_name, started_at, ended_at, last_seen_at, duration_seconds, "
        "status) VALUES ('steam', 620, 'Portal 2', 1000, 4600, 4600, 3600, 'completed')"));
    AppStateOptions options;
    options.data_dir = dir_.path();
    options.database_path = (dir_ / "orrelin.db").string();
    state_ = build_app_state(std::move(opened->db), std::move(options));
  }

  TempDir dir_;
  std::shared_ptr<AppState> state_;
};

TEST_F(ReadConnectionsTest, ASlowReadHoldsUpNoOtherRead) {
  // Only one reading connection exists before any read, matching the expectation's message.
  EXPECT_EQ(state_->reads.open_count(), 1u) << "one is opened with the state, more only when needed";
  HeldReads held;
  auto slow = held.hold(*state_);
  ASSERT_TRUE(held.wait_holding(1));

  // The slow read keeps its connection for two seconds; another read meanwhile gets one of its own.
  std::thread release_later([&held] {
    std::this_thread::sleep_for(std::chrono::seconds(2));
    held.release(1);
  });
  const auto asked = std::chrono::steady_clock::now();
  EXPECT_EQ(count_sessions_read(*state_), 1);
  // 1500 ms is below the slow read's 2-second hold, so a faster answer shows this read never
  // waited for it.
  EXPECT_LT(std::chrono::steady_clock::now() - asked, std::chrono::milliseconds(1500))
      << "it did not wait for the slow read";
  // The second connection is the one opened for the read made while the first was lent out.
  EXPECT_EQ(state_->reads.open_count(), 2u);
  release_later.join();
  EXPECT_EQ(slow.get(), 1);

  // Reads one after another reuse the open connections.
  for (int i = 0; i < 5; ++i) EXPECT_EQ(count_sessions_read(*state_), 1);
  EXPECT_EQ(state_->reads.open_count(), 2u);
}

TEST_F(ReadConnectionsTest, NoMoreThanTheMaximumAreOpenedAndAWaitingReadGetsTheNextOneBack) {
  HeldReads held;
  std::vector<std::future<int64_t>> holders;
  for (std::size_t i = 0; i < ReadConnections::kMaxConnections; ++i) holders.push_back(held.hold(*state_));
  ASSERT_TRUE(held.wait_holding(static_cast<int>(ReadConnections::kMaxConnections)));
  EXPECT_EQ(state_->reads.open_count(), ReadConnections::kMaxConnections);

  // With every connection held, this read can only finish once a held one is released.
  auto waiting = std::async(std::launch::async, [this] { return count_sessions_read(*state_); });
  EXPECT_EQ(waiting.wait_for(std::chrono::milliseconds(200)), std::future_status::timeout)
      << "every connection is lent out";
  held.release(1);
  // The waiting read finishes on the connection handed back, since the open count stays at the
  // maximum.
  ASSERT_EQ(waiting.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  EXPECT_EQ(waiting.get(), 1);
  held.release(static_cast<int>(ReadConnections::kMaxConnections));
  for (auto& h : holders) EXPECT_EQ(h.get(), 1);
  EXPECT_EQ(state_->reads.open_count(), ReadConnections::kMaxConnections);

  // Reading connections refuse writes; the writer still writes.
  auto refused = with_read_db(*state_, [](Database& db) { return db.exec("DELETE FROM sessions"); });
  EXPECT_FALSE(refused);
  // The count is still 1, so the refused DELETE removed nothing.
  EXPECT_EQ(count_sessions_read(*state_), 1);
}

TEST(ReadConnections, WithoutStorageReadsShareTheWritingConnection) {
  Database db = open_test_database();
  ASSERT_TRUE(db.exec(
      "INSERT INTO sessions (platform, app_id, game_name, started_at, ended_at, last_seen_at, duration_seconds, "
      "status) VALUES ('steam', 620, 'Portal 2', 1000, 4600, 4600, 3600, 'completed')"));
  AppStateOptions options;
  options.in_memory = true;
  auto st = build_app_state(std::move(db), std::move(options));
  // Without storage no reading connection is opened at all.
  EXPECT_EQ(st->reads.open_count(), 0u);
  EXPECT_EQ(count_sessions_read(*st), 1) << "read through the writing connection";
  {
    // The write goes through the writing connection under db_mutex; the next read answering 0
    // shows that reads share that same connection.
    MutexLock lock(st->db_mutex);
    ASSERT_TRUE(st->db.exec("DELETE FROM sessions"));
  }
  EXPECT_EQ(count_sessions_read(*st), 0);
}

}  // namespace
