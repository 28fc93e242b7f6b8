// Saving, listing and deleting clips against a real ffmpeg buffer.
#include <gtest/gtest.h>

#include "app/app_state.h"
#include "clips/clip_library.h"
#include "clips/clip_save.h"
#include "clips/clips_state.h"
#include "clips/recorder.h"
#include "clips/clip_buffer.h"
#include "platform/desktop.h"
#include "support/fake_app.h"
#include "support/temp_dir.h"
#include "support/tracker_fakes.h"

namespace fs = std::filesystem;

namespace {

// Trash is a folder of the test.
class TrashDesktop final : public Desktop {
 public:
  explicit TrashDesktop(fs::path trash) : trash_(std::move(trash)) {}
  std::optional<std::string> fail;
  std::expected<void, std::string> open_url(const std::string&) override { return {}; }
  std::expected<void, std::string> open_path(const fs::path&) override { return {}; }
  std::expected<void, std::string> reveal_file(const fs::path&) override { return {}; }
  std::expected<void, std::string> trash_file(const fs::path& p) override {
    if (fail) return std::unexpected(*fail);
    fs::create_directories(trash_);
    fs::rename(p, trash_ / p.filename());
    return {};
  }
  std::expected<std::optional<fs::path>, std::string> pick_save_file(const std::string&, const std::string&,
                                                                     const std::vector<FileFilter>&) override {
    return std::nullopt;
  }
  std::expected<std::optional<fs::path>, std::string> pick_folder(const std::string&) override { return std::nullopt; }

 private:
  fs::path trash_;
};

class ClipSave : public ::testing::Test {
 protected:
  ClipSave() {
    app.states().manage(fixture.state);
    app.states().manage<Desktop>(desktop);
    ClipsPlatform& p = clips->platform;
    p.local_data_dir = tmp / "data";
    p.videos_dir = tmp / "Videos";
    p.beep = [] {};
    p.find_ffmpeg = [] { return find_ffmpeg(); };
  }
  ~ClipSave() override {
    MutexLock lock(clips->mutex);
    if (clips->recorder) stop_recorder(*clips->recorder);
  }

  void run_buffer(uint32_t seconds) {
    auto ffmpeg = find_ffmpeg();
    ASSERT_TRUE(ffmpeg) << "needs ffmpeg";
    auto rec = start_test_buffer(*ffmpeg, replay_dir(clips->platform), seconds);
    ASSERT_TRUE(rec);
    MutexLock lock(clips->mutex);
    clips->settings.enabled = true;
    clips->settings.seconds = seconds;
    clips->status = "recording";
    clips->game = ClipGame{7, "Racer", "steam", 400, 31};
    clips->recorder = std::move(rec);
  }

  int count(const std::string& event) {
    int n = 0;
    for (const auto& e : app.events()) n += e.first == event;
    return n;
  }

  TempDir tmp;
  FakeApp app;
  TrackerFixture fixture;
  std::shared_ptr<TrashDesktop> desktop = std::make_shared<TrashDesktop>(tmp / "trash");
  std::shared_ptr<Clips> clips = clips_of(app);
};

TEST_F(ClipSave, RefusalsChangeNothing) {
  EXPECT_EQ(save_clip_now(app).error().display(), "Clips sind ausgeschaltet.");
  {
    MutexLock lock(clips->mutex);
    clips->settings.enabled = true;
  }
  EXPECT_EQ(save_clip_now(app).error().display(),
            "Gerade läuft kein Spiel. Der Puffer nimmt nur während eines Spiels auf.");
  MutexLock lock(clips->mutex);
  EXPECT_EQ(clips->pending_saves, 0u);
  EXPECT_EQ(count("clips-state"), 0);
}

TEST_F(ClipSave, ASaveWritesTheClipItsThumbnailAndItsRow) {
  run_buffer(15);
  ASSERT_TRUE(wait_for_segments(replay_dir(clips->platform), 3));

  const auto before = std::chrono::system_clock::now();
  auto clip = save_clip_now(app);
  ASSERT_TRUE(clip) << clip.error().display();
  const fs::path file(clip->file_path);
  EXPECT_EQ(file.parent_path(), tmp / "Videos" / "Quellarc Clips");
  const std::time_t t = std::chrono::system_clock::to_time_t(before);
  std::tm local{};
  localtime_r(&t, &local);
  EXPECT_EQ(file.filename().string().substr(0, 6), "Racer ");
  EXPECT_EQ(file.filename(), clip_file_name("Racer", local)) << "(unless the second changed meanwhile)";
  EXPECT_TRUE(fs::exists(file));
  EXPECT_EQ(clip->size_bytes, static_cast<int64_t>(fs::file_size(file)));
  EXPECT_EQ(clip->width, 1280);
  EXPECT_EQ(clip->height, 720);
  EXPECT_GT(clip->duration_seconds, 1.5);
  EXPECT_LE(clip->duration_seconds, 15.5);
  ASSERT_TRUE(clip->thumb_path);
  EXPECT_EQ(read_file(*clip->thumb_path).substr(0, 2), "\xFF\xD8");  // a JPEG
  EXPECT_EQ(clip->game_name, "Racer");
  EXPECT_EQ(clip->title_id, 7);
  EXPECT_EQ(clip->session_id, 31);
  EXPECT_EQ(count("clips-changed"), 1);
  {
    MutexLock lock(clips->mutex);
    EXPECT_EQ(clips->status, "recording");
    EXPECT_EQ(clips->pending_saves, 0u);
    EXPECT_TRUE(clips->last_clip_end);
  }
  // The temporary copies are gone.
  for (const auto& e : fs::directory_iterator(replay_dir(clips->platform)))
    EXPECT_NE(e.path().filename().string().substr(0, 5), "save-") << e.path();

  // A second clip of the same second takes the numbered name.
  auto job = request_clip_save(app);
  ASSERT_TRUE(job);
  job->requested_at = std::chrono::system_clock::from_time_t(std::chrono::system_clock::to_time_t(before));
  auto second = write_clip(app, *job);
  ASSERT_TRUE(second) << second.error().display();
  EXPECT_EQ(fs::path(second->file_path).filename(), clip_file_name("Racer", local, 2));

  // The listing drops a row whose video is gone; deleting trashes the video and the thumbnail.
  fs::remove(second->file_path);
  auto listed = load_clips(app, std::nullopt);
  ASSERT_TRUE(listed);
  ASSERT_EQ(listed->size(), 1u);
  EXPECT_EQ((*listed)[0].id, clip->id);
  EXPECT_TRUE(load_clips(app, 7)->size() == 1 && load_clips(app, 8)->empty());
  ASSERT_TRUE(delete_clip_files(app, clip->id));
  EXPECT_TRUE(fs::exists(tmp / "trash" / file.filename()));
  EXPECT_FALSE(fs::exists(*clip->thumb_path));
  EXPECT_TRUE(load_clips(app, std::nullopt)->empty());
  EXPECT_EQ(delete_clip_files(app, clip->id).error().display(), "Clip nicht gefunden.");
}

TEST_F(ClipSave, FailuresStillCountTheSaveDown) {
  run_buffer(15);
  {
    MutexLock lock(clips->mutex);
    clips->pending_saves = 3;
  }
  EXPECT_EQ(save_clip_now(app).error().display(), "Es warten schon mehrere Clips aufs Speichern.");
  {
    MutexLock lock(clips->mutex);
    clips->pending_saves = 0;
  }
  // Nothing finished yet: the segment ffmpeg writes is never used.
  auto job = request_clip_save(app);
  ASSERT_TRUE(job);
  job->replay_dir = tmp / "empty";
  job->newest_segment.reset();
  EXPECT_EQ(write_clip(app, *job).error().display(),
            "Der Puffer ist noch leer. Warte ein paar Sekunden nach dem Spielstart.");
  clips->platform.find_ffmpeg = [] { return std::optional<fs::path>(); };
  EXPECT_EQ(save_clip_now(app).error().display(), "FFmpeg fehlt in dieser Installation.");
  MutexLock lock(clips->mutex);
  EXPECT_EQ(clips->pending_saves, 0u);
  EXPECT_EQ(clips->status, "recording");
}

}  // namespace
