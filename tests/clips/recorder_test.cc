// The recorder's tick with a stand-in ffmpeg: the encoder probe is time-limited and runs outside
// the clip lock, the start follows the game, and a missing ffmpeg is a start failure with back-off.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <thread>

#include "app/app_state.h"
#include "clips/audio_feed.h"
#include "clips/clips_commands.h"
#include "clips/clips_state.h"
#include "clips/recorder.h"
#include "support/fake_app.h"
#include "support/fake_clock.h"
#include "support/temp_dir.h"
#include "support/tracker_fakes.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

class RecorderTick : public ::testing::Test {
 protected:
  RecorderTick() {
    app.states().manage(fixture.state);
    write_file(hanging, "#!/bin/sh\nexec sleep 30\n");
    ::chmod(hanging.c_str(), 0755);
    // The platform hooks are set before any tick reads them. The 300 ms probe limit bounds each
    // try against the hanging script.
    ClipsPlatform& p = clips->platform;
    p.local_data_dir = tmp / "data";
    p.clock = &clock;
    p.find_ffmpeg = [this] { return std::optional<fs::path>(hanging); };
    p.encoder_probe_limit = 300ms;
    // No audio source is opened, so recordings run without sound.
    p.open_audio = [] { return std::unique_ptr<AudioSource>(); };
    // The tick reads enabled and status under clips->mutex, so they are written under the same
    // lock.
    MutexLock lock(clips->mutex);
    clips->settings.enabled = true;
    clips->status = "waiting";
  }
  // A recorder still running is moved out under the lock and stopped, so the sleeping script does
  // not outlive the test.
  ~RecorderTick() override {
    MutexLock lock(clips->mutex);
    if (auto rec = std::move(clips->recorder)) stop_recorder(*rec);
  }
  // Two games are active with the psn entry listed first; only the steam one may be picked.
  void play() {
    ActiveGame g;
    g.name = "Racer";
    g.platform = "steam";
    g.session_id = 5;
    ActiveGame psn = g;
    psn.platform = "psn";
    psn.name = "Console";
    // tracking_status is written under the writer side of its lock.
    WriterLock lock(fixture.state->tracking_status_mutex);
    fixture.state->tracking_status.active_games = {psn, g};
  }
  std::string status() {
    MutexLock lock(clips->mutex);
    return clips->status;
  }

  TempDir tmp;
  fs::path hanging = tmp / "ffmpeg";
  FakeApp app;
  TrackerFixture fixture;
  FakeClock clock;
  std::shared_ptr<Clips> clips = clips_of(app);
};

TEST_F(RecorderTick, AHangingEncoderProbeIsKilledAndNeverHoldsTheClipLock) {
  play();
  // The tick runs on its own thread. After 150 ms it is inside the first 300 ms probe try, so the
  // snapshot taken now must not wait for the probe.
  std::thread tick([this] { recorder_tick(app); });
  std::this_thread::sleep_for(150ms);
  const auto t0 = std::chrono::steady_clock::now();
  const ClipsState during = snapshot_clips_state(*clips);  // what "get_clips_state" does
  // Staying under 100 ms shows that the snapshot did not block behind the probe.
  EXPECT_LT(std::chrono::steady_clock::now() - t0, 100ms);
  EXPECT_EQ(during.encoder, std::nullopt);
  tick.join();  // three tries of 300 ms each
  MutexLock lock(clips->mutex);
  // With every probe try killed, the encoder ends as X264 and the recording still starts.
  EXPECT_EQ(clips->encoder, ClipEncoder::X264);
  EXPECT_EQ(clips->status, "recording");
  ASSERT_TRUE(clips->game);
  EXPECT_EQ(clips->game->name, "Racer");  // the PlayStation game is never recorded
}

// The back-off grows by 10 s for each failure: restart_at_ms is mono + 10,000 after the first
// failure and mono + 20,000 after the second.
TEST_F(RecorderTick, WithoutFfmpegTheStartFailsAndWaitsLongerEachTime) {
  clips->platform.find_ffmpeg = [] { return std::optional<fs::path>(); };
  play();
  for (int round = 1; round <= 2; ++round) {
    recorder_tick(app);
    EXPECT_EQ(status(), "error");
    {
      MutexLock lock(clips->mutex);
      EXPECT_EQ(clips->message, "FFmpeg fehlt in dieser Installation.");
      EXPECT_EQ(clips->failures, static_cast<uint32_t>(round));
      EXPECT_EQ(clips->restart_at_ms, clock.mono + round * 10'000);
    }
    // Moving the clock to restart_at_ms lets the next tick try again.
    clock.mono += round * 10'000;
  }
  // The game ends: waiting, failures forgotten.
  {
    WriterLock lock(fixture.state->tracking_status_mutex);
    fixture.state->tracking_status.active_games.clear();
  }
  recorder_tick(app);
  MutexLock lock(clips->mutex);
  EXPECT_EQ(clips->status, "waiting");
  EXPECT_EQ(clips->failures, 0u);
  EXPECT_FALSE(clips->message);
}

TEST_F(RecorderTick, SettingsValidateFirstAndRestartOnlyForRecordingChanges) {
  // Invalid values are refused before anything changes; 45 and 59 fail the same rules as the
  // stored settings.
  EXPECT_EQ(apply_clips_settings(app, {.seconds = 45}).error().display(), "Ungültiger Wert.");
  EXPECT_EQ(apply_clips_settings(app, {.fps = 59}).error().display(), "Ungültiger Wert.");
  EXPECT_EQ(apply_clips_settings(app, {.quality = "low"}).error().display(), "Ungültige Qualität.");
  {
    MutexLock lock(clips->mutex);
    // A known encoder skips the probe, so the first tick starts recording at once.
    clips->encoder = ClipEncoder::X264;
  }
  play();
  recorder_tick(app);
  ASSERT_EQ(status(), "recording");
  pid_t first;
  {
    MutexLock lock(clips->mutex);
    first = clips->recorder->process.pid();
  }
  // Neither this seconds value nor the toasts flag restarts the recorder, so the process id stays
  // the same.
  ASSERT_TRUE(apply_clips_settings(app, {.seconds = 30, .toasts = false}));  // nothing that restarts
  {
    MutexLock lock(clips->mutex);
    EXPECT_EQ(clips->recorder->process.pid(), first);
  }
  // A frame-rate change restarts the recorder. apply_clips_settings runs a tick itself, so its
  // answer already reports recording with a new process.
  auto changed = apply_clips_settings(app, {.fps = 30});
  ASSERT_TRUE(changed);
  EXPECT_EQ(changed->status, "recording");  // stopped and started again by the immediate tick
  {
    MutexLock lock(clips->mutex);
    EXPECT_NE(clips->recorder->process.pid(), first);
  }
  auto off = apply_clips_settings(app, {.enabled = false});
  ASSERT_TRUE(off);
  EXPECT_EQ(off->status, "off");
  // Re-enabling with no ffmpeg found is refused with the tick's message plus a sentence saying
  // clips are unavailable.
  clips->platform.find_ffmpeg = [] { return std::optional<fs::path>(); };
  EXPECT_EQ(apply_clips_settings(app, {.enabled = true}).error().display(),
            "FFmpeg fehlt in dieser Installation. Clips sind nicht verfügbar.");
}

}  // namespace
