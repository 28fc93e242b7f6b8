// Saving, listing and deleting clips against a real ffmpeg buffer.
#include <gtest/gtest.h>

#include "app/app_state.h"
#include "base/asset_scope.h"
#include "clips/clip_library.h"
#include "clips/clip_save.h"
#include "clips/clips_commands.h"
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
  // When set, trash_file fails with this text and moves nothing.
  std::optional<std::string> fail;
  AppResult<void> open_url(const std::string&) override { return {}; }
  AppResult<void> open_path(const fs::path&) override { return {}; }
  AppResult<void> reveal_file(const fs::path&) override { return {}; }
  // Moves the file into the test's trash folder under its own name, making the folder on first
  // use.
  AppResult<void> trash_file(const fs::path& p) override {
    if (fail) return io_error(*fail);
    fs::create_directories(trash_);
    fs::rename(p, trash_ / p.filename());
    return {};
  }
  // Both pickers act as if the user cancelled.
  AppResult<std::optional<fs::path>> pick_save_file(const std::string&, const std::string&,
                                                    const std::vector<FileFilter>&) override {
    return std::nullopt;
  }
  AppResult<std::optional<fs::path>> pick_folder(const std::string&) override { return std::nullopt; }

 private:
  fs::path trash_;
};

class ClipSave : public ::testing::Test {
 protected:
  // Registers the tracker state and this desktop with the fake app and points the clips platform
  // at temp folders; beep does nothing and ffmpeg is looked up on the machine.
  ClipSave() {
    app.states().manage(fixture.state);
    app.states().manage<Desktop>(desktop);
    ClipsPlatform& p = clips->platform;
    p.local_data_dir = tmp / "data";
    p.videos_dir = tmp / "Videos";
    p.beep = [] {};
    p.find_ffmpeg = [] { return find_ffmpeg(); };
  }
  // Stops any recorder left installed, with the clips mutex held.
  ~ClipSave() override {
    MutexLock lock(clips->mutex);
    if (clips->recorder) stop_recorder(*clips->recorder);
  }

  // Starts a real ffmpeg buffer and installs it with the state of a running game, as a save needs
  // clips enabled and a game; an ASSERT failure returns before anything is installed.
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

  // An ffmpeg that joins by writing a few bytes (or, with `join_fails`, a partial file and an
  // error), grabs a thumbnail and probes 4 s at 1280×720; and a finished buffer of three segments.
  ClipSaveJob scripted_job(bool join_fails) {
    // The script takes its last argument as the output path. Arguments containing concat write a
    // stub clip and exit 0, or with join_fails print the error and exit 1; -frames:v writes a stub
    // thumbnail; any other call prints a 4 s, 1280x720 probe on stderr and exits 1.
    const fs::path ffmpeg = tmp / "ffmpeg";
    write_file(ffmpeg, std::string("#!/bin/sh\nfor last; do :; done\ncase \" $* \" in\n") +
                           "  *\" concat \"*) printf mp4 > \"$last\"; " +
                           (join_fails ? "echo 'concat: broken segment' >&2; exit 1 ;;\n" : "exit 0 ;;\n") +
                           "  *\" -frames:v \"*) printf jpg > \"$last\"; exit 0 ;;\nesac\n"
                           "echo '  Duration: 00:00:04.00, start: 0.000000' >&2\n"
                           "echo '  Stream #0:0: Video: h264, yuv420p, 1280x720, 30 fps' >&2\nexit 1\n");
    // Without the owner's execute bit the script could not be run.
    fs::permissions(ffmpeg, fs::perms::owner_all);
    clips->platform.find_ffmpeg = [ffmpeg] { return std::optional<fs::path>(ffmpeg); };
    ClipSaveJob job;
    job.game = ClipGame{7, "Racer", "steam", 400, 31};
    job.replay_dir = tmp / "replay";
    job.output_dir = tmp / "Videos" / "Quellarc Clips";
    job.requested_at = std::chrono::system_clock::now();
    // The recording is 20 s old and a 15 s clip is asked for.
    job.recording_since = job.requested_at - std::chrono::seconds(20);
    job.seconds = 15;
    for (int i = 0; i < 3; ++i) {
      const fs::path segment = job.replay_dir / ("seg_00" + std::to_string(i) + ".ts");
      write_file(segment, "ts");
      // Modification times step 2 s apart: seg_000 is 6 s old, seg_001 4 s and seg_002 2 s, so
      // seg_002 is the newest.
      fs::last_write_time(segment, fs::file_time_type::clock::now() - std::chrono::seconds(6 - 2 * i));
    }
    return job;
  }

  // Inserts a clip row directly into the fixture's database with a fixed game name and creation
  // time, and returns its id, or 0 after a recorded failure.
  int64_t add_row(const fs::path& file, const std::optional<fs::path>& thumb = std::nullopt) {
    NewClipRow row;
    row.file_path = file.string();
    if (thumb) row.thumb_path = thumb->string();
    row.game_name = "Racer";
    row.created_at = 1'700'000'000;
    auto id = with_db(*fixture.state, [&](Database& db) { return insert_clip_row(db, row); });
    EXPECT_TRUE(id);
    return id.value_or(0);
  }

  // Counts the events the fake app emitted under that name.
  int count(const std::string& event) {
    int n = 0;
    for (const auto& e : app.events()) n += e.first == event;
    return n;
  }

  TempDir tmp;
  FakeApp app;
  TrackerFixture fixture;
  std::shared_ptr<TrashDesktop> desktop = std::make_shared<TrashDesktop>(tmp / "trash");
  // Declared after app, so app exists when clips_of reads it.
  std::shared_ptr<Clips> clips = clips_of(app);
};

TEST_F(ClipSave, RefusalsChangeNothing) {
  // Nothing has switched clips on yet, so this refusal comes first.
  EXPECT_EQ(save_clip_now(app).error().display(), "Clips sind ausgeschaltet.");
  {
    MutexLock lock(clips->mutex);
    clips->settings.enabled = true;
  }
  // Enabled, but no game is set, since run_buffer was not called.
  EXPECT_EQ(save_clip_now(app).error().display(),
            "Gerade läuft kein Spiel. Der Puffer nimmt nur während eines Spiels auf.");
  MutexLock lock(clips->mutex);
  // Neither refusal counted a pending save or sent a clips-state event.
  EXPECT_EQ(clips->pending_saves, 0u);
  EXPECT_EQ(count("clips-state"), 0);
}

TEST_F(ClipSave, ASaveWritesTheClipItsThumbnailAndItsRow) {
  run_buffer(15);
  // Three segment files, at 2 s each, before a save is tried.
  ASSERT_TRUE(wait_for_segments(replay_dir(clips->platform), 3));

  // Taken before the save, so the expected name uses the second the save started in.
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
  // Dated to the whole second of the first save, so its name is already taken.
  job->requested_at = std::chrono::system_clock::from_time_t(std::chrono::system_clock::to_time_t(before));
  auto second = write_clip(app, *job);
  ASSERT_TRUE(second) << second.error().display();
  EXPECT_EQ(fs::path(second->file_path).filename(), clip_file_name("Racer", local, 2));

  // The listing drops a row whose video is gone; deleting trashes the video and the thumbnail.
  fs::remove(second->file_path);
  // The second clip's file was removed, so its row is left out of the listing.
  auto listed = load_clips(app, std::nullopt);
  ASSERT_TRUE(listed);
  ASSERT_EQ(listed->size(), 1u);
  EXPECT_EQ((*listed)[0].id, clip->id);
  // A filter of 7 matches the clip's title id; 8 matches none.
  EXPECT_TRUE(load_clips(app, 7)->size() == 1 && load_clips(app, 8)->empty());
  ASSERT_TRUE(delete_clip_files(app, clip->id));
  EXPECT_TRUE(fs::exists(tmp / "trash" / file.filename()));
  EXPECT_FALSE(fs::exists(*clip->thumb_path));
  EXPECT_TRUE(load_clips(app, std::nullopt)->empty());
  // The row is gone after deleting, so a second delete fails.
  EXPECT_EQ(delete_clip_files(app, clip->id).error().display(), "Clip nicht gefunden.");
}

TEST_F(ClipSave, FailuresStillCountTheSaveDown) {
  run_buffer(15);
  {
    MutexLock lock(clips->mutex);
    // Three waiting saves are already too many for a new one.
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
  // With no ffmpeg found, the save fails before it starts.
  clips->platform.find_ffmpeg = [] { return std::optional<fs::path>(); };
  EXPECT_EQ(save_clip_now(app).error().display(), "FFmpeg fehlt in dieser Installation.");
  MutexLock lock(clips->mutex);
  EXPECT_EQ(clips->pending_saves, 0u);
  // A failed save leaves the recording status as it was.
  EXPECT_EQ(clips->status, "recording");
}

TEST_F(ClipSave, ANewClipTakesTheNameOfAStaleRow) {
  ClipSaveJob job = scripted_job(false);
  const std::time_t t = std::chrono::system_clock::to_time_t(job.requested_at);
  std::tm local{};
  localtime_r(&t, &local);
  const fs::path name = job.output_dir / clip_file_name("Racer", local);
  const int64_t stale = add_row(name);  // its video was deleted outside the program

  // The stale row names a file that does not exist, so the new clip takes the plain name rather
  // than the numbered one.
  auto clip = write_clip(app, job);
  ASSERT_TRUE(clip) << clip.error().display();
  EXPECT_EQ(clip->file_path, name.string());
  // The 4 s and the 1280 come from the scripted probe output.
  EXPECT_EQ(clip->duration_seconds, 4);
  EXPECT_EQ(clip->width, 1280);
  auto listed = load_clips(app, std::nullopt);
  ASSERT_TRUE(listed);
  // Only the new row is listed, under a new id; the stale row no longer appears.
  ASSERT_EQ(listed->size(), 1u);
  EXPECT_EQ((*listed)[0], *clip);
  EXPECT_NE(clip->id, stale);
  EXPECT_EQ(count("clips-changed"), 1);
}

TEST_F(ClipSave, AFailedJoinLeavesNoPartialClip) {
  ClipSaveJob job = scripted_job(true);
  // The error carries ffmpeg's stderr from the failed join.
  EXPECT_EQ(write_clip(app, job).error().display(), "Clip konnte nicht geschrieben werden: concat: broken segment");
  // The stub clip the script wrote before failing was removed.
  EXPECT_TRUE(fs::is_empty(job.output_dir));
  EXPECT_TRUE(fs::is_empty(clip_thumbs_dir(clips->platform)));
  // Only segments remain in the replay folder; no temporary copies are left.
  for (const auto& e : fs::directory_iterator(job.replay_dir)) EXPECT_EQ(e.path().extension(), ".ts") << e.path();
  EXPECT_TRUE(load_clips(app, std::nullopt)->empty());
}

TEST_F(ClipSave, ThePagesReadTheListedFoldersAndThumbnailsOneDeepAndTheClipsFolderWhole) {
  // The scope the grants land in, checked below with resolve.
  auto scope = std::make_shared<AssetScope>();
  app.states().manage(scope);
  const fs::path listed = tmp / "Alt";
  const fs::path thumbs = clip_thumbs_dir(clips->platform);
  const fs::path folder = tmp / "Videos" / "Quellarc Clips";
  // One file at each depth in a listed clip's folder, the thumbnails folder and the clips folder,
  // and one outside all of them.
  for (const fs::path& f : {listed / "Racer.mp4", listed / "sub" / "x.jpg", thumbs / "1.jpg", thumbs / "sub" / "2.jpg",
                            folder / "Racer.mp4", folder / "2025" / "Racer.mp4", tmp / "elsewhere.jpg"})
    write_file(f, "data");
  // Alt is known only as the folder of this stored clip.
  add_row(listed / "Racer.mp4");
  ASSERT_EQ(load_clips(app, std::nullopt)->size(), 1u);
  allow_clip_paths(app, folder);

  const std::pair<fs::path, bool> cases[] = {
      {listed / "Racer.mp4", true},      {listed / "sub" / "x.jpg", false}, {thumbs / "1.jpg", true},
      {thumbs / "sub" / "2.jpg", false}, {folder / "Racer.mp4", true},      {folder / "2025" / "Racer.mp4", true},
      {tmp / "elsewhere.jpg", false},
  };
  // A listed folder or the thumbnails folder grants only its direct files; the clips folder grants
  // its subfolders too; anything else resolves to nothing.
  for (const auto& [file, allowed] : cases) EXPECT_EQ(scope->resolve(file.string()).has_value(), allowed) << file;
}

TEST_F(ClipSave, DeletingKeepsTheVideoAndItsRowTogether) {
  const fs::path video = tmp / "Videos" / "Racer.mp4";
  const fs::path thumb = tmp / "thumbs" / "1.jpg";
  write_file(video, "mp4");
  write_file(thumb, "jpg");
  const int64_t id = add_row(video, thumb);
  // Reports whether the clip's row is still in the database.
  auto row_left = [&] {
    return with_db(*fixture.state, [&](Database& db) { return get_clip_by_id(db, id); })->has_value();
  };

  // The trash refuses: the row's deletion is rolled back.
  desktop->fail = "kein Papierkorb auf diesem Laufwerk";
  // The trash failure's text is passed through in the error.
  EXPECT_EQ(delete_clip_files(app, id).error().display(),
            "Datei konnte nicht in den Papierkorb: kein Papierkorb auf diesem Laufwerk");
  EXPECT_TRUE(row_left());
  EXPECT_TRUE(fs::exists(video) && fs::exists(thumb));

  // The row cannot be deleted: the video is not trashed.
  desktop->fail.reset();
  auto exec = [&](const char* sql) {
    ASSERT_TRUE(with_db(*fixture.state, [&](Database& db) { return db.exec(sql); }));
  };
  // A temporary trigger makes every DELETE on clips abort with 'gesperrt', which surfaces in the
  // database error.
  exec("CREATE TEMP TRIGGER keep_clips BEFORE DELETE ON clips BEGIN SELECT RAISE(ABORT, 'gesperrt'); END");
  EXPECT_EQ(delete_clip_files(app, id).error().display(), "Datenbankfehler: gesperrt");
  EXPECT_TRUE(row_left());
  EXPECT_TRUE(fs::exists(video) && fs::exists(thumb));
  // Neither failed delete announced a change.
  EXPECT_EQ(count("clips-changed"), 0);

  exec("DROP TRIGGER keep_clips");
  // With the trigger gone the delete goes through: row, video and thumbnail all leave, and one
  // change event is sent.
  ASSERT_TRUE(delete_clip_files(app, id));
  EXPECT_FALSE(row_left());
  EXPECT_TRUE(fs::exists(tmp / "trash" / "Racer.mp4"));
  EXPECT_FALSE(fs::exists(video) || fs::exists(thumb));
  EXPECT_EQ(count("clips-changed"), 1);
}

}  // namespace
