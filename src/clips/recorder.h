#pragma once
// The replay buffer: while clips are on and a PC game runs, ffmpeg records the game's monitor
// (x11grab) and the system sound (fed on its standard input) into a ring of 2-second MPEG-TS
// segments "seg_NNN.ts" in the replay folder. The thread "orrelin-clips" reconciles it with the
// current game and the settings every 1.5 s (recorder_tick): start, restart after failures
// (5/10/15… s after an exit, 10/20/30… s after a failed start), follow the game to another
// monitor, stop.
#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/app_handle.h"
#include "base/named_thread.h"
#include "clips/capture_sources.h"
#include "base/subprocess.h"
#include "clips/clips_state.h"
#include "clips/ffmpeg_log.h"

struct ReplayRecorder {
  ChildProcess process;
  std::filesystem::path replay_dir;
  int64_t started_at_ms = 0;  // platform clock
  std::chrono::system_clock::time_point started_wall;
  std::shared_ptr<std::atomic<bool>> stop_flag;
  std::shared_ptr<FfmpegLog> log;
  std::optional<JoinableThread> audio_thread;
  uint32_t output_index = 0;
};

struct RecordOptions {
  std::string display;  // x11grab display, ":0"
  GrabArea area;
  uint32_t fps = 60;
  uint32_t seconds = 30;
  std::string quality = "high";
  bool audio = true;
  ClipEncoder encoder = ClipEncoder::X264;
  std::filesystem::path replay_dir;
};

// Number of segment files in the ring: seconds / 2 + 3.
uint32_t segment_wrap(uint32_t seconds);
// The encoder's own arguments (device, filter, codec and rate control).
std::vector<std::string> encoder_args(ClipEncoder encoder, const std::string& quality);
// Arguments that must come before the first input (the VA-API device).
std::vector<std::string> encoder_device_args(ClipEncoder encoder);
std::vector<std::string> record_command_line(const RecordOptions& options);
std::string ffmpeg_encoder_name(ClipEncoder encoder);

// Tries NVENC, VA-API and Quick Sync in turn with a five-frame test encode each, killed past
// `limit`; libx264 when none works.
ClipEncoder probe_encoder(const std::filesystem::path& ffmpeg, std::chrono::milliseconds limit);

void recorder_tick(AppHandle& app);
void run_clips_thread(AppHandle& app);
// Ends a recorder the caller took out of `Clips`: stop flag, kill, wait, join the sound
// thread, delete the replay folder.
void stop_recorder(ReplayRecorder& recorder);
// At exit: stops a running recorder.
void stop_clips_at_shutdown(AppHandle& app);
