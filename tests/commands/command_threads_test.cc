// Where commands run: window arms inside the dispatch call, the rest on the blocking pool (here one
// thread per job), changes one at a time in arrival order; events before the reply; a throwing arm
// answered with its text; a long read that neither holds up the window nor the tracker's writes.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "app/app_state.h"
#include "base/text_util.h"
#include "commands/args.h"
#include "commands/command_arms.h"
#include "commands/dispatcher.h"
#include "db/database.h"
#include "db/migrations.h"
#include "support/fake_app.h"
#include "support/play_fixture.h"
#include "support/temp_dir.h"
#include "support/tracker_fakes.h"
#include "sessions/session.h"

namespace {

using SteadyClock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// An answer that may arrive on another thread, with the events emitted before it.
struct Waited {
  // Guards every field below; record writes them all in one go, and wait and answered read
  // answers.
  std::mutex mutex;
  std::condition_variable arrived;
  // Counts replies, so a second reply for one request would show up.
  int answers = 0;
  std::optional<nlohmann::ordered_json> value;
  std::optional<std::string> error;
  // The app's event count at the moment of the reply, used to show that events came first.
  size_t events_before = 0;
  SteadyClock::time_point at;

  // Blocks for up to limit until a reply arrives; false means none came in time.
  bool wait(std::chrono::milliseconds limit) {
    std::unique_lock lock(mutex);
    return arrived.wait_for(lock, limit, [this] { return answers > 0; });
  }
  bool answered() {
    std::lock_guard lock(mutex);
    return answers > 0;
  }
};

// Stores the value or error together with the time and the event count, then wakes waiters; it may
// run on a pool thread.
class WaitedReply final : public CommandReply {
 public:
  WaitedReply(std::shared_ptr<Waited> out, FakeApp& app) : out_(std::move(out)), app_(app) {}
  void ok(nlohmann::ordered_json value) override { record(std::move(value), std::nullopt); }
  void fail(std::string text) override { record(std::nullopt, std::move(text)); }

 private:
  void record(std::optional<nlohmann::ordered_json> value, std::optional<std::string> error) {
    // The event count is taken before the reply is stored, so events emitted earlier are included.
    const size_t events = app_.events().size();
    {
      std::lock_guard lock(out_->mutex);
      ++out_->answers;
      out_->value = std::move(value);
      out_->error = std::move(error);
      out_->events_before = events;
      out_->at = SteadyClock::now();
    }
    // The notify comes after the lock is released, so the woken waiter can take the lock at once.
    out_->arrived.notify_all();
  }
  std::shared_ptr<Waited> out_;
  FakeApp& app_;
};

// Dispatches one command from the given table; for pool commands the call returns without waiting
// for the answer.
std::shared_ptr<Waited> send(std::span<const CommandEntry> table, FakeApp& app, const std::string& name,
                             const nlohmann::json& args = nlohmann::json::object()) {
  auto out = std::make_shared<Waited>();
  CommandRequest req{name, args, &app, "main", std::make_unique<WaitedReply>(out, app)};
  EXPECT_TRUE(dispatch_command_in(table, req)) << name;
  return out;
}

// A read that keeps its transaction open for `ms` milliseconds, like a long query.
CommandResult arm_slow_read(const CommandRequest& req) {
  struct Args {
    std::shared_ptr<AppState> state;
    int64_t ms;
  };
  auto args = read_args(req, [](ArgReader& a) { return Args{a.app_state(), a.i64("ms")}; });
  if (!args) return std::unexpected(args.error());
  // An explicit transaction stays open for the whole pause, so the read keeps the reading
  // connection busy for ms milliseconds.
  return with_read_db(*args->state, [&](Database& db) -> CommandResult {
    if (auto r = db.exec("BEGIN"); !r) return std::unexpected(r.error());
    auto stmt = db.prepare("SELECT COUNT(*) FROM sessions");
    if (!stmt) return std::unexpected(stmt.error());
    if (auto row = stmt->step(); !row) return std::unexpected(row.error());
    const int64_t rows = stmt->int64(0);
    std::this_thread::sleep_for(std::chrono::milliseconds(args->ms));
    // The statement is reset before COMMIT ends the transaction.
    stmt->reset();
    (void)db.exec("COMMIT");
    return answer(rows);
  });
}

// One arm throws a std::exception and the other an int, covering both kinds of throw.
CommandResult arm_throws(const CommandRequest&) { throw std::runtime_error("Festplatte weg"); }
CommandResult arm_throws_other(const CommandRequest&) { throw 42; }

CommandResult arm_with_events(const CommandRequest&) {
  // Answers with two events, in this order.
  return answer("fertig", {kSessionsChangedEvent, kLibraryChangedEvent});
}

// Appends its number to a shared list after a pause that shrinks with the number, so that jobs run
// in parallel would finish in reverse.
std::mutex g_order_mutex;
std::vector<int64_t> g_order;
CommandResult arm_append(const CommandRequest& req) {
  auto n = read_args(req, [](ArgReader& a) { return a.i64("n"); });
  if (!n) return std::unexpected(n.error());
  // The pause is 2 × (10 − n) ms: job 0 waits 20 ms and job 9 waits 2 ms, so jobs run in parallel
  // would finish from 9 down.
  std::this_thread::sleep_for(std::chrono::milliseconds(2 * (10 - *n)));
  std::lock_guard lock(g_order_mutex);
  g_order.push_back(*n);
  return answer(*n);
}

// Two pool jobs that only finish when both run at the same time.
std::mutex g_meet_mutex;
std::condition_variable g_meet;
int g_arrived = 0;
CommandResult arm_meet(const CommandRequest&) {
  std::unique_lock lock(g_meet_mutex);
  ++g_arrived;
  g_meet.notify_all();
  // Each call waits up to 5 s for the other. If the calls ran one at a time, the first would time
  // out with an error.
  if (!g_meet.wait_for(lock, 5s, [] { return g_arrived >= 2; })) return message_error("allein");
  return answer(true);
}

// Each entry ties a command name to the kind of thread it runs on.
const CommandEntry kTable[] = {
    {"slow_read", RunsOn::Pool, arm_slow_read},
    {"get_tracking_status", RunsOn::Window, arm_get_tracking_status},
    {"throws_window", RunsOn::Window, arm_throws},
    {"throws_pool", RunsOn::Pool, arm_throws},
    {"throws_in_order", RunsOn::PoolInOrder, arm_throws_other},
    {"with_events", RunsOn::PoolInOrder, arm_with_events},
    {"append", RunsOn::PoolInOrder, arm_append},
    {"meet", RunsOn::Pool, arm_meet},
};

// A state over a database file, so that reads get their own connection.
class CommandThreadsTest : public ::testing::Test {
 protected:
  CommandThreadsTest() : fx(open_file_database(dir)) {
    // Each pool job gets its own thread, so timing and ordering are tested against real
    // concurrency.
    app.blocking_on_threads = true;
    app.states().manage(fx.state);
  }
  // The destructor body runs before the members are destroyed, so pool jobs still using the app
  // and state finish first.
  ~CommandThreadsTest() override { app.join_blocking(); }

  static Database open_file_database(const TempDir& dir) {
    auto opened = open_database(DatabaseLocation{dir / "orrelin.db"});
    EXPECT_TRUE(opened.has_value());
    // Migrations run on the fresh file so the sessions table exists before any command.
    EXPECT_TRUE(run_migrations(opened->db).has_value());
    return std::move(opened->db);
  }

  // One poll of the session recorder seeing game 620, with the locks the tracker takes.
  void tracker_poll(int64_t now) {
    AppState& s = *fx.state;
    MutexLock steam(s.steam_sessions_mutex);
    MutexLock db(s.db_mutex);
    // Writes game 620's session on the writing connection, setting last_seen_at to now.
    auto polled = reconcile_sessions(s.steam_sessions, s.db, now, GameMatches{{620, MatchedGame{"Portal 2", {}, 1}}});
    ASSERT_FALSE(polled.write_error.has_value()) << polled.write_error->display();
  }

  bool has_reading_connection() { return fx.state->reads.open_count() > 0; }

  int64_t last_seen() {
    MutexLock lock(fx.state->db_mutex);
    auto stmt = fx.state->db.prepare("SELECT last_seen_at FROM sessions WHERE app_id = 620");
    EXPECT_TRUE(stmt && stmt->step().value_or(false));
    return stmt ? stmt->int64(0) : 0;
  }

  TempDir dir;
  TrackerFixture fx;
  FakeApp app;
};

TEST_F(CommandThreadsTest, ALongReadHoldsUpNeitherTheWindowNorTheTracker) {
  // The tracker first writes a session row at 1,000 for the later check.
  ASSERT_TRUE(has_reading_connection()) << "a database file gets a reading connection";
  tracker_poll(1'000);

  const auto sent = SteadyClock::now();
  auto slow = send(kTable, app, "slow_read", {{"ms", 2'000}});
  // The slow read runs for 2 s on the pool; meanwhile a window command and a tracker write must
  // both complete quickly.
  EXPECT_LT(SteadyClock::now() - sent, 50ms) << "the dispatch call only hands the command on";
  std::this_thread::sleep_for(100ms);  // the read is under way
  ASSERT_FALSE(slow->answered());

  const auto asked = SteadyClock::now();
  auto status = send(kTable, app, "get_tracking_status");
  ASSERT_TRUE(status->answered()) << "a window command is answered inside the dispatch call";
  EXPECT_LT(status->at - asked, 50ms);
  EXPECT_TRUE(status->value.has_value());

  const auto beat = SteadyClock::now();
  // This write takes db_mutex on the writing connection while the slow read holds its open
  // transaction on the reading connection.
  tracker_poll(1'003);
  EXPECT_LT(SteadyClock::now() - beat, 250ms) << "the heartbeat does not wait for the read";
  EXPECT_EQ(last_seen(), 1'003);
  EXPECT_FALSE(slow->answered()) << "both happened while the read ran";

  ASSERT_TRUE(slow->wait(10s));
  EXPECT_EQ(slow->value, nlohmann::ordered_json(1));
  // The answer is the one session row, and it arrived only after the full 2 s pause.
  EXPECT_GE(slow->at - sent, 2s);
}

// Each throw must give one reply and one "aborted" log line. The reply carries the exception's
// text, or a generic text naming the command when an int is thrown.
TEST_F(CommandThreadsTest, AThrowingArmIsAnsweredWithItsText) {
  TempLog log;
  struct Case {
    const char* command;
    const char* text;
  } cases[] = {
      {"throws_window", "Festplatte weg"},
      {"throws_pool", "Festplatte weg"},
      {"throws_in_order", "Unbekannter Fehler bei throws_in_order"},
  };
  for (const auto& c : cases) {
    auto out = send(kTable, app, c.command);
    ASSERT_TRUE(out->wait(5s)) << c.command;
    EXPECT_EQ(out->error, c.text);
    EXPECT_EQ(log.count(std::string("Befehl ") + c.command + " abgebrochen"), 1) << log.text();
  }
  app.join_blocking();
  // After all jobs are joined, each command name appears exactly once in the whole log.
  for (const auto& c : cases) EXPECT_EQ(log.count(std::string("Befehl ") + c.command), 1);
}

TEST_F(CommandThreadsTest, EventsArriveBeforeTheReply) {
  auto out = send(kTable, app, "with_events");
  ASSERT_TRUE(out->wait(5s));
  EXPECT_EQ(out->value, nlohmann::ordered_json("fertig"));
  // Both events had been counted when the reply was recorded.
  EXPECT_EQ(out->events_before, 2u);
  const auto events = app.events();
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].first, "sessions-changed");
  EXPECT_EQ(events[1].first, "library-changed");
}

TEST_F(CommandThreadsTest, ChangesRunOneAtATimeInArrivalOrder) {
  g_order.clear();
  std::vector<std::shared_ptr<Waited>> answers;
  // Ten in-order jobs are sent back to back; with the shrinking pauses, only serial execution
  // leaves 0 to 9 in order.
  for (int64_t n = 0; n < 10; ++n) answers.push_back(send(kTable, app, "append", {{"n", n}}));
  for (auto& a : answers) ASSERT_TRUE(a->wait(5s));
  app.join_blocking();
  EXPECT_EQ(g_order, (std::vector<int64_t>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
}

TEST_F(CommandThreadsTest, ReadsRunSideBySide) {
  // g_arrived is global, so it is reset before the two calls.
  g_arrived = 0;
  auto first = send(kTable, app, "meet");
  auto second = send(kTable, app, "meet");
  ASSERT_TRUE(first->wait(10s));
  ASSERT_TRUE(second->wait(10s));
  EXPECT_EQ(first->value, nlohmann::ordered_json(true));
  EXPECT_EQ(second->value, nlohmann::ordered_json(true));
}

// Every reading command runs on the query-only connection and sees what the writer committed.
TEST_F(CommandThreadsTest, ReadingCommandsWorkOnTheReadingConnection) {
  ASSERT_TRUE(has_reading_connection());
  // With the clock at 100,000 s, the seeded session runs from 90,000 to 93,600, which is 3,600
  // seconds.
  fx.clock->now = 100'000;
  {
    MutexLock lock(fx.state->db_mutex);
    const int64_t title = add_title(fx.state->db, "Portal 2", "portal 2");
    add_game(fx.state->db, {.platform = "steam", .app_id = 620, .name = "Portal 2", .title_id = title});
    add_session(fx.state->db, {.app_id = 620, .game_name = "Portal 2", .started_at = 90'000, .ended_at = 93'600});
  }
  // Each read gets arguments that fit the seeded data, for example title id 1 for the one title
  // added above.
  const std::pair<const char*, nlohmann::json> reads[] = {
      {"get_games", nlohmann::json::object()},
      {"get_title_detail", {{"titleId", 1}}},
      {"get_title_sessions", {{"titleId", 1}, {"offset", 0}}},
      {"get_timeline", nlohmann::json::object()},
      {"get_dashboard", nlohmann::json::object()},
      {"get_analytics", {{"range", "all"}}},
      {"get_activity_pattern", {{"days", 7}}},
      {"get_day_sessions", {{"date", "1970-01-02"}}},
      {"get_apps_overview", nlohmann::json::object()},
      {"get_settings_info", nlohmann::json::object()},
      {"get_platforms", nlohmann::json::object()},
      {"get_app_candidates", nlohmann::json::object()},
  };
  for (const auto& [name, args] : reads) {
    // The full command_table is used here rather than kTable.
    auto out = send(command_table(), app, name, args);
    ASSERT_TRUE(out->wait(10s)) << name;
    EXPECT_TRUE(out->value) << name << ": " << out->error.value_or("");
  }
  auto games = send(command_table(), app, "get_games");
  ASSERT_TRUE(games->wait(10s));
  ASSERT_EQ(games->value->size(), 1u);
  // get_games sums the session into totalSeconds: 93,600 − 90,000 = 3,600.
  EXPECT_EQ((*games->value)[0]["totalSeconds"], 3'600);
}

// A value echoed in an argument error is cut to 200 characters and followed by an ellipsis.
TEST(CommandEchoes, HugeValuesAreCutInErrorTexts) {
  FakeApp app;
  const std::string huge(1 << 20, 'x');
  // A string where a number belongs: quoted back cut to 200 characters.
  auto out = std::make_shared<CapturedReply>();
  CommandRequest req{"set_afk_minutes", nlohmann::json{{"minutes", huge}}, &app, "main",
                     std::make_unique<CapturingReply>(out)};
  // A local table with a single window arm that reads a u32 named minutes.
  const CommandEntry table[] = {{"set_afk_minutes", RunsOn::Window, [](const CommandRequest& r) -> CommandResult {
                                   auto minutes = read_u32(r, "minutes");
                                   if (!minutes) return std::unexpected(minutes.error());
                                   return answer(*minutes);
                                 }}};
  ASSERT_TRUE(dispatch_command_in(table, req));
  ASSERT_TRUE(out->error);
  EXPECT_EQ(*out->error, "invalid args `minutes` for command `set_afk_minutes`: invalid type: string \"" +
                             std::string(200, 'x') + "…\", expected u32");

  // Characters, not bytes, are counted; a short value stays whole.
  std::string umlauts;
  for (int i = 0; i < 300; ++i) umlauts += "ä";
  // 300 'ä' take 600 bytes; the cut keeps 200 characters, which are the first 400 bytes.
  EXPECT_EQ(echo_text(umlauts), umlauts.substr(0, 400) + "…");
  EXPECT_EQ(echo_text("kurz"), "kurz");
  // An unknown command's name is cut the same way in its not-found text.
  EXPECT_EQ(command_not_found_text(huge), "Command " + std::string(200, 'x') + "… not found");
}

}  // namespace
