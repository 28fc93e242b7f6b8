/*
 * start_test_buffer spawns ffmpeg writing numbered MPEG-TS segments into dir and wraps the child
 * in a ReplayRecorder, filling the fields the recorder code reads; wait_for_segments then polls
 * that folder until enough segments exist. A caller installs the returned recorder, waits for
 * segments, then saves from them.
 */
#pragma once
// A replay buffer without a display: ffmpeg's test picture and a tone, encoded in real time into
// the same 2-second segment ring the recorder writes, installed as the running recorder.
#include <chrono>
#include <filesystem>
#include <memory>
#include <thread>

#include "clips/recorder.h"

inline std::unique_ptr<ReplayRecorder> start_test_buffer(const std::filesystem::path& ffmpeg,
                                                         const std::filesystem::path& dir, uint32_t seconds,
                                                         const std::string& size = "1280x720") {
  // Made first so the segment files have a folder to go into.
  std::filesystem::create_directories(dir);
  // Both lavfi sources are read at native rate (-re), so segments appear at wall-clock speed; a
  // keyframe is forced at every 2 s of output and -g 60 at 30 fps is also 2 s, so each 2-second
  // segment can start on a keyframe; -segment_wrap reuses file names after segment_wrap(seconds)
  // segments, giving the ring.
  auto child = ChildProcess::spawn({.program = ffmpeg,
                                    .args = {"-hide_banner",
                                             "-loglevel",
                                             "error",
                                             "-re",
                                             "-f",
                                             "lavfi",
                                             "-i",
                                             "testsrc2=size=" + size + ":rate=30",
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
                                             std::to_string(segment_wrap(seconds)),
                                             "-reset_timestamps",
                                             "1",
                                             "-segment_format",
                                             "mpegts",
                                             (dir / "seg_%03d.ts").string()}});
  // A spawn failure gives nullptr, which callers check instead of an error.
  if (!child) return nullptr;
  auto rec = std::make_unique<ReplayRecorder>();
  rec->process = std::move(*child);
  rec->replay_dir = dir;
  rec->started_wall = std::chrono::system_clock::now() - std::chrono::seconds(1);
  // A fresh stop flag and log, so this recorder shares them with nothing else.
  rec->stop_flag = std::make_shared<std::atomic<bool>>(false);
  rec->log = std::make_shared<FfmpegLog>();
  return rec;
}

// Waits until the folder holds `count` segment files (at most `limit`).
inline bool wait_for_segments(const std::filesystem::path& dir, size_t count,
                              std::chrono::seconds limit = std::chrono::seconds(30)) {
  // The deadline uses the steady clock, so wall-clock changes neither stretch nor cut the wait.
  const auto end = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < end) {
    size_t n = 0;
    std::error_code ec;
    // Counts only .ts files; a listing error ends this pass with what was counted so far, and the
    // loop retries after the pause.
    for (std::filesystem::directory_iterator it(dir, ec), e; !ec && it != e; it.increment(ec))
      n += it->path().extension() == ".ts";
    // At least count, not exactly, since the ring may already hold more.
    if (n >= count) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  // The limit passed without enough segments.
  return false;
}
