/*
 * Keeps one ffmpeg replay recording in step with the current game and the clip settings.
 * recorder_tick, run by run_clips_thread, checks the Clips state under its mutex and starts,
 * keeps, restarts or stops the recorder. start_recorder spawns ffmpeg from record_command_line,
 * with a log thread draining stderr and, when sound is on, an audio thread feeding stdin that
 * shares the recorder's stop flag. The encoder is probed outside the Clips lock and stays fixed
 * once set, and state events go out only after the lock is released.
 */
#include "clips/recorder.h"

#include <fmt/format.h>

#include <unistd.h>

#include <thread>

#include "app/app_state.h"
#include "base/log.h"
#include "base/os_error.h"
#include "clips/audio_feed.h"
#include "clips/clip_toast.h"

namespace {

// These are ffmpeg argument text for each quality level: cq feeds -cq, -crf or -global_quality,
// rate feeds -b:v, and max feeds -maxrate and -bufsize.
struct Quality {
  const char* cq;
  const char* rate;
  const char* max;
};

Quality quality_of(const std::string& quality) {
  // Only the exact string "high" gets 19/30M/50M; anything else, including the probe's "balanced",
  // gets 24/16M/25M.
  return quality == "high" ? Quality{"19", "30M", "50M"} : Quality{"24", "16M", "25M"};
}

constexpr ClipEncoder kProbeOrder[] = {ClipEncoder::Nvenc, ClipEncoder::Vaapi, ClipEncoder::Qsv};

std::optional<ClipGame> current_game(AppHandle& app) {
  auto state = app.states().get<AppState>();
  if (!state || state->tracking_paused) return std::nullopt;
  // The first active game that is neither estimated nor on "psn" is recorded; paused tracking or a
  // missing state yields none, which stops the recorder.
  for (const ActiveGame& g : state->current_tracking_status().active_games)
    if (!g.estimated && g.platform != "psn") return ClipGame{g.title_id, g.name, g.platform, g.app_id, g.session_id};
  return std::nullopt;
}

// Probes once per run, outside the Clips lock; concurrent ticks wait for the one probe.
Mutex g_probe_mutex;

void ensure_encoder(Clips& clips) {
  {
    MutexLock lock(clips.mutex);
    if (clips.encoder != ClipEncoder::Unprobed || !clips.settings.enabled) return;
  }
  MutexLock probe(g_probe_mutex);
  {
    MutexLock lock(clips.mutex);
    // This is rechecked after waiting, so a tick that queued behind another tick's probe returns
    // with that result.
    if (clips.encoder != ClipEncoder::Unprobed) return;
  }
  auto ffmpeg = clips_find_ffmpeg(clips);
  if (!ffmpeg) return;  // the start reports it
  const ClipEncoder chosen = probe_encoder(*ffmpeg, clips.platform.encoder_probe_limit);
  log_info(fmt::format("Clips: Encoder {}", encoder_display_name(chosen).value_or("")));
  MutexLock lock(clips.mutex);
  // The probe ran without clips.mutex, so start_recorder may have fixed libx264 in the meantime,
  // and that choice is kept.
  if (clips.encoder == ClipEncoder::Unprobed) clips.encoder = chosen;
}

// The backoff is linear in failures, capped at six steps; with a 5000 ms step, failures 1, 3 and 9
// give 5, 15 and 30 s.
int64_t backoff_ms(uint32_t failures, int64_t step_ms) { return std::min<uint32_t>(failures, 6) * step_ms; }

// This is what the pages see of the Clips state; recorder_tick compares a snapshot taken before
// and after its changes to decide whether to emit.
struct TickView {
  std::string status;
  std::optional<std::string> message;
  std::optional<ClipGame> game;
  bool recorder = false;
  bool operator==(const TickView&) const = default;
};

TickView view_of(Clips& c) REQUIRES(c.mutex) { return {c.status, c.message, c.game, c.recorder != nullptr}; }

// Starts ffmpeg; the failure when it cannot.
AppResult<void> start_recorder(Clips& c, const ClipGame& game, int64_t now_ms) REQUIRES(c.mutex) {
  auto ffmpeg = clips_find_ffmpeg(c);
  if (!ffmpeg) return not_set_up_error("FFmpeg fehlt in dieser Installation.");
  if (c.encoder == ClipEncoder::Unprobed) c.encoder = ClipEncoder::X264;  // not probed yet: the safe one
  const auto outputs = c.platform.list_outputs();
  const uint32_t index = choose_capture_output(outputs, c.platform.foreground_window_rect());
  c.capture_rect = output_rect(outputs, index);
  RecordOptions o;
  o.display = c.platform.display_name;
  // If output_rect yields nothing, the grab falls back to 1280x720 at 0,0.
  o.area = grab_area(c.capture_rect.value_or(CaptureRect{0, 0, 1280, 720}));
  o.fps = c.settings.fps;
  o.seconds = c.settings.seconds;
  o.quality = c.settings.quality;
  o.audio = c.settings.audio;
  o.encoder = c.encoder;
  o.replay_dir = replay_dir(c.platform);
  std::error_code ec;
  // The folder is wiped first so old segments never join the new ring. A failed remove is ignored;
  // only a create that sets an error code aborts.
  std::filesystem::remove_all(o.replay_dir, ec);
  if (!std::filesystem::create_directories(o.replay_dir, ec) && ec)
    return io_error(fmt::format("Pufferordner nicht anlegbar: {}", os_error_text(ec.value())));
  auto child = ChildProcess::spawn({.program = *ffmpeg,
                                    .args = record_command_line(o),
                                    .in = o.audio ? ChildStream::Pipe : ChildStream::Null,
                                    .err = ChildStream::Pipe});
  if (!child) return io_error(fmt::format("FFmpeg konnte nicht starten: {}", child.error().display()));
  auto rec = std::make_unique<ReplayRecorder>();
  rec->replay_dir = o.replay_dir;
  rec->output_index = index;
  rec->log = std::make_shared<FfmpegLog>();
  rec->stop_flag = std::make_shared<std::atomic<bool>>(false);
  const int err_fd = child->take_stderr();
  // If the log thread cannot start, the stderr end is closed here because no thread took it.
  if (!spawn_named_thread("orrelin-clips-log", [log = rec->log, err_fd] { read_ffmpeg_log(log, err_fd); }))
    ::close(err_fd);
  if (o.audio) {
    const int in_fd = child->take_stdin();
    auto open_audio = c.platform.open_audio;
    auto audio = spawn_joinable_named_thread("orrelin-clips-audio", [stop = rec->stop_flag, in_fd, open_audio] {
      std::unique_ptr<AudioSource> source;
      if (open_audio) {
        source = open_audio();
      } else if (auto opened = open_default_monitor()) {
        source = std::move(*opened);
      } else {
        // No sound server: the clip gets a silent sound track.
        log_warn(fmt::format("Clips: Ton nicht verfügbar – {}", opened.error().display()));
      }
      capture_system_audio(stop, in_fd, std::move(source));
    });
    if (audio)
      rec->audio_thread.emplace(std::move(*audio));
    else
      ::close(in_fd);
  }
  rec->process = std::move(*child);
  rec->started_at_ms = now_ms;
  rec->started_wall = std::chrono::system_clock::now();
  c.recorder = std::move(rec);
  c.last_monitor_check_ms = now_ms;
  c.last_clip_end.reset();
  c.status = "recording";
  c.message.reset();
  log_info(fmt::format("Clips: Replay-Puffer läuft ({}, {} s, {} fps)", game.name, c.settings.seconds, c.settings.fps));
  return {};
}

}  // namespace

// Ring size for 2 s segments: for example, 30 s gives 15 + 3 = 18 files, seg_000 to seg_017,
// before ffmpeg reuses seg_000.
uint32_t segment_wrap(uint32_t seconds) { return seconds / 2 + 3; }

std::string ffmpeg_encoder_name(ClipEncoder encoder) {
  switch (encoder) {
    case ClipEncoder::Nvenc:
      return "h264_nvenc";
    case ClipEncoder::Vaapi:
      return "h264_vaapi";
    case ClipEncoder::Qsv:
      return "h264_qsv";
    default:
      return "libx264";
  }
}

std::vector<std::string> encoder_device_args(ClipEncoder encoder) {
  if (encoder == ClipEncoder::Vaapi) return {"-vaapi_device", "/dev/dri/renderD128"};
  return {};
}

std::vector<std::string> encoder_args(ClipEncoder encoder, const std::string& quality) {
  const Quality q = quality_of(quality);
  switch (encoder) {
    case ClipEncoder::Nvenc:
      // NVENC runs variable bitrate with cq as its quality target; -forced-idr 1 makes the forced
      // key frames IDR frames, so each segment can be decoded from its start.
      return {"-c:v", "h264_nvenc", "-preset", "p4",       "-tune", "ll",       "-rc", "vbr",         "-cq",
              q.cq,   "-b:v",       q.rate,    "-maxrate", q.max,   "-bufsize", q.max, "-forced-idr", "1"};
    case ClipEncoder::Vaapi:
      return {"-vf", "format=nv12,hwupload", "-c:v", "h264_vaapi", "-rc_mode", "VBR", "-b:v", q.rate, "-maxrate",
              q.max};
    case ClipEncoder::Qsv:
      return {"-vf", "format=nv12", "-c:v", "h264_qsv", "-global_quality", q.cq, "-b:v", q.rate, "-maxrate", q.max};
    default:
      return {"-c:v", "libx264",  "-preset", "veryfast", "-tune", "zerolatency", "-crf",
              q.cq,   "-maxrate", q.max,     "-bufsize", q.max,   "-pix_fmt",    "yuv420p"};
  }
}

std::vector<std::string> record_command_line(const RecordOptions& o) {
  std::vector<std::string> a = {"-hide_banner", "-loglevel", "warning", "-y"};
  for (auto& d : encoder_device_args(o.encoder)) a.push_back(d);
  // For example, display ":0" and a 1920x1080 area at 1920,0 give -video_size 1920x1080 -i
  // :0+1920,0.
  const std::vector<std::string> video = {"-f",          "x11grab",
                                          "-framerate",  std::to_string(o.fps),
                                          "-draw_mouse", "1",
                                          "-video_size", fmt::format("{}x{}", o.area.width, o.area.height),
                                          "-i",          fmt::format("{}+{},{}", o.display, o.area.x, o.area.y)};
  a.insert(a.end(), video.begin(), video.end());
  if (o.audio) {
    // Sound arrives as input 1, raw 32-bit float stereo at 48 kHz on stdin; the maps take video
    // from input 0 and audio from input 1.
    for (const char* s : {"-thread_queue_size", "1024", "-f", "f32le", "-ar", "48000", "-ac", "2", "-i", "pipe:0",
                          "-map", "0:v", "-map", "1:a"})
      a.push_back(s);
  } else {
    for (const char* s : {"-nostdin", "-map", "0:v"}) a.push_back(s);
  }
  for (auto& e : encoder_args(o.encoder, o.quality)) a.push_back(e);
  // A GOP of 2×fps (120 at 60 fps), plus key frames forced every 2 s, lets each 2-second segment
  // begin on a key frame.
  for (auto& s :
       std::vector<std::string>{"-g", std::to_string(2 * o.fps), "-force_key_frames", "expr:gte(t,n_forced*2)"})
    a.push_back(s);
  if (o.audio)
    for (const char* s : {"-c:a", "aac", "-b:a", "192k"}) a.push_back(s);
  for (auto& s : std::vector<std::string>{"-f", "segment", "-segment_time", "2", "-segment_wrap",
                                          std::to_string(segment_wrap(o.seconds)), "-reset_timestamps", "1",
                                          "-segment_format", "mpegts", (o.replay_dir / "seg_%03d.ts").string()})
    a.push_back(s);
  return a;
}

// Each candidate encodes five frames of a generated black 640x360 source into the null muxer; a
// failed run, a timeout or a nonzero exit moves on to the next candidate.
ClipEncoder probe_encoder(const std::filesystem::path& ffmpeg, std::chrono::milliseconds limit) {
  for (ClipEncoder e : kProbeOrder) {
    std::vector<std::string> args = {"-hide_banner", "-loglevel", "error"};
    for (auto& d : encoder_device_args(e)) args.push_back(d);
    for (const char* s : {"-f", "lavfi", "-i", "color=black:s=640x360:r=30", "-frames:v", "5"}) args.push_back(s);
    for (auto& s : encoder_args(e, "balanced")) args.push_back(s);
    for (const char* s : {"-f", "null", "-"}) args.push_back(s);
    auto run = run_to_end({.program = ffmpeg, .args = args}, limit);
    if (run && !run->timed_out && exit_code_of(run->status) == 0) return e;
  }
  return ClipEncoder::X264;
}

// The stop flag is set before the kill, and the audio thread is joined only after ffmpeg has been
// reaped. The folder is deleted last, once nothing writes segments.
void stop_recorder(ReplayRecorder& r) {
  if (r.stop_flag) *r.stop_flag = true;
  r.process.kill();
  (void)r.process.wait();
  if (r.audio_thread) r.audio_thread->join();
  std::error_code ec;
  std::filesystem::remove_all(r.replay_dir, ec);
}

void recorder_tick(AppHandle& app) {
  auto clips_ptr = clips_of(app);
  Clips& c = *clips_ptr;
  const std::optional<ClipGame> game = current_game(app);
  if (game) ensure_encoder(c);
  const Clock& clock = *c.platform.clock;

  std::optional<std::string> notice;
  std::optional<CaptureRect> notice_rect;
  MutexLock lock(c.mutex);
  const TickView before = view_of(c);
  const int64_t now = clock.monotonic_ms();
  // With no game or clips off, the recorder stops and failures and backoff are cleared, so the
  // next game starts at once; when clips are off, the message is kept.
  if (!game || !c.settings.enabled) {
    if (c.recorder) {
      auto rec = std::move(c.recorder);
      stop_recorder(*rec);
      log_info("Clips: Replay-Puffer gestoppt");
    }
    c.status = c.settings.enabled ? "waiting" : "off";
    c.game.reset();
    c.failures = 0;
    c.restart_at_ms.reset();
    if (c.settings.enabled) c.message.reset();
  } else {
    bool run_start = true;
    if (c.recorder) {
      auto ended = c.recorder->process.try_wait();
      // An exit and a failed try_wait both count as a failure; for example, a third one in a row
      // waits 15 s and shows the repeated-failure text.
      if (!ended || *ended) {
        const std::string text = ended ? fmt::format("FFmpeg beendet ({}): {}", describe_exit_status(**ended),
                                                     ffmpeg_log_tail(*c.recorder->log))
                                       : ended.error().display();
        // Dropped without killing anything: the sound thread ends when its writes fail.
        *c.recorder->stop_flag = true;
        if (c.recorder->audio_thread) c.recorder->audio_thread->join();
        c.recorder.reset();
        ++c.failures;
        log_warn(fmt::format("Clips: Aufnahme abgebrochen – {}", text));
        c.restart_at_ms = now + backoff_ms(c.failures, 5000);
        c.status = "error";
        c.message = c.failures >= 3 ? fmt::format("Die Aufnahme bricht wiederholt ab: {}", text)
                                    : std::string("Aufnahme wird neu gestartet …");
      } else {
        bool moved = false;
        // The check runs at most every 3 s and only after 4 s of recording; for example, a start
        // at 10000 ms allows the first check from 14001 ms.
        if ((!c.last_monitor_check_ms || now - *c.last_monitor_check_ms >= 3000) &&
            now - c.recorder->started_at_ms > 4000) {
          const auto outputs = c.platform.list_outputs();
          c.last_monitor_check_ms = now;
          if (auto rect = c.platform.foreground_window_rect())
            if (auto to = find_output_for_window(outputs, *rect); to && *to != c.recorder->output_index) {
              log_info("Clips: Spiel auf anderem Bildschirm – Aufnahme folgt");
              auto rec = std::move(c.recorder);
              stop_recorder(*rec);
              moved = true;
            }
        }
        if (!moved) {
          run_start = false;
          // A save in progress keeps "saving"; 60 s of running clears the failure count, so the
          // backoff starts over.
          if (c.status != "saving") {
            c.status = "recording";
            if (now - c.recorder->started_at_ms > 60000) c.failures = 0;
          }
        }
      }
    }
    if (run_start && !c.recorder && (!c.restart_at_ms || now >= *c.restart_at_ms)) {
      if (auto started = start_recorder(c, *game, now); !started) {
        ++c.failures;
        // Failed starts wait 10, 20, … up to 60 s.
        c.restart_at_ms = now + backoff_ms(c.failures, 10000);
        c.status = "error";
        log_warn(fmt::format("Clips: Aufnahme startet nicht – {}", started.error().text));
        c.message = started.error().text;
      } else if (c.settings.toasts && c.notice_session != game->session_id) {
        c.notice_session = game->session_id;
        notice = fmt::format("{} speichert die letzten {} s", hotkey_label(c.settings.hotkey), c.settings.seconds);
        notice_rect = c.capture_rect;
      }
    }
    c.game = game;
  }
  const bool changed = !(view_of(c) == before);
  lock.unlock();
  if (changed) emit_clips_state(app);
  if (notice)
    show_clip_toast(app, "recording", "Replay-Puffer aktiv", *notice, std::nullopt, notice_rect,
                    std::chrono::milliseconds(2200));
}

void run_clips_thread(AppHandle& app) {
  auto clips = clips_of(app);
  while (true) {
    // Each tick comes after a sleep. Without AppState the tick is skipped, and the closing flag
    // ends the loop without stopping the recorder.
    std::this_thread::sleep_for(clips->platform.tick_interval);
    auto state = app.states().get<AppState>();
    if (!state) continue;
    if (state->closing.load()) return;
    recorder_tick(app);
  }
}

void stop_clips_at_shutdown(AppHandle& app) {
  auto clips = app.states().get<Clips>();
  if (!clips) return;
  MutexLock lock(clips->mutex);
  if (auto rec = std::move(clips->recorder)) stop_recorder(*rec);
}
