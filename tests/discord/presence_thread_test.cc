// The presence thread against a fake Discord: cycles run on the test's thread with a fake clock
// whose waits only move the time on, plus one run in real time for the reconnect figure.
#include <gtest/gtest.h>

#include <iostream>
#include <thread>

#include "discord/presence_thread.h"
#include "support/fake_app.h"
#include "support/fake_discord_server.h"
#include "support/temp_dir.h"
#include "support/tracker_fakes.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
// Drives run_discord_presence against a FakeDiscordServer listening on a socket in a temporary
// folder. The fixture's wait is scripted: it records the timeout and runs the on_wait hook with
// the 1-based wait number. It then reports a wake, pending client input or a flagged socket
// appearance, if there is one, and otherwise advances the fake clock by the timeout, so many
// cycles take no real time. run() ends the loop by setting stop at a chosen wait, and tests then
// read discord-status events from FakeApp and frames from the server. Two real-time tests use the
// system clock and socket_watching_wait instead.
constexpr const char* kId = "1234567890123456789";

class PresenceThread : public ::testing::Test {
 protected:
  // Stats are off and online metadata is disabled, so the activity is Portal on Steam with no
  // image lookups and no figures; the status starts where an id with the switch on puts it.
  PresenceThread() {
    server.start();
    presence = std::make_shared<DiscordPresence>(kId, true, options());
    presence->reset_status(initial_discord_status(true, true, presence->config_copy()));
    TrackingStatus status;
    ActiveGame portal;
    portal.name = "Portal";
    portal.platform = "steam";
    portal.app_id = 400;
    portal.started_at = 1'699'999'000;
    status.active_games = {portal};
    fixture.state->tracking_status = status;
    fixture.state->online_metadata = false;  // no probes unless a test wants them
  }

  static DiscordPresenceConfig options() {
    DiscordPresenceConfig c;
    c.website_url = "https://quellarc.example";
    c.invite_url = "https://quellarc.example/discord";
    c.stats = false;
    return c;
  }

  PresenceEnvironment environment() {
    PresenceEnvironment env;
    env.clock = fixture.clock.get();
    // Counts each process check, so tests can tell how often the thread asked whether Discord
    // runs.
    env.discord_running = [this] {
      ++process_checks;
      return discord_runs;
    };
    env.ipc.folders = {tmp.path()};
    env.ipc.timeout = std::chrono::milliseconds(1000);
    // The checks run in a fixed order: the hook first, so a change it makes counts for this same
    // wait, then wake, input and socket. Only a timeout moves time, mono in milliseconds and now
    // in whole seconds.
    env.wait = [this](DiscordPresence& p, int64_t timeout, const PresenceWatch& watch) {
      waits.push_back(timeout);
      if (on_wait) on_wait(static_cast<int>(waits.size()));
      if (take_discord_wakeup(p)) return PresenceWake::Woken;
      if (watch.client_fd >= 0 && input_pending(watch.client_fd)) return PresenceWake::Input;
      // std::exchange clears the flag, so one appearance ends only one wait, and only a wait that
      // asked to watch the socket folders.
      if (watch.socket_folders && std::exchange(socket_appeared, false)) return PresenceWake::SocketAppeared;
      fixture.clock->mono += timeout;
      fixture.clock->now += timeout / 1000;
      return PresenceWake::Timeout;
    };
    return env;
  }

  // Runs the loop until the wait number `cycles` has passed.
  void run(int cycles) {
    // The previous hook is copied in, so a test's script still runs; calling run again wraps the
    // earlier wrapper, whose own stop condition fires at any wait number at or above its count.
    auto script = on_wait;
    on_wait = [this, cycles, script](int n) {
      if (script) script(n);
      // stop is set during wait number cycles, so that wait still completes and the loop exits
      // after it, sending its clear and close frames on the way out.
      if (n >= cycles) presence->stop = true;
    };
    run_discord_presence(app, *presence, *fixture.state, kId, environment());
  }

  // Lists state names of discord-status events in order; a state appears again only when something
  // else in the status changed.
  std::vector<std::string> states() const {
    std::vector<std::string> out;
    for (const auto& [name, payload] : app.events())
      if (name == "discord-status") out.push_back(payload["state"]);
    return out;
  }
  // Opcode 1 frames are the SET_ACTIVITY commands, including the clearing one with a null
  // activity.
  std::vector<ServerFrame> activity_frames() const {
    std::vector<ServerFrame> out;
    for (const ServerFrame& f : server.frames())
      if (f.opcode == 1) out.push_back(f);
    return out;
  }
  // Returns the newest discord-status payload, or a null json value when there is none.
  json last_status() const {
    const auto events = app.events();
    for (auto it = events.rbegin(); it != events.rend(); ++it)
      if (it->first == "discord-status") return it->second;
    return nullptr;
  }

  TempDir tmp;
  // The fake server binds discord-ipc-0 in tmp, the one folder the environment lets the IPC client
  // search.
  FakeDiscordServer server{tmp / "discord-ipc-0"};
  TrackerFixture fixture;
  FakeApp app;
  std::shared_ptr<DiscordPresence> presence;
  bool discord_runs = true;
  int process_checks = 0;
  bool socket_appeared = false;
  std::vector<int64_t> waits;
  std::function<void(int)> on_wait;
};

TEST_F(PresenceThread, ConnectsSendsOnceAndRefreshesAfterThirtySeconds) {
  TempLog log;
  std::vector<int64_t> sent_at;  // fake monotonic ms of each SET_ACTIVITY
  size_t seen = 0;
  // Each hook call stamps newly seen activity frames with the fake time; since time moves only
  // inside timeouts, a frame's stamp is the time at the wait that follows its send.
  on_wait = [&](int) {
    while (activity_frames().size() > seen) {
      ++seen;
      sent_at.push_back(fixture.clock->mono);
    }
  };
  run(25);  // 72 s
  EXPECT_EQ((std::vector<std::string>{"connecting", "connected"}), states());
  ASSERT_EQ(sent_at.size(), 3u);
  // The first activity goes out before any wait, at fake time 0.
  EXPECT_EQ(sent_at[0], 0);
  EXPECT_GE(sent_at[1] - sent_at[0], kPresenceResendMs);
  // The refresh comes at the first cycle on or after kPresenceResendMs, so it is at most one cycle
  // late.
  EXPECT_LE(sent_at[1] - sent_at[0], kPresenceResendMs + kPresenceCycleMs);
  EXPECT_GE(sent_at[2] - sent_at[1], kPresenceResendMs);
  // All three sends share one connection.
  EXPECT_EQ(server.connections_accepted(), 1);
  const json status = last_status();
  EXPECT_EQ(status["preview"]["details"], "Portal");
  EXPECT_EQ(status["preview"]["state"], "Steam");
  EXPECT_EQ(status["preview"]["startedAt"], 1'699'999'000);
  // The detail lines come with the first send only; stop clears the profile.
  EXPECT_EQ(log.count("INFO  Discord Rich Presence: IPC connected (handshake accepted)"), 1);
  EXPECT_EQ(log.count("Discord Rich Presence: preparing activity"), 1);
  EXPECT_EQ(log.count("Discord Rich Presence: buttons configured: 2 (Quellarc → https://quellarc.example, Discord → "
                      "https://quellarc.example/discord)"),
            1);
  EXPECT_EQ(log.count("Discord Rich Presence: sending activity (Portal · Steam)"), 1);
  EXPECT_EQ(log.count("Discord Rich Presence: activity successfully updated – Discord bestätigt „Quellarc“: Portal · "
                      "kein Bild · 2 Button(s) übernommen [Quellarc, Discord] · 2 Link(s)"),
            1);
  // Frames 0 to 3 are the handshake and the three activities; 4 and 5 come from the stop: a null
  // activity, then a close with opcode 2.
  ASSERT_TRUE(server.wait_for_frames(6));
  const auto frames = server.frames();
  EXPECT_TRUE(frames[4].payload["args"]["activity"].is_null());
  EXPECT_EQ(frames[5].opcode, 2u);
}

TEST_F(PresenceThread, AChangedActivityIsSentAtTheNextCycle) {
  // Portal ends during wait 2; the next cycle sends the idle activity at once instead of waiting
  // for the refresh.
  on_wait = [&](int n) {
    if (n == 2) {
      WriterLock lock(fixture.state->tracking_status_mutex);
      fixture.state->tracking_status.active_games.clear();
    }
  };
  run(4);
  const auto frames = activity_frames();
  ASSERT_GE(frames.size(), 2u);
  EXPECT_EQ(frames[0].payload["args"]["activity"]["details"], "Portal");
  EXPECT_EQ(frames[1].payload["args"]["activity"]["details"], "Nutzt Quellarc");
}

TEST_F(PresenceThread, SwitchingOffClearsClosesAndWaitsLonger) {
  // The wake makes wait 2 return at once, so the switch-off is handled without delay.
  on_wait = [&](int n) {
    if (n == 2) {
      presence->enabled = false;
      wake_discord_presence(*presence);
    }
  };
  run(5);
  EXPECT_EQ((std::vector<std::string>{"connecting", "connected", "disabled"}), states());
  ASSERT_TRUE(server.wait_for_frames(4));  // handshake, activity, null activity, close
  const auto frames = server.frames();
  ASSERT_EQ(frames.size(), 4u);
  // After the handshake and the activity, switching off clears the activity and closes with an
  // empty body.
  EXPECT_TRUE(frames[2].payload["args"]["activity"].is_null());
  EXPECT_EQ(frames[3].opcode, 2u);
  EXPECT_EQ(frames[3].body, "{}");
  // The wait before the switch-off uses the normal cycle; from the next wait on, the longer off
  // cycle applies.
  EXPECT_EQ(waits[1], kPresenceCycleMs);
  EXPECT_EQ(waits[2], kPresenceOffCycleMs);
  EXPECT_EQ(waits[3], kPresenceOffCycleMs);
  EXPECT_FALSE(last_status()["enabled"]);
  EXPECT_EQ(last_status()["preview"]["details"], "Portal");  // what would be sent
}

TEST_F(PresenceThread, SwitchingOnAgainConnectsAtOnce) {
  // Starting switched off, the first wait uses the off cycle; the wake inside it ends that wait at
  // once, and the loop connects.
  presence->enabled = false;
  on_wait = [&](int n) {
    if (n == 1) {
      presence->enabled = true;
      wake_discord_presence(*presence);
    }
  };
  run(2);
  EXPECT_EQ((std::vector<std::string>{"disabled", "connecting", "connected"}), states());
  EXPECT_EQ(waits[0], kPresenceOffCycleMs);
  EXPECT_EQ(fixture.clock->mono, kPresenceCycleMs);  // the woken wait took no time
}

TEST_F(PresenceThread, OffAndOnAgainRightAfterConnectingConnectsAtOnce) {
  on_wait = [&](int n) {
    // Wait 1 is not woken, so it times out normally before the switch-off is seen; wait 2 then
    // ends at once on the wake, with the switch back on.
    if (n == 1) presence->enabled = false;
    if (n == 2) {
      presence->enabled = true;
      wake_discord_presence(*presence);
    }
  };
  run(3);
  EXPECT_EQ((std::vector<std::string>{"connecting", "connected", "disabled", "connecting", "connected"}), states());
  // The switch-off closed the first connection, so switching back on opens a second.
  EXPECT_EQ(server.connections_accepted(), 2);
}

TEST_F(PresenceThread, StopWhileSwitchedOffNeedsNoDiscord) {
  presence->enabled = false;
  // Stopping at the first wait while switched off: the loop neither checks for Discord's process
  // nor connects.
  run(1);
  EXPECT_EQ(server.connections_accepted(), 0);
  EXPECT_EQ(process_checks, 0);
}

TEST_F(PresenceThread, DiscordNotRunningIsCheckedEveryFifteenSeconds) {
  discord_runs = false;
  run(10);  // 30 s
  // The state is reported once; the unchanged status raises no further events.
  EXPECT_EQ((std::vector<std::string>{"discord_not_running"}), states());
  EXPECT_EQ(last_status()["message"], kDiscordNotStartedText);
  // Two process checks in 30 s of fake time, one every fifteen seconds.
  EXPECT_EQ(process_checks, 2);
  EXPECT_EQ(server.connections_accepted(), 0);
}

TEST_F(PresenceThread, ARejectedHandshakeIsRetriedAfterFifteenSeconds) {
  TempLog log;
  // Every frame is answered with a close (opcode 2) carrying error code 4000, so each handshake
  // fails.
  server.respond_with([](const ServerFrame&) {
    return FakeDiscordServer::Reply{FakeDiscordServer::frame(2, R"({"code":4000,"message":"Invalid Client ID"})")};
  });
  // 18 s leaves room for the first attempt and one retry 15 s later.
  run(6);  // 18 s
  EXPECT_EQ((std::vector<std::string>{"connecting", "error", "connecting", "error"}), states());
  EXPECT_EQ(last_status()["message"],
            "Verbindung zu Discord fehlgeschlagen: Handshake abgelehnt: Invalid Client ID (Code 4000)");
  EXPECT_EQ(server.connections_accepted(), 2);
  EXPECT_EQ(log.count("WARN  Discord Rich Presence: connection failed: Handshake abgelehnt: Invalid Client ID "
                      "(Code 4000)"),
            2);
  for (const ServerFrame& f : server.frames()) EXPECT_EQ(f.opcode, 0u);  // no close frame after a failed handshake
}

TEST_F(PresenceThread, DiscordGoneAndBackWithTheLastPresenceResent) {
  int64_t returned_at = -1, resent_at = -1;
  // resent_at records the fake time at which a second activity frame is first seen after Discord's
  // return.
  on_wait = [&](int n) {
    if (returned_at >= 0 && resent_at < 0 && activity_frames().size() == 2) resent_at = fixture.clock->mono;
    // At wait 2 Discord goes away, so the next write to the socket fails.
    if (n == 2) {
      discord_runs = false;
      server.stop();
    }
    if (n == 12) {  // after "not started" has been reported
      server.start();
      discord_runs = true;
      // socket_appeared makes the next socket-watching wait return at once, as when Discord's
      // socket shows up again.
      socket_appeared = true;
      returned_at = fixture.clock->mono;
    }
  };
  run(14);
  const std::vector<std::string> expected{"connecting",          "connected",  "discord_not_running",
                                          "discord_not_running", "connecting", "connected"};
  EXPECT_EQ(expected, states());
  std::vector<std::string> messages;
  for (const auto& [name, payload] : app.events())
    if (payload["state"] == "discord_not_running") messages.push_back(payload["message"]);
  // The same state twice with two messages: first the broken write, then the not-started text once
  // the process check fails.
  EXPECT_EQ(messages, (std::vector<std::string>{"Verbindung zu Discord unterbrochen: failed to write to IPC socket",
                                                kDiscordNotStartedText}));
  // The new connection sends the same activity again, right away.
  const auto frames = activity_frames();
  ASSERT_EQ(frames.size(), 3u);
  EXPECT_EQ(frames[0].payload["args"]["activity"], frames[1].payload["args"]["activity"]);
  EXPECT_TRUE(frames[2].payload["args"]["activity"].is_null());  // the stop's clear
  ASSERT_GE(returned_at, 0);
  ASSERT_GE(resent_at, returned_at);
  // The re-send follows the return within 2000 ms of fake time.
  EXPECT_LE(resent_at - returned_at, 2000);
}

TEST_F(PresenceThread, FewerAcceptedButtonsAreReportedButStillConnected) {
  TempLog log;
  // Default replies, except that a non-null activity is answered with only one accepted button.
  server.respond_with([](const ServerFrame& f) {
    FakeDiscordServer::Reply r = FakeDiscordServer::default_reply(f);
    if (f.opcode == 1 && f.payload["args"]["activity"].is_object())
      r.bytes = FakeDiscordServer::frame(1, R"({"cmd":"SET_ACTIVITY","data":{"name":"Q","buttons":["Quellarc"]}})");
    return r;
  });
  run(1);
  EXPECT_EQ(states().back(), "connected");
  // Two buttons sent and one accepted gives a warning, yet the state stays connected.
  EXPECT_EQ(log.count("WARN  Discord Rich Presence: 2 Button(s) gesendet, Discord hat 1 übernommen"), 1);
}

TEST_F(PresenceThread, ApplicationsOnlyWhileAppTrackingRunsUnpaused) {
  discord_runs = false;  // the preview is enough
  {
    WriterLock lock(fixture.state->tracking_status_mutex);
    fixture.state->tracking_status.active_games.clear();
  }
  {
    WriterLock lock(presence->config_mutex);
    // Application lines are switched on in the config; the case table then varies tracking and
    // pause.
    presence->config.apps = true;
  }
  int64_t chrome_id = 0;
  {
    MutexLock db_lock(fixture.state->db_mutex);
    Database& db = fixture.state->db;
    // An existing tracked_apps row is enabled and given an active session, and its id is read back
    // for active_apps.
    ASSERT_TRUE(db.exec("UPDATE tracked_apps SET enabled = 1 WHERE exe_name = 'chrome.exe'"));
    ASSERT_TRUE(
        db.exec("INSERT INTO app_sessions (app_id, started_at, last_seen_at, duration_seconds, status) "
                "SELECT id, 1699999000, 1699999000, 0, 'active' FROM tracked_apps WHERE exe_name = 'chrome.exe'"));
    auto chrome = db.prepare("SELECT id FROM tracked_apps WHERE exe_name = 'chrome.exe'");
    ASSERT_TRUE(chrome && chrome->step().value_or(false));
    chrome_id = chrome->int64(0);
  }
  {
    MutexLock lock(fixture.state->app_sessions_mutex);
    fixture.state->app_sessions.active_apps.insert(chrome_id);
  }
  struct Case {
    bool tracking, paused;
    std::string details;
  } cases[] = {
      {true, false, "Surft mit Google Chrome"}, {false, false, "Nutzt Quellarc"}, {true, true, "Nutzt Quellarc"}};
  for (const Case& c : cases) {
    fixture.state->app_tracking = c.tracking;
    fixture.state->tracking_paused = c.paused;
    // stop is reset and waits cleared, so each run counts from wait 1 and ends after it.
    presence->stop = false;
    waits.clear();
    run(1);
    EXPECT_EQ(last_status()["preview"]["details"], c.details) << c.tracking << c.paused;
  }
}

TEST(PresenceConfirmation, ReadsWhatDiscordTookOver) {
  const std::pair<const char*, const char*> cases[] = {
      {R"({"cmd":"SET_ACTIVITY"})", "„?“:  · kein Bild · 0 Button(s) übernommen [] · 0 Link(s)"},
      {R"({"data":{"name":"Q","details":"D","assets":{"large_image":null},"buttons":["A",3,"B"],)"
       R"("metadata":{"button_urls":["u","v"]}}})",
       "„Q“: D · Bild ✓ · 2 Button(s) übernommen [A, B] · 2 Link(s)"},
      {R"({"data":{"name":7,"details":["x"],"buttons":"A","metadata":{"button_urls":{}}}})",
       "„?“:  · kein Bild · 0 Button(s) übernommen [] · 0 Link(s)"},
      {R"({"data":[1,2]})", "„?“:  · kein Bild · 0 Button(s) übernommen [] · 0 Link(s)"},
  };
  for (const auto& [reply, text] : cases) EXPECT_EQ(presence_confirmation(json::parse(reply)), text) << reply;
  // The count agrees with the confirmation, since only string entries count.
  EXPECT_EQ(accepted_button_count(json::parse(R"({"data":{"buttons":["A",3,"B"]}})")), 2u);
  EXPECT_EQ(collect_json_strings(json::parse(R"([1,"a",null,"b"])")), (std::vector<std::string>{"a", "b"}));
}

TEST(PresenceThreadRealTime, BackWithinTwoSecondsOfDiscordsReturn) {
  TempDir tmp;
  FakeDiscordServer server(tmp / "discord-ipc-0");
  server.start();
  TrackerFixture fixture;
  FakeApp app;
  auto presence = std::make_shared<DiscordPresence>(kId, true, DiscordPresenceConfig{});
  presence->reset_status(initial_discord_status(true, true, presence->config_copy()));
  std::atomic<bool> runs{true};
  PresenceEnvironment env;
  env.clock = &SystemClock::instance();
  env.discord_running = [&] { return runs.load(); };
  env.ipc.folders = {tmp.path()};
  // The real wait watches the socket folders, so Discord's return ends a wait before its timer
  // runs out.
  env.wait = socket_watching_wait(env.ipc.folders);
  std::thread thread([&] { run_discord_presence(app, *presence, *fixture.state, kId, env); });

  auto frames_with = [&](uint32_t opcode) {
    size_t n = 0;
    for (const ServerFrame& f : server.frames()) n += f.opcode == opcode;
    return n;
  };
  auto wait_until = [](auto condition, std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!condition() && std::chrono::steady_clock::now() < end)
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    return condition();
  };
  // The first activity must arrive within 5 s; it is kept to compare with the re-send.
  ASSERT_TRUE(wait_until([&] { return frames_with(1) == 1; }, std::chrono::seconds(5)));
  const json first = server.frames().back().payload["args"]["activity"];

  // Discord quits: the closed connection is noticed without waiting for the next refresh.
  const auto gone = std::chrono::steady_clock::now();
  // The process check and the socket now both say Discord is gone.
  runs = false;
  server.stop();
  ASSERT_TRUE(
      wait_until([&] { return presence->status_copy().state == "discord_not_running"; }, std::chrono::seconds(2)));
  const auto noticed = std::chrono::steady_clock::now() - gone;

  // Discord stays away for 500 ms before it returns.
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  const auto back = std::chrono::steady_clock::now();
  runs = true;
  server.start();
  ASSERT_TRUE(wait_until([&] { return frames_with(1) >= 2; }, std::chrono::seconds(5)));
  const auto resent = std::chrono::steady_clock::now() - back;
  // The re-sent activity is identical to the first.
  EXPECT_EQ(server.frames().back().payload["args"]["activity"], first);
  EXPECT_LT(resent, std::chrono::seconds(2));
  using std::chrono::duration_cast;
  using std::chrono::milliseconds;
  std::cout << "[ figure ] Discord gone noticed after " << duration_cast<milliseconds>(noticed).count()
            << " ms; presence re-sent " << duration_cast<milliseconds>(resent).count()
            << " ms after Discord's socket returned\n";
  // The measured delay is also stored as a test property.
  RecordProperty("resent_ms", static_cast<int>(duration_cast<milliseconds>(resent).count()));

  // Shutdown: stop and wake end the thread promptly, after clearing the profile.
  const auto stop = std::chrono::steady_clock::now();
  presence->stop = true;
  wake_discord_presence(*presence);
  thread.join();
  // Stop plus wake ends the thread within 300 ms.
  EXPECT_LT(std::chrono::steady_clock::now() - stop, std::chrono::milliseconds(300));
  // The close frame follows the clear and is the only frame with opcode 2.
  EXPECT_TRUE(wait_until([&] { return frames_with(2) == 1; }, std::chrono::seconds(2)));  // the close frame
}

// A killed Discord leaves its socket file; the next one removes it and binds the same path. The
// presence comes back without waiting out the back-off, also when Discord was back before the
// thread noticed that the old connection had ended (it was held up reading the tracking status,
// as on a loaded machine).
TEST(PresenceThreadRealTime, BackOnTheSocketPathAKilledDiscordLeft) {
  // The two passes differ only in whether the thread learns of the crash before or after the
  // server is back.
  for (const bool held : {false, true}) {
    SCOPED_TRACE(held ? "back before the thread noticed" : "back after the loss was reported");
    TempDir tmp;
    FakeDiscordServer server(tmp / "discord-ipc-0");
    server.start();
    TrackerFixture fixture;
    // No image probes, so only the IPC path matters.
    fixture.state->online_metadata = false;
    FakeApp app;
    auto presence = std::make_shared<DiscordPresence>(kId, true, DiscordPresenceConfig{});
    presence->reset_status(initial_discord_status(true, true, presence->config_copy()));
    PresenceEnvironment env;
    env.clock = &SystemClock::instance();
    env.discord_running = [] { return true; };
    env.ipc.folders = {tmp.path()};
    env.wait = socket_watching_wait(env.ipc.folders);
    std::thread thread([&] { run_discord_presence(app, *presence, *fixture.state, kId, env); });
    // Keeps only object activities, so the stop's null clear is not counted.
    auto activities = [&] {
      std::vector<json> out;
      for (const ServerFrame& f : server.frames())
        if (f.opcode == 1 && f.payload["args"]["activity"].is_object()) out.push_back(f.payload["args"]["activity"]);
      return out;
    };
    auto wait_until = [](auto condition, std::chrono::milliseconds limit) {
      const auto end = std::chrono::steady_clock::now() + limit;
      while (!condition() && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
      return condition();
    };
    ASSERT_TRUE(wait_until([&] { return activities().size() == 1; }, std::chrono::seconds(5)));

    if (held) {
      // The write lock is released at the end of this block, once the server is back.
      WriterLock hold(fixture.state->tracking_status_mutex);
      server.crash();
      // symlink_status checks the path itself without following it, so the socket file left by the
      // crash is detected.
      ASSERT_TRUE(fs::exists(fs::symlink_status(server.path())));
      server.start();
    } else {
      server.crash();
      // Here the error state confirms that the loss was noticed before the server comes back.
      ASSERT_TRUE(
          wait_until([&] { return presence->status_copy().state == discord_state::kError; }, std::chrono::seconds(5)));
      ASSERT_TRUE(fs::exists(fs::symlink_status(server.path())));
      server.start();
    }
    // Generous, yet short of the back-off that an unnoticed return would wait out.
    EXPECT_TRUE(wait_until([&] { return activities().size() == 2; }, std::chrono::seconds(10)));
    const auto sent = activities();
    if (sent.size() == 2) {
      // The activity on the new connection matches the first; the guard keeps a timeout from
      // failing anything but the expectation above.
      EXPECT_EQ(sent[1], sent[0]);
    }
    // Exactly one reconnect for the one crash.
    EXPECT_EQ(server.connections_accepted(), 2);
    EXPECT_TRUE(wait_until([&] { return presence->status_copy().state == discord_state::kConnected; },
                           std::chrono::seconds(2)));

    // Each pass shuts its thread down before the next pass builds a new server and fixture.
    presence->stop = true;
    wake_discord_presence(*presence);
    thread.join();
  }
}

}  // namespace
