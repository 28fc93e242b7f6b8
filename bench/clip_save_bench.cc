// Clip saving from a running 30-second replay buffer at 720p30 (a real-time ffmpeg writing the
// recorder's 2-second segment ring): from the save request the hotkey handler makes to the new
// row, beside a bare ffmpeg concat of the same segments. The request is timed to come 1.9 s into
// a segment, so the wait for the running segment to close is ~0.1 s; BM_ClipSaveAnyMoment
// requests at a random moment (that wait then averages ~1 s by design).
//
// BM_RecorderCpu runs the record command line for 10 s and reports ffmpeg's CPU time per second
// (x11grab of the whole display when DISPLAY is set, else a generated picture).
#include <benchmark/benchmark.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "app/app_state.h"
#include "base/subprocess.h"
#include "clips/clip_save.h"
#include "clips/clips_state.h"
#include "clips/recorder.h"
#include "commands/page_events.h"
#include "db/database.h"
#include "db/migrations.h"

namespace fs = std::filesystem;
using Steady = std::chrono::steady_clock;

namespace {

// Stands in for the application with no window or tray: emits are dropped, exit does nothing, and
// both spawn methods run the task on the calling thread, so any work the save code hands to a task
// finishes before that call returns and falls inside the measured time. The constructor registers
// page events as the program does.
class BenchApp final : public AppHandle {
 public:
  // As the program: the feature's reports are written as page JSON.
  BenchApp() { manage_page_events(*this); }
  ManagedStates& states() override { return states_; }
  std::shared_ptr<AppWindow> get_window(std::string_view) override { return nullptr; }
  void emit(std::string_view, const nlohmann::ordered_json&) override {}
  void emit_to(std::string_view, std::string_view, const nlohmann::ordered_json&) override {}
  void exit(int) override {}
  void spawn_task(std::function<void()> task) override { task(); }
  void spawn_blocking(std::function<void()> task) override { task(); }
  AppResult<void> build_tray(const TraySpec&) override { return {}; }
  std::shared_ptr<TrayIcon> find_tray_icon(std::string_view) override { return nullptr; }

 private:
  // Holds the AppState that Buffer's constructor registers with manage; clips_of reads the clip
  // state from this app.
  ManagedStates states_;
};

// Used only by align, which compares two successive results to notice that the recorder has opened
// a new segment file.
std::optional<fs::path> newest_ts(const fs::path& dir) { return scan_replay_segments(dir); }

// One buffer for the whole run: ffmpeg in real time, 30 s of clip length (18 files).
struct Buffer {
  // Temporary folder named with the process id; the data, Videos, cpu and bare folders all live
  // under it, and the destructor removes it whole.
  fs::path root;
  // The binary found by find_ffmpeg, used for the replay recorder here and also for the concat and
  // CPU benchmarks.
  fs::path ffmpeg;
  BenchApp app;
  std::shared_ptr<Clips> clips;

  // The steps run in order: find ffmpeg, create root, open and migrate a database, register the
  // app state, point the clip platform's folders under root, start ffmpeg writing segments, and
  // only then install the recorder and settings under the clips mutex.
  Buffer() {
    auto found = find_ffmpeg();
    if (!found) throw std::runtime_error("ffmpeg missing");
    ffmpeg = *found;
    root = fs::temp_directory_path() / ("orrelin-clip-bench-" + std::to_string(::getpid()));
    fs::create_directories(root);
    auto opened = open_database(DatabaseLocation{});
    if (!opened) throw std::runtime_error(opened.error().display());
    (void)run_migrations(opened->db);
    AppStateOptions options;
    options.database_path = "bench.db";
    app.states().manage(build_app_state(std::move(opened->db), std::move(options)));
    clips = clips_of(app);
    clips->platform.local_data_dir = root / "data";
    clips->platform.videos_dir = root / "Videos";
    // A no-op so that saving a clip in the loop makes no sound.
    clips->platform.beep = [] {};
    const fs::path dir = replay_dir(clips->platform);
    fs::create_directories(dir);
    // Both generated inputs carry -re, so frames arrive at real time and a segment closes every 2
    // s as in live recording; -force_key_frames every 2 s makes each segment start on a key frame;
    // the ring size comes from segment_wrap(30), the same count that fill waits for.
    auto child = ChildProcess::spawn({.program = ffmpeg,
                                      .args = {"-hide_banner",
                                               "-loglevel",
                                               "error",
                                               "-re",
                                               "-f",
                                               "lavfi",
                                               "-i",
                                               "testsrc2=size=1280x720:rate=30",
                                               "-re",
                                               "-f",
                                               "lavfi",
                                               "-i",
                                               "sine=frequency=440:sample_rate=48000",
                                               "-map",
                                               "0:v",
                                               "-map",
                                               "1:a",
                                               "-c:v",
                                               "libx264",
                                               "-preset",
                                               "veryfast",
                                               "-tune",
                                               "zerolatency",
                                               "-crf",
                                               "19",
                                               "-pix_fmt",
                                               "yuv420p",
                                               "-g",
                                               "60",
                                               "-force_key_frames",
                                               "expr:gte(t,n_forced*2)",
                                               "-c:a",
                                               "aac",
                                               "-b:a",
                                               "192k",
                                               "-f",
                                               "segment",
                                               "-segment_time",
                                               "2",
                                               "-segment_wrap",
                                               std::to_string(segment_wrap(30)),
                                               "-reset_timestamps",
                                               "1",
                                               "-segment_format",
                                               "mpegts",
                                               (dir / "seg_%03d.ts").string()}});
    // A spawn failure throws out of the constructor, so the first benchmark calling buffer() fails
    // instead of running without a recorder.
    if (!child) throw std::runtime_error(child.error().display());
    auto rec = std::make_unique<ReplayRecorder>();
    rec->process = std::move(*child);
    rec->replay_dir = dir;
    rec->started_wall = std::chrono::system_clock::now() - std::chrono::seconds(1);
    rec->stop_flag = std::make_shared<std::atomic<bool>>(false);
    rec->log = std::make_shared<FfmpegLog>();
    // The lock stays held until the constructor ends, so the settings, status, game and recorder
    // all become visible to other readers of clips together.
    MutexLock lock(clips->mutex);
    clips->settings.enabled = true;
    clips->settings.seconds = 30;
    clips->status = "recording";
    clips->game = ClipGame{1, "Bench Racer", "steam", 1, 1};
    clips->recorder = std::move(rec);
  }
  // Stops the recorder under the same mutex the constructor used, then removes root; the
  // error_code keeps a failed removal from throwing out of a destructor.
  ~Buffer() {
    {
      MutexLock lock(clips->mutex);
      if (clips->recorder) stop_recorder(*clips->recorder);
    }
    std::error_code ec;
    fs::remove_all(root, ec);
  }

  // Waits until the ring is full and the last 15 segments cover 30 s.
  void fill() {
    const fs::path dir = replay_dir(clips->platform);
    while (true) {
      size_t n = 0;
      // Counts only .ts files; the comparison adds 0 or 1 for each entry.
      for (auto& e : fs::directory_iterator(dir)) n += e.path().extension() == ".ts";
      // Polls every 200 ms until the ring holds segment_wrap(30) files, so every save finds a full
      // 30 s of history.
      if (n >= segment_wrap(30)) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
  }

  // Returns once a new segment has been running for `into`.
  void align(std::chrono::milliseconds into) {
    const fs::path dir = replay_dir(clips->platform);
    // Remembers the newest segment, polls every 5 ms until a different one appears, then sleeps
    // `into`; the new segment is therefore running for `into` plus at most about 5 ms. With 1900
    // ms and 2 s segments the save comes about 0.1 s before that segment closes.
    const auto start = newest_ts(dir);
    while (newest_ts(dir) == start) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    std::this_thread::sleep_for(into);
  }
};

// Built on first use and filled before it is returned, so every benchmark that shares it starts
// with a full ring. It is allocated with new and never deleted, so ~Buffer does not run for this
// instance.
Buffer& buffer() {
  static Buffer* b = [] {
    auto* made = new Buffer;
    made->fill();
    return made;
  }();
  return *b;
}

// Deletes the saved file and its thumbnail, if any, so clips do not pile up across iterations;
// errors are ignored through ec.
void remove_clip(const ClipRecord& r) {
  std::error_code ec;
  fs::remove(r.file_path, ec);
  if (r.thumb_path) fs::remove(*r.thumb_path, ec);
}

// The timed span covers request_clip_save and write_clip only; remove_clip runs after t1, so
// deleting the files is not counted. On either error the iteration is skipped without setting a
// time. The counters are overwritten on each iteration, so they report the last clip.
void save_once(benchmark::State& state, Buffer& b) {
  const auto t0 = Steady::now();
  auto job = request_clip_save(b.app);
  if (!job) {
    state.SkipWithError(job.error().display().c_str());
    return;
  }
  auto row = write_clip(b.app, *job);
  const auto t1 = Steady::now();
  if (!row) {
    state.SkipWithError(row.error().display().c_str());
    return;
  }
  // The benchmarks are registered with UseManualTime, so this value, not the wall time of the loop
  // body, is what gets reported.
  state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
  state.counters["clip_s"] = row->duration_seconds;
  state.counters["clip_MB"] = row->size_bytes / 1e6;
  remove_clip(*row);
}

void BM_ClipSaveHotkeyToRow(benchmark::State& state) {
  Buffer& b = buffer();
  for (auto _ : state) {
    // The wait for the segment position is paused so that only the save is timed.
    state.PauseTiming();
    b.align(std::chrono::milliseconds(1900));
    state.ResumeTiming();
    save_once(state, b);
  }
}
// A fixed count of six, since each iteration first waits up to a whole segment for alignment.
BENCHMARK(BM_ClipSaveHotkeyToRow)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(6);

void BM_ClipSaveAnyMoment(benchmark::State& state) {
  Buffer& b = buffer();
  // A fixed seed, so the same six delays repeat from run to run.
  std::mt19937 rng(7);
  for (auto _ : state) {
    state.PauseTiming();
    // A delay of 0 to 2000 ms spans one whole 2 s segment, so the save lands at an unchosen point
    // in the running segment.
    std::this_thread::sleep_for(std::chrono::milliseconds(std::uniform_int_distribution<int>(0, 2000)(rng)));
    state.ResumeTiming();
    save_once(state, b);
  }
}
BENCHMARK(BM_ClipSaveAnyMoment)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(6);

// The same 15 finished segments, copied aside and joined by ffmpeg alone.
void BM_BareConcatSameSegments(benchmark::State& state) {
  // Uses the same ring as the save benchmarks and aligns the same way, so both measure the same
  // set of segment files.
  Buffer& b = buffer();
  const fs::path dir = replay_dir(b.clips->platform);
  const fs::path work = b.root / "bare";
  for (auto _ : state) {
    state.PauseTiming();
    b.align(std::chrono::milliseconds(1900));
    state.ResumeTiming();
    const auto t0 = Steady::now();
    auto segs = collect_ts_segments(dir, std::chrono::system_clock::time_point{});
    // After sorting the pairs, the last entry is dropped and at most the 15 before it are kept;
    // with 18 files, for example, popping leaves 17 and erasing the first two leaves 15.
    std::sort(segs.begin(), segs.end());
    segs.pop_back();
    if (segs.size() > 15) segs.erase(segs.begin(), segs.end() - 15);
    // The work folder is recreated on each iteration so that copies and the list from the previous
    // run cannot remain.
    fs::remove_all(work);
    fs::create_directories(work);
    std::string list;
    for (size_t i = 0; i < segs.size(); ++i) {
      const fs::path copy = work / (std::to_string(i) + ".ts");
      // Copies under the fixed names 0.ts to 14.ts, so the list points at files that the running
      // recorder does not rewrite.
      fs::copy_file(segs[i].second, copy);
      list += concat_list_line(copy);
    }
    // The temporary stream is flushed and closed at the end of this statement, before ffmpeg reads
    // the list.
    std::ofstream(work / "list.txt") << list;
    // -safe 0 lets the concat demuxer accept absolute paths, -c copy joins the segments without
    // re-encoding, and +faststart writes the index at the front of the MP4. Both outputs are piped
    // so ffmpeg prints nothing to the console.
    auto run = run_to_end(
        {.program = b.ffmpeg,
         .args = {"-hide_banner", "-loglevel", "error", "-y", "-f", "concat", "-safe", "0", "-i",
                  (work / "list.txt").string(), "-c", "copy", "-movflags", "+faststart", (work / "out.mp4").string()},
         .out = ChildStream::Pipe,
         .err = ChildStream::Pipe});
    // The measured time includes copying the segments and writing the list, not only the ffmpeg
    // run.
    const auto t1 = Steady::now();
    // A failed run is marked but still records its time.
    if (!run || exit_code_of(run->status) != 0) state.SkipWithError("concat failed");
    state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
  }
}
BENCHMARK(BM_BareConcatSameSegments)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(6);

// CPU seconds ffmpeg used per second of recording, for quality × frame rate with libx264.
double cpu_seconds(pid_t pid) {
  // Reads /proc/<pid>/stat. The command name in field 2 can contain spaces and parentheses, so
  // parsing starts two characters after the last ')', at field 3.
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), {});
  const size_t close = text.rfind(')');
  std::istringstream rest(text.substr(close + 2));
  std::string field;
  long utime = 0, stime = 0;
  // Fields 14 and 15 are user and system time in clock ticks; the loop stops after field 15.
  for (int i = 3; i <= 15 && rest >> field; ++i) {
    if (i == 14) utime = std::stol(field);
    if (i == 15) stime = std::stol(field);
  }
  // Ticks are turned into seconds with the tick rate; for example, 2500 ticks at 100 ticks per
  // second gives 25 s.
  return double(utime + stime) / double(sysconf(_SC_CLK_TCK));
}

void BM_RecorderCpu(benchmark::State& state) {
  Buffer& b = buffer();
  // range(0) picks the quality, where 1 means high and anything else means balanced, and range(1)
  // is the frame rate.
  const bool high = state.range(0) == 1;
  const uint32_t fps = static_cast<uint32_t>(state.range(1));
  const char* display = std::getenv("DISPLAY");
  for (auto _ : state) {
    RecordOptions o;
    o.fps = fps;
    o.seconds = 30;
    o.quality = high ? "high" : "balanced";
    o.audio = false;
    o.encoder = ClipEncoder::X264;
    o.replay_dir = b.root / "cpu";
    // A fresh segment folder for each run, so files from an earlier quality or frame rate are not
    // mixed in.
    fs::remove_all(o.replay_dir);
    fs::create_directories(o.replay_dir);
    std::vector<std::string> args;
    if (display) {
      o.display = display;
      o.area = {0, 0, 1920, 1080};
      args = record_command_line(o);
    } else {
      o.display = ":0";
      o.area = {0, 0, 1280, 720};
      args = record_command_line(o);
      // No display: a generated 720p picture in place of x11grab.
      auto at = std::find(args.begin(), args.end(), "x11grab");
      *at = "lavfi";
      auto input = std::find(args.begin(), args.end(), "-i");
      *(input + 1) = "testsrc2=size=1280x720:rate=" + std::to_string(fps);
      args.erase(at + 1, at + 7);  // -framerate N -draw_mouse 1 -video_size WxH
      args.insert(args.begin() + 4, "-re");
    }
    auto child = ChildProcess::spawn({.program = b.ffmpeg, .args = args});
    if (!child) {
      state.SkipWithError("no ffmpeg");
      return;
    }
    // The first second is left out so start-up work is not counted. For example, 15 CPU seconds
    // over the next 10 s gives 1.5 cores.
    std::this_thread::sleep_for(std::chrono::seconds(1));
    const double c0 = cpu_seconds(child->pid());
    std::this_thread::sleep_for(std::chrono::seconds(10));
    const double c1 = cpu_seconds(child->pid());
    // The child is reaped after kill, so no zombie process is left between the parameter sets.
    child->kill();
    (void)child->wait();
    state.counters["cpu_cores"] = (c1 - c0) / 10.0;
    // The measured window is always 10 s, so the reported time is fixed and cpu_cores is the
    // result.
    state.SetIterationTime(10);
  }
  state.SetLabel(std::string(display ? "x11grab 1920x1080 " : "generated 1280x720 ") + (high ? "high " : "balanced ") +
                 std::to_string(fps) + " fps");
}
// High and balanced quality, each at 60 and 30 fps, with one 10 s sample per combination.
BENCHMARK(BM_RecorderCpu)
    ->Args({1, 60})
    ->Args({1, 30})
    ->Args({0, 60})
    ->Args({0, 30})
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

}  // namespace
