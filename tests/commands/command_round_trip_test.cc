// Commands that work together, through the dispatcher on a state with fake platform parts: what
// one writes, the next one reads, with the events each announces.
#include <gtest/gtest.h>

#include "commands/dispatcher.h"
#include "support/fake_app.h"
#include "support/play_fixture.h"
#include "support/temp_dir.h"
#include "support/tracker_fakes.h"

namespace {

using nlohmann::json;
using nlohmann::ordered_json;

// Holds what one command call produced: the reply value or the error, and the names of the events
// emitted during that call.
struct Answer {
  std::optional<ordered_json> value;
  std::optional<std::string> error;
  std::vector<std::string> events;
};

class CommandRoundTripTest : public ::testing::Test {
 protected:
  // Each test starts at a fixed clock with one title and a steam game linked to it.
  void SetUp() override {
    fx.clock->now = 1'714'600'000;  // 2024-05-01 23:46:40 in Berlin
    app.states().manage(fx.state);
    title = add_title(db(), "Portal 2", "portal 2");
    add_game(db(), {.platform = "steam", .app_id = 620, .name = "Portal 2", .title_id = title});
  }
  Database& db() { return fx.state->db; }
  AppState& state() { return *fx.state; }

  // Sends one command through the real dispatcher and expects exactly one reply. Only events added
  // during the call are collected, by noting the event count beforehand.
  Answer call(const std::string& name, const json& args = json::object()) {
    const size_t before = app.events().size();
    auto out = std::make_shared<CapturedReply>();
    CommandRequest req{name, args, &app, "main", std::make_unique<CapturingReply>(out)};
    EXPECT_TRUE(dispatch_command(req)) << name;
    EXPECT_EQ(out->answers, 1) << name;
    Answer a{out->value, out->error, {}};
    const auto events = app.events();
    for (size_t i = before; i < events.size(); ++i) a.events.push_back(events[i].first);
    return a;
  }

  // Declared first, so the time zone is set before the fixture and the app are built and restored
  // only after they are gone.
  ScopedTimeZone tz{"Europe/Berlin"};
  TrackerFixture fx;
  FakeApp app;
  int64_t title = 0;
};

TEST_F(CommandRoundTripTest, ManualSessionRoundTripThroughTheTimeline) {
  const int64_t now = fx.clock->now;
  Answer added = call("add_manual_session",
                      {{"titleId", title}, {"platform", "steam"}, {"startedAt", now - 3'600}, {"endedAt", now - 60}});
  ASSERT_TRUE(added.value) << added.error.value_or("");
  const int64_t id = (*added.value)["id"];

  Answer today = call("get_timeline", {{"platform", "steam"}, {"range", "today"}});
  ASSERT_TRUE(today.value);
  ASSERT_EQ((*today.value)["sessions"].size(), 1u);
  // The timeline returns the same object that add_manual_session answered with.
  EXPECT_EQ((*today.value)["sessions"][0], *added.value);
  // A null next means there is no further page.
  EXPECT_TRUE((*today.value)["next"].is_null());

  Answer edited = call("update_session", {{"id", id}, {"startedAt", now - 7'200}, {"endedAt", now - 3'600}});
  ASSERT_TRUE(edited.value) << edited.error.value_or("");
  // editedAt is stamped with the fake clock's now.
  EXPECT_EQ((*edited.value)["editedAt"], now);
  EXPECT_EQ(edited.events, std::vector<std::string>{"sessions-changed"});

  Answer deleted = call("delete_session", {{"id", id}});
  ASSERT_TRUE(deleted.value);
  Answer empty = call("get_timeline");
  ASSERT_TRUE(empty.value);
  EXPECT_EQ(empty.value->dump(), R"({"sessions":[],"next":null})");

  // Platform names are matched case-sensitively, so "Steam" is refused.
  EXPECT_EQ(call("get_timeline", {{"platform", "Steam"}}).error, "Unbekannte Plattform: Steam");
}

TEST_F(CommandRoundTripTest, AppsOverviewUsesLocalDaysAndTheSwitches) {
  // Pausing is set directly on the state to check that the overview reports it alongside the
  // switch just turned on.
  state().tracking_paused = true;
  ASSERT_TRUE(call("set_app_tracking", {{"enabled", true}}).value);
  EXPECT_TRUE(state().app_tracking.load());
  Answer overview = call("get_apps_overview");
  ASSERT_TRUE(overview.value);
  EXPECT_EQ((*overview.value)["enabled"], true);
  EXPECT_EQ((*overview.value)["paused"], true);
  EXPECT_EQ((*overview.value)["days"][6]["dayStart"], 1'714'514'400);  // 2024-05-01 00:00 in Berlin
  // days[6] is today and days[0] is six days earlier at 86,400 seconds a day: 1,714,514,400 −
  // 518,400 = 1,713,996,000.
  EXPECT_EQ((*overview.value)["days"][0]["dayStart"], 1'714'514'400 - 6 * 86'400);
  EXPECT_EQ((*overview.value)["apps"].size(), 8u);
}

TEST_F(CommandRoundTripTest, CandidatesFromThePlatformListers) {
  ProcessInfo p;
  p.exe_name = "Krita";
  p.pid = 50;
  fx.processes->processes.push_back(p);
  fx.windows->windows.push_back({.title = "Krita - Bild", .pid = 50, .visible = true});
  Answer candidates = call("get_app_candidates");
  ASSERT_TRUE(candidates.value) << candidates.error.value_or("");
  // A candidate is a process joined to its visible window by pid; the exe name is lowercased and
  // given ".exe".
  EXPECT_EQ(candidates.value->dump(), R"([{"exeName":"krita.exe","title":"Krita - Bild"}])");
  // Without a display no window qualifies; without a process list the command fails.
  state().platform.windows = nullptr;
  EXPECT_EQ(call("get_app_candidates").value->dump(), "[]");
  state().platform.processes = nullptr;
  EXPECT_TRUE(call("get_app_candidates").error);
}

TEST_F(CommandRoundTripTest, TitleAndLibraryCommandsAnnounceTheirChanges) {
  add_game(db(), {.platform = "epic", .app_id = 7, .name = "Portal 2", .title_id = title});
  // Splitting and merging regroup titles, so both announce library and session changes; ignoring a
  // game announces only a library change.
  const std::vector<std::string> regrouped = {"library-changed", "sessions-changed"};
  Answer split = call("split_title_entry", {{"platform", "epic"}, {"localId", 7}});
  ASSERT_TRUE(split.value) << split.error.value_or("");
  EXPECT_TRUE(split.value->is_number_integer());
  EXPECT_EQ(split.events, regrouped);
  // The split answers with the new title's id, which then serves as the merge source.
  Answer merged = call("merge_titles", {{"source", *split.value}, {"target", title}});
  ASSERT_TRUE(merged.value) << merged.error.value_or("");
  EXPECT_TRUE(merged.value->is_null());
  EXPECT_EQ(merged.events, regrouped);
  Answer ignored = call("set_game_ignored", {{"appId", 620}, {"ignored", true}});
  EXPECT_EQ(ignored.value, ordered_json(nullptr));
  EXPECT_EQ(ignored.events, std::vector<std::string>{"library-changed"});
  // A merge with itself is refused before anything changes, so no event is emitted.
  Answer refused = call("merge_titles", {{"source", title}, {"target", title}});
  EXPECT_EQ(refused.error, "Ein Spiel kann nicht mit sich selbst zusammengeführt werden.");
  EXPECT_TRUE(refused.events.empty());
}

}  // namespace
