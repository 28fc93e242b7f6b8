// The thread "updater" with a recorded sleep instead of a real one.
#include "update/auto_check.h"

#include <gtest/gtest.h>

#include "app/app_state.h"
#include "db/meta.h"
#include "support/fake_app.h"
#include "support/temp_dir.h"
#include "support/tracker_fakes.h"

namespace {

using std::chrono::seconds;

// Fixture for the update thread: a fake app, an Updater whose only endpoint is a loopback port
// with nothing listening, and every sleep duration the thread asked for, in order.
class UpdaterThread : public ::testing::Test {
 protected:
  FakeApp app;
  // Built once per test; tests that need another config copy updater->config, change the copy and
  // replace the pointer before calling run.
  std::shared_ptr<Updater> updater = [] {
    UpdaterConfig c;
    // Nothing listens here: every check fails at once.
    c.endpoints = {"https://127.0.0.1:1/updates/latest.json"};
    c.public_key = "a key";
    c.current_version = "0.1.0";
    return std::make_shared<Updater>(c);
  }();
  std::vector<seconds> sleeps;

  // Runs the thread's body until it has slept `count` times; `before_sleep` runs before each.
  void run(size_t count, const std::function<void(size_t)>& before_sleep = {}) {
    // The sleep callback returns true while fewer than count sleeps are recorded, so run(3)
    // answers true, true, false and the thread stops after its third sleep. before_sleep gets the
    // number already recorded, so its first call sees 0.
    run_updater_thread(app, *updater, [&](seconds d) {
      if (before_sleep) before_sleep(sleeps.size());
      sleeps.push_back(d);
      return sleeps.size() < count;
    });
  }
  // A check is counted by its "update-status" event with checking set to true, which each check
  // sends as it starts.
  int checks() const {
    int n = 0;
    for (const auto& [event, payload] : app.events()) n += event == "update-status" && payload["checking"] == true;
    return n;
  }
};

// Trace: sleeps 20, 60, 60; before the fourth sleep the callback sees slept == 3 and manages the
// state, but that sleep's 60 seconds were already chosen. On waking the thread finds the state,
// checks once and waits 21,600 seconds, six hours.
TEST_F(UpdaterThread, WaitsForTheSharedStateInMinuteSteps) {
  TrackerFixture tracking;
  // The state appears while the thread waits its third minute.
  run(5, [&](size_t slept) {
    if (slept == 3) app.states().manage(tracking.state);
  });
  EXPECT_EQ(sleeps, (std::vector<seconds>{seconds(20), seconds(60), seconds(60), seconds(60), seconds(21'600)}));
  EXPECT_EQ(checks(), 1);
}

// With the state managed from the start, run(3) gives 20 seconds, a failing check, six hours, a
// failing check, six hours: two checks, so exactly two warnings.
TEST_F(UpdaterThread, AFailingCheckLogsOneWarningAndWaitsSixHours) {
  TempLog log;
  TrackerFixture tracking;
  app.states().manage(tracking.state);
  run(3);
  EXPECT_EQ(sleeps, (std::vector<seconds>{seconds(20), seconds(21'600), seconds(21'600)}));
  EXPECT_EQ(log.count("WARN  Update-Prüfung fehlgeschlagen: Der Update-Server ist gerade nicht erreichbar. Bitte "
                      "später erneut versuchen."),
            2)
      << log.text();
}

// sleeps[1] is the wait after the first 20 seconds: six hours if a check ran, 60 seconds if the
// stored setting turned checks off. Of these texts only "0" turns them off; "false" and an empty
// text leave them on.
TEST_F(UpdaterThread, TheSettingSwitchesTheChecksOffAndOn) {
  TrackerFixture tracking;
  app.states().manage(tracking.state);
  struct Case {
    const char* stored;
    bool checks;
  };
  for (const Case c : {Case{"0", false}, Case{"false", true}, Case{"1", true}, Case{"", true}}) {
    ASSERT_TRUE(with_db(*tracking.state, [&](Database& db) { return meta_set(db, "update_auto_check", c.stored); }));
    sleeps.clear();
    run(3);
    EXPECT_EQ(sleeps[1], c.checks ? seconds(21'600) : seconds(60)) << "stored " << c.stored;
  }
}

// With busy already set the check is refused without any event, yet the thread still waits the
// full six hours as after a real check.
TEST_F(UpdaterThread, ARefusedCheckCountsAsDone) {
  TrackerFixture tracking;
  app.states().manage(tracking.state);
  updater->busy = true;
  run(2);
  EXPECT_EQ(sleeps[1], seconds(21'600));
  EXPECT_EQ(app.events().size(), 0u);
}

// Without endpoints or without a public key the thread returns before its first sleep, sends no
// event and logs nothing. The unary plus turns each captureless lambda into a function pointer so
// both fit one initializer list.
TEST_F(UpdaterThread, WithoutUpdatesSetUpItEndsAtOnceAndAsksNothing) {
  TempLog log;
  TrackerFixture tracking;
  app.states().manage(tracking.state);
  for (auto unset : {+[](UpdaterConfig& c) { c.endpoints.clear(); }, +[](UpdaterConfig& c) { c.public_key.clear(); }}) {
    UpdaterConfig c = updater->config;
    unset(c);
    updater = std::make_shared<Updater>(c);
    sleeps.clear();
    run(3);
    EXPECT_TRUE(sleeps.empty());
  }
  EXPECT_TRUE(app.events().empty());
  EXPECT_EQ(log.text(), "");
}

// Cleanup runs before the endpoint test, so even an updater without endpoints removes the folder;
// the missing first base is passed over and the folder under the second is deleted.
TEST_F(UpdaterThread, FirstItClearsWhatTheLastUpdateLeft) {
  TempDir dir;
  // The folder an earlier download put the started installer in.
  std::filesystem::create_directories(dir / "quellarc-update-Ab12Cd");
  write_file(dir / "quellarc-update-Ab12Cd/Quellarc_0.2.0_x64-setup", "installer");
  UpdaterConfig c = updater->config;
  c.endpoints.clear();  // also a build without updates clears it
  c.installer_bases = {dir / "tmp-missing", dir.path()};
  updater = std::make_shared<Updater>(c);
  run(1);
  EXPECT_FALSE(std::filesystem::exists(dir / "quellarc-update-Ab12Cd"));
}

}  // namespace
